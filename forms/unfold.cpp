#include "forms/unfold.h"

#include "forms/forms.h"
#include "forms/source_text.h"

namespace kestravo::output {

namespace {

std::string Number(std::int64_t n) { return std::to_string(n); }

// "[128 + i]", "[127 - i]", "[i]"
std::string Index(std::int64_t base, char op) {
    return base == 0 && op == '+' ? "[i]" : "[" + Number(base) + " " + op + " i]";
}

// The element's bits of a value, as an unsigned number.
std::uint64_t Bits(std::int64_t value, ElementType type) {
    return static_cast<std::uint64_t>(value) & MaskOf(BytesOf(type));
}

}  // namespace

std::vector<std::string> FoldRule(const SineTable& table, std::string_view name) {
    const Fold& f = table.fold;
    if (f.kind == FoldKind::None) return {};
    const std::int64_t n = f.full, half = n / 2, quarter = n / 4;
    // Short lines: with the longest name and counts they stay within the
    // header's columns.
    std::vector<std::string> lines = {
        std::string(name) + " is folded in " + (f.kind == FoldKind::Half ? "half" : "quarters") + ":",
        "  the first " + Number(table.count()) + " of its " + Number(n) + " samples s[i] are stored; the others are"};
    if (f.mirror == Mirror::HalfSample)
        lines.push_back("  s" + Index(half - 1, '-') + " = s[i] for 0 <= i < " + Number(quarter) + ", then");
    if (f.mirror == Mirror::Sample)
        lines.push_back("  s" + Index(half, '-') + " = s[i] for 1 <= i <= " + Number(quarter) + ", then");
    lines.push_back("  s" + Index(half, '+') + " = " + Number(f.k) + " - s[i] for 0 <= i < " + Number(half) + ".");
    return lines;
}

void PutFoldComment(BufferedSink& out, const SineTable& table, std::string_view name, std::string_view line_comment) {
    const std::vector<std::string> lines = FoldRule(table, name);
    // Apart from the remaking command's lines, which run as they stand
    // without their comment marks.
    if (!lines.empty() && !line_comment.empty()) out.Put('\n');
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (line_comment.empty()) {
            out.Put(k == 0 ? "/* " : "   ");
        } else {
            out.Put(line_comment);
            out.Put(' ');
        }
        out.Put(lines[k]);
        out.Put(line_comment.empty() && k + 1 == lines.size() ? " */\n" : "\n");
    }
}

void PutCFullLength(BufferedSink& out, const SineTable& table, std::string_view name) {
    if (table.fold.kind == FoldKind::None) return;
    out.Put("#define ");
    out.Put(name);
    out.Put("_FULL_LENGTH ");
    out.PutDecimal(table.full_count());
    out.Put('\n');
}

namespace {

// cc65 warns of a static function no code calls; a look at its size is a
// call that compiles to nothing.
void PutUsed(BufferedSink& out, const std::string& name) {
    out.Put("#ifdef __CC65__\ntypedef char " + name + "_at_used[sizeof " + name + "_at(0)];\n#endif\n");
}

}  // namespace

// The accessor reads sample _h of the first half from the part stored, and
// gives the second half as K less it. Its own names begin with "_", as no
// table's can, so none hides a table it reads; they are block-scope names,
// which C and C++ leave to programs. Samples of 8 and 16 bits are worked in
// long, which holds K and every sample, and give back an element's value
// exactly; 32-bit ones in unsigned long, modulo 2^32, then as their bits.
void PutCAccessor(BufferedSink& out, const SineTable& table, const Options& options) {
    const Fold& f = table.fold;
    if (f.kind == FoldKind::None) return;
    const ElementType type = table.fit.type;
    const std::string_view c_type = InfoOf(type).c_type;
    const std::string& name = options.name;
    const std::string half = Number(f.full / 2) + "UL", quarter = Number(f.full / 4) + "UL";
    out.Put("\n/* Sample i of the whole table, for 0 <= i < " + name + "_FULL_LENGTH. */\n");
    out.Put(
        "#if defined(__cplusplus) || defined(__STDC_VERSION__) && __STDC_VERSION__ >= 199901L && !defined(__CC65__)\n"
        "static inline\n#elif defined(__GNUC__)\nstatic __inline__\n#else\nstatic\n#endif\n");
    out.Put(std::string(c_type) + " " + name + "_at(uint32_t _i)\n{\n");
    if (f.full == 0) {
        out.Put("    (void)_i; /* the table is empty: no sample to give */\n    return 0;\n}\n");
        PutUsed(out, name);
        return;
    }
    out.Put("    uint32_t _h = _i < " + half + " ? _i : _i - " + half + ";\n");
    std::string at = "_h";
    if (f.mirror == Mirror::HalfSample)
        at = "_h < " + quarter + " ? _h : " + Number(f.full / 2 - 1) + "UL - _h";
    else if (f.mirror == Mirror::Sample)
        at = "_h <= " + quarter + " ? _h : " + half + " - _h";
    const bool wide = BytesOf(type) == 4;
    std::string sample = std::string(wide ? "(uint32_t)" : "") + name + "[" + at + "]";
    if (options.split == Split::LoHi) {
        // The element's bits from its two bytes, read as the element.
        out.Put("    uint32_t _q = " + at + ";\n");
        out.Put("    unsigned _b = (unsigned)" + name + "_hi[_q] << 8 | " + name + "_lo[_q];\n");
        sample = IsSigned(type) ? "_b >= 0x8000u ? (long)_b - 65536L : (long)_b" : "(long)_b";
    }
    if (!wide) {
        out.Put("    long _s = " + sample + ";\n");
        out.Put("    return (" + std::string(c_type) + ")(_i < " + half + " ? _s : " + Number(f.k) + "L - _s);\n}\n");
    } else {
        out.Put("    unsigned long _s = " + sample + ";\n");
        out.Put("    unsigned long _v = _i < " + half + " ? _s : (" +
                Number(static_cast<std::int64_t>(Bits(f.k, type))) + "UL - _s) & 0xFFFFFFFFUL;\n");
        if (IsSigned(type))
            out.Put("    return _v <= 0x7FFFFFFFUL ? (int32_t)_v : (int32_t)(-(long)(0xFFFFFFFFUL - _v) - 1L);\n}\n");
        else
            out.Put("    return (uint32_t)_v;\n}\n");
    }
    PutUsed(out, name);
}

std::vector<std::string> DefinedNames(const SineTable& table, const Options& options) {
    std::vector<std::string> names;
    for (const Part& part : PartsOf(table, options)) names.push_back(part.name);
    names.push_back(options.name + "_LENGTH");
    if (table.fold.kind != FoldKind::None) {
        for (std::string_view derived : {"_FULL_LENGTH", "_at", "_at_used"})
            names.push_back(options.name + std::string(derived));
    }
    return names;
}

}  // namespace kestravo::output
