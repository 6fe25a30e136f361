#pragma once

// The words of the binary forms, for the table file as well as the forms.

#include <cstdint>
#include <span>

#include "files/sinks.h"
#include "table/readiness.h"

namespace kestravo::output {

// Each value's two bytes, the high byte first when big_endian: the bytes of
// the `be` and `le` forms of a 16-bit table; of a table being computed, as
// `ready` says its values are final.
void WriteWords(std::span<const std::int16_t> values, bool big_endian, ByteSink& sink,
                const Readiness* ready = nullptr);

}  // namespace kestravo::output
