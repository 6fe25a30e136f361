#include "table/rounding.h"

#include <exception>
#include <limits>

#include "evaluator/errors.h"
#include "evaluator/x87.h"

namespace kestravo {

namespace {

// fistp's answer for a value whose integer lies beyond 64 bits, and also
// the least 64-bit integer, which only values from -2^63 to below -2^63 + 1
// round to: any other value that gives it lies beyond.
constexpr std::int64_t kIndefinite = std::numeric_limits<std::int64_t>::min();

bool RoundsToTheLeast(Extended x) { return x >= -0x1p63L && x < 0; }

// Ties to even made ties away from zero: a positive value half way above its
// integer goes one up, a negative one half way below goes one down. The
// difference is exact: at most 1/2, and no finer than the value's last bit.
void TiesAwayFromZero(const Extended* values, std::int32_t count, std::int64_t* out) {
    for (std::int32_t k = 0; k < count; ++k) {
        const Extended d = values[k] - static_cast<Extended>(out[k]);
        if (d == 0.5L && values[k] > 0)
            ++out[k];
        else if (d == -0.5L && values[k] < 0)
            --out[k];
    }
}

}  // namespace

std::uint16_t ConversionControlWord(Rounding mode) {
    const std::uint16_t nearest = x87::kControlWord & ~x87::kRoundingControl;
    switch (mode) {
    case Rounding::Even:
    case Rounding::Away: return nearest;
    case Rounding::Floor: return nearest | x87::kRoundDown;
    case Rounding::Ceil: return nearest | x87::kRoundUp;
    case Rounding::Trunc: return nearest | x87::kRoundTowardZero;
    }
    return nearest;
}

BlockResult RoundBlock(const Extended* values, std::int32_t count, Rounding mode, std::int64_t* out) {
    x87::FIStPBlock(values, count, out, ConversionControlWord(mode));
    std::int32_t done = count;
    for (std::int32_t k = 0; k < count; ++k) {
        if (out[k] == kIndefinite && !RoundsToTheLeast(values[k])) {
            done = k;
            break;
        }
    }
    if (mode == Rounding::Away) TiesAwayFromZero(values, done, out);
    if (done == count) return BlockResult::All(count);
    try {
        RaiseInvalidOp();
    } catch (...) {
        return BlockResult::FailedAt(done, std::current_exception());
    }
}

}  // namespace kestravo
