#pragma once

// A table's report: what its samples span, what rounding did to them, and
// its spectrum.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "evaluator/extended.h"
#include "report/dft.h"
#include "table/sine_table.h"

namespace kestravo::report {

// Why figures are missing or infinite: the report's own words.
namespace why {
inline constexpr std::string_view Empty = "the table is empty";
inline constexpr std::string_view Short = "fewer than 4 samples";
inline constexpr std::string_view Flat = "all samples are equal";
inline constexpr std::string_view Pure = "no power outside the fundamental";
inline constexpr std::string_view NoHarmonicBins = "every harmonic folds onto bin 0 or the fundamental's";
inline constexpr std::string_view NoHarmonicPower = "no power in the harmonics' bins";
}  // namespace why

struct Figures {
    std::int64_t count = 0;
    // None for an empty table.
    std::optional<std::int64_t> min;
    std::optional<std::int64_t> max;
    std::int64_t distinct = 0;
    // e[i] = stored[i] - unrounded[i]: max |e| and sqrt(mean e^2); none for
    // an empty table.
    std::optional<double> error_max;
    std::optional<double> error_rms;
    // None for an empty or a flat table and one of fewer than 4 samples;
    // `no_spectrum` says which.
    std::optional<Spectrum> spectrum;
    std::string_view no_spectrum;
};

// The figures of a table: each sample as stored (rounded and fitted to its
// element) beside its unrounded extended value. Both spans are as long.
Figures Measure(std::span<const std::int64_t> stored, std::span<const Extended> unrounded);

// Each sample of the table as its element reads it, for Measure; in a
// table's memory.
using StoredSamples = std::vector<std::int64_t, TableAllocator<std::int64_t>>;
StoredSamples StoredValues(const SineTable& table);

// The number of distinct values.
std::int64_t DistinctValues(std::span<const std::int64_t> values);

// One figure as the writers show it, in the order they list them.
struct Shown {
    enum class State : std::uint8_t { Value, Missing, Infinite, MinusInfinite };
    std::string_view name;  // "sfdr_dbc"
    std::string_view unit;  // "dBc"; empty for none
    int decimals;           // in the text form; 0 for an integer
    State state = State::Value;
    std::variant<std::int64_t, double> value;
    std::string_view why;  // for a missing or an infinite figure
};

std::vector<Shown> Listing(const Figures& figures);

}  // namespace kestravo::report
