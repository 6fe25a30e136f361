#include "forms/writing_cost.h"

#include <cstdint>
#include <vector>

#include "files/sinks.h"

namespace kestravo::output {

namespace {

constexpr std::int32_t kValues = 256;
constexpr double kNsPerByte = 0.5;

// The bytes a table of `count` values alternating between the element's
// extremes, the widest values, comes to in the form.
std::uint64_t BytesOfExtremes(const Options& options, const Fit& fit, std::int32_t count) {
    const ElementRange range = RangeOf(fit.type);
    std::vector<std::int64_t> rounded(static_cast<std::size_t>(count));
    // Not the minimum itself, which C writes as an expression.
    for (std::size_t i = 0; i < rounded.size(); ++i) rounded[i] = i % 2 || range.min == 0 ? range.max : range.min + 1;
    SineTable extremes;
    extremes.fit = fit;
    extremes.values.resize(rounded.size() * static_cast<std::size_t>(SlotsOf(fit.type)));
    FitSamples(rounded.data(), count, 0, fit, extremes.values.data());
    CountingSink counted;
    Write(extremes, options, counted);
    return counted.size;
}

}  // namespace

double WritingNsPerValue(const Options& options, const Fit& fit) {
    const std::uint64_t more = BytesOfExtremes(options, fit, 2 * kValues) - BytesOfExtremes(options, fit, kValues);
    return static_cast<double>(more) * kNsPerByte / kValues;
}

}  // namespace kestravo::output
