#pragma once

// The window's table handed to the output layer: as another element type, as
// text for the clipboard, or as a file through the writer Save Data uses.

#include <cstdint>
#include <span>
#include <string>

#include "table/output/output.h"
#include "table/sine_table.h"

namespace kestravo {

// The window's table (s16, wrapped) as `type`: each value keeps its low bits,
// which are those of the rounded sample, so the result is what a generation
// of that type with wrapping would have made.
SineTable TableAs(std::span<const std::int16_t> values, ElementType type);

// A file name as the window means it: always a file, never one of the
// process's own descriptors that the core reads "-" or "/dev/fd/3" as.
std::string PlainPath(const std::string& path);

// The whole output, as the clipboard takes it.
std::string TableText(const SineTable& table, const output::Options& options);

// Checks the options before anything is touched, then replaces the file, so
// that a refused option or a failed write leaves the old file as it was.
void ExportTableFile(const std::string& path, const SineTable& table, const output::Options& options);

}  // namespace kestravo
