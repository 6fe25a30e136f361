/*
 * Holds one constant row per output format and drives the writing of a table from it. A format is
 * chosen by name or alias through FindFormat, or from a path's extension through FormatForPath,
 * which refuses assembler extensions because they do not tell the dialect. Write runs Check first,
 * then looks up the row, whose kind picks the writer and whose other fields supply the byte order,
 * the dialect and the default line length. The tables here are constant, so the functions share no
 * changing state, and the pointers and spans they return stay valid for the whole run.
 */
#include "table/output/output.h"

#include "evaluator/ascii.h"
#include "table/output/forms.h"
#include "table/output/reserved_names.h"

namespace kestravo::output {

namespace {

using Words = std::string_view[];

// Aliases and extensions are compared exactly by Holds. Extensions are matched against a
// lower-cased suffix that includes its dot, so each entry must be lower case and begin with a dot.
constexpr Words kBeAliases = {"be16"};
constexpr Words kLeAliases = {"le16"};
constexpr Words kMotorolaAliases = {"asm"};
constexpr Words kTextExtensions = {".txt"};
constexpr Words kCExtensions = {".c", ".cpp", ".cc", ".cxx"};
constexpr Words kHeaderExtensions = {".h", ".hpp", ".hh", ".hxx"};
// No row of kForms lists these. FormatForPath looks at them after the rows, to ask for a dialect
// where it would otherwise fall back to binary.
constexpr Words kAssemblerExtensions = {".s", ".asm", ".inc", ".i", ".a65", ".z80"};

// Each assembler's row says what it accepts as it ships: ca65 and
// KickAssembler range-check .byte/.word as unsigned, 64tass has signed
// directives of its own, xa refuses negative bytes but not negative words.
constexpr FormatInfo kForms[] = {
    // name, aliases, description, kind, per line, extensions,
    // dialect {byte, word, signed byte, signed word, comment, hex}, byte order
    {"be", kBeAliases, "binary, big-endian: the window's table file", Kind::Binary, 0, {}, {}, std::endian::big},
    {"le", kLeAliases, "binary, little-endian", Kind::Binary, 0, {}, {}, std::endian::little},
    {"text", {}, "one value a line", Kind::Text, 0, kTextExtensions, {}},
    {"c", {}, "a C definition: const NAME[LENGTH]", Kind::C, 12, kCExtensions, {}},
    {"h", {}, "the C header declaring it, with NAME_LENGTH", Kind::Header, 0, kHeaderExtensions, {}},
    {"motorola",
     kMotorolaAliases,
     "68k Motorola syntax (vasm, Devpac): dc.b/dc.w",
     Kind::Assembler,
     16,
     {},
     {"dc.b", "dc.w", "dc.b", "dc.w", ";", HexStyle::Dollar}},
    {"gas",
     {},
     "GNU as, any target: .byte/.short",
     Kind::Assembler,
     16,
     {},
     {".byte", ".short", ".byte", ".short", "", HexStyle::ZeroX}},
    {"ca65",
     {},
     "cc65's ca65: .byte/.word",
     Kind::Assembler,
     16,
     {},
     {".byte", ".word", "", "", ";", HexStyle::Dollar}},
    {"64tass",
     {},
     "64tass: .byte/.word, .char/.sint",
     Kind::Assembler,
     16,
     {},
     {".byte", ".word", ".char", ".sint", ";", HexStyle::Dollar}},
    {"kickass",
     {},
     "KickAssembler: .byte/.word",
     Kind::Assembler,
     16,
     {},
     {".byte", ".word", "", "", "//", HexStyle::Dollar}},
    {"acme",
     {},
     "ACME: !byte/!word",
     Kind::Assembler,
     16,
     {},
     {"!byte", "!word", "!byte", "!word", ";", HexStyle::Dollar}},
    {"dasm", {}, "DASM: dc.b/dc.w", Kind::Assembler, 16, {}, {"dc.b", "dc.w", "dc.b", "dc.w", ";", HexStyle::Dollar}},
    {"xa", {}, "xa65: .byt/.word", Kind::Assembler, 16, {}, {".byt", ".word", "", ".word", ";", HexStyle::Dollar}},
    {"nasm", {}, "NASM: db/dw", Kind::Assembler, 16, {}, {"db", "dw", "db", "dw", ";", HexStyle::ZeroX}},
    {"z80",
     {},
     "z80asm, pasmo, sjasmplus: defb/defw",
     Kind::Assembler,
     16,
     {},
     {"defb", "defw", "defb", "defw", ";", HexStyle::SuffixH}},
};

// Compared with regard to case, as C does: "int" is refused here, "Int" is not. Keywords that
// begin with an underscore, such as _Bool, need no entry, because IsValidCName already demands a
// letter first.
constexpr std::string_view kCKeywords[] = {
    "alignas",  "alignof", "auto",   "bool",          "break",  "case",          "char",    "const",    "constexpr",
    "continue", "default", "do",     "double",        "else",   "enum",          "extern",  "false",    "float",
    "for",      "goto",    "if",     "inline",        "int",    "long",          "nullptr", "register", "restrict",
    "return",   "short",   "signed", "sizeof",        "static", "static_assert", "struct",  "switch",   "thread_local",
    "true",     "typedef", "typeof", "typeof_unqual", "union",  "unsigned",      "void",    "volatile", "while",
};

// An empty list holds nothing, so a row without aliases or extensions is simply never matched
// through them.
bool Holds(std::span<const std::string_view> words, std::string_view word) {
    for (std::string_view w : words)
        if (w == word) return true;
    return false;
}

// The main names in row order, without aliases, for the error message in Check.
std::string FormatNames() {
    std::string names;
    for (const FormatInfo& form : kForms) {
        if (!names.empty()) names += ", ";
        names += form.name;
    }
    return names;
}

// The names that FormatForPath offers when a path ends like an assembler source: the same list,
// cut down to the assembler rows.
std::string DialectNames() {
    std::string names;
    for (const FormatInfo& form : kForms) {
        if (form.kind != Kind::Assembler) continue;
        if (!names.empty()) names += ", ";
        names += form.name;
    }
    return names;
}

// Plain ASCII ranges do not depend on the locale, and bytes outside ASCII fail them whether char
// is signed or not.
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsNameChar(char c) { return IsLetter(c) || (c >= '0' && c <= '9') || c == '_'; }

}  // namespace

std::span<const FormatInfo> Formats() { return kForms; }

// Matches with regard to case: "be16" finds the "be" row, "BE16" finds none. The pointer leads
// into the constant table, so the caller must not free it.
const FormatInfo* FindFormat(std::string_view name) {
    for (const FormatInfo& form : kForms)
        if (form.name == name || Holds(form.aliases, name)) return &form;
    return nullptr;
}

std::span<const std::string_view> AssemblerExtensions() { return kAssemblerExtensions; }

std::string_view FormatForPath(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a directory: "out.d/table" has no extension and gets
    // "be".
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return "be";
    // Only the last suffix counts, in either case: "sine.c.TXT" becomes ".txt" and gives "text".
    const std::string extension = LowerAscii(path.substr(dot));
    for (const FormatInfo& form : kForms)
        if (Holds(form.extensions, extension)) return form.name;
    // Must come before the final fallback, or "sine.asm" would silently be written as big-endian
    // binary.
    if (Holds(kAssemblerExtensions, extension))
        throw OptionError(Shown(path) + " is an assembler source: --format names its dialect (" + DialectNames() +
                          ")");
    // An unknown extension, such as ".bin", also means big-endian binary.
    return "be";
}

bool IsValidCName(std::string_view name) {
    // The test for empty comes first, since name[0] is read in the same condition. "2pi" and
    // "_sine" fail on their first character.
    if (name.empty() || name.size() > kMaxNameLength || !IsLetter(name[0])) return false;
    for (char c : name)
        if (!IsNameChar(c)) return false;
    return !Holds(kCKeywords, name);
}

// The name may become an assembler label as well as a C array, so both lists apply to it whatever
// the format: "a0" is a fine C name but is refused here as a register.
bool IsValidName(std::string_view name) { return IsValidCName(name) && !IsReservedName(name); }

// Stops at the first failure, so the message names one problem even if there are several. The
// format is tested first, and Write relies on that.
void Check(const Options& options, ElementType type) {
    if (!FindFormat(options.format))
        throw OptionError("unknown format " + Quoted(options.format) + " (" + FormatNames() + ")");
    if (!IsValidName(options.name))
        throw OptionError("invalid name " + Quoted(options.name) +
                          ": a name begins with a letter, holds only letters, digits and \"_\", has at most " +
                          std::to_string(kMaxNameLength) +
                          " characters and is neither a C keyword nor an assembler's register, instruction or "
                          "directive");
    // An 8-bit element has no high byte to put in a second table.
    if (options.split == Split::LoHi && BytesOf(type) == 1)
        throw OptionError("a split into low and high bytes needs a 16-bit type, not " + std::string(NameOf(type)));
    // 0 passes, as it asks for the format's default. The limits hold for every format, even those
    // that do not break lines by count.
    if (options.per_line < 0 || options.per_line > kMaxPerLine)
        throw OptionError("values per line must be 1 to " + std::to_string(kMaxPerLine) + ", not " +
                          std::to_string(options.per_line));
}

void Write(const SineTable& table, const Options& options, ByteSink& sink) {
    // A bad option throws here, before anything has been written to the sink.
    Check(options, table.fit.type);
    // Dereferenced without a test because Check has just thrown for any name that FindFormat does
    // not know.
    const FormatInfo& form = *FindFormat(options.format);
    // Binary output goes straight to the sink and leaves before the text buffer is made.
    if (form.kind == Kind::Binary) {
        WriteBinary(table, options, form.byte_order == std::endian::big, sink);
        return;
    }
    // Never 0 for the C and assembler forms, whose rows give 12 and 16, so their writers can
    // divide by it. The text and header rows hold 0, but their writers take no line length.
    const int per_line = options.per_line > 0 ? options.per_line : form.per_line;
    BufferedSink out(sink);
    switch (form.kind) {
    case Kind::Text: WriteText(table, options, out); break;
    case Kind::C: WriteCSource(table, options, per_line, out); break;
    case Kind::Header: WriteCHeader(table, options, out); break;
    case Kind::Assembler: WriteAssembler(table, options, form.dialect, per_line, out); break;
    // Not reached, as binary returned above; it keeps the switch complete over the kinds.
    case Kind::Binary: break;
    }
    // Passes on what the buffer still holds once the writer is done, so a new kind of text form
    // must leave the switch with break, not return.
    out.Flush();
}

}  // namespace kestravo::output
