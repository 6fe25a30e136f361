// The forms C and scripts read: one value a line, a C definition, and the
// header that declares it.

#include "table/output/forms.h"
#include "table/output/source_text.h"

namespace kestravo::output {

// Gives the <stdint.h> name that PutDeclarator writes, so a file with such a declaration needs
// that include.
std::string_view CTypeOf(ElementType type) {
    switch (type) {
    case ElementType::S8: return "int8_t";
    case ElementType::U8: return "uint8_t";
    case ElementType::S16: return "int16_t";
    case ElementType::U16: return "uint16_t";
    }
    // A new element type needs its own case above, or its declarations would carry no type name.
    return "";
}

// C reads "0xF9B8" as 63928, which int16_t cannot hold: signed types keep
// their sign in hexadecimal too.
void PutCNumber(BufferedSink& out, std::int64_t value, const Part& part, Radix radix) {
    // With `pattern` false, a negative value becomes a minus sign and its magnitude: -1608 as S16
    // in hexadecimal is written -0x0648.
    PutNumber(out, value, BytesOf(part.type), radix, HexStyle::ZeroX, false);
}

void WriteText(const SineTable& table, const Options& options, BufferedSink& out) {
    // Under a LoHi split all low bytes come first, then all high bytes, with nothing between them:
    // 3 values give 6 lines.
    for (const Part& part : PartsOf(table, options)) {
        for (std::int16_t slot : table.values) {
            PutCNumber(out, PartValue(slot, part), part, options.radix);
            out.Put('\n');
        }
    }
}

// "const int16_t NAME[COUNT]", the same in the definition and the declaration.
void PutDeclarator(BufferedSink& out, const Part& part, std::int32_t count) {
    out.Put("const ");
    out.Put(CTypeOf(part.type));
    out.Put(' ');
    out.Put(part.name);
    out.Put('[');
    out.PutDecimal(count);
    out.Put(']');
}

void WriteCSource(const SineTable& table, const Options& options, int per_line, BufferedSink& out) {
    PutHeaderComment(out, options.command, "");
    out.Put("#include <stdint.h>\n");
    WriteCSourceBody(table, options, per_line, out);
}

void WriteCSourceBody(const SineTable& table, const Options& options, int per_line, BufferedSink& out) {
    // Standard C before C23 has no empty initialiser and no array of length 0, so an empty table
    // gets a comment in place of a definition.
    if (table.empty()) {
        out.Put('\n');
        out.Put(kEmptyCTable);
        return;
    }
    for (const Part& part : PartsOf(table, options)) {
        out.Put('\n');
        PutDeclarator(out, part, table.count());
        out.Put(" = {");
        for (std::size_t i = 0; i < table.values.size(); ++i) {
            // `per_line` is a divisor and must not be 0. With 12, values 0, 12 and 24 each open an
            // indented line.
            out.Put(i % static_cast<std::size_t>(per_line) == 0 ? "\n    " : " ");
            PutCNumber(out, PartValue(table.values[i], part), part, options.radix);
            // C allows a comma after the last value, so the last one needs no special case.
            out.Put(',');
        }
        out.Put("\n};\n");
    }
}

void WriteCHeader(const SineTable& table, const Options& options, BufferedSink& out) {
    PutHeaderComment(out, options.command, "");
    const std::string guard = "KESTRAVO_" + options.name + "_H";
    out.Put("#ifndef " + guard + "\n#define " + guard + "\n\n#include <stdint.h>\n\n");
    // The macro takes the unsplit name: both halves of a split have the same count, so one length
    // serves NAME_lo and NAME_hi.
    out.Put("#define " + options.name + "_LENGTH ");
    out.PutDecimal(table.count());
    out.Put('\n');
    // The length macro is still defined, as 0, but no array is declared, since the definition file
    // has none either.
    if (table.empty()) {
        out.Put(kEmptyCTable);
    } else {
        out.Put("\n#ifdef __cplusplus\nextern \"C\" {\n#endif\n\n");
        for (const Part& part : PartsOf(table, options)) {
            out.Put("extern ");
            PutDeclarator(out, part, table.count());
            out.Put(";\n");
        }
        out.Put("\n#ifdef __cplusplus\n}\n#endif\n");
    }
    out.Put("\n#endif\n");
}

}  // namespace kestravo::output
