#include "table/sine_table.h"

#include <algorithm>

#include "table/errors.h"

namespace kestravo {

std::int64_t ElementValue(std::int16_t slot, ElementType type) {
    switch (type) {
    case ElementType::S8: return static_cast<std::int8_t>(slot);
    case ElementType::U8: return static_cast<std::uint8_t>(slot);
    case ElementType::S16: return slot;
    case ElementType::U16: return static_cast<std::uint16_t>(slot);
    case ElementType::S32:
    case ElementType::U32: break;
    }
    return 0;
}

std::int64_t ValueAt(const SineTable& table, std::size_t i) {
    const ElementType type = table.fit.type;
    if (SlotsOf(type) == 1) return ElementValue(table.values[i], type);
    const std::uint32_t bits = static_cast<std::uint16_t>(table.values[2 * i]) |
                               static_cast<std::uint32_t>(static_cast<std::uint16_t>(table.values[2 * i + 1])) << 16;
    return type == ElementType::S32 ? static_cast<std::int64_t>(static_cast<std::int32_t>(bits)) : bits;
}

namespace {

// The slot of an in-range value, or of its low bits when wrapped (C++20
// conversions to narrower types keep them).
template <class Element>
std::int16_t Slot(std::int64_t v) {
    return static_cast<std::int16_t>(static_cast<Element>(v));
}

// Writes the slots of an element: one, or a 32-bit element's two halves.
template <class Element>
void Store(std::int16_t* out, std::int32_t k, std::int64_t v) {
    if constexpr (sizeof(Element) == 4) {
        const auto bits = static_cast<std::uint32_t>(static_cast<Element>(v));
        out[2 * k] = static_cast<std::int16_t>(bits & 0xFFFF);
        out[2 * k + 1] = static_cast<std::int16_t>(bits >> 16);
    } else {
        out[k] = Slot<Element>(v);
    }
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
            Store<Element>(out, k, v);
        }
        return BlockResult::All(count);
    }
    // Branch-free, so that the loop vectorises.
    const bool clamp = fit.overflow == Overflow::Clamp;
    std::int64_t outside = 0;
    for (std::int32_t k = 0; k < count; ++k) {
        const std::int64_t v = rounded[k];
        outside += v < range.min || v > range.max;
        Store<Element>(out, k, clamp ? std::clamp(v, range.min, range.max) : v);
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
    case ElementType::S32: return FitAll<std::int32_t>(rounded, count, first_index, fit, out);
    case ElementType::U32: return FitAll<std::uint32_t>(rounded, count, first_index, fit, out);
    }
    return {};
}

std::int16_t FitSample(std::int64_t rounded, std::int32_t index, const Fit& fit, std::int64_t& misfits) {
    // Room for a 32-bit element's two slots, of which only the low one would
    // come back: 32-bit tables are fitted a block at a time.
    std::int16_t slots[2] = {};
    const BlockResult r = FitSamples(&rounded, 1, index, fit, slots);
    if (r.error) std::rethrow_exception(r.error);
    misfits += r.misfits;
    return slots[0];
}

}  // namespace kestravo
