#pragma once

// Whether a file already holds what a producer makes, read as it comes, so
// that neither is ever held whole.

#include <string>

#include "files/sinks.h"

namespace kestravo {

enum class FileState { Current, Stale, Missing };

// Current where the file at `path` (its links followed) holds exactly the
// producer's bytes; Missing where there is none; Stale otherwise, a file
// that cannot be read among them: a save then says why.
FileState StateOf(const std::string& path, const Producer& produce);

}  // namespace kestravo
