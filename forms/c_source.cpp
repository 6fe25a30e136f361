// The forms C and scripts read: one value a line, a C definition, and the
// header that declares it.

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

}  // namespace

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
    for (const Part& part : PartsOf(table, options))
        PutValueLines(out, table, part, {options.radix, HexStyle::ZeroX, BytesOf(part.type), false}, {"", "", "\n", 1},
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

void PutExterns(BufferedSink& out, const SineTable& table, const Options& options) {
    for (const Part& part : PartsOf(table, options)) {
        out.Put("extern ");
        PutDeclarator(out, part, ArrayLength(table));
        out.Put(";\n");
    }
}

namespace {

// The extern declarations, with C linkage where C++ reads them.
void PutDeclarations(BufferedSink& out, const SineTable& table, const Options& options) {
    out.Put(kCLinkageBegin);
    PutExterns(out, table, options);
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
    PutDeclarations(out, table, options);
    for (const Part& part : PartsOf(table, options)) {
        out.Put('\n');
        PutDeclarator(out, part, ArrayLength(table));
        out.Put(" = {");
        if (table.empty()) out.Put("\n    0, /* unused: the table is empty */");
        PutValueLines(out, table, part, {options.radix, HexStyle::ZeroX, BytesOf(part.type), false, true},
                      {"\n    ", ", ", ",", per_line}, Spread{options.threads});
        out.Put("\n};\n");
    }
}

void WriteCHeader(const SineTable& table, const Options& options, BufferedSink& out) {
    PutHeaderComment(out, options.command, "");
    const std::string guard = "KESTRAVO_" + options.name + "_H";
    out.Put("#ifndef " + guard + "\n#define " + guard + "\n\n#include <stdint.h>\n\n");
    PutFoldComment(out, table, options.name, "");
    PutLength(out, options.name, table.count());
    PutCFullLength(out, table, options.name);
    PutDeclarations(out, table, options);
    PutCAccessor(out, table, options);
    out.Put("\n#endif\n");
}

}  // namespace kestravo::output
