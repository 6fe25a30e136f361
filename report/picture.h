#pragma once

// What both pictures of a report share, the SVG file and the window's
// dialog: round ticks, columns of marks that cover every sample, and where
// the spectrum's bins stand in decibels.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "report/dft.h"

namespace kestravo::report {

// Round values from lo to hi, 1, 2 or 5 times a power of ten apart, about
// `target` of them, and never closer than `least_step` (1 for an axis of
// whole samples or bins): an axis's ticks.
std::vector<double> Ticks(double lo, double hi, int target, double least_step = 0);

// A tick's label, with as many decimals as the ticks' step needs.
std::string TickLabel(double value, double step);

struct Span {
    double lo;
    double hi;
};

// The least and the largest value of each of `columns` columns over items
// 0 .. n - 1, each column covering its share of them (at least one).
std::vector<Span> Columns(std::int64_t n, std::int64_t columns, const std::function<double(std::int64_t)>& value);

// Bin k's power against the fundamental's, in dB; -infinity for none.
double Level(const Spectrum& spectrum, std::int64_t k);

// Where a drawing of the spectrum ends below, in dBc: a little under the
// quietest bins but a stray few, on a multiple of 20 from -300 to -40.
double Floor(const Spectrum& spectrum);

}  // namespace kestravo::report
