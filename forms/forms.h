#pragma once

// The writers of the formats, one per kind; Write picks by the form's row.
// The text forms' bodies, without what a file has once (its header comment,
// the #include), serve files of many tables too.

#include <cstdint>
#include <string_view>

#include "files/sinks.h"
#include "forms/dialects.h"
#include "forms/output.h"
#include "forms/source_text.h"
#include "table/sine_table.h"

namespace kestravo::output {

void WriteBinary(const SineTable& table, const Options& options, bool big_endian, ByteSink& sink);
// The 32-bit elements, four bytes each.
void WriteWideBinary(const SineTable& table, bool big_endian, BufferedSink& out);
void WriteText(const SineTable& table, const Options& options, BufferedSink& out);
void WriteCSource(const SineTable& table, const Options& options, int per_line, BufferedSink& out);
// The declarations, with C linkage for C++, then the definitions.
void WriteCSourceBody(const SineTable& table, const Options& options, int per_line, BufferedSink& out);
void WriteCHeader(const SineTable& table, const Options& options, BufferedSink& out);
void WriteMemory(const SineTable& table, const Options& options, const FormatInfo& form, BufferedSink& out);
void WriteVerilog(const SineTable& table, const Options& options, BufferedSink& out);
// `length` is NAME_LENGTH; -1 for the table's count (a table of records
// counts its records).
void WriteAssembler(const SineTable& table, const Options& options, const Dialect& dialect, int per_line,
                    BufferedSink& out, std::int64_t length = -1);
// Each label, aligned, with its data: what WriteAssembler writes inside the
// section, after the exports and the length constant.
void WriteAssemblerBody(const SineTable& table, const Options& options, const Dialect& dialect, int per_line,
                        BufferedSink& out);

// What the C forms share with files of many tables.
inline constexpr std::string_view kEmptyCTable = "/* The table is empty: no samples. */\n";
inline constexpr std::string_view kCLinkageBegin = "\n#ifdef __cplusplus\nextern \"C\" {\n#endif\n\n";
inline constexpr std::string_view kCLinkageEnd = "\n#ifdef __cplusplus\n}\n#endif\n";
void PutCNumber(BufferedSink& out, std::int64_t value, const Part& part, Radix radix);
// "const int16_t NAME[COUNT]", the same in the definition and the declaration.
void PutDeclarator(BufferedSink& out, const Part& part, std::int32_t count);
// "#define NAME_LENGTH COUNT"
void PutLength(BufferedSink& out, std::string_view name, std::int32_t count);
// "extern const int16_t NAME[COUNT];" for each part of the table, one
// unused element where it is empty.
void PutExterns(BufferedSink& out, const SineTable& table, const Options& options);

}  // namespace kestravo::output
