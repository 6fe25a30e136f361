#pragma once

// The writers of the formats, one per kind; Write picks by the form's row.
// The text forms' bodies, without what a file has once (its header comment,
// the #include), serve files of many tables too.

#include <cstdint>
#include <string_view>

#include "table/output/dialects.h"
#include "table/output/output.h"
#include "table/output/source_text.h"
#include "table/sine_table.h"
#include "table/sinks.h"

namespace kestravo::output {

void WriteBinary(const SineTable& table, const Options& options, bool big_endian, ByteSink& sink);
void WriteText(const SineTable& table, const Options& options, BufferedSink& out);
void WriteCSource(const SineTable& table, const Options& options, int per_line, BufferedSink& out);
void WriteCSourceBody(const SineTable& table, const Options& options, int per_line, BufferedSink& out);
void WriteCHeader(const SineTable& table, const Options& options, BufferedSink& out);
void WriteAssembler(const SineTable& table, const Options& options, const Dialect& dialect, int per_line,
                    BufferedSink& out);
void WriteAssemblerBody(const SineTable& table, const Options& options, const Dialect& dialect, int per_line,
                        BufferedSink& out);

// What the C forms share with files of many tables.
inline constexpr std::string_view kEmptyCTable = "/* The table is empty: no samples. */\n";
std::string_view CTypeOf(ElementType type);
void PutCNumber(BufferedSink& out, std::int64_t value, const Part& part, Radix radix);
// "const int16_t NAME[COUNT]", the same in the definition and the declaration.
void PutDeclarator(BufferedSink& out, const Part& part, std::int32_t count);

}  // namespace kestravo::output
