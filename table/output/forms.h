#pragma once

// The writers of the formats, one per kind; Write picks by the form's row.

#include "table/output/buffered_sink.h"
#include "table/output/dialects.h"
#include "table/output/output.h"
#include "table/sine_table.h"

namespace kestravo::output {

void WriteBinary(const SineTable& table, const Options& options, bool big_endian, ByteSink& sink);
// The 32-bit elements, four bytes each.
void WriteWideBinary(const SineTable& table, bool big_endian, BufferedSink& out);
void WriteText(const SineTable& table, const Options& options, BufferedSink& out);
void WriteCSource(const SineTable& table, const Options& options, int per_line, BufferedSink& out);
void WriteCHeader(const SineTable& table, const Options& options, BufferedSink& out);
void WriteMemory(const SineTable& table, const Options& options, const FormatInfo& form, BufferedSink& out);
void WriteAssembler(const SineTable& table, const Options& options, const Dialect& dialect, int per_line,
                    BufferedSink& out);

}  // namespace kestravo::output
