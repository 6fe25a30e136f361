#pragma once

#include <cstdint>
#include <functional>

namespace kestravo {

// Called on the thread that called the generator, now and then during a long
// generation, with the samples done so far and the total; returning false
// cancels it, which throws Cancelled.
using Progress = std::function<bool(std::int64_t done, std::int64_t total)>;

}  // namespace kestravo
