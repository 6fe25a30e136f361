// Every assembler's source form, written from its dialect's row: the header
// comment, the section and the exports where the assembler makes objects,
// the length constant, the alignment, and each table under its label. Files
// of many tables write the same parts around their tables.

#include <string>

#include "forms/forms.h"
#include "forms/source_text.h"
#include "forms/unfold.h"
#include "forms/value_lines.h"

namespace kestravo::output {

namespace {

// One line from a template of the dialect's: "{n}" is `name`, "{v}" the
// number and "{m}" the number less one.
void PutLine(BufferedSink& out, std::string_view pattern, std::string_view name, std::int64_t number) {
    for (std::size_t k = 0; k < pattern.size(); ++k) {
        if (pattern[k] == '{' && k + 2 < pattern.size() && pattern[k + 2] == '}') {
            const char what = pattern[k + 1];
            if (what == 'n') out.Put(name);
            if (what == 'v') out.PutDecimal(number);
            if (what == 'm') out.PutDecimal(number - 1);
            k += 2;
            continue;
        }
        out.Put(pattern[k]);
    }
    out.Put('\n');
}

std::string_view SectionOf(const Options& options, const Dialect& dialect) {
    if (options.section == kNoSection) return {};
    return options.section.empty() ? dialect.section : std::string_view(options.section);
}

int AlignmentOf(const Options& options, const Dialect& dialect, int bytes) {
    if (options.align != 0) return options.align;
    return dialect.align_words && bytes > 1 ? bytes : 1;
}

void EnterAssemblerSection(const Options& options, const Dialect& dialect, BufferedSink& out) {
    const std::string_view section = SectionOf(options, dialect);
    if (!section.empty()) PutLine(out, dialect.enter_section, section, 0);
}

void LeaveAssemblerSection(const Options& options, const Dialect& dialect, BufferedSink& out) {
    if (!SectionOf(options, dialect).empty() && !dialect.leave_section.empty())
        PutLine(out, dialect.leave_section, "", 0);
}

void PutAssemblerExports(const SineTable& table, const Options& options, const Dialect& dialect, BufferedSink& out) {
    if (dialect.export_label.empty()) return;
    for (const Part& part : PartsOf(table, options)) PutLine(out, dialect.export_label, part.name, 0);
    PutLine(out, dialect.export_constant, options.name + "_LENGTH", 0);
    if (table.fold.kind != FoldKind::None) PutLine(out, dialect.export_constant, options.name + "_FULL_LENGTH", 0);
}

void PutAssemblerLength(std::string_view name, std::int64_t count, const Dialect& dialect, BufferedSink& out) {
    PutLine(out, dialect.constant, std::string(name) + "_LENGTH", count);
}

}  // namespace

void WriteAssemblerBody(const SineTable& table, const Options& options, const Dialect& dialect, int per_line,
                        BufferedSink& out) {
    for (const Part& part : PartsOf(table, options)) {
        const int bytes = BytesOf(part.type);
        const int align = AlignmentOf(options, dialect, bytes);
        if (align > 1) PutLine(out, dialect.align, "", align);
        const std::string_view signed_directive = bytes == 1   ? dialect.signed_byte
                                                  : bytes == 2 ? dialect.signed_word
                                                               : dialect.signed_long;
        // Hexadecimal is read as bits; decimal keeps its sign where the
        // assembler has a directive that takes it.
        const bool keep_sign = IsSigned(part.type) && options.radix == Radix::Dec && !signed_directive.empty();
        const std::string_view directive = keep_sign    ? signed_directive
                                           : bytes == 1 ? dialect.byte
                                           : bytes == 2 ? dialect.word
                                                        : dialect.long_word;
        out.Put(part.name);
        out.Put(":\n");
        const std::string prefix = "\t" + std::string(directive) + "\t";
        PutValueLines(out, table, part, {options.radix, dialect.hex, bytes, !keep_sign}, {prefix, ",", "\n", per_line},
                      Spread{options.threads});
    }
}

void WriteAssembler(const SineTable& table, const Options& options, const Dialect& dialect, int per_line,
                    BufferedSink& out, std::int64_t length) {
    PutHeaderComment(out, options.command, dialect.line_comment);
    PutFoldComment(out, table, options.name, dialect.line_comment);
    EnterAssemblerSection(options, dialect, out);
    PutAssemblerExports(table, options, dialect, out);
    PutAssemblerLength(options.name, length < 0 ? table.count() : length, dialect, out);
    if (table.fold.kind != FoldKind::None)
        PutLine(out, dialect.constant, options.name + "_FULL_LENGTH", table.full_count());
    WriteAssemblerBody(table, options, dialect, per_line, out);
    LeaveAssemblerSection(options, dialect, out);
}

}  // namespace kestravo::output
