#include "table/sine_table.h"

#include <limits>

#include "evaluator/x87.h"

namespace kestravo {

std::int16_t StoreSample(Extended sample, std::int64_t& wrapped) {
    std::int64_t rounded = x87::RoundToInt64(sample);
    if (rounded < std::numeric_limits<std::int16_t>::min() || rounded > std::numeric_limits<std::int16_t>::max())
        ++wrapped;
    // Conversion to a narrower signed type keeps the low bits (C++20).
    return static_cast<std::int16_t>(rounded);
}

}  // namespace kestravo
