#include "report/picture.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace kestravo::report {

namespace {

constexpr double kLowestFloor = -300;
constexpr double kHighestFloor = -40;

}  // namespace

std::vector<double> Ticks(double lo, double hi, int target, double least_step) {
    std::vector<double> ticks;
    if (!(hi > lo) || target < 1) {
        ticks.push_back(lo);
        return ticks;
    }
    const double raw = (hi - lo) / target;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    double step = power;
    for (double factor : {1.0, 2.0, 5.0, 10.0}) {
        step = factor * power;
        if (step >= raw) break;
    }
    step = std::max(step, least_step);
    const double first = std::ceil(lo / step - 1e-9);
    for (double i = first; i * step <= hi + step * 1e-9; ++i) ticks.push_back(i * step == 0 ? 0 : i * step);
    return ticks;
}

std::string TickLabel(double value, double step) {
    const int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals).ptr;
    std::string s(text, end);
    if (s.front() == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
    return s;
}

std::vector<Span> Columns(std::int64_t n, std::int64_t columns, const std::function<double(std::int64_t)>& value) {
    std::vector<Span> spans(static_cast<std::size_t>(std::max<std::int64_t>(columns, 0)));
    for (std::int64_t c = 0; c < columns; ++c) {
        const std::int64_t first = std::min(c * n / columns, n - 1);
        const std::int64_t end = std::max(first + 1, (c + 1) * n / columns);
        Span s{value(first), value(first)};
        for (std::int64_t i = first + 1; i < end; ++i) {
            const double v = value(i);
            s.lo = std::min(s.lo, v);
            s.hi = std::max(s.hi, v);
        }
        spans[static_cast<std::size_t>(c)] = s;
    }
    return spans;
}

double Level(const Spectrum& spectrum, std::int64_t k) {
    const double p = spectrum.power[static_cast<std::size_t>(k)];
    const double fundamental = spectrum.power[static_cast<std::size_t>(spectrum.fundamental_bin)];
    return p > 0 ? 10 * std::log10(p / fundamental) : -std::numeric_limits<double>::infinity();
}

double Floor(const Spectrum& spectrum) {
    std::vector<double> levels;
    const auto bins = static_cast<std::int64_t>(spectrum.power.size()) - 1;
    for (std::int64_t k = 1; k <= bins; ++k)
        if (const double l = Level(spectrum, k); std::isfinite(l)) levels.push_back(l);
    if (levels.empty()) return kHighestFloor;
    // The one-in-a-hundred quietest: a few bins far below the rest would
    // squeeze them into the top of the picture.
    const auto at = levels.begin() + static_cast<std::ptrdiff_t>(levels.size() / 100);
    std::nth_element(levels.begin(), at, levels.end());
    return std::clamp(std::floor((*at - 10) / 20) * 20, kLowestFloor, kHighestFloor);
}

}  // namespace kestravo::report
