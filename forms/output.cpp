#include "forms/output.h"

#include "evaluator/ascii.h"
#include "forms/forms.h"
#include "forms/verilog_keywords.h"

namespace kestravo::output {

namespace {

using Words = std::string_view[];

constexpr Words kBeAliases = {"be16"};
constexpr Words kLeAliases = {"le16"};
constexpr Words kMotorolaAliases = {"asm"};
constexpr Words kTextExtensions = {".txt"};
constexpr Words kCExtensions = {".c", ".cpp", ".cc", ".cxx"};
constexpr Words kHeaderExtensions = {".h", ".hpp", ".hh", ".hxx"};
constexpr Words kMemExtensions = {".mem"};
constexpr Words kCoeExtensions = {".coe"};
constexpr Words kMifExtensions = {".mif"};
constexpr Words kVerilogExtensions = {".v"};
constexpr Words kAssemblerExtensions = {".s", ".asm", ".inc", ".i", ".a65", ".z80"};

// Each assembler's row says what it accepts as it ships: ca65 and
// KickAssembler range-check .byte/.word as unsigned, 64tass has signed
// directives of its own, xa refuses negative bytes but not negative words.
// GNU as under --mri has no section stack, so the motorola form cannot give
// an includer its section back. The 6502 and Z80 forms make single files;
// xa and the Z80 assemblers have no alignment directive.
// clang-format off
constexpr FormatInfo kForms[] = {
    // name, aliases, description, kind, per line, extensions, dialect, byte order
    {"be", kBeAliases, "binary, big-endian: the window's table file", Kind::Binary, 0, {}, {}, std::endian::big},
    {"le", kLeAliases, "binary, little-endian", Kind::Binary, 0, {}, {}, std::endian::little},
    {"text", {}, "one value a line", Kind::Text, 0, kTextExtensions, {}},
    {"c", {}, "a C definition: const NAME[LENGTH]", Kind::C, 12, kCExtensions,
     {.reserved = reserved::kC, .case_sensitive_names = true}},
    {"h", {}, "the C header declaring it, with NAME_LENGTH", Kind::Header, 0, kHeaderExtensions,
     {.reserved = reserved::kC, .case_sensitive_names = true}},
    {"motorola", kMotorolaAliases, "68k Motorola syntax (vasm, Devpac): dc.b/dc.w", Kind::Assembler, 16, {},
     {.byte = "dc.b",
      .word = "dc.w",
      .signed_byte = "dc.b",
      .signed_word = "dc.w",
      .long_word = "dc.l",
      .signed_long = "dc.l",
      .line_comment = ";",
      .hex = HexStyle::Dollar,
      .constant = "{n}\tequ\t{v}",
      .export_label = "\txdef\t{n}",
      .export_constant = "\txdef\t{n}",
      .section = ".rodata",
      .enter_section = "\tsection\t{n}",
      .leave_section = "",
      .section_chars = ".",
      .align = "\talign\t{v}",
      .align_words = true,
      .reserved = reserved::kMotorola}},
    {"gas", {}, "GNU as, any ELF target: .byte/.short", Kind::Assembler, 16, {},
     {.byte = ".byte",
      .word = ".short",
      .signed_byte = ".byte",
      .signed_word = ".short",
      .long_word = ".long",
      .signed_long = ".long",
      .line_comment = "",
      .hex = HexStyle::ZeroX,
      .constant = "\t.set\t{n}, {v}",
      .export_label = "\t.globl\t{n}",
      .export_constant = "\t.globl\t{n}",
      .section = ".rodata",
      .enter_section = "\t.pushsection\t{n}",
      .leave_section = "\t.popsection",
      .section_chars = ".",
      .align = "\t.balign\t{v}",
      .align_words = true}},
    {"ca65", {}, "cc65's ca65: .byte/.word", Kind::Assembler, 16, {},
     {.byte = ".byte",
      .word = ".word",
      .long_word = ".dword",
      .line_comment = ";",
      .hex = HexStyle::Dollar,
      .constant = "{n} = {v}",
      .export_label = "\t.export\t{n}",
      .export_constant = "\t.export\t{n}:abs",
      .section = "RODATA",
      .enter_section = "\t.pushseg\n\t.segment\t\"{n}\"",
      .leave_section = "\t.popseg",
      .align = "\t.align\t{v}",
      .reserved = reserved::kCa65}},
    {"64tass", {}, "64tass: .byte/.word, .char/.sint", Kind::Assembler, 16, {},
     {.byte = ".byte",
      .word = ".word",
      .signed_byte = ".char",
      .signed_word = ".sint",
      .long_word = ".dword",
      .signed_long = ".dint",
      .line_comment = ";",
      .hex = HexStyle::Dollar,
      .constant = "{n} = {v}",
      .align = "\t.align\t{v}"}},
    {"kickass", {}, "KickAssembler: .byte/.word", Kind::Assembler, 16, {},
     {.byte = ".byte",
      .word = ".word",
      .long_word = ".dword",
      .line_comment = "//",
      .hex = HexStyle::Dollar,
      .constant = "\t.const {n} = {v}",
      .align = "\t.align\t{v}",
      .reserved = reserved::kKickass}},
    {"acme", {}, "ACME: !byte/!word", Kind::Assembler, 16, {},
     {.byte = "!byte",
      .word = "!word",
      .signed_byte = "!byte",
      .signed_word = "!word",
      .long_word = "!32",
      .signed_long = "!32",
      .line_comment = ";",
      .hex = HexStyle::Dollar,
      .constant = "{n} = {v}",
      .align = "\t!align\t{m}, 0, 0",
      .reserved = reserved::kAcme}},
    {"dasm", {}, "DASM: dc.b/dc.w", Kind::Assembler, 16, {},
     {.byte = "dc.b",
      .word = "dc.w",
      .signed_byte = "dc.b",
      .signed_word = "dc.w",
      .long_word = "dc.l",
      .signed_long = "dc.l",
      .line_comment = ";",
      .hex = HexStyle::Dollar,
      .constant = "{n}\tequ\t{v}",
      .align = "\talign\t{v}"}},
    {"xa", {}, "xa65: .byt/.word", Kind::Assembler, 16, {},
     {.byte = ".byt",
      .word = ".word",
      .signed_word = ".word",
      .line_comment = ";",
      .hex = HexStyle::Dollar,
      .constant = "{n} = {v}",
      .reserved = reserved::kXa}},
    {"nasm", {}, "NASM: db/dw", Kind::Assembler, 16, {},
     {.byte = "db",
      .word = "dw",
      .signed_byte = "db",
      .signed_word = "dw",
      .long_word = "dd",
      .signed_long = "dd",
      .line_comment = ";",
      .hex = HexStyle::ZeroX,
      .constant = "{n}\tequ\t{v}",
      .export_label = "\tglobal\t{n}",
      .export_constant = "\tglobal\t{n}",
      .section = ".rodata",
      // The primitive form keeps __SECT__, the includer's section.
      .enter_section = "[section {n}]",
      .leave_section = "__SECT__",
      .section_chars = ".",
      .align = "\talign\t{v}, db 0",
      .align_words = true,
      .reserved = reserved::kNasm}},
    {"z80", {}, "z80asm, pasmo, sjasmplus: defb/defw", Kind::Assembler, 16, {},
     {.byte = "defb",
      .word = "defw",
      .signed_byte = "defb",
      .signed_word = "defw",
      .line_comment = ";",
      .hex = HexStyle::SuffixH,
      .constant = "{n}:\tequ\t{v}",
      .reserved = reserved::kZ80}},
    {"mem", {}, "Verilog $readmemh: one hexadecimal word a line", Kind::Memory, 0, kMemExtensions,
     {.line_comment = "//"}, std::endian::big, {.word = "{w}\n"}},
    {"coe", {}, "Xilinx coefficient file (.coe), in hexadecimal", Kind::Memory, 0, kCoeExtensions,
     {.line_comment = ";"}, std::endian::big,
     {.begin = "memory_initialization_radix=16;\nmemory_initialization_vector=\n",
      .word = "{w}",
      .separator = ",\n",
      .end = ";\n"}},
    {"mif", {}, "Intel (Altera) memory initialization file", Kind::Memory, 0, kMifExtensions,
     {.line_comment = "--"}, std::endian::big,
     {.begin = "WIDTH={b};\nDEPTH={n};\n\nADDRESS_RADIX=HEX;\nDATA_RADIX=HEX;\n\nCONTENT BEGIN\n",
      .word = "\t{a} : {w};\n",
      .end = "END;\n"}},
    {"verilog", {}, "Verilog: a synchronous ROM module", Kind::Verilog, 0,
     kVerilogExtensions, {.line_comment = "//", .reserved = reserved::kVerilog, .case_sensitive_names = true}},
};
// clang-format on

bool Holds(std::span<const std::string_view> words, std::string_view word) {
    for (std::string_view w : words)
        if (w == word) return true;
    return false;
}

std::string FormatNames() {
    std::string names;
    for (const FormatInfo& form : kForms) {
        if (!names.empty()) names += ", ";
        names += form.name;
    }
    return names;
}

std::string DialectNames() {
    std::string names;
    for (const FormatInfo& form : kForms) {
        if (form.kind != Kind::Assembler) continue;
        if (!names.empty()) names += ", ";
        names += form.name;
    }
    return names;
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsNameChar(char c) { return IsLetter(c) || (c >= '0' && c <= '9') || c == '_'; }

bool IsPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

// The section and the alignment: what the form's assembler can say.
void CheckPlacement(const FormatInfo& form, const Options& options) {
    const std::string name(form.name);
    if (options.align != 0 && (!IsPowerOfTwo(options.align) || options.align > kMaxAlign))
        throw OptionError("an alignment is a power of two from 1 to " + std::to_string(kMaxAlign) + ", not " +
                          std::to_string(options.align));
    if (options.align > 1 && !form.takes_align())
        throw OptionError(form.kind == Kind::Assembler ? name + " has no alignment directive"
                                                       : "an alignment is for the assembler forms, not " + name);
    if (options.section.empty() || options.section == kNoSection) return;
    if (!form.takes_section())
        throw OptionError(form.kind == Kind::Assembler ? name + " has no sections: --section none or no --section"
                                                       : "a section is for the assembler forms, not " + name);
    const Dialect& d = form.dialect;
    const std::string& section = options.section;
    bool ok = section.size() <= kMaxNameLength &&
              (IsLetter(section[0]) || section[0] == '_' || d.section_chars.find(section[0]) != std::string_view::npos);
    for (char c : section) ok = ok && (IsNameChar(c) || d.section_chars.find(c) != std::string_view::npos);
    if (!ok)
        throw OptionError("invalid section " + Quoted(section) + " for " + name + ": letters, digits, \"_\"" +
                          (d.section_chars.empty() ? "" : " and \"" + std::string(d.section_chars) + "\"") +
                          ", not beginning with a digit");
}

}  // namespace

std::span<const FormatInfo> Formats() { return kForms; }

const FormatInfo* FindFormat(std::string_view name) {
    for (const FormatInfo& form : kForms)
        if (form.name == name || Holds(form.aliases, name)) return &form;
    return nullptr;
}

std::span<const std::string_view> AssemblerExtensions() { return kAssemblerExtensions; }

std::string_view FormatForPath(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return "be";
    const std::string extension = LowerAscii(path.substr(dot));
    for (const FormatInfo& form : kForms)
        if (Holds(form.extensions, extension)) return form.name;
    if (Holds(kAssemblerExtensions, extension))
        throw OptionError(Shown(path) + " is an assembler source: --format names its dialect (" + DialectNames() + ")");
    return "be";
}

bool IsNameSyntax(std::string_view name) {
    if (name.empty() || name.size() > kMaxNameLength || !IsLetter(name[0])) return false;
    for (char c : name)
        if (!IsNameChar(c)) return false;
    return true;
}

std::string NameProblem(const FormatInfo& form, std::string_view name) {
    const Dialect& d = form.dialect;
    for (const ReservedWords& list : d.reserved)
        for (std::string_view word : list.words)
            if (IsWord(word, name, d.case_sensitive_names)) return std::string(list.what);
    if ((form.kind == Kind::C || form.kind == Kind::Header) && name.find("__") != std::string_view::npos)
        return "reserved to the C implementation, holding \"__\"";
    return {};
}

bool IsValidName(std::string_view name) {
    if (!IsNameSyntax(name)) return false;
    for (const FormatInfo& form : kForms)
        if (!NameProblem(form, name).empty()) return false;
    return true;
}

bool IsValidCName(std::string_view name) { return IsNameSyntax(name) && !Holds(reserved::kCKeywords, name); }

void Check(const Options& options, ElementType type) {
    if (!FindFormat(options.format))
        throw OptionError("unknown format " + Quoted(options.format) + " (" + FormatNames() + ")");
    const FormatInfo& form = *FindFormat(options.format);
    // Binary forms write no name; text is checked as the other forms.
    if ((form.named() || form.kind == Kind::Text) && !IsNameSyntax(options.name))
        throw OptionError("invalid name " + Quoted(options.name) +
                          ": a name begins with a letter, holds only letters, digits and \"_\" and has at most " +
                          std::to_string(kMaxNameLength) + " characters");
    if (const std::string problem = NameProblem(form, options.name); !problem.empty())
        throw OptionError("--name " + Shown(options.name) + ": " + problem + "; choose another name");
    if (form.kind == Kind::Assembler && BytesOf(type) == 4 && form.dialect.long_word.empty())
        throw OptionError(std::string(form.name) + " has no 32-bit directive for " + std::string(NameOf(type)));
    if (options.split == Split::LoHi && form.kind == Kind::Verilog)
        throw OptionError("a Verilog ROM holds whole elements: no split");
    if (options.split == Split::LoHi && BytesOf(type) != 2)
        throw OptionError("a split into low and high bytes needs a 16-bit type, not " + std::string(NameOf(type)));
    if (options.per_line < 0 || options.per_line > kMaxPerLine)
        throw OptionError("values per line must be 1 to " + std::to_string(kMaxPerLine) + ", not " +
                          std::to_string(options.per_line));
    CheckPlacement(*FindFormat(options.format), options);
}

void Write(const SineTable& table, const Options& options, ByteSink& sink) {
    Check(options, table.fit.type);
    const FormatInfo& form = *FindFormat(options.format);
    if (form.kind == Kind::Binary && BytesOf(table.fit.type) < 4) {
        WriteBinary(table, options, form.byte_order == std::endian::big, sink);
        return;
    }
    const int per_line = options.per_line > 0 ? options.per_line : form.per_line;
    BufferedSink out(sink);
    switch (form.kind) {
    case Kind::Text: WriteText(table, options, out); break;
    case Kind::C: WriteCSource(table, options, per_line, out); break;
    case Kind::Header: WriteCHeader(table, options, out); break;
    case Kind::Assembler: WriteAssembler(table, options, form.dialect, per_line, out); break;
    case Kind::Memory: WriteMemory(table, options, form, out); break;
    case Kind::Verilog: WriteVerilog(table, options, out); break;
    case Kind::Binary: WriteWideBinary(table, form.byte_order == std::endian::big, out); break;
    }
    out.Flush();
}

}  // namespace kestravo::output
