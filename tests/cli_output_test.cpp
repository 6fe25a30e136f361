// The table verbs' output options, end to end through the built executable.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "forms/output.h"

namespace {

using kestravo::testing::ReadFile;
using kestravo::testing::RunCli;
using kestravo::testing::ScratchFolder;
namespace fs = std::filesystem;
using Args = std::vector<std::string>;

class CliOutput : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(scratch_.ok()); }
    std::string In(const std::string& name) const { return scratch_.In(name); }

    // Runs a command line with bash, which reads the $'\xhh' escapes of the
    // header comments; its status.
    int Shell(const std::string& line) const {
        std::ofstream(In("command.sh"), std::ios::binary) << line << '\n';
        return std::system(("cd '" + dir_ + "' && bash command.sh").c_str());
    }

    ScratchFolder scratch_;
    const std::string dir_ = scratch_.path();
};

Args Ramp(Args more = {}) {
    Args a = {"formula", "--values", "4", "--formula", "%x*100-150"};
    a.insert(a.end(), more.begin(), more.end());
    return a;
}

TEST_F(CliOutput, TypesAndOverflowPolicies) {
    struct Case {
        Args args;
        int status;
        const char* out;
        const char* err;
    } cases[] = {
        {Ramp(), 0, "-150\n-50\n50\n150\n", ""},
        {Ramp({"--type", "s8"}), 0, "106\n-50\n50\n-106\n",
         "kestravo-cli: warning: 2 samples lay outside -128..127; only the low 8 bits were stored\n"},
        {Ramp({"--type", "u8", "--overflow", "clamp"}), 0, "0\n0\n50\n150\n",
         "kestravo-cli: warning: 2 samples lay outside 0..255 and were clamped to its limits\n"},
        {Ramp({"--type=s8", "--overflow=clamp"}), 0, "-128\n-50\n50\n127\n",
         "kestravo-cli: warning: 2 samples lay outside -128..127 and were clamped to its limits\n"},
        {Ramp({"--type", "u16"}), 0, "65386\n65486\n50\n150\n",
         "kestravo-cli: warning: 2 samples lay outside 0..65535; only the low 16 bits were stored\n"},
        {Ramp({"--type", "u16", "--overflow", "error"}), 1, "",
         "kestravo-cli: sample 0 is -150, outside 0..65535 (u16)\n"},
        {Ramp({"--type", "s8", "--overflow", "error"}), 1, "",
         "kestravo-cli: sample 0 is -150, outside -128..127 (s8)\n"},
        {Ramp({"--overflow", "error"}), 0, "-150\n-50\n50\n150\n", ""},
        // Eight digits whose first four are 1000: counted as many as they are.
        {{"formula", "--values", "2", "--formula", "10000000+%x*9999", "--type", "s32"}, 0, "10000000\n10009999\n", ""},
    };
    for (const Case& c : cases) {
        auto r = RunCli(c.args);
        EXPECT_EQ(r.status, c.status) << c.args.back();
        EXPECT_EQ(r.out, c.out) << c.args.back();
        EXPECT_EQ(r.err, c.err) << c.args.back();
    }
}

TEST_F(CliOutput, AFailingPolicyWritesNothing) {
    std::ofstream(In("old.bin"), std::ios::binary) << "precious";
    for (const std::string& target : {In("old.bin"), In("new.c")}) {
        auto r = RunCli(Ramp({"--type", "u8", "--overflow", "error", "-o", target}));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "kestravo-cli: sample 0 is -150, outside 0..255 (u8)\n");
    }
    EXPECT_EQ(ReadFile(In("old.bin")), "precious");
    EXPECT_FALSE(fs::exists(In("new.c")));
}

TEST_F(CliOutput, BadOptionValuesAreUsageErrors) {
    const std::string name_rule =
        ": a name begins with a letter, holds only letters, digits and \"_\" and has at most 60 characters";
    // The forms, and of them the assembler dialects, as the output layer lists them.
    std::string forms, dialects;
    for (const kestravo::output::FormatInfo& f : kestravo::output::Formats()) {
        forms += (forms.empty() ? "" : ", ") + std::string(f.name);
        if (f.kind == kestravo::output::Kind::Assembler)
            dialects += (dialects.empty() ? "" : ", ") + std::string(f.name);
    }
    const std::string assembler_source = " is an assembler source: --format names its dialect (" + dialects + ")";
    struct Case {
        Args args;
        std::string says;  // the first line, after "kestravo-cli: "
    };
    // clang-format off
    const Case cases[] = {
        {Ramp({"--type", "s64"}), "unknown --type s64 (s8, u8, s16, u16, s32, u32)"},
        {Ramp({"--type", "s32", "--split", "lohi"}), "a split into low and high bytes needs a 16-bit type, not s32"},
        {Ramp({"--type", "u32", "--format", "xa"}), "xa has no 32-bit directive for u32"},
        {Ramp({"--type", "s32", "--format", "z80"}), "z80 has no 32-bit directive for s32"},
        {Ramp({"--overflow", "saturate"}), "unknown --overflow saturate (wrap, clamp, error)"},
        {Ramp({"--radix", "oct"}), "unknown --radix oct (dec, hex)"},
        {Ramp({"--split", "yes"}), "unknown --split yes (lohi, none)"},
        {Ramp({"--format", "png"}), "unknown format \"png\" (" + forms + ")"},
        {Ramp({"--name", "2x", "--format", "c"}), "invalid name \"2x\"" + name_rule},
        {Ramp({"--name", "sine-table"}), "invalid name \"sine-table\"" + name_rule},
        {Ramp({"--per-line", "0"}), "--per-line needs a number from 1 to 64, not 0"},
        {Ramp({"--per-line", "65"}), "--per-line needs a number from 1 to 64, not 65"},
        {Ramp({"--per-line", "1e1"}), "--per-line needs a number from 1 to 64, not 1e1"},
        {Ramp({"--split", "lohi", "--type", "u8"}), "a split into low and high bytes needs a 16-bit type, not u8"},
        {Ramp({"--threads", "-1"}), "--threads needs a number from 1 to 1024 (0: automatic), not -1"},
        {Ramp({"--threads", "two"}), "--threads needs a number from 1 to 1024 (0: automatic), not two"},
        {Ramp({"--threads", "1025"}), "--threads needs a number from 1 to 1024 (0: automatic), not 1025"},
        {Ramp({"-o", "wave.s"}), "wave.s" + assembler_source},
        {Ramp({"-o", "dir.v2/wave.ASM"}), "dir.v2/wave.ASM" + assembler_source},
        {Ramp({"-owave.inc"}), "wave.inc" + assembler_source},
        {Ramp({"--", "--type", "u8"}), "unexpected argument --type"},
        {Ramp({"--format", "nasm", "--name", "xmm0"}),
         "--name xmm0: a register of nasm; choose another name"},
        {Ramp({"--format", "ca65", "--align", "3"}), "--align needs a power of two from 1 to 4096, not 3"},
        {Ramp({"--format", "gas", "--align", "8192"}), "--align needs a power of two from 1 to 4096, not 8192"},
        {Ramp({"--format", "xa", "--align", "2"}), "xa has no alignment directive"},
        {Ramp({"--format", "c", "--align=4"}), "an alignment is for the assembler forms, not c"},
        {Ramp({"--format", "64tass", "--section", "data"}), "64tass has no sections: --section none or no --section"},
        {Ramp({"--format", "gas", "--section", "a;b"}),
         "invalid section \"a;b\" for gas: letters, digits, \"_\" and \".\", not beginning with a digit"},
    };
    // clang-format on
    for (const Case& c : cases) {
        auto r = RunCli(c.args);
        EXPECT_EQ(r.status, 2) << c.says;
        EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), "kestravo-cli: " + c.says + "\n");
        EXPECT_NE(r.err.find("usage: kestravo-cli formula"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_FALSE(fs::exists("wave.s"));
}

TEST_F(CliOutput, TheFileNameChoosesTheFormatWhereItIsClear) {
    struct Case {
        const char* file;
        const char* begins;
    } cases[] = {
        {"t.c", "/* Made by kestravo-cli; remake with:\n"},
        {"t.h", "/* Made by kestravo-cli; remake with:\n"},
        {"t.txt", "-150\n-50\n"},
        {"t.bin", "\xFF\x6A\xFF\xCE"},
        {"t", "\xFF\x6A\xFF\xCE"},
        {"v1.d/t", "\xFF\x6A\xFF\xCE"},
    };
    fs::create_directory(In("v1.d"));
    for (const Case& c : cases) {
        // -oFILE is -o FILE.
        auto r = RunCli(Ramp({"-o" + In(c.file)}));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(ReadFile(In(c.file)).starts_with(c.begins)) << c.file;
    }
    EXPECT_NE(ReadFile(In("t.h")).find("extern const int16_t sine_table[4];"), std::string::npos);
    // --format wins over the name.
    auto r = RunCli(Ramp({"--format", "ca65", "-o", In("t.c")}));
    EXPECT_TRUE(ReadFile(In("t.c")).starts_with("; Made by")) << ReadFile(In("t.c"));
}

// A source form's header comment: a block, or the first lines that begin
// with the first line's mark.
std::string HeaderOf(const std::string& made) {
    const std::string block_end = "\n */\n";
    if (made.starts_with("/*")) return made.substr(0, made.find(block_end) + block_end.size());
    const std::string mark = made.substr(0, made.find(' ') + 1);
    std::size_t from = 0;
    while (made.compare(from, mark.size(), mark) == 0) from = made.find('\n', from) + 1;
    return made.substr(0, from);
}

// The command of a source form's header comment, as it stands for the shell:
// a block's text, or every line comment's text joined.
std::string CommandIn(const std::string& made) {
    const std::string block = "/* Made by kestravo-cli; remake with:\n   ";
    if (made.starts_with(block)) return made.substr(block.size(), made.find("\n */\n") - block.size());
    const std::string mark = made.substr(0, made.find(' '));
    std::string command;
    std::size_t from = made.find('\n') + 1;
    for (std::size_t nl; made.compare(from, mark.size(), mark) == 0; from = nl + 1) {
        nl = made.find('\n', from);
        if (!command.empty()) command += '\n';
        command += made.substr(from + mark.size() + 1, nl - from - mark.size() - 1);
    }
    return command;
}

TEST_F(CliOutput, EveryTextFormIsRemadeByTheCommandInIt) {
    std::string long_formula = "%x";
    while (long_formula.size() < 5000) long_formula += "+0";
    std::string high_bytes = "t";
    for (int b = 0x80; b <= 0xFF; ++b) high_bytes += static_cast<char>(b);
    const std::vector<std::pair<Args, std::string>> option_sets = {
        {{"--values", "20"}, "made"},
        {{"--values", "20", "--type", "u8", "--radix", "hex", "--name", "w_2", "--per-line", "5", "--overflow",
          "clamp"},
         "made"},
        {{"--values=20", "--split", "lohi", "--type", "u16", "--radix=hex", "--threads", "2"}, "made"},
        // A line break, then quotes, "*/" and a trigraph in the part of the
        // formula that is not read.
        {{"--values", "5", "--formula", "%x * 2\n+ 1 7 /* ' \" */ ?\?/\n$A"}, "made"},
        // Longer than any line, and bytes beyond ASCII in the file's name.
        {{"--values", "3", "--formula", long_formula}, "made"},
        {{"--values", "3", "--formula", "%x\t*2"}, high_bytes},
        // A $-hex literal and a file name the shell would expand, run or cut.
        {{"--values", "5", "--formula", "$10*%x"}, "a$1`b`;c&d|e"},
        // Folded, rounded toward zero: the header names the rule as well.
        {{"--values", "16", "--formula", "1000*sin(PI/8*%x)", "--fold", "quarter", "--rounding", "trunc"}, "made"},
    };
    // Every form with a header comment, by each of its names.
    std::vector<std::string> formats;
    for (const kestravo::output::FormatInfo& f : kestravo::output::Formats()) {
        if (f.binary() || f.kind == kestravo::output::Kind::Text) continue;
        formats.emplace_back(f.name);
        formats.insert(formats.end(), f.aliases.begin(), f.aliases.end());
    }
    for (const std::string& format : formats) {
        for (const auto& [options, file] : option_sets) {
            // A Verilog ROM holds whole elements.
            if (format == "verilog" && std::find(options.begin(), options.end(), "lohi") != options.end()) continue;
            Args args = {"formula"};
            args.insert(args.end(), options.begin(), options.end());
            args.insert(args.end(), {"--format", format, "-o", In(file)});
            auto r = RunCli(args);
            ASSERT_EQ(r.status, 0) << r.err;
            const std::string made = ReadFile(In(file));
            // No assembler can misread the header: short lines of printable ASCII.
            const std::string header = HeaderOf(made);
            for (std::size_t from = 0, nl; (nl = header.find('\n', from)) != std::string::npos; from = nl + 1) {
                EXPECT_LE(nl - from, 100u) << format << ":\n" << header;
                for (std::size_t k = from; k < nl; ++k)
                    ASSERT_TRUE(header[k] >= 0x20 && header[k] <= 0x7E) << format << ":\n" << header;
            }
            std::string command = CommandIn(made);
            ASSERT_TRUE(command.starts_with("kestravo-cli formula ")) << format << ":\n" << made;
            command.replace(0, std::string("kestravo-cli").size(), KESTRAVO_CLI);
            fs::remove(In(file));
            ASSERT_EQ(Shell(command + " 2>/dev/null"), 0) << command;
            EXPECT_EQ(ReadFile(In(file)), made) << format << ": " << command;
        }
    }
}

TEST_F(CliOutput, ThreadsChangeNothingButTheTime) {
    const Args sine = {"sine", "--values", "5000", "--amplitude", "3000", "--format", "be"};
    const std::string automatic = RunCli(sine).out;
    ASSERT_EQ(automatic.size(), 10000u);
    for (const char* n : {"0", "none", "1", "3"}) {
        Args args = sine;
        args.insert(args.end(), {"--threads", n});
        auto r = RunCli(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, automatic) << n;
    }
    // A 32-bit table, two slots a sample, in blocks on several threads.
    const Args wide = {"formula", "--values", "20000", "--formula", "%x*30000-300000000", "--type", "s32", "--format",
                       "be"};
    const std::string one = RunCli(wide).out;
    ASSERT_EQ(one.size(), 80000u);
    EXPECT_EQ(one.substr(4 * 19999), std::string("\x11\xE1\x2D\xD0", 4));  // 299970000
    Args threads = wide;
    threads.insert(threads.end(), {"--threads", "3"});
    EXPECT_EQ(RunCli(threads).out, one);
}

// A file written while its table is computed, its writer one of the threads
// or after them all: the bytes of the table written once complete.
TEST_F(CliOutput, AFileWrittenAsItsTableIsComputedHoldsTheSameBytesOnAnyCount) {
    for (const char* format : {"text", "be"}) {
        const Args formula = {"formula", "--values", "300000", "--formula", "%x*3-40000", "--format", format};
        const std::string complete = RunCli(formula).out;  // standard output: once complete
        ASSERT_FALSE(complete.empty());
        for (const char* n : {"1", "2", "4", "0"}) {
            Args args = formula;
            args.insert(args.end(), {"--threads", n, "-o", In("table.out")});
            const auto r = RunCli(args);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(ReadFile(In("table.out")), complete) << format << " on " << n;
        }
    }
}

TEST_F(CliOutput, EachVerbExplainsItself) {
    for (const char* verb : {"sine", "formula"}) {
        for (const char* help : {"--help", "-h"}) {
            auto r = RunCli({verb, "--values", "3", help});
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, "");
            for (const char* word : {"--type", "--overflow", "--radix", "--name", "--per-line", "--split lohi",
                                     "--threads", "-oFILE", "be16", "kickass", "z80", ".a65", "NAME_LENGTH"})
                EXPECT_NE(r.out.find(word), std::string::npos) << verb << " " << word;
            for (const kestravo::output::FormatInfo& f : kestravo::output::Formats())
                EXPECT_NE(r.out.find("                " + std::string(f.name)), std::string::npos) << f.name;
        }
    }
    auto r = RunCli({"eval", "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("--hex"), std::string::npos);
    // After "--" it is a formula again, and fails as one.
    r = RunCli({"eval", "--", "--help"});
    EXPECT_EQ(r.status, 1);
    r = RunCli({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.starts_with("kestravo-cli ")) << r.out;
    EXPECT_TRUE(r.out.ends_with("\n"));
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out;
}

TEST_F(CliOutput, AFullStandardOutputIsAnErrorInEveryVerb) {
    for (const char* args :
         {"eval 1", "eval --help", "sine", "formula --format c", "sine --help", "--help", "--version"}) {
        const int status = Shell(std::string(KESTRAVO_CLI) + " " + args + " >/dev/full 2>err");
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << args;
        EXPECT_TRUE(ReadFile(In("err")).starts_with("kestravo-cli: standard output: Zu wenig Speicherplatz"))
            << args << ": " << ReadFile(In("err"));
    }
}

TEST_F(CliOutput, TextThatWasNotReadIsNamed) {
    struct Case {
        Args args;
        const char* out;
        const char* err;
    } cases[] = {
        {{"formula", "--values", "3", "--formula",
          "%x\xE2\x88\x92"
          "1"},
         "0\n1\n2\n",
         "kestravo-cli: warning: %x\xE2\x88\x92"
         "1: \"\xE2\x88\x92"
         "1\" was not read\n"},
        {{"formula", "--values", "2", "--formula", "%x*2 %x"},
         "0\n2\n",
         "kestravo-cli: warning: %x*2 %x: \"%x\" was not read\n"},
        {{"sine", "--values", "2", "--amplitude", "30 40"},
         "0\n1\n",
         "kestravo-cli: warning: 30 40: \"40\" was not read\n"},
        {{"formula", "--values", "2", "--formula", "%x+1"}, "1\n2\n", ""},
    };
    for (const Case& c : cases) {
        auto r = RunCli(c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

}  // namespace
