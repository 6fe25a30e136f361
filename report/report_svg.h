#pragma once

// A table's report as one SVG picture: the table as the window plots it,
// the rounding error below it, and the spectrum in decibels with the
// fundamental and the largest spur marked.

#include <cstdint>
#include <span>
#include <string_view>

#include "evaluator/extended.h"
#include "files/sinks.h"
#include "report/figures.h"

namespace kestravo::report {

// `title` names the table's command; `stored` and `unrounded` are what
// `figures` were measured from.
void WriteSvg(const Figures& figures, std::span<const std::int64_t> stored, std::span<const Extended> unrounded,
              std::string_view title, ByteSink& sink);

}  // namespace kestravo::report
