// Each dialect's output assembled by its real assembler and, where it makes
// objects, linked: the bytes must be those of the binary format, at the
// address and in the section the options ask for; what a target cannot
// hold is refused before anything is written.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cli_runner.h"
#include "output_fixture.h"
#include "toolchains.h"

namespace {

namespace fs = std::filesystem;
using kestravo::ElementType;
using kestravo::NameOf;
using kestravo::Overflow;
using kestravo::SineTable;
using namespace kestravo::output;
using namespace kestravo::testing;

struct Assembler {
    const char* format;
    const char* tool;     // must be installed: ./dev test installs it
    const char* command;  // run in the work folder on t.s, leaves t.bin
    bool big_endian;
    const char* prelude;  // what the file needs before it to assemble alone
    const char* section;  // the --section the command takes the bytes from; "": the form's
};

// vasm and Devpac are not in Debian: GNU as under --mri reads what the
// motorola form shares with it, the section left to the includer and cnop
// made its align.
constexpr const char* kCnopForMri = "cnop\tmacro\n\talign\t\\2\n\tendm\n";

#define GAS_ON(target, big)                                                                                         \
    {"gas", target "-as",                                                                                          \
     target "-as --fatal-warnings t.s -o t.o && " target "-objcopy -O binary -j .rodata t.o t.bin", big, "", ""}

// GNU as on every ELF target the tests can reach: "@" begins a comment on
// ARM, and the big-endian ones read the words the other way.
const Assembler kAssemblers[] = {
    {"motorola", "m68k-linux-gnu-as",
     "m68k-linux-gnu-as -M t.s -o t.o && m68k-linux-gnu-objcopy -O binary -j .text t.o t.bin", true, kCnopForMri,
     "none"},
    {"gas-mri", "m68k-linux-gnu-as",
     "m68k-linux-gnu-as -M --fatal-warnings t.s -o t.o && m68k-linux-gnu-objcopy -O binary -j .rodata t.o t.bin",
     true, "", ""},
    GAS_ON("x86_64-linux-gnu", false),
    GAS_ON("m68k-linux-gnu", true),
    GAS_ON("arm-linux-gnueabihf", false),
    GAS_ON("aarch64-linux-gnu", false),
    GAS_ON("riscv64-linux-gnu", false),
    GAS_ON("powerpc-linux-gnu", true),
    GAS_ON("mips-linux-gnu", true),
    {"ca65", "ca65", "ca65 t.s -o t.o && ld65 -t none t.o -o t.bin", false, "", "none"},
    {"64tass", "64tass", "64tass -q -b -Wall -Werror t.s -o t.bin", false, "", ""},
    {"acme", "acme", "acme -f plain -o t.bin t.s", false, "\t* = 0\n", ""},
    {"dasm", "dasm", "dasm t.s -ot.bin -f3", false, "\tprocessor 6502\n\torg 0\n", ""},
    {"xa", "xa", "xa -o t.bin t.s", false, "", ""},
    {"nasm", "nasm", "nasm -f bin -w+all -Werror t.s -o t.bin", false, "", ""},
    {"z80", "z80asm", "z80asm t.s -o t.bin", false, "", ""},
    {"z80", "pasmo", "pasmo t.s t.bin", false, "", ""},
};

std::string Binary(const SineTable& table, bool big_endian, Split split = Split::None) {
    Options o;
    o.format = big_endian ? "be" : "le";
    o.split = split;
    return Written(table, o);
}

TEST_F(Toolchains, EveryAssemblerReadsItsDialectAsTheBinaryBytes) {
    for (const Assembler& a : kAssemblers) {
        ASSERT_TRUE(Installed(a.tool)) << a.tool << " is not installed";
        for (ElementType type : kAllTypes) {
            const SineTable table = FittedTable(LongSamples(70), type);
            for (Split split : {Split::None, Split::LoHi}) {
                if (split == Split::LoHi && BytesOf(type) == 1) continue;
                for (Radix radix : {Radix::Dec, Radix::Hex}) {
                    for (std::optional<int> per_line : {std::optional<int>(), std::optional<int>(1),
                                                        std::optional<int>(kMaxPerLine)}) {
                        Options o;
                        o.format = a.format;
                        o.radix = radix;
                        o.split = split;
                        if (per_line) o.per_line = *per_line;
                        o.name = "wave";
                        o.section = a.section;
                        o.command = kHostileCommand;
                        Save("t.s", a.prelude + Written(table, o));
                        fs::remove(dir_ + "/t.bin");
                        SCOPED_TRACE(std::string(a.tool) + " " + a.format + " " + std::string(NameOf(type)) +
                                     (radix == Radix::Hex ? " hex" : " dec") + (split == Split::LoHi ? " lohi" : "") +
                                     " per line " + std::to_string(per_line.value_or(0)));
                        ASSERT_TRUE(Run(a.command)) << Read("t.s");
                        EXPECT_EQ(Read("t.bin"), Binary(table, a.big_endian, split));
                    }
                }
            }
        }
    }
}

// 32-bit tables, wrapped, clamped and refused beyond their range, through
// every assembler whose dialect has a 32-bit directive.
TEST_F(Toolchains, ThirtyTwoBitTablesAssembleToTheBinaryBytes) {
    for (const Assembler& a : kAssemblers) {
        if (FindFormat(a.format)->dialect.long_word.empty()) continue;
        for (ElementType type : kWideTypes) {
            for (Overflow overflow : {Overflow::Wrap, Overflow::Clamp}) {
                const SineTable table = FittedTable(WideSamples(), type, overflow);
                for (Radix radix : {Radix::Dec, Radix::Hex}) {
                    Options o;
                    o.format = a.format;
                    o.radix = radix;
                    o.name = "wave";
                    o.section = a.section;
                    Save("t.s", a.prelude + Written(table, o));
                    fs::remove(dir_ + "/t.bin");
                    SCOPED_TRACE(std::string(a.tool) + " " + std::string(NameOf(type)) +
                                 (radix == Radix::Hex ? " hex" : " dec") +
                                 (overflow == Overflow::Clamp ? " clamp" : " wrap"));
                    ASSERT_TRUE(Run(a.command)) << Read("t.s");
                    EXPECT_EQ(Read("t.bin"), Binary(table, a.big_endian));
                }
            }
        }
    }
    // Refused: nothing is written.
    const std::string file = dir_ + "/refused.s";
    auto r = RunCli({"formula", "--values", "3", "--formula", "%x*2^31", "--type", "s32", "--overflow", "error",
                     "--format", "gas", "-o", file});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kestravo-cli: sample 1 is 2147483648, outside -2147483648..2147483647 (s32)\n");
    EXPECT_FALSE(fs::exists(file));
}

// Header comments that once broke the build: dasm cut a long line and
// assembled its tail, and 0xFF (from a file's name) ended ca65's file.
TEST_F(Toolchains, NoHeaderCommentIsReadAsSource) {
    // The evaluator stops after "%x*300" and leaves the rest unread; in one
    // header line, dasm read the " dc.b" that begins at its 1029th byte.
    const std::string padded = "%x*300" + std::string(972, ' ') + "5 dc.b 66,66,66;";
    const std::string four_kb = "%x*300" + std::string(4096, ' ') + "5";
    struct Case {
        const char* format;
        std::string formula;
        std::string file;
        const char* prelude;
        const char* command;  // t.s, or the file named, to t.bin
    } cases[] = {
        {"dasm", padded, "t.s", "\tprocessor 6502\n\torg 0\n", "dasm t.s -ot.bin -f3"},
        {"dasm", four_kb, "t.s", "\tprocessor 6502\n\torg 0\n", "dasm t.s -ot.bin -f3"},
        {"ca65", "%x*300", "t\xff\xe9.s", "", "ca65 t*.s -o t.o && ld65 -t none t.o -o t.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.file);
        auto r = RunCli({"formula", "--values", "5", "--formula", c.formula, "--format", c.format, "-o", dir_ + "/" + c.file});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string made = Read(c.file);
        Save(c.file, c.prelude + made);
        ASSERT_TRUE(Run(c.command)) << made;
        auto le = RunCli({"formula", "--values", "5", "--formula", c.formula, "--format", "le"});
        EXPECT_EQ(Read("t.bin"), le.out) << made;
        fs::remove(dir_ + "/" + c.file);
    }
}

// The forms of the assemblers that make objects, linked with a program that
// declares the table and its length as external: the linked bytes are the
// binary form's, in a read-only data section, and the linker has no
// writable and executable segment to warn of.
TEST_F(Toolchains, ObjectFormsLinkIntoPrograms) {
    for (const char* tool : {"cl65", "as", "gcc", "nasm", "m68k-linux-gnu-as", "m68k-linux-gnu-ld"})
        ASSERT_TRUE(Installed(tool)) << tool;
    const SineTable table = FittedTable(MixedSamples(), ElementType::S16);
    auto form = [&](const char* format) {
        Options o;
        o.format = format;
        o.name = "sinx";
        o.command = kHostileCommand;
        return Written(table, o);
    };
    Options text;
    text.format = "text";
    const std::string values = Written(table, text) + std::to_string(table.count()) + "\n";

    // ca65 into a C64 program through .import.
    Save("t.s", form("ca65"));
    Save("main.s", "\t.import\tsinx, sinx_LENGTH\n\t.segment\t\"CODE\"\n\tlda\tsinx\n\tldx\t#<sinx_LENGTH\n\trts\n");
    ASSERT_TRUE(Run("cl65 -t c64 -C c64-asm.cfg -u __EXEHDR__ main.s t.s -o prog -Ln labels"));
    const std::string labels = Read("labels");
    const std::size_t at = labels.find(" .sinx\n");
    ASSERT_NE(at, std::string::npos) << labels;
    // "al 000813 .sinx": the address, and the program loads at its first two bytes.
    const long address = std::stol(labels.substr(labels.rfind("al ", at) + 3, 6), nullptr, 16);
    const std::string program = Read("prog");
    const long load = static_cast<unsigned char>(program[0]) | static_cast<unsigned char>(program[1]) << 8;
    EXPECT_EQ(program.substr(static_cast<std::size_t>(address - load + 2), Binary(table, false).size()),
              Binary(table, false));

    // GNU as and nasm objects with a C main.
    Save("main.c", "#include <stdint.h>\n#include <stdio.h>\n"
                   "extern const int16_t sinx[];\nextern const char sinx_LENGTH[];\n"
                   "int main(void) {\n    long i, n = (long)(uintptr_t)sinx_LENGTH;\n"
                   "    for (i = 0; i < n; ++i) printf(\"%d\\n\", sinx[i]);\n"
                   "    printf(\"%ld\\n\", n);\n    return 0;\n}\n");
    Save("t.s", form("gas"));
    ASSERT_TRUE(Run("as t.s -o t.o && gcc -no-pie -z noexecstack main.c t.o -o prog && ./prog >out"));
    EXPECT_EQ(Read("out"), values);
    Save("t.asm", form("nasm"));
    ASSERT_TRUE(Run("nasm -f elf64 -w+all -Werror t.asm -o t.o && gcc -no-pie -z noexecstack main.c t.o -o prog && "
                    "./prog >out"));
    EXPECT_EQ(Read("out"), values);

    // m68k objects, from GNU as and from its MRI mode, linked with a program
    // that refers to both symbols.
    Save("main.s", "\t.text\n\t.globl\t_start\n_start:\tlea\tsinx,%a0\n\tmove.l\t#sinx_LENGTH,%d0\n\trts\n");
    for (const char* format : {"gas", "gas-mri"}) {
        SCOPED_TRACE(format);
        Save("t.s", form(format));
        const std::string mri = std::string(format) == "gas-mri" ? "--mri " : "";
        ASSERT_TRUE(Run("m68k-linux-gnu-as main.s -o main.o && m68k-linux-gnu-as " + mri +
                        "t.s -o t.o && m68k-linux-gnu-ld -Ttext=0x1000 main.o t.o -o prog 2>ld.log && "
                        "m68k-linux-gnu-objcopy -O binary -j .rodata prog t.bin && m68k-linux-gnu-nm prog >symbols && "
                        "m68k-linux-gnu-readelf -SW t.o >sections"));
        EXPECT_EQ(Read("t.bin"), Binary(table, true));
        EXPECT_EQ(Read("ld.log"), "");
        // Global, in read-only data.
        const std::string symbols = Read("symbols");
        EXPECT_NE(symbols.find(" R sinx\n"), std::string::npos) << symbols;
        EXPECT_NE(Read("sections").find(" .rodata           PROGBITS"), std::string::npos) << Read("sections");
    }
}

// The flags of a section as readelf -SW shows it ("A", "WA", ""), and its
// type; empty where the object has no such section.
struct SectionSeen {
    std::string type, flags;
};
SectionSeen SectionIn(const std::string& listing, const std::string& name) {
    const std::size_t at = listing.find("] " + name + " ");
    if (at == std::string::npos) return {};
    std::string line = listing.substr(at + 2, listing.find('\n', at) - at - 2);
    std::vector<std::string> fields;
    for (std::size_t from = 0, to; from < line.size(); from = to) {
        from = line.find_first_not_of(' ', from);
        if (from == std::string::npos) break;
        to = std::min(line.find(' ', from), line.size());
        fields.push_back(line.substr(from, to - from));
    }
    // name type address offset size entry-size [flags] link info align
    if (fields.size() < 9) return {};
    return {fields[1], fields.size() == 10 ? fields[6] : ""};
}

// Every section the ELF forms are given, a name the assembler knows or one
// it does not, is allocated and loaded: read-only data where the name does
// not say code or data; and the linked program finds the table's bytes at
// its label.
TEST_F(Toolchains, SectionsAreLoadedWhereverTheyAreNamed) {
    const SineTable table = FittedTable({-1, 299, 7}, ElementType::S16);
    struct Target {
        const char* format;
        std::string assemble;  // t.s to t.o
        std::string readelf;
        std::string link;      // main.o and t.o to prog, whose .rodata... is dumped by objcopy
        std::string objcopy;
        bool big_endian;
    };
    const std::vector<Target> targets = {
        {"gas", "as --fatal-warnings t.s -o t.o", "readelf", "", "objcopy", false},
        {"gas", "arm-linux-gnueabihf-as --fatal-warnings t.s -o t.o", "readelf", "", "objcopy", false},
        {"gas", "mips-linux-gnu-as --fatal-warnings t.s -o t.o", "readelf", "", "objcopy", true},
        {"gas", "m68k-linux-gnu-as --fatal-warnings t.s -o t.o", "readelf",
         "m68k-linux-gnu-ld -e 0 -Ttext=0x1000 t.o -o prog", "m68k-linux-gnu-objcopy", true},
        {"gas-mri", "m68k-linux-gnu-as -M --fatal-warnings t.s -o t.o", "readelf",
         "m68k-linux-gnu-ld -e 0 -Ttext=0x1000 t.o -o prog", "m68k-linux-gnu-objcopy", true},
        {"nasm", "nasm -f elf64 -w+all -Werror t.s -o t.o", "readelf", "ld -e 0 t.o -o prog", "objcopy", false},
    };
    struct Name {
        const char* section;  // "": the form's default
        const char* seen;     // its name in the object
        const char* flags;    // as readelf shows them
        const char* linked;   // the program's section that holds it
    } names[] = {
        {"", ".rodata", "A", ".rodata"},
        {"tables", "tables", "A", "tables"},
        {".mytab", ".mytab", "A", ".mytab"},
        {".rodata.tables", ".rodata.tables", "A", ".rodata"},
    };
    for (const Target& t : targets) {
        for (const Name& n : names) {
            SCOPED_TRACE(t.assemble + " --section " + n.section);
            Options o;
            o.format = t.format;
            o.section = n.section;
            o.name = "tab";
            Save("t.s", Written(table, o));
            ASSERT_TRUE(Run(t.assemble + " && " + t.readelf + " -SW t.o >sections")) << Read("t.s");
            const SectionSeen seen = SectionIn(Read("sections"), n.seen);
            EXPECT_EQ(seen.type, "PROGBITS") << Read("sections");
            EXPECT_EQ(seen.flags, n.flags) << Read("sections");
            if (t.link.empty()) continue;
            ASSERT_TRUE(Run(t.link + " 2>ld.log && " + t.objcopy + " -O binary -j " + n.linked + " prog t.bin"));
            EXPECT_EQ(Read("t.bin"), Binary(table, t.big_endian));
            EXPECT_EQ(Read("ld.log"), "");
        }
    }
    // Code and data keep theirs, without a word from GNU as.
    for (const auto& [section, flags] : {std::pair{".text", "AX"}, {".data", "WA"}, {".text.tables", "AX"}}) {
        Options o;
        o.format = "gas";
        o.section = section;
        Save("t.s", Written(table, o));
        ASSERT_TRUE(Run("as --fatal-warnings t.s -o t.o && readelf -SW t.o >sections")) << section;
        EXPECT_EQ(SectionIn(Read("sections"), section).flags, flags) << section;
    }
}

// The sections a table cannot go to are those the tools keep for data that
// is not loaded: GNU as warns of the type the table would give them, or ld
// links them into a NOBITS section; ld65 warns that the table is
// initialised data in a segment that a stock configuration leaves out of
// the file. (.noinit is uninitialised by the embedded linker scripts that
// have it; ld's own do not.)
TEST_F(Toolchains, TheSectionsRefusedAreThoseTheToolsLoadNothingInto) {
    const SineTable table = FittedTable({1, 2}, ElementType::S16);
    auto placed = [&](const char* format, std::string_view section) {
        Options o;
        o.format = format;
        o.name = "tab";
        o.section = section;
        EXPECT_THROW(Check(o, ElementType::S16), OptionError) << section;
        o.section = "tables";
        std::string source = Written(table, o);
        source.replace(source.find("tables"), 6, section);
        return source;
    };
    struct Elf {
        const char* section;
        const char* target;
    } elf[] = {
        {".bss", ""}, {".bss.tab", ""}, {".tbss", ""}, {".tbss.tab", ""}, {".lbss", ""}, {".gnu.linkonce.b.tab", ""},
        {".sbss", "mips-linux-gnu-"}, {".sbss.tab", "mips-linux-gnu-"}, {".sbss", "riscv64-linux-gnu-"},
    };
    for (const Elf& e : elf) {
        SCOPED_TRACE(std::string(e.target) + " " + e.section);
        Save("t.s", placed("gas", e.section));
        const std::string target = e.target;
        const std::string warned = Said(target + "as t.s -o t.o");
        if (warned.find("incorrect section type") != std::string::npos) continue;
        ASSERT_TRUE(Run(target + "ld -e 0 t.o -o prog && " + target + "objdump -t prog >symbols && " + target +
                        "readelf -SW prog >sections"));
        // "0000000000403000 l       .bss	0000000000000000 tab"
        const auto symbol = [&](const std::string& name) -> std::pair<unsigned long, std::string> {
            const std::string symbols = Read("symbols");
            const std::size_t at = symbols.find(" " + name + "\n");
            if (at == std::string::npos) return {0, ""};
            const std::string line = symbols.substr(symbols.rfind('\n', at) + 1, at - symbols.rfind('\n', at));
            const std::size_t dot = line.find(" .");
            return {std::stoul(line, nullptr, 16), line.substr(dot + 1, line.find('\t', dot) - dot - 1)};
        };
        const auto [address, out] = symbol("tab");
        ASSERT_FALSE(out.empty()) << Read("symbols");
        // Not in the file, or where the startup code clears memory.
        const bool nobits = SectionIn(Read("sections"), out).type == "NOBITS";
        const bool cleared = address >= symbol("__bss_start").first && address < symbol("_end").first;
        EXPECT_TRUE(nobits || cleared) << out << "\n" << Read("sections") << Read("symbols");
    }
    for (std::string_view segment : {"BSS", "ZEROPAGE", "EXTZP", "APPZP", "LOWBSS", "EXTBSS", "ZP", "INIT"}) {
        SCOPED_TRACE(std::string(segment));
        Save("t.s", placed("ca65", segment));
        // The stock configurations that make it uninitialised, by their text;
        // ld65 says what it does with a table there.
        const std::string cfgs = Said("grep -lE '^\\s*" + std::string(segment) +
                                      ":\\s*[^;]*type\\s*=\\s*(bss|zp)' /usr/share/cc65/cfg/*.cfg | head -1");
        ASSERT_FALSE(cfgs.empty());
        const std::string said = Said("ca65 t.s -o t.o && ld65 -C " + cfgs.substr(0, cfgs.find('\n')) + " t.o -o prog");
        EXPECT_NE(said.find("contains initialized data"), std::string::npos) << said;
    }
}

// A table included into another source leaves the includer in its own
// section: the code after the include lands there.
TEST_F(Toolchains, IncludedFormsLeaveTheIncludersSection) {
    struct Case {
        const char* format;
        const char* section;   // the option; "" for the default
        const char* includer;  // includes t.s
        const char* command;   // leaves the includer's code section in code.bin
        std::string code;      // what it holds
    } cases[] = {
        {"ca65", "", "\t.segment\t\"CODE\"\n\tnop\n\t.include\t\"t.s\"\n\trts\n",
         "ca65 main.s -o main.o && ld65 -C code.cfg main.o -o code.bin", "\xEA\x60"},
        {"gas", "", "\t.text\n\tnop\n\t.include\t\"t.s\"\n\tret\n",
         "as main.s -o main.o && objcopy -O binary -j .text main.o code.bin", "\x90\xC3"},
        {"gas", "", "\t.text\n\tnop\n\t.include\t\"t.s\"\n\trts\n",
         "m68k-linux-gnu-as main.s -o main.o && m68k-linux-gnu-objcopy -O binary -j .text main.o code.bin",
         "\x4E\x71\x4E\x75"},
        {"nasm", "", "\tsection\t.text\n\tnop\n%include \"t.s\"\n\tret\n",
         "nasm -f elf64 -w+all -Werror main.s -o main.o && objcopy -O binary -j .text main.o code.bin", "\x90\xC3"},
        // GNU as under --mri keeps no section stack: the file to include
        // has no section, and the table is the includer's.
        {"gas-mri", "none", "\tsection\t.text\n\tnop\n\tinclude\tt.s\n\trts\n",
         "m68k-linux-gnu-as --mri main.s -o main.o && m68k-linux-gnu-objcopy -O binary -j .text main.o code.bin",
         std::string("\x4E\x71\x00\x01\x00\x02\x4E\x75", 8)},
    };
    Save("code.cfg", "MEMORY { MAIN: start = $1000, size = $1000, file = %O; }\n"
                     "SEGMENTS { CODE: load = MAIN, type = ro; RODATA: load = MAIN, type = ro, define = yes; }\n");
    const SineTable table = FittedTable({1, 2}, ElementType::S16);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + ": " + c.command);
        Options o;
        o.format = c.format;
        o.section = c.section;
        o.command = kHostileCommand;
        Save("t.s", Written(table, o));
        Save("main.s", c.includer);
        ASSERT_TRUE(Run(c.command)) << Read("t.s");
        const std::string code = Read("code.bin");
        // ld65 writes the table after the code.
        EXPECT_EQ(std::string(c.format) == "ca65" ? code.substr(0, 2) : code, c.code);
    }
}

// A byte table of odd length and then a word table, one file after the
// other: the words start on an even address where the CPU wants it, and on
// a page with --align 256 in every dialect that can align.
TEST_F(Toolchains, TablesStartWhereTheirAlignmentSays) {
    struct Case {
        const char* format;
        const char* command;  // t.s to t.bin
        const char* prelude;
        const char* section;
        bool big_endian;
    } cases[] = {
        {"motorola", "m68k-linux-gnu-as -M t.s -o t.o && m68k-linux-gnu-objcopy -O binary -j .text t.o t.bin",
         kCnopForMri, "none", true},
        {"gas-mri", "m68k-linux-gnu-as -M t.s -o t.o && m68k-linux-gnu-objcopy -O binary -j .rodata t.o t.bin", "", "",
         true},
        {"gas", "m68k-linux-gnu-as t.s -o t.o && m68k-linux-gnu-objcopy -O binary -j .rodata t.o t.bin", "", "", true},
        {"gas", "as t.s -o t.o && objcopy -O binary -j .rodata t.o t.bin", "", "", false},
        {"nasm", "nasm -f bin -w+all -Werror t.s -o t.bin", "", "", false},
        {"ca65", "ca65 t.s -o t.o && ld65 -C page.cfg t.o -o t.bin", "", "", false},
        {"64tass", "64tass -q -b -Wall -Werror t.s -o t.bin", "", "", false},
        {"acme", "acme -f plain -o t.bin t.s", "\t* = 0\n", "", false},
        {"dasm", "dasm t.s -ot.bin -f3", "\tprocessor 6502\n\torg 0\n", "", false},
    };
    // The linker must be told a segment's alignment.
    Save("page.cfg", "MEMORY { MAIN: start = $1000, size = $1000, file = %O; }\n"
                     "SEGMENTS { RODATA: load = MAIN, type = ro, align = $100; }\n");
    const SineTable bytes = FittedTable({7, 8, 9}, ElementType::U8);
    const SineTable words = FittedTable({1, 2}, ElementType::S16);
    for (const Case& c : cases) {
        for (std::optional<int> align : {std::optional<int>(), std::optional<int>(256)}) {
            SCOPED_TRACE(std::string(c.format) + " " + c.command + " --align " + std::to_string(align.value_or(0)));
            Options o;
            o.format = c.format;
            o.section = c.section;
            o.name = "bytes";
            std::string source = c.prelude + Written(bytes, o);
            o.name = "words";
            if (align) o.align = *align;
            source += Written(words, o);
            Save("t.s", source);
            ASSERT_TRUE(Run(c.command)) << source;
            const bool even = FindFormat(c.format)->dialect.align_words;
            const std::size_t start = align ? 256 : even ? 4 : 3;
            EXPECT_EQ(Read("t.bin"), "\x07\x08\x09" + std::string(start - 3, '\0') + Binary(words, c.big_endian));
        }
    }
}

// In a linked program, after an odd-sized table of the same section: the
// aligned table's address, which the linker chose.
TEST_F(Toolchains, LinkedTablesStartWhereTheirAlignmentSays) {
    const SineTable bytes = FittedTable({7, 8, 9}, ElementType::U8);
    const SineTable words = FittedTable({1, 2}, ElementType::S16);
    auto both = [&](const char* format, int align) {
        Options o;
        o.format = format;
        o.name = "bytes";
        std::string source = Written(bytes, o);
        o.name = "words";
        o.align = align;
        return source + Written(words, o);
    };
    Save("main.c", "#include <stdint.h>\n#include <stdio.h>\nextern const int16_t words[];\n"
                   "int main(void) { printf(\"%d %d\\n\", (int)((uintptr_t)words % 4096), words[1]); return 0; }\n");
    for (int align : {256, 4096}) {
        SCOPED_TRACE(align);
        const std::string expected = "0 2\n";
        Save("t.s", both("gas", align));
        ASSERT_TRUE(Run("as t.s -o t.o && gcc -z noexecstack main.c t.o -o prog && ./prog >out"));
        EXPECT_EQ(Read("out").substr(Read("out").find(' ')), " 2\n");
        EXPECT_EQ(std::stoi(Read("out")) % align, 0) << Read("out");
        Save("t.asm", both("nasm", align));
        ASSERT_TRUE(Run("nasm -f elf64 -w+all -Werror t.asm -o t.o && gcc -z noexecstack main.c t.o -o prog && "
                        "./prog >out"));
        EXPECT_EQ(std::stoi(Read("out")) % align, 0) << Read("out");
        Save("t.s", both("gas-mri", align));
        ASSERT_TRUE(Run("m68k-linux-gnu-as -M t.s -o t.o && m68k-linux-gnu-ld -Ttext=0x1001 t.o -o prog && "
                        "m68k-linux-gnu-nm prog >symbols"));
        const std::string symbols = Read("symbols");
        const std::size_t at = symbols.find(" R words\n");
        ASSERT_NE(at, std::string::npos) << symbols;
        EXPECT_EQ(std::stoul(symbols.substr(symbols.rfind('\n', at) + 1, 8), nullptr, 16) % align, 0u) << symbols;
    }
}

// ca65's .align only asks ld65, which places a segment it cannot align with
// a warning: the table's check stops the link, naming it, unless the
// segment is aligned in the linker configuration.
TEST_F(Toolchains, Ca65StopsALinkThatWouldPlaceTheTableUnaligned) {
    Options o;
    o.format = "ca65";
    o.name = "bytes";
    std::string source = Written(FittedTable({7, 8, 9}, ElementType::U8), o);
    o.name = "sinx";
    o.align = 256;
    source += Written(FittedTable({1, 2}, ElementType::S16), o);
    Save("t.s", source);
    Save("main.s", "\t.import\tsinx\n\t.segment\t\"CODE\"\n\tlda\tsinx\n\trts\n");
    const std::string said = Said("cl65 -t c64 -C c64-asm.cfg -u __EXEHDR__ main.s t.s -o prog; echo status $?");
    EXPECT_NE(said.find("sinx is not aligned to 256 bytes: its segment needs align = 256 in the linker configuration"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("status 1"), std::string::npos) << said;
    Save("page.cfg", "MEMORY { MAIN: start = $0801, size = $1000, file = %O; }\n"
                     "SEGMENTS { CODE: load = MAIN, type = ro; RODATA: load = MAIN, type = ro, align = $100; }\n");
    ASSERT_TRUE(Run("cl65 -t none -C page.cfg main.s t.s -o prog -Ln labels"));
    const std::string labels = Read("labels");
    const std::size_t at = labels.find(" .sinx\n");
    ASSERT_NE(at, std::string::npos) << labels;
    EXPECT_EQ(std::stol(labels.substr(labels.rfind("al ", at) + 3, 6), nullptr, 16) % 256, 0) << labels;
}

// An 8-bit CPU addresses 64 KiB: a table of exactly that assembles to its
// bytes, and one of a word more is refused before anything is written.
TEST_F(Toolchains, EightBitFormsHoldSixtyFourKibAndNoMore) {
    const SineTable full = FittedTable(std::vector<std::int64_t>(32768, 0x1234), ElementType::U16);
    for (const Assembler& a : kAssemblers) {
        if (FindFormat(a.format)->dialect.address_space == 0) continue;
        SCOPED_TRACE(a.tool);
        Options o;
        o.format = a.format;
        o.section = a.section;
        Save("t.s", a.prelude + Written(full, o));
        // ld65's target none has room for 60 KiB.
        Save("full.cfg", "MEMORY { M: start = 0, size = $10000, file = %O; }\nSEGMENTS { CODE: load = M, type = ro; }\n");
        const std::string command =
            std::string(a.format) == "ca65" ? "ca65 t.s -o t.o && ld65 -C full.cfg t.o -o t.bin" : a.command;
        ASSERT_TRUE(Run(command));
        EXPECT_EQ(Read("t.bin"), Binary(full, false));
        const std::string file = dir_ + "/more.s";
        const CliResult r = RunCli({"formula", "--values", "32769", "--formula", "1", "--type", "u16", "--format",
                                    a.format, "-o", file});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')),
                  "kestravo-cli: " + std::string(a.format) +
                      " assembles for an address space of 64 KiB: a table of 65538 bytes cannot be held in it");
        EXPECT_FALSE(fs::exists(file));
    }
}

// dasm dies of lines over 512 bytes: the most values a line that the form
// takes, at the widest values, assemble; one more is refused.
TEST_F(Toolchains, DasmLinesStayWithinWhatDasmReads) {
    for (ElementType type : {ElementType::S32, ElementType::U32, ElementType::S16, ElementType::U16, ElementType::S8}) {
        for (Radix radix : {Radix::Dec, Radix::Hex}) {
            SCOPED_TRACE(std::string(NameOf(type)) + (radix == Radix::Hex ? " hex" : " dec"));
            const kestravo::ElementRange range = kestravo::RangeOf(type);
            const SineTable table = FittedTable(std::vector<std::int64_t>(200, IsSigned(type) ? range.min : range.max), type);
            Options o;
            o.format = "dasm";
            o.radix = radix;
            int most = kMaxPerLine;
            for (; most > 0; --most) {
                o.per_line = most;
                try {
                    Check(o, type);
                    break;
                } catch (const OptionError&) {
                }
            }
            ASSERT_GT(most, 0);
            o.per_line = most;
            Save("t.s", std::string("\tprocessor 6502\n\torg 0\n") + Written(table, o));
            ASSERT_TRUE(Run("dasm t.s -ot.bin -f3"));
            EXPECT_EQ(Read("t.bin"), Binary(table, false));
            if (most == kMaxPerLine) continue;
            o.per_line = most + 1;
            EXPECT_THROW(Check(o, type), OptionError);
            // One value more on the widest line is more than dasm reads.
            o.per_line = most;
            std::string source = std::string("\tprocessor 6502\n\torg 0\n") + Written(table, o);
            std::size_t widest_at = 0, widest = 0;
            for (std::size_t from = 0, to; from < source.size(); from = to + 1) {
                to = source.find('\n', from);
                if (to - from > widest) widest = to - from, widest_at = from;
            }
            const std::size_t comma = source.rfind(',', widest_at + widest);
            source.insert(widest_at + widest, source.substr(comma, widest_at + widest - comma));
            Save("t.s", source);
            EXPECT_FALSE(Run("dasm t.s -ot.bin -f3")) << "dasm reads a line of " << widest + widest_at + widest - comma;
        }
    }
}

// The memory forms read by the FPGA tools: Icarus Verilog's $readmemh reads
// the mem form into a memory of the element's width, srec_cat the mif form
// back to the bytes, in hexadecimal and in signed decimal.
TEST_F(Toolchains, MemoryFormsAreReadByTheFpgaTools) {
    for (const char* tool : {"iverilog", "vvp", "srec_cat"}) ASSERT_TRUE(Installed(tool)) << tool;
    for (ElementType type : kAllTypes) {
        for (Split split : {Split::None, Split::LoHi}) {
            if (split == Split::LoHi && BytesOf(type) == 1) continue;
            SCOPED_TRACE(std::string(NameOf(type)) + (split == Split::LoHi ? " lohi" : ""));
            const SineTable table = FittedTable(LongSamples(70), type);
            Options o;
            o.split = split;
            o.command = kHostileCommand;
            o.format = "mem";
            Save("t.mem", Written(table, o));
            o.format = "mif";
            Save("t.mif", Written(table, o));
            const int bits = split == Split::LoHi ? 8 : 8 * BytesOf(type);
            const std::size_t depth = table.values.size() * (split == Split::LoHi ? 2 : 1);
            Save("tb.v", "module tb;\n  reg [" + std::to_string(bits - 1) + ":0] m [0:" + std::to_string(depth - 1) +
                             "];\n  integer i;\n  initial begin\n    $readmemh(\"t.mem\", m);\n"
                             "    for (i = 0; i < " + std::to_string(depth) +
                             "; i = i + 1) $display(\"%h\", m[i]);\n    $finish;\n  end\nendmodule\n");
            ASSERT_TRUE(Run("iverilog -o tb tb.v && vvp -n tb >out && srec_cat t.mif -Memory_Initialization_File -o "
                            "t.bin -binary"));
            // The words the big-endian bytes hold, as $display writes them.
            const std::string be = Binary(table, true, split);
            std::string words;
            for (std::size_t k = 0; k < be.size(); k += static_cast<std::size_t>(bits / 8)) {
                for (std::size_t b = 0; b < static_cast<std::size_t>(bits / 8); ++b) {
                    char hex[3];
                    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(be[k + b]));
                    words += hex;
                }
                words += '\n';
            }
            EXPECT_EQ(Read("out"), words);
            // srec_cat writes a word's low byte first.
            EXPECT_EQ(Read("t.bin"), Binary(table, false, split));
            // Signed decimal; srecord's reader takes neither a minus sign nor
            // UNS, which Quartus reads, so a table of words not below 0.
            if (!IsSigned(type) || split == Split::LoHi) continue;
            const SineTable positive = FittedTable({0, 1, 127, 100, 5}, type);
            o.radix = Radix::Dec;
            Save("d.mif", Written(positive, o));
            ASSERT_TRUE(Run("srec_cat d.mif -Memory_Initialization_File -o d.bin -binary")) << Read("d.mif");
            EXPECT_EQ(Read("d.bin"), Binary(positive, false));
        }
    }
}

}  // namespace
