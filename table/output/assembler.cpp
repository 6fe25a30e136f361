// Every assembler's source form, written from its dialect's row.

#include <string>

#include "table/output/forms.h"
#include "table/output/source_text.h"
#include "table/output/value_lines.h"

namespace kestravo::output {

void WriteAssembler(const SineTable& table, const Options& options, const Dialect& dialect, int per_line,
                    BufferedSink& out) {
    PutHeaderComment(out, options.command, dialect.line_comment);
    WriteAssemblerBody(table, options, dialect, per_line, out);
}

void WriteAssemblerBody(const SineTable& table, const Options& options, const Dialect& dialect, int per_line,
                        BufferedSink& out) {
    for (const Part& part : PartsOf(table, options)) {
        const int bytes = BytesOf(part.type);
        const std::string_view signed_directive = bytes == 1 ? dialect.signed_byte : dialect.signed_word;
        // Hexadecimal is read as bits; decimal keeps its sign where the
        // assembler has a directive that takes it.
        const bool keep_sign = IsSigned(part.type) && options.radix == Radix::Dec && !signed_directive.empty();
        const std::string_view directive = keep_sign ? signed_directive : bytes == 1 ? dialect.byte : dialect.word;
        out.Put(part.name);
        out.Put(":\n");
        const std::string prefix = "\t" + std::string(directive) + "\t";
        PutValueLines(out, table.values, part, {options.radix, dialect.hex, bytes, !keep_sign},
                      {prefix, ",", "\n", per_line});
    }
}

}  // namespace kestravo::output
