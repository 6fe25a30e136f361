// Every assembler's source form, written from its dialect's row.

#include "table/output/forms.h"
#include "table/output/source_text.h"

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
        const std::size_t n = table.values.size();
        for (std::size_t i = 0; i < n; ++i) {
            if (i % static_cast<std::size_t>(per_line) == 0) {
                out.Put('\t');
                out.Put(directive);
                out.Put('\t');
            } else {
                out.Put(',');
            }
            PutNumber(out, PartValue(table.values[i], part), bytes, options.radix, dialect.hex, !keep_sign);
            if (i % static_cast<std::size_t>(per_line) == static_cast<std::size_t>(per_line) - 1 || i + 1 == n)
                out.Put('\n');
        }
    }
}

}  // namespace kestravo::output
