#include "table/sine_table.h"

#include "evaluator/x87.h"
#include "table/errors.h"

namespace kestravo {

ElementRange RangeOf(ElementType type) {
    switch (type) {
    case ElementType::S8: return {-128, 127};
    case ElementType::U8: return {0, 255};
    case ElementType::S16: return {-32768, 32767};
    case ElementType::U16: return {0, 65535};
    }
    return {0, 0};
}

std::string_view NameOf(ElementType type) {
    switch (type) {
    case ElementType::S8: return "s8";
    case ElementType::U8: return "u8";
    case ElementType::S16: return "s16";
    case ElementType::U16: return "u16";
    }
    return "";
}

std::int64_t ElementValue(std::int16_t slot, ElementType type) {
    switch (type) {
    case ElementType::S8: return static_cast<std::int8_t>(slot);
    case ElementType::U8: return static_cast<std::uint8_t>(slot);
    case ElementType::S16: return slot;
    case ElementType::U16: return static_cast<std::uint16_t>(slot);
    }
    return 0;
}

std::int16_t FitSample(std::int64_t rounded, std::int32_t index, const Fit& fit, std::int64_t& misfits) {
    const ElementRange range = RangeOf(fit.type);
    std::int64_t v = rounded;
    if (v < range.min || v > range.max) {
        if (fit.overflow == Overflow::Error) RaiseMisfit(index, v, range.min, range.max, NameOf(fit.type));
        ++misfits;
        if (fit.overflow == Overflow::Clamp) v = v < range.min ? range.min : range.max;
    }
    // Conversions to narrower types keep the low bits (C++20).
    switch (fit.type) {
    case ElementType::S8: return static_cast<std::int8_t>(v);
    case ElementType::U8: return static_cast<std::uint8_t>(v);
    case ElementType::S16:
    case ElementType::U16: return static_cast<std::int16_t>(v);
    }
    return 0;
}

std::int16_t StoreSample(Extended sample, std::int32_t index, const Fit& fit, std::int64_t& misfits) {
    return FitSample(x87::RoundToInt64(sample), index, fit, misfits);
}

}  // namespace kestravo
