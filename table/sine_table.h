#pragma once

#include <cstdint>
#include <vector>

#include "evaluator/extended.h"

namespace kestravo {

// The values of one generation. An empty table is "no table".
struct SineTable {
    std::vector<std::int16_t> values;
    // Samples whose rounded value lay outside -32768..32767, so that only its
    // low 16 bits were kept.
    std::int64_t wrapped = 0;

    std::int32_t count() const { return static_cast<std::int32_t>(values.size()); }
    bool empty() const { return values.empty(); }
};

// A sample rounded to nearest, ties to even, into 64 bits (beyond them: the
// invalid-operation error); the table keeps the low 16 bits read as signed.
std::int16_t StoreSample(Extended sample, std::int64_t& wrapped);

}  // namespace kestravo
