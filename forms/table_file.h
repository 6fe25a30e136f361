#pragma once

// The table file that Save Data writes: the window's 16-bit values in the
// `be` form, two bytes a value, the high byte first, and nothing else.

#include <cstdint>
#include <span>
#include <string>

namespace kestravo {

// Saved as ReplaceFile saves, so a failure leaves the old file as it was.
void WriteTableFile(const std::string& path, std::span<const std::int16_t> values);

}  // namespace kestravo
