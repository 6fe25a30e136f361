#pragma once

// Rewriting a file in place, where no rename can serve: a folder that takes
// no new file, a rename that is refused, a file with more than one name.

#include "files/posix_file.h"
#include "files/sinks.h"

namespace kestravo {

// Rewrites the open regular file with what the producer makes (run twice:
// first only to count). No old byte is touched before the space the new
// contents take is held, or, where nothing can hold it (a file system that
// copies every write), seen to be free; another save of ours waits for this
// one; no signal cuts it short; and what a write takes from a file, its
// set-user and set-group bits and its capabilities, it gets back where the
// saver may set them. Failures throw InOutError.
void RewriteInPlace(UniqueFd file, const Producer& produce);

}  // namespace kestravo
