#pragma once

// Jobs run side by side on a few threads, for the build's tables and files.

#include <cstddef>
#include <functional>

namespace kestravo::cli {

// Runs job(0) to job(count - 1) on up to `threads` threads, the caller's
// among them, each thread taking the next job in order. After a job fails
// no further job begins; those begun are finished, and the error of the
// lowest failing job goes on, the one a single thread would have met first.
void SideBySide(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& job);

}  // namespace kestravo::cli
