#pragma once

// How a sample's extended value becomes an integer. Only this conversion
// follows a table's rounding mode: every operation before it runs under
// x87::kControlWord, rounding to nearest, whatever the mode, so that a mode
// never changes a sample's value, only which integer it becomes.

#include <cstdint>

#include "evaluator/block_result.h"
#include "evaluator/extended.h"
#include "table/named_value.h"

namespace kestravo {

enum class Rounding : std::uint8_t {
    Even,   // to nearest, ties to even: 2.5 to 2, 3.5 to 4
    Away,   // to nearest, ties away from zero: 2.5 to 3, -2.5 to -3
    Floor,  // toward minus infinity
    Ceil,   // toward plus infinity
    Trunc,  // toward zero
};

inline constexpr NamedValue<Rounding> kRoundingNames[] = {{"even", Rounding::Even},
                                                          {"away", Rounding::Away},
                                                          {"floor", Rounding::Floor},
                                                          {"ceil", Rounding::Ceil},
                                                          {"trunc", Rounding::Trunc}};

// The control word a block's conversion runs under: x87::kControlWord with
// the mode's rounding control. Away converts to nearest and mends its ties.
// It is in force only inside RoundBlock, which gives the caller its own back.
std::uint16_t ConversionControlWord(Rounding mode);

// values[0 .. count - 1] rounded by `mode` into out[]: all of them, or
// those before the first whose integer lies beyond 64 bits, which fails the
// block with the invalid-operation error.
BlockResult RoundBlock(const Extended* values, std::int32_t count, Rounding mode, std::int64_t* out);

}  // namespace kestravo
