#pragma once

#include "forms/output.h"
#include "table/sine_table.h"

namespace kestravo::output {

// What writing a table in this form costs a value beyond its header and
// end: what more of the element's widest values add, at what a byte costs to
// format and write into the page cache (measured on the development
// machine). For a thread that writes beside the computation.
double WritingNsPerValue(const Options& options, const Fit& fit);

}  // namespace kestravo::output
