#include "table/sine_table.h"

#include <algorithm>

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

namespace {

// The slot of an in-range value, or of its low bits when wrapped (C++20
// conversions to narrower types keep them).
template <class Element>
std::int16_t Slot(std::int64_t v) {
    return static_cast<std::int16_t>(static_cast<Element>(v));
}

template <class Element>
BlockResult FitAll(const std::int64_t* rounded, std::int32_t count, std::int32_t first_index, const Fit& fit,
                   std::int16_t* out) {
    const ElementRange range = RangeOf(fit.type);
    if (fit.overflow == Overflow::Error) {
        for (std::int32_t k = 0; k < count; ++k) {
            const std::int64_t v = rounded[k];
            if (v < range.min || v > range.max) {
                try {
                    RaiseMisfit(first_index + k, v, range.min, range.max, NameOf(fit.type));
                } catch (...) {
                    return BlockResult::FailedAt(k, std::current_exception());
                }
            }
            out[k] = Slot<Element>(v);
        }
        return BlockResult::All(count);
    }
    // Branch-free, so that the loop vectorises.
    const bool clamp = fit.overflow == Overflow::Clamp;
    std::int64_t outside = 0;
    for (std::int32_t k = 0; k < count; ++k) {
        const std::int64_t v = rounded[k];
        outside += v < range.min || v > range.max;
        out[k] = Slot<Element>(clamp ? std::clamp(v, range.min, range.max) : v);
    }
    return BlockResult::All(count, outside);
}

}  // namespace

BlockResult FitSamples(const std::int64_t* rounded, std::int32_t count, std::int32_t first_index, const Fit& fit,
                       std::int16_t* out) {
    switch (fit.type) {
    case ElementType::S8: return FitAll<std::int8_t>(rounded, count, first_index, fit, out);
    case ElementType::U8: return FitAll<std::uint8_t>(rounded, count, first_index, fit, out);
    case ElementType::S16:
    case ElementType::U16: return FitAll<std::int16_t>(rounded, count, first_index, fit, out);
    }
    return {};
}

std::int16_t FitSample(std::int64_t rounded, std::int32_t index, const Fit& fit, std::int64_t& misfits) {
    std::int16_t slot = 0;
    const BlockResult r = FitSamples(&rounded, 1, index, fit, &slot);
    if (r.error) std::rethrow_exception(r.error);
    misfits += r.misfits;
    return slot;
}

}  // namespace kestravo
