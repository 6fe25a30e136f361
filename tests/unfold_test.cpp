// Folded tables unfolded by the real tools: the C header's NAME_at compiled
// by gcc, g++, clang, clang++ and cc65 (run on sim65), and the Verilog ROM
// read address by address in Icarus Verilog and synthesised by yosys; each
// must give back the whole table, as the same command writes it unfolded,
// sample by sample.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "cli_runner.h"
#include "files.h"
#include "text_lines.h"

namespace {

using namespace kestravo::testing;
using Args = std::vector<std::string>;

struct Case {
    const char* formula;
    int count;
    const char* type;
    const char* fold;
    const char* split = "none";
};

// Every type, both mirrors and the half, offsets and a K beyond 32 bits, a
// count that is no power of two, and split tables.
const Case kCases[] = {
    {"1000*sin(2*PI*%x/256)", 256, "s16", "quarter"},
    {"1000*sin(2*PI*(%x+0.5)/256)", 256, "s16", "quarter"},
    {"1000*sin(2*PI*%x/1000)", 1000, "s16", "quarter"},
    {"-5+100*cos(2*PI*%x/64)", 64, "s8", "half"},
    {"100*sin(2*PI*(%x+0.5)/64)", 64, "s8", "quarter"},
    {"128+127*sin(PI/128*%x)", 256, "u8", "quarter"},
    {"128+127*sin(PI/128*(%x+0.5))", 256, "u8", "half"},
    {"32768+32767*sin(2*PI*(%x+0.5)/1024)", 1024, "u16", "quarter"},
    {"2147483647*sin(2*PI*%x/4096)", 4096, "s32", "quarter"},
    {"-2000000000+100000000*sin(2*PI*%x/64)", 64, "s32", "half"},
    // the second half's peak 2^31 - 1, and its least -2^31 + 1
    {"-2147483647*sin(2*PI*%x/64)", 64, "s32", "half"},
    {"2147483648+2147483647*sin(2*PI*%x/4096)", 4096, "u32", "quarter"},
    {"30000*sin(2*PI*%x/128)", 128, "s16", "quarter", "lohi"},
    {"32768+30000*sin(2*PI*(%x+0.5)/128)", 128, "u16", "half", "lohi"},
    {"5*sin(PI/2*%x)", 4, "s16", "quarter"},
    {"7", 0, "u8", "half"},
};

std::string What(const Case& c) {
    return std::string(c.formula) + " " + std::to_string(c.count) + " " + c.type + " " + c.fold + " " + c.split;
}

Args Command(const Case& c, const std::string& name) {
    return {"formula", "--values", std::to_string(c.count), "--formula", c.formula, "--type", c.type,
            "--name", name, "--split", c.split};
}

class Unfolding : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(scratch_.ok()); }

    ::testing::AssertionResult Run(const std::string& command) const {
        const std::string log = scratch_.In("log");
        const std::string line = "cd '" + scratch_.path() + "' && { " + command + "; } >'" + log + "' 2>&1";
        if (std::system(line.c_str()) == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << command << ":\n" << ReadFile(log);
    }

    // Writes the case's table in `format` to `file`, folded or not.
    ::testing::AssertionResult Make(const Case& c, const std::string& name, const std::string& format,
                                    const std::string& file, bool folded, const char* radix = "dec") const {
        Args args = Command(c, name);
        // The whole table unsplit, for a reading of its values.
        if (!folded) args.erase(args.end() - 2, args.end());
        args.insert(args.end(), {"--format", format, "-o", scratch_.In(file), "--radix", radix});
        if (folded) args.insert(args.end(), {"--fold", c.fold});
        const CliResult r = RunCli(args);
        if (r.status == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << r.err;
    }

    // The whole table, one value a line.
    std::string Whole(const Case& c) const {
        EXPECT_TRUE(Make(c, "w", "text", "whole.txt", false));
        return ReadFile(scratch_.In("whole.txt"));
    }

    ScratchFolder scratch_;
};

bool Installed(const char* tool) {
    return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

// A program that prints NAME_at(i) for every i of the whole table.
std::string Printer(const std::string& name, const char* type) {
    const bool u32 = std::string(type) == "u32";
    // The count through a variable: for a table of none, no comparison is
    // always false.
    return "#include <stdio.h>\n#include \"t.h\"\n\nint main(void)\n{\n    uint32_t i, n = " + name +
           "_FULL_LENGTH;\n    for (i = 0; i < n; ++i) printf(\"" + (u32 ? "%lu" : "%ld") + "\\n\", (" +
           (u32 ? "unsigned long" : "long") + ")" + name + "_at(i));\n    return 0;\n}\n";
}

TEST_F(Unfolding, TheCAccessorGivesBackTheWholeTable) {
    struct Compiler {
        const char* tool;
        const char* command;  // builds ./p from main.c and t.c
    } compilers[] = {
        {"gcc", "gcc -std=c99 -pedantic -Wall -Wextra -Werror main.c t.c -o p && ./p"},
        {"gcc", "gcc -std=c89 -pedantic -Wall -Wextra -Werror main.c t.c -o p && ./p"},
        {"clang", "clang -std=c99 -pedantic -Wall -Wextra -Werror main.c t.c -o p && ./p"},
        {"g++", "g++ -std=c++11 -Wall -Wextra -Werror -x c++ main.c -x c++ t.c -o p && ./p"},
        {"clang++", "clang++ -std=c++20 -Wall -Wextra -Werror -x c++ main.c -x c++ t.c -o p && ./p"},
        {"cl65", "cl65 -t sim6502 -O main.c t.c -o p && sim65 p"},
    };
    for (const Compiler& cc : compilers) ASSERT_TRUE(Installed(cc.tool)) << cc.tool;
    for (std::size_t k = 0; k < std::size(kCases); ++k) {
        const Case& c = kCases[k];
        SCOPED_TRACE(What(c));
        // Every other case named like the accessor's parameter, which must
        // not hide the table.
        const std::string name = k % 2 ? "i" : "wave";
        const std::string whole = Whole(c);
        ASSERT_TRUE(Make(c, name, "h", "t.h", true));
        ASSERT_TRUE(Make(c, name, "c", "t.c", true));
        WriteFile(scratch_.In("main.c"), Printer(name, c.type));
        for (const Compiler& cc : compilers) {
            ASSERT_TRUE(Run(std::string(cc.command) + " >out")) << ReadFile(scratch_.In("t.h"));
            EXPECT_EQ(ReadFile(scratch_.In("out")), whole) << cc.command;
        }
    }
}

TEST_F(Unfolding, HeadersThatDoNotCallTheAccessorCompileQuietly) {
    // Two files include the header; neither calls NAME_at. (cc65 compiles
    // it into each, as a static function: the table links.)
    const Case c = kCases[0];
    ASSERT_TRUE(Make(c, "wave", "h", "t.h", true));
    ASSERT_TRUE(Make(c, "wave", "c", "t.c", true));
    WriteFile(scratch_.In("a.c"), "#include \"t.h\"\nint a(void) { return wave_LENGTH; }\n");
    WriteFile(scratch_.In("main.c"), "#include \"t.h\"\nint a(void);\nint main(void) { return a() - wave_LENGTH; }\n");
    for (const char* command : {"gcc -std=c99 -Wall -Wextra -Werror main.c a.c t.c -o p && ./p",
                                "clang -std=c11 -Wall -Wextra -Werror main.c a.c t.c -o p && ./p",
                                "g++ -Wall -Wextra -Werror -x c++ main.c -x c++ a.c -x c++ t.c -o p && ./p",
                                "cl65 -t sim6502 main.c a.c t.c -o p >warnings 2>&1 && test ! -s warnings && sim65 p"})
        EXPECT_TRUE(Run(command));
}

// A test bench that reads every address of the module's port, one a clock,
// and prints what the ROM gives: the whole table, then zeros past its end.
std::string Bench(const std::string& name, int address_bits, int bits, bool is_signed) {
    const std::string addresses = std::to_string(1 << address_bits);
    return "module tb;\n    reg clk = 0;\n    reg [" + std::to_string(address_bits - 1) + ":0] addr;\n    wire " +
           (is_signed ? "signed " : "") + "[" + std::to_string(bits - 1) + ":0] data;\n    " + name +
           " rom_under_test(.clk(clk), .addr(addr), .data(data));\n    integer i;\n    initial begin\n"
           "        for (i = 0; i < " +
           addresses +
           "; i = i + 1) begin\n            addr = i;\n            #1 clk = 1;\n            #1 clk = 0;\n"
           "            $display(\"%0d\", data);\n        end\n        $finish;\n    end\nendmodule\n";
}

int AddressBits(int count) {
    int bits = 1;
    while (count - 1 >= (1 << bits)) ++bits;
    return bits;
}

TEST_F(Unfolding, TheVerilogRomGivesBackTheWholeTable) {
    for (const char* tool : {"iverilog", "vvp", "yosys"}) ASSERT_TRUE(Installed(tool)) << tool;
    for (const Case& c : kCases) {
        if (std::string(c.split) != "none") continue;  // a ROM holds whole elements
        SCOPED_TRACE(What(c));
        const std::string type = c.type;
        const int bits = std::stoi(type.substr(1));
        const int address_bits = AddressBits(c.count);
        std::string expected = Whole(c);
        for (int past = c.count; past < (1 << address_bits); ++past) expected += "0\n";
        for (bool folded : {true, false}) {
            // Names like the module's own wires and ports, the words in
            // either radix.
            for (const char* name : {"wave", "rom", "word", "data"}) {
                ASSERT_TRUE(Make(c, name, "verilog", "t.v", folded, name[0] == 'w' ? "dec" : "hex"));
                WriteFile(scratch_.In("tb.v"), Bench(name, address_bits, bits, type[0] == 's'));
                ASSERT_TRUE(Run("iverilog -Wall -o tb tb.v t.v && vvp -n tb >out")) << ReadFile(scratch_.In("t.v"));
                EXPECT_EQ(ReadFile(scratch_.In("out")), expected) << name << (folded ? " folded" : "");
            }
            if (c.count == 0) continue;  // nothing to store
            // yosys keeps the part stored as one memory, read on the clock.
            ASSERT_TRUE(Run("yosys -p 'read_verilog t.v; proc; opt; memory -nomap; stat' >yosys.log"));
            const std::string log = ReadFile(scratch_.In("yosys.log"));
            EXPECT_NE(log.find("$mem_v2"), std::string::npos) << log;
            EXPECT_EQ(log.find("Warning"), std::string::npos) << log;
            EXPECT_NE(log.find("merging output FF to cell"), std::string::npos) << log;
        }
    }
}

TEST_F(Unfolding, ATablesFileOfSeveralRomsIsOneFileOfModules) {
    // A folded ROM and a whole one, each read as its single verb's module is.
    const Case folded = kCases[0], whole = kCases[3];
    WriteFile(scratch_.In("kestravo.toml"),
              std::string("[outputs.\"roms.v\"]\n[[outputs.\"roms.v\".tables]]\nname = \"q\"\nvalues = \"256\"\n"
                          "formula = \"") +
                  folded.formula +
                  "\"\nfold = \"quarter\"\n[[outputs.\"roms.v\".tables]]\nname = \"w\"\nvalues = \"64\"\nformula = \"" +
                  whole.formula + "\"\ntype = \"s8\"\n");
    const CliResult r = RunCli({"build", scratch_.In("kestravo.toml")});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string roms = ReadFile(scratch_.In("roms.v"));
    for (const auto& [c, name, fold] : {std::tuple{folded, "q", true}, std::tuple{whole, "w", false}}) {
        ASSERT_TRUE(Make(c, name, "verilog", "one.v", fold));
        const std::string one = ReadFile(scratch_.In("one.v"));
        const std::string module = one.substr(one.find(fold ? "\n// q is" : "module w"));
        EXPECT_NE(roms.find(module), std::string::npos) << name << "\n" << roms;
    }
    EXPECT_TRUE(Run("iverilog -Wall -o roms roms.v && yosys -q -p 'read_verilog roms.v; proc; opt; memory -nomap'"));
}

}  // namespace
