#include "forms/output.h"

#include "evaluator/ascii.h"
#include "forms/c_reserved_names.h"
#include "forms/forms.h"
#include "forms/verilog_keywords.h"

namespace kestravo::output {

namespace {

using Words = std::string_view[];

constexpr Words kBeAliases = {"be16"};
constexpr Words kLeAliases = {"le16"};
constexpr Words kMotorolaAliases = {"asm"};
constexpr Words kTextExtensions = {".txt"};
constexpr Words kCExtensions = {".c", ".cpp", ".cc", ".cxx", ".c++"};
constexpr Words kHeaderExtensions = {".h", ".hpp", ".hh", ".hxx", ".h++"};
constexpr Words kMemExtensions = {".mem"};
constexpr Words kCoeExtensions = {".coe"};
constexpr Words kMifExtensions = {".mif"};
constexpr Words kVerilogExtensions = {".v"};
constexpr Words kAssemblerExtensions = {".s", ".asm", ".inc", ".i", ".a65", ".z80"};

// The sections no table can go to on an ELF target, and cc65's segments
// that hold no initialised data in its stock linker configurations; a
// section name holds its dotted subsections too.
constexpr Words kElfUninitialised = {
    ".bss", ".tbss", ".sbss", ".sbss2", ".lbss", ".noinit", ".gnu.linkonce.b", ".gnu.linkonce.sb", ".gnu.linkonce.tb"};
constexpr Words kElfThreadLocal = {".tdata"};
constexpr Words kElfToolchain = {
    ".comment", ".debug",       ".debug_*",       ".note",    ".init_array", ".fini_array", ".preinit_array",
    ".ctors",   ".dtors",       ".init",          ".fini",    ".dynamic",    ".dynsym",     ".dynstr",
    ".hash",    ".gnu.hash",    ".symtab",        ".strtab",  ".shstrtab",   ".rel",        ".rela",
    ".stab",    ".stabstr",     ".plt",           ".got",     ".interp",     ".eh_frame",   ".gcc_except_table",
    ".group",   ".gnu.warning", ".MIPS.abiflags", ".reginfo",
};
constexpr Words kCa65Uninitialised = {"BSS", "ZEROPAGE", "EXTZP", "APPZP", "LOWBSS", "EXTBSS", "ZP", "INIT"};
constexpr ReservedWords kElfDataless[] = {{"holds no initialised data", kElfUninitialised},
                                          {"is thread-local", kElfThreadLocal},
                                          {"is the toolchain's own", kElfToolchain}};
constexpr ReservedWords kCa65Dataless[] = {
    {"holds no initialised data in cc65's linker configurations", kCa65Uninitialised}};
// A C table may be compiled by gcc or clang for an ELF target and by cc65.
constexpr ReservedWords kCDataless[] = {kElfDataless[0], kElfDataless[1], kElfDataless[2], kCa65Dataless[0]};

// GNU as gives a section it does not know no flags, so that it is not
// loaded: every section gets its flags, those of code and data too.
constexpr SectionFlags kGasSectionFlags[] = {{".text", "ax"}, {".data", "aw"}, {"", "a"}};

// cc65 tells apart 64 characters of a name or a macro's, and a table's name
// leaves room for the longest name it adds and for its header's guard.
constexpr std::size_t kCNameLength = 64 - std::max(LongestDerivedSuffix(), kGuardPrefix.size() + kGuardSuffix.size());
// What the tests cannot ask of the assemblers not in Debian stays as it was.
constexpr std::size_t kUntestedNameLength = 60;

constexpr std::string_view kMotorolaNotes =
    "a section is a data section, as vasm's and Devpac's objects have no read-only data; --align N writes "
    "cnop 0,N, which holds within the section (an Amiga hunk or an Atari program is loaded at a multiple of 4 "
    "bytes)";
constexpr std::string_view kMriNotes =
    "a section is read-only data (section NAME,0,R); --align N aligns to N bytes; no section stack, so a file "
    "to include is made with --section none";
constexpr std::string_view kCa65Notes =
    "--align N needs the segment aligned too, align = N in the linker configuration: the link stops "
    "otherwise, naming the table";
constexpr std::string_view kCNotes =
    "--section and --align are written for gcc and clang (__attribute__), and the section for cc65 "
    "(#pragma rodata-name); any other compiler, and cc65 for --align, stops at an #error";

// What vasm, Devpac and GNU as under --mri read alike; they differ in how a
// section is entered and in what aligns, and the tests can ask only GNU as
// about names.
constexpr Dialect Motorola(std::string_view enter_section, std::string_view align, NameRules names) {
    return {.byte = "dc.b",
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
            .enter_section = enter_section,
            .leave_section = "",
            .section_chars = ".",
            .dataless_sections = kElfDataless,
            .align = align,
            .align_words = true,
            .names = names};
}

// Each assembler's row says what it accepts as it ships: ca65 and
// KickAssembler range-check .byte/.word as unsigned, 64tass has signed
// directives of its own, xa refuses negative bytes but not negative words.
// GNU as under --mri has no section stack, so its form cannot give an
// includer its section back. The 6502 and Z80 forms make single files for
// one 64 KiB address space; xa and the Z80 assemblers have no alignment
// directive.
// clang-format off
constexpr FormatInfo kForms[] = {
    // name, aliases, description, kind, per line, extensions, dialect, byte order
    {"be", kBeAliases, "binary, big-endian: the window's table file", Kind::Binary, 0, {}, {}, std::endian::big},
    {"le", kLeAliases, "binary, little-endian", Kind::Binary, 0, {}, {}, std::endian::little},
    {"text", {}, "one value a line", Kind::Text, 0, kTextExtensions, {}},
    {"c", {}, "a C definition: const NAME[LENGTH]", Kind::C, 12, kCExtensions,
     {.section_chars = ".",
      .dataless_sections = kCDataless,
      .names = {.longest = kCNameLength, .reserved = reserved::kC, .case_sensitive_words = true}},
     std::endian::little, {}, kCNotes},
    {"h", {}, "the C header declaring it, with NAME_LENGTH", Kind::Header, 0, kHeaderExtensions,
     {.section_chars = ".",
      .dataless_sections = kCDataless,
      .names = {.longest = kCNameLength, .reserved = reserved::kC, .case_sensitive_words = true}}},
    {"motorola", kMotorolaAliases, "68k Motorola syntax (vasm, Devpac): dc.b/dc.w", Kind::Assembler, 16, {},
     Motorola("\tsection\t{n},data", "\tcnop\t0,{v}", {.longest = kUntestedNameLength, .reserved = reserved::kMotorola}),
     std::endian::little, {}, kMotorolaNotes},
    {"gas-mri", {}, "68k Motorola syntax for GNU as in MRI mode: dc.b/dc.w", Kind::Assembler, 16, {},
     // Alignment 2^0, type R: allocated, loaded, read-only data.
     Motorola("\tsection\t{n},0,R", "\talign\t{v}", {.leading_underscore = true, .reserved = reserved::kMotorola}),
     std::endian::little, {}, kMriNotes},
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
      // "%": "@" begins a comment on ARM.
      .enter_section = "\t.pushsection\t{n},\"{f}\",%progbits",
      .leave_section = "\t.popsection",
      .section_flags = kGasSectionFlags,
      .section_chars = ".",
      .dataless_sections = kElfDataless,
      .align = "\t.balign\t{v}",
      .align_words = true,
      .names = {.leading_underscore = true}}},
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
      .dataless_sections = kCa65Dataless,
      .align = "\t.align\t{v}",
      // .align only asks ld65, which places a segment it cannot align
      // with a warning.
      .check_align = "\t.assert\t({n} & {m}) = 0, lderror, \"{n} is not aligned to {v} bytes: its segment needs "
                     "align = {v} in the linker configuration\"",
      .address_space = 65536,
      .names = {.leading_underscore = true, .reserved = reserved::kCa65}},
     std::endian::little, {}, kCa65Notes},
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
      .align = "\t.align\t{v}",
      .address_space = 65536,
      // "_x" is a local label.
      .names = {.reserved = reserved::k64tass, .fold_case = true}}},
    {"kickass", {}, "KickAssembler: .byte/.word", Kind::Assembler, 16, {},
     {.byte = ".byte",
      .word = ".word",
      .long_word = ".dword",
      .line_comment = "//",
      .hex = HexStyle::Dollar,
      .constant = "\t.const {n} = {v}",
      .align = "\t.align\t{v}",
      .address_space = 65536,
      .names = {.longest = kUntestedNameLength, .reserved = reserved::kKickass}}},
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
      .address_space = 65536,
      .names = {.leading_underscore = true, .reserved = reserved::kAcme}}},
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
      .align = "\talign\t{v}",
      // dasm 2.20 dies of a longer line.
      .max_line = 512,
      .address_space = 65536,
      .names = {.leading_underscore = true, .reserved = reserved::kDasm}}},
    {"xa", {}, "xa65: .byt/.word", Kind::Assembler, 16, {},
     {.byte = ".byt",
      .word = ".word",
      .signed_word = ".word",
      .line_comment = ";",
      .hex = HexStyle::Dollar,
      .constant = "{n} = {v}",
      .address_space = 65536,
      .names = {.leading_underscore = true, .reserved = reserved::kXa}}},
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
      .dataless_sections = kElfDataless,
      .align = "\talign\t{v}, db 0",
      .align_words = true,
      .names = {.leading_underscore = true, .reserved = reserved::kNasm}}},
    {"z80", {}, "z80asm, pasmo, sjasmplus: defb/defw", Kind::Assembler, 16, {},
     {.byte = "defb",
      .word = "defw",
      .signed_byte = "defb",
      .signed_word = "defw",
      .line_comment = ";",
      .hex = HexStyle::SuffixH,
      .constant = "{n}:\tequ\t{v}",
      .address_space = 65536,
      .names = {.leading_underscore = true, .reserved = reserved::kZ80}}},
    {"mem", {}, "Verilog $readmemh: one hexadecimal word a line", Kind::Memory, 0, kMemExtensions,
     {.line_comment = "//"}, std::endian::big, {.word = "{w}\n", .hex_radix = "hex"}},
    {"coe", {}, "Xilinx coefficient file (.coe)", Kind::Memory, 0, kCoeExtensions,
     {.line_comment = ";"}, std::endian::big,
     {.begin = "memory_initialization_radix={r};\nmemory_initialization_vector=\n",
      .word = "{w}",
      .separator = ",\n",
      .end = ";\n",
      .hex_radix = "16",
      .signed_radix = "10",
      .unsigned_radix = "10"}},
    {"mif", {}, "Intel (Altera) memory initialization file", Kind::Memory, 0, kMifExtensions,
     {.line_comment = "--"}, std::endian::big,
     {.begin = "WIDTH={b};\nDEPTH={n};\n\nADDRESS_RADIX=HEX;\nDATA_RADIX={r};\n\nCONTENT BEGIN\n",
      .word = "\t{a} : {w};\n",
      .end = "END;\n",
      .hex_radix = "HEX",
      .signed_radix = "DEC",
      .unsigned_radix = "UNS"}},
    {"verilog", {}, "Verilog: a synchronous ROM module", Kind::Verilog, 0, kVerilogExtensions,
     {.line_comment = "//", .names = {.reserved = reserved::kVerilog, .case_sensitive_words = true}}},
};
// clang-format on

bool Holds(std::span<const std::string_view> words, std::string_view word) {
    for (std::string_view w : words)
        if (w == word) return true;
    return false;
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

Radix RadixOf(const FormatInfo& form, const Options& options) {
    return options.radix.value_or(form.kind == Kind::Memory ? Radix::Hex : Radix::Dec);
}

int PerLineOf(const FormatInfo& form, const Options& options) {
    return static_cast<int>(options.per_line.value_or(form.per_line));
}

void Write(const SineTable& table, const Options& options, ByteSink& sink) {
    Check(options, table.fit.type, table.count());
    const FormatInfo& form = *FindFormat(options.format);
    if (form.kind == Kind::Binary && BytesOf(table.fit.type) < 4) {
        WriteBinary(table, options, form.byte_order == std::endian::big, sink);
        return;
    }
    const int per_line = PerLineOf(form, options);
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
