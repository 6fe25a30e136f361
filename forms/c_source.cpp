// The forms C and scripts read: one value a line, a C definition, and the
// header that declares it.

#include <algorithm>

#include "evaluator/ascii.h"
#include "forms/forms.h"
#include "forms/source_text.h"
#include "forms/unfold.h"
#include "forms/value_lines.h"

namespace kestravo::output {

namespace {

// C reads "0xF9B8" as 63928, which int16_t cannot hold: signed types keep
// their sign in hexadecimal too.
void PutTextNumber(BufferedSink& out, std::int64_t value, const Part& part, Radix radix) {
    PutNumber(out, value, BytesOf(part.type), radix, HexStyle::ZeroX, false);
}

// C has no arrays of length 0: an empty table is one unused element, so
// code that reads NAME[i] for i < NAME_LENGTH still compiles.
std::int32_t ArrayLength(const SineTable& table) { return table.empty() ? 1 : table.count(); }

// What the options place: the section, empty for none, and the alignment,
// 1 for none.
struct Placement {
    std::string_view section;
    int align;

    bool any() const { return !section.empty() || align > 1; }
};

Placement PlacementOf(const Options& options) {
    const bool section = !options.section.empty() && options.section != kNoSection;
    return {section ? std::string_view(options.section) : std::string_view(),
            static_cast<int>(options.align.value_or(1))};
}

// "__attribute__((section(".x"), aligned(256)))", which gcc and clang read
// in C and C++ alike.
void PutAttributes(BufferedSink& out, const Placement& p) {
    out.Put("__attribute__((");
    if (!p.section.empty()) {
        out.Put("section(\"");
        out.Put(p.section);
        out.Put("\")");
        if (p.align > 1) out.Put(", ");
    }
    if (p.align > 1) {
        out.Put("aligned(");
        out.PutDecimal(p.align);
        out.Put(')');
    }
    out.Put("))\n");
}

// "--section .x --align 256", the options an #error names.
std::string Asked(const Placement& p) {
    std::string asked;
    if (!p.section.empty()) asked += "--section " + std::string(p.section);
    if (p.align > 1) asked += (asked.empty() ? "--align " : " --align ") + std::to_string(p.align);
    return asked;
}

// cc65's segments are named as ld65's configurations name them.
bool IsSegmentName(std::string_view name) { return std::all_of(name.begin(), name.end(), IsNameChar); }

}  // namespace

void PutPlacement(BufferedSink& out, const Options& options) {
    const Placement p = PlacementOf(options);
    if (!p.any()) return;
    out.Put("#if defined(__GNUC__)\n");
    PutAttributes(out, p);
    out.Put("#elif defined(__CC65__)\n");
    if (p.align > 1) {
        out.Put("#error \"kestravo-cli " + Asked({{}, p.align}) + ": cc65 cannot align a table\"\n");
    } else if (!IsSegmentName(p.section)) {
        out.Put("#error \"kestravo-cli " + Asked(p) + ": cc65 names a segment with letters, digits and _ only\"\n");
    } else {
        out.Put("#pragma rodata-name (push, \"");
        out.Put(p.section);
        out.Put("\")\n");
    }
    out.Put("#else\n#error \"kestravo-cli " + Asked(p) +
            ": only gcc, clang and cc65 are told where the table goes\"\n");
    out.Put("#endif\n");
}

void PutPlacementEnd(BufferedSink& out, const Options& options) {
    const Placement p = PlacementOf(options);
    if (p.align > 1 || p.section.empty() || !IsSegmentName(p.section)) return;
    out.Put("#if defined(__CC65__)\n#pragma rodata-name (pop)\n#endif\n");
}

void PutDeclaredPlacement(BufferedSink& out, const Options& options) {
    const Placement p = PlacementOf(options);
    if (!p.any()) return;
    out.Put("#if defined(__GNUC__)\n");
    PutAttributes(out, p);
    out.Put("#endif\n");
}

// The same as a C literal of a type that holds it where int has 16 bits as
// well: a decimal beyond 32767 is unsigned, or long in a 32-bit element, and
// the most negative value a difference, in either radix (-0x80000000 would
// negate an unsigned int). Hexadecimal 0x8000 is unsigned int already.
void PutCNumber(BufferedSink& out, std::int64_t value, const Part& part, Radix radix) {
    const bool wide = BytesOf(part.type) == 4;
    const std::string_view suffix = !wide ? "u" : IsSigned(part.type) ? "L" : value > 65535 ? "UL" : "u";
    if (value == RangeOf(part.type).min && value < -32767) {
        out.Put('(');
        PutTextNumber(out, value + 1, part, radix);
        out.Put(wide ? "L - 1)" : " - 1)");
        return;
    }
    PutTextNumber(out, value, part, radix);
    if (radix == Radix::Dec && (value > 32767 || value < -32767)) out.Put(suffix);
}

void WriteText(const SineTable& table, const Options& options, BufferedSink& out) {
    const Radix radix = options.radix.value_or(Radix::Dec);
    for (const Part& part : PartsOf(table, options))
        PutValueLines(out, table, part, {radix, HexStyle::ZeroX, BytesOf(part.type), false}, {"", "", "\n", 1},
                      Spread{options.threads});
}

// "const int16_t NAME[COUNT]", the same in the definition and the declaration.
void PutDeclarator(BufferedSink& out, const Part& part, std::int32_t count) {
    out.Put("const ");
    out.Put(InfoOf(part.type).c_type);
    out.Put(' ');
    out.Put(part.name);
    out.Put('[');
    out.PutDecimal(count);
    out.Put(']');
}

void PutLength(BufferedSink& out, std::string_view name, std::int32_t count) {
    out.Put("#define ");
    out.Put(name);
    out.Put("_LENGTH ");
    out.PutDecimal(count);
    out.Put('\n');
}

void PutExterns(BufferedSink& out, const SineTable& table, const Options& options, bool placed) {
    for (const Part& part : PartsOf(table, options)) {
        if (placed) PutDeclaredPlacement(out, options);
        out.Put("extern ");
        PutDeclarator(out, part, ArrayLength(table));
        out.Put(";\n");
    }
}

namespace {

// The extern declarations, with C linkage where C++ reads them; in a
// header, saying where the definitions are placed.
void PutDeclarations(BufferedSink& out, const SineTable& table, const Options& options, bool placed) {
    out.Put(kCLinkageBegin);
    PutExterns(out, table, options, placed);
    out.Put(kCLinkageEnd);
}

}  // namespace

// The declarations come first, so the definitions have external linkage in
// C++ too, and compilers that want a declaration for every global see one.
void WriteCSource(const SineTable& table, const Options& options, int per_line, BufferedSink& out) {
    PutHeaderComment(out, options.command, "");
    out.Put("#include <stdint.h>\n");
    WriteCSourceBody(table, options, per_line, out);
}

void WriteCSourceBody(const SineTable& table, const Options& options, int per_line, BufferedSink& out) {
    if (table.fold.kind != FoldKind::None) out.Put('\n');
    PutFoldComment(out, table, options.name, "");
    PutDeclarations(out, table, options, false);
    const Radix radix = options.radix.value_or(Radix::Dec);
    for (const Part& part : PartsOf(table, options)) {
        out.Put('\n');
        PutPlacement(out, options);
        PutDeclarator(out, part, ArrayLength(table));
        out.Put(" = {");
        if (table.empty()) out.Put("\n    0, /* unused: the table is empty */");
        PutValueLines(out, table, part, {radix, HexStyle::ZeroX, BytesOf(part.type), false, true},
                      {"\n    ", ", ", ",", per_line}, Spread{options.threads});
        out.Put("\n};\n");
        PutPlacementEnd(out, options);
    }
}

void WriteCHeader(const SineTable& table, const Options& options, BufferedSink& out) {
    PutHeaderComment(out, options.command, "");
    const std::string guard = std::string(kGuardPrefix) + options.name + std::string(kGuardSuffix);
    out.Put("#ifndef " + guard + "\n#define " + guard + "\n\n#include <stdint.h>\n\n");
    PutFoldComment(out, table, options.name, "");
    PutLength(out, options.name, table.count());
    PutCFullLength(out, table, options.name);
    PutDeclarations(out, table, options, true);
    PutCAccessor(out, table, options);
    out.Put("\n#endif\n");
}

}  // namespace kestravo::output
