#include "report/figures.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "evaluator/errors.h"

namespace kestravo::report {

namespace {

// Each slot as the element T reads it; a 32-bit element's two slots, the
// low half first.
template <class T>
void Read(const Samples& slots, StoredSamples& values) {
    if constexpr (sizeof(T) == 4) {
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = static_cast<T>(static_cast<std::uint16_t>(slots[2 * i]) |
                                       static_cast<std::uint32_t>(static_cast<std::uint16_t>(slots[2 * i + 1])) << 16);
    } else {
        for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<T>(slots[i]);
    }
}

}  // namespace

StoredSamples StoredValues(const SineTable& table) {
    StoredSamples values = OrOutOfMemory([&] { return StoredSamples(static_cast<std::size_t>(table.count())); });
    // A loop an element type rather than ValueAt's choice at every sample:
    // tables of millions are read whole.
    switch (table.fit.type) {
    case ElementType::S8: Read<std::int8_t>(table.values, values); break;
    case ElementType::U8: Read<std::uint8_t>(table.values, values); break;
    case ElementType::S16: Read<std::int16_t>(table.values, values); break;
    case ElementType::U16: Read<std::uint16_t>(table.values, values); break;
    case ElementType::S32: Read<std::int32_t>(table.values, values); break;
    case ElementType::U32: Read<std::uint32_t>(table.values, values); break;
    }
    return values;
}

std::int64_t DistinctValues(std::span<const std::int64_t> values) {
    if (values.empty()) return 0;
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    const auto span = static_cast<unsigned __int128>(static_cast<__int128>(*hi) - *lo) + 1;
    // A bit a value where the range is small beside the table (every 8- and
    // 16-bit table); a sorted copy otherwise.
    if (span <= std::max<unsigned __int128>(1u << 20, 16 * static_cast<unsigned __int128>(values.size()))) {
        std::vector<std::uint64_t> seen = OrOutOfMemory([&] { return std::vector<std::uint64_t>((span + 63) / 64); });
        std::int64_t distinct = 0;
        for (std::int64_t v : values) {
            const auto at = static_cast<std::uint64_t>(static_cast<__int128>(v) - *lo);
            const std::uint64_t bit = std::uint64_t{1} << (at % 64);
            distinct += (seen[at / 64] & bit) == 0;
            seen[at / 64] |= bit;
        }
        return distinct;
    }
    std::vector<std::int64_t> sorted =
        OrOutOfMemory([&] { return std::vector<std::int64_t>(values.begin(), values.end()); });
    std::sort(sorted.begin(), sorted.end());
    return std::unique(sorted.begin(), sorted.end()) - sorted.begin();
}

Figures Measure(std::span<const std::int64_t> stored, std::span<const Extended> unrounded) {
    if (stored.size() != unrounded.size()) throw std::invalid_argument("a stored value for every unrounded one");
    Figures f;
    f.count = static_cast<std::int64_t>(stored.size());
    if (stored.empty()) {
        f.no_spectrum = why::Empty;
        return f;
    }
    const auto [lo, hi] = std::minmax_element(stored.begin(), stored.end());
    f.min = *lo;
    f.max = *hi;
    f.distinct = DistinctValues(stored);
    Extended largest = 0;
    Extended squares = 0;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        const Extended e = static_cast<Extended>(stored[i]) - unrounded[i];
        largest = std::max(largest, std::fabs(e));
        squares += e * e;
    }
    f.error_max = static_cast<double>(largest);
    f.error_rms = static_cast<double>(std::sqrt(squares / static_cast<Extended>(stored.size())));
    if (stored.size() < 4)
        f.no_spectrum = why::Short;
    else if (*lo == *hi)
        f.no_spectrum = why::Flat;
    else
        f.spectrum = Analyse(PowerSpectrum(stored), f.count, PureToneBin(stored));
    return f;
}

namespace {

using State = Shown::State;

Shown Integer(std::string_view name, std::optional<std::int64_t> value, std::string_view why_missing) {
    if (!value) return {name, {}, 0, State::Missing, std::int64_t{0}, why_missing};
    return {name, {}, 0, State::Value, *value, {}};
}

Shown Number(std::string_view name, std::string_view unit, int decimals, std::optional<double> value,
             std::string_view why_missing, std::string_view why_infinite = {}) {
    if (!value) return {name, unit, decimals, State::Missing, 0.0, why_missing};
    if (std::isinf(*value))
        return {name, unit, decimals, *value > 0 ? State::Infinite : State::MinusInfinite, 0.0, why_infinite};
    return {name, unit, decimals, State::Value, *value, {}};
}

}  // namespace

std::vector<Shown> Listing(const Figures& f) {
    const std::optional<Spectrum>& s = f.spectrum;
    const auto of = [&](double Spectrum::*figure) { return s ? std::optional<double>((*s).*figure) : std::nullopt; };
    const std::string_view no_harmonics = s && s->harmonic_bins.empty() ? why::NoHarmonicBins
                                          : s && s->spur_bin == 0       ? why::Pure
                                                                        : why::NoHarmonicPower;
    return {
        Integer("count", f.count, {}),
        Integer("min", f.min, why::Empty),
        Integer("max", f.max, why::Empty),
        Integer("distinct", f.distinct, {}),
        Number("error_max", "LSB", 6, f.error_max, why::Empty),
        Number("error_rms", "LSB", 6, f.error_rms, why::Empty),
        Integer("fundamental_bin", s ? std::optional(s->fundamental_bin) : std::nullopt, f.no_spectrum),
        Number("sfdr_dbc", "dBc", 2, of(&Spectrum::sfdr_dbc), f.no_spectrum, why::Pure),
        Number("thd_db", "dB", 2, of(&Spectrum::thd_db), f.no_spectrum, no_harmonics),
        Number("sinad_db", "dB", 2, of(&Spectrum::sinad_db), f.no_spectrum, why::Pure),
        Number("enob", "bits", 2, of(&Spectrum::enob), f.no_spectrum, why::Pure),
    };
}

}  // namespace kestravo::report
