#include "table/output/output.h"

#include <array>

#include "table/output/dialects.h"
#include "table/output/forms.h"
#include "table/output/reserved_names.h"

namespace kestravo::output {

namespace {

enum class Kind : std::uint8_t { BigEndian, LittleEndian, Text, CSource, CHeader, Assembler };

struct FormatRow {
    FormatInfo info;
    Kind kind;
    int per_line;  // the default; 0 where lines hold one value or none
};

constexpr FormatRow kRows[] = {
    {{"be", "binary, big-endian: the window's table file", true}, Kind::BigEndian, 0},
    {{"le", "binary, little-endian", true}, Kind::LittleEndian, 0},
    {{"text", "one value a line", false}, Kind::Text, 0},
    {{"c", "a C definition: const NAME[LENGTH]", false}, Kind::CSource, 12},
    {{"h", "the C header declaring it, with NAME_LENGTH", false}, Kind::CHeader, 0},
    {{"motorola", "68k Motorola syntax (vasm, Devpac): dc.b/dc.w", false}, Kind::Assembler, 16},
    {{"gas", "GNU as, any target: .byte/.short", false}, Kind::Assembler, 16},
    {{"ca65", "cc65's ca65: .byte/.word", false}, Kind::Assembler, 16},
    {{"64tass", "64tass: .byte/.word, .char/.sint", false}, Kind::Assembler, 16},
    {{"kickass", "KickAssembler: .byte/.word", false}, Kind::Assembler, 16},
    {{"acme", "ACME: !byte/!word", false}, Kind::Assembler, 16},
    {{"dasm", "DASM: dc.b/dc.w", false}, Kind::Assembler, 16},
    {{"xa", "xa65: .byt/.word", false}, Kind::Assembler, 16},
    {{"nasm", "NASM: db/dw", false}, Kind::Assembler, 16},
    {{"z80", "z80asm, pasmo, sjasmplus: defb/defw", false}, Kind::Assembler, 16},
};

constexpr auto kInfos = [] {
    std::array<FormatInfo, std::size(kRows)> infos{};
    for (std::size_t k = 0; k < infos.size(); ++k) infos[k] = kRows[k].info;
    return infos;
}();

struct Alias {
    std::string_view alias;
    std::string_view name;
};
constexpr Alias kAliases[] = {{"be16", "be"}, {"le16", "le"}, {"asm", "motorola"}};

constexpr std::string_view kCKeywords[] = {
    "alignas", "alignof", "auto", "bool", "break", "case", "char", "const", "constexpr", "continue",
    "default", "do", "double", "else", "enum", "extern", "false", "float", "for", "goto", "if",
    "inline", "int", "long", "nullptr", "register", "restrict", "return", "short", "signed", "sizeof",
    "static", "static_assert", "struct", "switch", "thread_local", "true", "typedef", "typeof",
    "typeof_unqual", "union", "unsigned", "void", "volatile", "while",
};

const FormatRow* FindRow(std::string_view name) {
    for (const Alias& a : kAliases)
        if (a.alias == name) name = a.name;
    for (const FormatRow& row : kRows)
        if (row.info.name == name) return &row;
    return nullptr;
}

std::string FormatNames() {
    std::string names;
    for (const FormatInfo& info : kInfos) {
        if (!names.empty()) names += ", ";
        names += info.name;
    }
    return names;
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsNameChar(char c) { return IsLetter(c) || (c >= '0' && c <= '9') || c == '_'; }

}  // namespace

std::span<const FormatInfo> Formats() { return kInfos; }

const FormatInfo* FindFormat(std::string_view name) {
    const FormatRow* row = FindRow(name);
    return row ? &kInfos[static_cast<std::size_t>(row - kRows)] : nullptr;
}

bool IsValidName(std::string_view name) {
    if (name.empty() || name.size() > kMaxNameLength || !IsLetter(name[0])) return false;
    for (char c : name)
        if (!IsNameChar(c)) return false;
    for (std::string_view keyword : kCKeywords)
        if (keyword == name) return false;
    return !IsReservedName(name);
}

int DefaultPerLine(std::string_view format) {
    const FormatRow* row = FindRow(format);
    return row ? row->per_line : 0;
}

void Check(const SineTable& table, const Options& options) {
    if (!FindRow(options.format))
        throw OptionError("unknown format " + Quoted(options.format) + " (" + FormatNames() + ")");
    if (!IsValidName(options.name))
        throw OptionError("invalid name " + Quoted(options.name) +
                          ": a name begins with a letter, holds only letters, digits and \"_\", has at most " +
                          std::to_string(kMaxNameLength) +
                          " characters and is neither a C keyword nor an assembler's register, instruction or "
                          "directive");
    if (options.split == Split::LoHi && BytesOf(table.fit.type) == 1)
        throw OptionError("a split into low and high bytes needs a 16-bit type, not " +
                          std::string(NameOf(table.fit.type)));
    if (options.per_line < 0 || options.per_line > kMaxPerLine)
        throw OptionError("values per line must be 1 to " + std::to_string(kMaxPerLine) + ", not " +
                          std::to_string(options.per_line));
}

void Write(const SineTable& table, const Options& options, ByteSink& sink) {
    Check(table, options);
    const FormatRow& row = *FindRow(options.format);
    const int per_line = options.per_line > 0 ? options.per_line : row.per_line;
    if (row.kind == Kind::BigEndian || row.kind == Kind::LittleEndian) {
        WriteBinary(table, options, row.kind == Kind::BigEndian, sink);
        return;
    }
    BufferedSink out(sink);
    switch (row.kind) {
    case Kind::Text: WriteText(table, options, out); break;
    case Kind::CSource: WriteCSource(table, options, per_line, out); break;
    case Kind::CHeader: WriteCHeader(table, options, out); break;
    case Kind::Assembler: WriteAssembler(table, options, *FindDialect(row.info.name), per_line, out); break;
    case Kind::BigEndian:
    case Kind::LittleEndian: break;
    }
    out.Flush();
}

}  // namespace kestravo::output
