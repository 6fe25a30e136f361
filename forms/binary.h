#pragma once

// The words of the binary forms, and the table file that Save Data writes:
// the window's 16-bit values in the `be` form, two bytes a value, the high
// byte first, and nothing else.

#include <cstdint>
#include <span>
#include <string>

#include "files/sinks.h"
#include "table/readiness.h"

namespace kestravo::output {

// Each value's two bytes, the high byte first when big_endian: the bytes of
// the `be` and `le` forms of a 16-bit table; of a table being computed, as
// `ready` says its values are final.
void WriteWords(std::span<const std::int16_t> values, bool big_endian, ByteSink& sink,
                const Readiness* ready = nullptr);

}  // namespace kestravo::output

namespace kestravo {

// The table file, saved as ReplaceFile saves, so a failure leaves the old
// file as it was.
void WriteTableFile(const std::string& path, std::span<const std::int16_t> values);

}  // namespace kestravo
