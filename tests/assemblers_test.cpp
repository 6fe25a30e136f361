// Each dialect's output assembled by its real assembler, and the C forms
// compiled and linked: the bytes must be those of the binary format.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "cli_runner.h"
#include "output_fixture.h"

namespace {

namespace fs = std::filesystem;
using kestravo::ElementType;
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
     "m68k-linux-gnu-as -M t.s -o t.o && m68k-linux-gnu-objcopy -O binary -j .text t.o t.bin", true, ""},
    {"gas", "as", "as t.s -o t.o && objcopy -O binary -j .text t.o t.bin", false, ""},
    {"gas", "m68k-linux-gnu-as",
     "m68k-linux-gnu-as t.s -o t.o && m68k-linux-gnu-objcopy -O binary -j .text t.o t.bin", true, ""},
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
