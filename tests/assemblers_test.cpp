// Each dialect's output assembled by its real assembler, and the C forms
// compiled and linked: the bytes must be those of the binary format.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <set>
#include <thread>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "cli_runner.h"
#include "output_fixture.h"
#include "forms/reserved_names.h"

namespace {

namespace fs = std::filesystem;
using kestravo::ElementType;
using kestravo::Overflow;
using kestravo::NameOf;
using kestravo::SineTable;
using namespace kestravo::output;
using namespace kestravo::testing;

struct Assembler {
    const char* format;
    const char* tool;     // must be installed: ./dev test installs it
    const char* command;  // run in the work folder on t.s, leaves t.bin
    bool big_endian;
    const char* prelude;  // what the file needs before it to assemble alone
};

const Assembler kAssemblers[] = {
    {"motorola", "m68k-linux-gnu-as",
     "m68k-linux-gnu-as -M t.s -o t.o && m68k-linux-gnu-objcopy -O binary -j .rodata t.o t.bin", true, ""},
    {"gas", "as", "as t.s -o t.o && objcopy -O binary -j .rodata t.o t.bin", false, ""},
    {"gas", "m68k-linux-gnu-as",
     "m68k-linux-gnu-as t.s -o t.o && m68k-linux-gnu-objcopy -O binary -j .rodata t.o t.bin", true, ""},
    {"ca65", "ca65", "ca65 t.s -o t.o && ld65 -t none t.o -o t.bin", false, ""},
    {"64tass", "64tass", "64tass -q -b -Wall -Werror t.s -o t.bin", false, ""},
    {"acme", "acme", "acme -f plain -o t.bin t.s", false, "\t* = 0\n"},
    {"dasm", "dasm", "dasm t.s -ot.bin -f3", false, "\tprocessor 6502\n\torg 0\n"},
    {"xa", "xa", "xa -o t.bin t.s", false, ""},
    {"nasm", "nasm", "nasm -f bin -w+all -Werror t.s -o t.bin", false, ""},
    {"z80", "z80asm", "z80asm t.s -o t.bin", false, ""},
    {"z80", "pasmo", "pasmo t.s t.bin", false, ""},
};

class Toolchains : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(scratch_.ok()); }

    // Runs `command` in the work folder; its output is the failure's text.
    ::testing::AssertionResult Run(const std::string& command) const {
        const std::string log = dir_ + "/log";
        const std::string line = "cd '" + dir_ + "' && { " + command + "; } >'" + log + "' 2>&1";
        if (std::system(line.c_str()) == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << command << ":\n" << ReadFile(log);
    }
    void Save(const std::string& name, const std::string& text) const {
        std::ofstream(dir_ + "/" + name, std::ios::binary) << text;
    }

    ScratchFolder scratch_;
    const std::string dir_ = scratch_.path();
};

bool Installed(const char* tool) {
    return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

TEST_F(Toolchains, EveryAssemblerReadsItsDialectAsTheBinaryBytes) {
    for (const Assembler& a : kAssemblers) {
        // Missing here means ./dev did not install it: a failure, not a skip.
        ASSERT_TRUE(Installed(a.tool)) << a.tool << " is not installed";
        for (ElementType type : kAllTypes) {
            const SineTable table = FittedTable(LongSamples(70), type);
            for (Split split : {Split::None, Split::LoHi}) {
                if (split == Split::LoHi && BytesOf(type) == 1) continue;
                for (Radix radix : {Radix::Dec, Radix::Hex}) {
                    for (int per_line : {0, 1, kMaxPerLine}) {
                        Options o;
                        o.format = a.format;
                        o.radix = radix;
                        o.split = split;
                        o.per_line = per_line;
                        o.name = "wave";
                        o.command = kHostileCommand;
                        Save("t.s", a.prelude + Written(table, o));
                        fs::remove(dir_ + "/t.bin");
                        SCOPED_TRACE(std::string(a.tool) + " " + a.format + " " + std::string(NameOf(type)) +
                                     (radix == Radix::Hex ? " hex" : " dec") + (split == Split::LoHi ? " lohi" : "") +
                                     " per line " + std::to_string(per_line));
                        ASSERT_TRUE(Run(a.command)) << ReadFile(dir_ + "/t.s");
                        Options binary;
                        binary.format = a.big_endian ? "be" : "le";
                        binary.split = split;
                        EXPECT_EQ(ReadFile(dir_ + "/t.bin"), Written(table, binary));
                    }
                }
            }
        }
    }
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
        const std::string made = ReadFile(dir_ + "/" + c.file);
        Save(c.file, c.prelude + made);
        ASSERT_TRUE(Run(c.command)) << made;
        auto le = RunCli({"formula", "--values", "5", "--formula", c.formula, "--format", "le"});
        EXPECT_EQ(ReadFile(dir_ + "/t.bin"), le.out) << made;
        fs::remove(dir_ + "/" + c.file);
    }
}

// The forms of the assemblers that make objects, linked with a program that
// declares the table and its length as external: the linked bytes are the
// binary form's.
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
    auto binary = [&](bool big_endian) {
        Options o;
        o.format = big_endian ? "be" : "le";
        return Written(table, o);
    };
    Options text;
    text.format = "text";
    const std::string values = Written(table, text) + std::to_string(table.count()) + "\n";

    // ca65 into a C64 program through .import.
    Save("t.s", form("ca65"));
    Save("main.s", "\t.import\tsinx, sinx_LENGTH\n\t.segment\t\"CODE\"\n\tlda\tsinx\n\tldx\t#<sinx_LENGTH\n\trts\n");
    ASSERT_TRUE(Run("cl65 -t c64 -C c64-asm.cfg -u __EXEHDR__ main.s t.s -o prog -Ln labels"));
    const std::string labels = ReadFile(dir_ + "/labels");
    const std::size_t at = labels.find(" .sinx\n");
    ASSERT_NE(at, std::string::npos) << labels;
    // "al 000813 .sinx": the address, and the program loads at its first two bytes.
    const long address = std::stol(labels.substr(labels.rfind("al ", at) + 3, 6), nullptr, 16);
    const std::string program = ReadFile(dir_ + "/prog");
    const long load = static_cast<unsigned char>(program[0]) | static_cast<unsigned char>(program[1]) << 8;
    EXPECT_EQ(program.substr(static_cast<std::size_t>(address - load + 2), binary(false).size()), binary(false));

    // GNU as and nasm objects with a C main.
    Save("main.c", "#include <stdint.h>\n#include <stdio.h>\n"
                   "extern const int16_t sinx[];\nextern const char sinx_LENGTH[];\n"
                   "int main(void) {\n    long i, n = (long)(uintptr_t)sinx_LENGTH;\n"
                   "    for (i = 0; i < n; ++i) printf(\"%d\\n\", sinx[i]);\n"
                   "    printf(\"%ld\\n\", n);\n    return 0;\n}\n");
    Save("t.s", form("gas"));
    ASSERT_TRUE(Run("as t.s -o t.o && gcc -no-pie -z noexecstack main.c t.o -o prog && ./prog >out"));
    EXPECT_EQ(ReadFile(dir_ + "/out"), values);
    Save("t.asm", form("nasm"));
    ASSERT_TRUE(Run("nasm -f elf64 -w+all -Werror t.asm -o t.o && gcc -no-pie -z noexecstack main.c t.o -o prog && "
                    "./prog >out"));
    EXPECT_EQ(ReadFile(dir_ + "/out"), values);

    // m68k objects, from GNU as and from its MRI mode, linked with a program
    // that refers to both symbols.
    Save("main.s", "\t.text\n\t.globl\t_start\n_start:\tlea\tsinx,%a0\n\tmove.l\t#sinx_LENGTH,%d0\n\trts\n");
    for (const char* format : {"gas", "motorola"}) {
        SCOPED_TRACE(format);
        Save("t.s", form(format));
        const std::string mri = std::string(format) == "motorola" ? "--mri " : "";
        ASSERT_TRUE(Run("m68k-linux-gnu-as main.s -o main.o && m68k-linux-gnu-as " + mri +
                        "t.s -o t.o && m68k-linux-gnu-ld -Ttext=0x1000 main.o t.o -o prog && "
                        "m68k-linux-gnu-objcopy -O binary -j .rodata prog t.bin && m68k-linux-gnu-nm prog >symbols"));
        EXPECT_EQ(ReadFile(dir_ + "/t.bin"), binary(true));
        // Global, in read-only data (MRI mode knows no read-only flag: data).
        const std::string symbols = ReadFile(dir_ + "/symbols");
        EXPECT_NE(symbols.find(mri.empty() ? " R sinx\n" : " D sinx\n"), std::string::npos) << symbols;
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
        {"motorola", "none", "\tsection\t.text\n\tnop\n\tinclude\tt.s\n\trts\n",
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
        ASSERT_TRUE(Run(c.command)) << ReadFile(dir_ + "/t.s");
        const std::string code = ReadFile(dir_ + "/code.bin");
        // ld65 writes the table after the code.
        EXPECT_EQ(std::string(c.format) == "ca65" ? code.substr(0, 2) : code, c.code);
    }
}

// A byte table and then a word table, one file after the other: the words
// start on an even address where the CPU wants it, and on a page with
// --align 256 in every dialect that can align.
TEST_F(Toolchains, TablesStartWhereTheirAlignmentSays) {
    struct Case {
        const char* format;
        const char* command;  // t.s to t.bin
        const char* prelude;
        bool big_endian;
    } cases[] = {
        {"motorola", "m68k-linux-gnu-as -M t.s -o t.o && m68k-linux-gnu-objcopy -O binary -j .rodata t.o t.bin", "",
         true},
        {"gas", "m68k-linux-gnu-as t.s -o t.o && m68k-linux-gnu-objcopy -O binary -j .rodata t.o t.bin", "", true},
        {"gas", "as t.s -o t.o && objcopy -O binary -j .rodata t.o t.bin", "", false},
        {"nasm", "nasm -f bin -w+all -Werror t.s -o t.bin", "", false},
        {"ca65", "ca65 t.s -o t.o && ld65 -C page.cfg t.o -o t.bin", "", false},
        {"64tass", "64tass -q -b -Wall -Werror t.s -o t.bin", "", false},
        {"acme", "acme -f plain -o t.bin t.s", "\t* = 0\n", false},
        {"dasm", "dasm t.s -ot.bin -f3", "\tprocessor 6502\n\torg 0\n", false},
    };
    // The linker must be told a segment's alignment.
    Save("page.cfg", "MEMORY { MAIN: start = $1000, size = $1000, file = %O; }\n"
                     "SEGMENTS { RODATA: load = MAIN, type = ro, align = $100; }\n");
    const SineTable bytes = FittedTable({7, 8, 9}, ElementType::U8);
    const SineTable words = FittedTable({1, 2}, ElementType::S16);
    for (const Case& c : cases) {
        for (int align : {0, 256}) {
            SCOPED_TRACE(std::string(c.format) + " " + c.command + " --align " + std::to_string(align));
            Options o;
            o.format = c.format;
            o.name = "bytes";
            std::string source = c.prelude + Written(bytes, o);
            o.name = "words";
            o.align = align;
            source += Written(words, o);
            Save("t.s", source);
            ASSERT_TRUE(Run(c.command)) << source;
            const bool even = FindFormat(c.format)->dialect.align_words;
            const std::size_t start = align == 256 ? 256 : even ? 4 : 3;
            Options binary;
            binary.format = c.big_endian ? "be" : "le";
            EXPECT_EQ(ReadFile(dir_ + "/t.bin"),
                      "\x07\x08\x09" + std::string(start - 3, '\0') + Written(words, binary));
        }
    }
}

// The memory forms read by the FPGA tools: Icarus Verilog's $readmemh reads
// the mem form into a memory of the element's width, srec_cat the mif form
// back to the bytes.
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
            Options binary;
            binary.format = "be";
            binary.split = split;
            const std::string be = Written(table, binary);
            std::string words;
            for (std::size_t k = 0; k < be.size(); k += static_cast<std::size_t>(bits / 8)) {
                for (std::size_t b = 0; b < static_cast<std::size_t>(bits / 8); ++b) {
                    char hex[3];
                    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(be[k + b]));
                    words += hex;
                }
                words += '\n';
            }
            EXPECT_EQ(ReadFile(dir_ + "/out"), words);
            // srec_cat writes a word's low byte first.
            binary.format = "le";
            EXPECT_EQ(ReadFile(dir_ + "/t.bin"), Written(table, binary));
        }
    }
}

// Words of every CPU, assembler and language the forms meet, and ordinary
// ones: what a name check must get right both ways.
// clang-format off
constexpr std::string_view kCandidateNames =
    "a a0 a16 a32 a6 a7 a8 abs absolute ac0 acc adc add af ah ahx al align alignb alr anc and arr asize "
    "asl asr at ax axs b bank bbr0 bbr7 bbs0 bc bcc bcs beq bit bits bl black blue bmi bnd bnd0 bnd3 bne "
    "bp bpl bra brk brl brown bsr bss bvc bvs bx byte c caar cacr call ccf ccr cl clc cld cli clr clv "
    "cmp cmpsb cnop common cop cos cp cpd cpdr cpi cpir cpl cpu cpuid cpx cpy cr0 cr16 cr4 cr8 crp cs cx "
    "cyan d d0 d1 d7 d8 daa data data2 db dbf dbra dc dcb dcm dcp dd de debug dec default defb defined "
    "defl defm defs defw dex dey dfc di dil divs divu djnz dl do dq dr0 dr16 dr7 ds dt dtt0 dup dw dword "
    "dx dy dz e eax ebp ebx echo ecx edi edx eflags ei eip else end endif endm endmacro endp endr "
    "endstruc eor eq equ err es esi esp even evex ex exg exitm export ext extern exx f false far float "
    "foo fp fp0 fp7 fp8 fpcr fpiar fpsr fs ge global got gotpc gprel green gs gt h halt hi high hl hlt i "
    "iend if ifdef ifndef im import in inc incbin incdir include ind indr ini inir ins int inx iny ip "
    "iret irp irpc isc isp istruc itt0 ix ixh ixl iy iyh iyl jam jml jmp jmpf jp jr jsl jsr k0 k1 k7 k8 "
    "kil l las lax ld lda ldd lddr ldi ldir ldx ldy le lea link list lo local lock lodsb lookup loop low "
    "lse lsl lsr lt m macro macsr map mask mbar mm0 mm7 mmusr mod mov move movea movem moveq movsb msp "
    "muls mulu mvn mvp my_table nc ne near neg nobnd nop nosplit not nul nz o16 o32 odd or ora orange "
    "org osize otdr otir out outd outi oword p page pc pcr pe pea pei per pha phb phd phk php phx phy pi "
    "pla plb pld plp plt plx ply po pop proc processor ptr public purple push qword r r0 r15 r15d r16 r7 "
    "r8 r8b r8d r8w rambar rax rbp rbx rdi rdtsc red rel rep repe repne repnz rept repz required res "
    "resb resd resw ret reti retn rex rex2 rflags rip rl rla rlc rlca rld rmb0 rodata rol rombar ror "
    "roxl rr rra rrc rrca rrd rsi rsp rst rte rti rtl rts s sax sbc sbx scasb scf sec sectalign section "
    "sed seg segment sei sep set sfc shl short shr shx shy si sil sin sine sizeof sla sll slo smb1 smb7 "
    "sp spl sr sra sre srl srp ss ssp st st0 st7 st8 sta static stosb stp strict struc stx sty stz sub "
    "subroutine swap sym syscall tab table tas tax tay tc tcd tcs tdc text times title tlsie to tr3 tr7 "
    "tr8 trap trb true tsb tsc tst tsx tword txa txs txy tya tyx unlk urp use16 use32 use64 usp value "
    "values vbr vex vex2 vex3 w1 wai warning wave wdm white word wrt x xaa xacquire xba xce xdef xmm0 "
    "xmm15 xmm31 xmm32 xor xref xrelease y yellow ymm0 ymm31 yword z za0 zd0 zmm0 zmm31 zpc zword ";
// clang-format on

// The names a reserved-word entry stands for: "xmm{0-31}" is 32 names.
std::vector<std::string> Expanded(std::string_view word) {
    const std::size_t open = word.find('{');
    if (open == std::string_view::npos) return {std::string(word)};
    const std::size_t dash = word.find('-', open), close = word.find('}', open);
    const int lo = std::stoi(std::string(word.substr(open + 1, dash - open - 1)));
    const int hi = std::stoi(std::string(word.substr(dash + 1, close - dash - 1)));
    std::vector<std::string> names;
    for (int n = lo; n <= hi; ++n)
        names.push_back(std::string(word.substr(0, open)) + std::to_string(n) + std::string(word.substr(close + 1)));
    return names;
}

// Each candidate, as a form's table name, through the tool's check and the
// form's real assemblers: a name the tool takes assembles to the right
// bytes with every one of them; a name it refuses is refused, or misread,
// by at least one.
TEST_F(Toolchains, NamesAreCheckedAsTheAssemblersReadThem) {
    std::set<std::string> candidates;
    for (std::size_t from = 0, to; from < kCandidateNames.size(); from = to + 1) {
        to = std::min(kCandidateNames.find(' ', from), kCandidateNames.size());
        if (to > from) candidates.emplace(kCandidateNames.substr(from, to - from));
    }
    for (const FormatInfo& f : Formats())
        for (const ReservedWords& list : f.dialect.names.reserved)
            for (std::string_view word : list.words)
                for (const std::string& name : Expanded(word))
                    candidates.insert(name);
    const SineTable table = FittedTable({-1, 299}, ElementType::S16);
    // Per form: the names some assembler of it could not take.
    std::map<std::string, std::set<std::string>> failed;
    for (const Assembler& a : kAssemblers) {
        ASSERT_TRUE(Installed(a.tool)) << a.tool;
        Options o;
        o.format = a.format;
        o.name = "zzzq";
        const std::string text = a.prelude + Written(table, o);
        Options binary;
        binary.format = a.big_endian ? "be" : "le";
        const std::string bytes = Written(table, binary);
        const std::vector<std::string> names(candidates.begin(), candidates.end());
        std::vector<char> ok(names.size());
        std::atomic<std::size_t> next = 0;
        auto work = [&] {
            for (std::size_t k; (k = next++) < names.size();) {
                const std::string dir = dir_ + "/" + std::to_string(k);
                fs::create_directory(dir);
                std::string source = text;
                for (std::size_t at; (at = source.find("zzzq")) != std::string::npos;) source.replace(at, 4, names[k]);
                std::ofstream(dir + "/t.s", std::ios::binary) << source;
                const std::string line = "cd '" + dir + "' && { " + a.command + "; } >/dev/null 2>&1";
                ok[k] = std::system(line.c_str()) == 0 && ReadFile(dir + "/t.bin") == bytes;
                fs::remove_all(dir);
            }
        };
        std::vector<std::thread> workers;
        for (int t = 0; t < 8; ++t) workers.emplace_back(work);
        for (std::thread& w : workers) w.join();
        const FormatInfo& form = *FindFormat(a.format);
        for (std::size_t k = 0; k < names.size(); ++k) {
            const bool refused = !NameProblem(form, names[k]).empty();
            if (!refused) {
                EXPECT_TRUE(ok[k]) << a.tool << " cannot take " << names[k] << ", which " << a.format << " accepts";
            }
            if (!ok[k]) failed[a.format].insert(names[k]);
        }
    }
    // KickAssembler is not in Debian: its list follows its manual.
    for (const FormatInfo& f : Formats()) {
        if (f.kind != Kind::Assembler || f.name == "kickass") continue;
        for (const std::string& name : candidates) {
            if (!NameProblem(f, name).empty()) {
                EXPECT_TRUE(failed[std::string(f.name)].contains(name))
                    << f.name << " refuses " << name << ", which its assemblers take";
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
                    Save("t.s", a.prelude + Written(table, o));
                    fs::remove(dir_ + "/t.bin");
                    SCOPED_TRACE(std::string(a.tool) + " " + std::string(NameOf(type)) +
                                 (radix == Radix::Hex ? " hex" : " dec") +
                                 (overflow == Overflow::Clamp ? " clamp" : " wrap"));
                    ASSERT_TRUE(Run(a.command)) << ReadFile(dir_ + "/t.s");
                    Options binary;
                    binary.format = a.big_endian ? "be" : "le";
                    EXPECT_EQ(ReadFile(dir_ + "/t.bin"), Written(table, binary));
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

TEST_F(Toolchains, TwoGeneratedCTablesLinkIntoOneProgram) {
    ASSERT_TRUE(Installed("gcc"));
    struct Table {
        std::vector<std::string> args;
        const char* name;
    } tables[] = {
        {{"formula", "--values", "5", "--formula", "%x*100-150", "--name", "ramp"}, "ramp"},
        {{"formula", "--values", "3", "--formula", "%x*200", "--type", "u8", "--radix", "hex", "--name", "bytes"},
         "bytes"},
    };
    for (const Table& t : tables) {
        for (const char* ext : {".c", ".h"}) {
            auto args = t.args;
            args.insert(args.end(), {"-o", dir_ + "/" + t.name + ext});
            auto r = RunCli(args);
            ASSERT_EQ(r.status, 0) << r.err;
        }
    }
    Save("main.c",
         "#include <stdio.h>\n#include \"ramp.h\"\n#include \"bytes.h\"\n"
         "int main(void) {\n"
         "    int i;\n"
         "    for (i = 0; i < ramp_LENGTH; ++i) printf(\"%d \", ramp[i]);\n"
         "    for (i = 0; i < (int)(sizeof bytes / sizeof bytes[0]); ++i) printf(\"%u \", bytes[i]);\n"
         "    printf(\"%d\\n\", bytes_LENGTH);\n"
         "    return 0;\n"
         "}\n");
    ASSERT_TRUE(Run("gcc -std=c99 -pedantic -Wall -Wextra -Werror main.c ramp.c bytes.c -o both && ./both >out"));
    EXPECT_EQ(ReadFile(dir_ + "/out"), "-150 -50 50 150 250 0 200 144 3\n");
}

// The definition compiled as C++ and linked with a C main through the header;
// strict compilers; cc65, whose int has 16 bits; and an empty table, which
// generic code still reads.
TEST_F(Toolchains, CFormsLinkAsCAndCxxAndSuitEveryCompiler) {
    for (const char* tool : {"gcc", "g++", "clang", "cl65"}) ASSERT_TRUE(Installed(tool)) << tool;
    const char* const main_c =
        "#include <stdio.h>\n#include \"t.h\"\nint main(void) {\n    long s = 0;\n    int i;\n"
        "    for (i = 0; i < sine_table_LENGTH; ++i) s += sine_table[i];\n"
        "    printf(\"%ld %d\\n\", s, sine_table_LENGTH);\n    return 0;\n}\n";
    Save("main.c", main_c);
    for (ElementType type : {ElementType::S8, ElementType::U8, ElementType::S16, ElementType::U16, ElementType::S32,
                             ElementType::U32}) {
        for (Radix radix : {Radix::Dec, Radix::Hex}) {
            for (const SineTable& table : {FittedTable({1}, type), SineTable{}}) {
                SCOPED_TRACE(std::string(NameOf(type)) + (radix == Radix::Hex ? " hex" : " dec") + " " +
                             std::to_string(table.count()) + " values");
                SineTable typed = table.empty() ? table : FittedTable(BytesOf(type) == 4 ? WideSamples() : MixedSamples(), type);
                typed.fit.type = type;
                Options o;
                o.radix = radix;
                o.format = "c";
                Save("t.c", Written(typed, o));
                o.format = "h";
                Save("t.h", Written(typed, o));
                long sum = 0;
                for (std::size_t i = 0; i < static_cast<std::size_t>(typed.count()); ++i)
                    sum += static_cast<long>(kestravo::ValueAt(typed, i));
                const std::string expected = std::to_string(sum) + " " + std::to_string(typed.count()) + "\n";
                ASSERT_TRUE(Run("g++ -x c++ -std=c++17 -pedantic -Wall -Wextra -Werror -c t.c -o t.o && "
                                "gcc -std=c99 -pedantic -Wall -Wextra -Werror main.c t.o -o t && ./t >out"))
                    << ReadFile(dir_ + "/t.c");
                EXPECT_EQ(ReadFile(dir_ + "/out"), expected);
                ASSERT_TRUE(Run("clang -std=c99 -pedantic -Wall -Wextra -Wmissing-variable-declarations -Werror "
                                "main.c t.c -o t && ./t >out"));
                EXPECT_EQ(ReadFile(dir_ + "/out"), expected);
                // No warning at all: cl65 says "Constant is long" and still succeeds.
                ASSERT_TRUE(Run("cl65 -c t.c -o t.o 2>&1 | tee log && cl65 -c main.c -o main.o 2>&1 | tee -a log && "
                                "test ! -s log"));
            }
        }
    }
}

TEST_F(Toolchains, CFormsCompileWhateverTheirCommandHolds) {
    ASSERT_TRUE(Installed("gcc"));
    for (ElementType type : kAllTypes) {
        for (Radix radix : {Radix::Dec, Radix::Hex}) {
            const SineTable table = FittedTable(MixedSamples(), type);
            Options o;
            o.radix = radix;
            o.command = kHostileCommand;
            o.format = "c";
            Save("t.c", Written(table, o));
            o.format = "h";
            Save("t.h", Written(table, o));
            Save("main.c", "#include <stdio.h>\n#include \"t.h\"\n#include \"t.h\"\nint main(void) {\n"
                           "    int i;\n    for (i = 0; i < sine_table_LENGTH; ++i) printf(\"%ld\\n\", (long)sine_table[i]);\n"
                           "    return 0;\n}\n");
            SCOPED_TRACE(std::string(NameOf(type)) + (radix == Radix::Hex ? " hex" : " dec"));
            ASSERT_TRUE(Run("gcc -std=c99 -pedantic -Wall -Wextra -Werror -Wtrigraphs main.c t.c -o t && ./t >out"))
                << ReadFile(dir_ + "/t.c");
            Options text;
            text.format = "text";
            EXPECT_EQ(ReadFile(dir_ + "/out"), Written(table, text));
        }
    }
}

}  // namespace
