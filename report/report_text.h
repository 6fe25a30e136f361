#pragma once

// A table's report as text, one figure a line with its unit, and as one JSON
// object.

#include <string>

#include "files/sinks.h"
#include "report/figures.h"

namespace kestravo::report {

// A figure's value as the text form writes it: "35.42 dBc", "-30",
// "infinite (no power outside the fundamental)".
std::string ShownText(const Shown& figure);

// "sfdr_dbc         35.42 dBc": decibels and bits to two decimals, the
// errors to six; a figure that is missing or infinite says so and why.
void WriteText(const Figures& figures, ByteSink& sink);

// Every figure under its name, null where it is missing or infinite, and
// "notes" saying, for each such figure, which it is and why.
void WriteJson(const Figures& figures, ByteSink& sink);

}  // namespace kestravo::report
