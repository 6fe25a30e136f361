#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "text_lines.h"
#include "cli_runner.h"

namespace {

using kestravo::testing::ReadFile;
using kestravo::testing::Lines;
using kestravo::testing::RunCli;
using kestravo::testing::ScratchFolder;
namespace fs = std::filesystem;

class CliTable : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(scratch_.ok()); }
    std::string In(const std::string& name) const { return scratch_.In(name); }

    ScratchFolder scratch_;
    const std::string dir_ = scratch_.path();
};

TEST_F(CliTable, DefaultsAreTheWindowsInitialTablesAsText) {
    auto sine = RunCli({"sine"});
    EXPECT_EQ(sine.status, 0) << sine.err;
    EXPECT_EQ(sine.err, "");
    auto lines = Lines(sine.out);
    ASSERT_EQ(lines.size(), 320u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 8),
              (std::vector<std::string>{"0", "1", "3", "4", "6", "7", "9", "10"}));
    EXPECT_EQ(lines[93], "-30");

    auto formula = RunCli({"formula"});
    EXPECT_EQ(formula.status, 0) << formula.err;
    EXPECT_EQ(Lines(formula.out).size(), 320u);
    EXPECT_EQ(formula.out.substr(0, 12), "20\n20\n21\n21\n");
}

TEST_F(CliTable, OptionsInBothSpellings) {
    auto r = RunCli({"formula", "--values", "4", "--formula=%x*%X"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "0\n1\n4\n9\n");
    // A value that looks like an option is still the value.
    r = RunCli({"sine", "--values=2", "--amplitude", "0", "--offset", "-5"});
    EXPECT_EQ(r.out, "-5\n-5\n");
}

TEST_F(CliTable, OutputFileIsTheTableFileByDefault) {
    auto r = RunCli({"sine", "-o", In("sine.bin")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    const std::string be = ReadFile(In("sine.bin"));
    ASSERT_EQ(be.size(), 640u);
    EXPECT_EQ(be.substr(0, 8), std::string("\x00\x00\x00\x01\x00\x03\x00\x04", 8));
    EXPECT_EQ(be.substr(186, 2), "\xFF\xE2");

    r = RunCli({"sine", "--format", "le16", "-o", In("sine.le")});
    const std::string le = ReadFile(In("sine.le"));
    ASSERT_EQ(le.size(), 640u);
    EXPECT_EQ(le.substr(186, 2), "\xE2\xFF");

    r = RunCli({"formula", "--values", "3", "--formula", "300-%x*302", "--format", "be16"});
    EXPECT_EQ(r.out, std::string("\x01\x2C\xFF\xFE\xFE\xD0", 6));
}

TEST_F(CliTable, SourceFormsCarryTheCommandThatRemakesThem) {
    // Blanks, quotes, "$" and "*/" all need quoting, in a C comment too.
    fs::create_directory(In("a b*"));
    const std::string formula = "%x * 2 + $A ' \" ";
    struct Case {
        const char* format;
        const char* file;
        const char* body;    // what the table part begins with
        bool block_comment;  // the header is one comment, closed once on a line of its own
    } cases[] = {
        {"c", "t.c", "\nconst int16_t sine_table[3] = {\n    10, 12, 14,\n};\n", true},
        {"asm", "t.s", "\tdc.w\t10,12,14\n", false},
    };
    for (const Case& c : cases) {
        const std::string out = In("a b*/") + c.file;
        auto r = RunCli({"formula", "--values", "3", "--formula", formula, "--format", c.format, "-o", out});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string made = ReadFile(out);
        EXPECT_NE(made.find(c.body), std::string::npos) << made;

        // The command begins on the comment's second line, after "   " or
        // "; ", and goes on after a backslash to lines that a line comment
        // marks too.
        auto lines = Lines(made);
        ASSERT_GE(lines.size(), 2u);
        std::string command = lines[1].substr(lines[1].find("kestravo-cli"));
        for (std::size_t k = 2; command.ends_with("\\") && k < lines.size(); ++k)
            command.append("\n").append(lines[k].substr(c.block_comment ? 0 : 2));
        if (c.block_comment) {
            EXPECT_EQ(made.find("*/"), made.find("\n */") + 2) << made;
        }
        command.replace(0, std::string("kestravo-cli").size(), KESTRAVO_CLI);
        fs::remove(out);
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        EXPECT_EQ(ReadFile(out), made) << command;
    }
}

TEST_F(CliTable, WrappedValuesAreWrittenWithAWarning) {
    auto r = RunCli({"sine", "--values", "40", "--amplitude", "40000"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "kestravo-cli: warning: 20 samples lay outside -32768..32767; only the low 16 bits were stored\n");
    EXPECT_EQ(Lines(r.out).at(32), "-25536");
    r = RunCli({"formula", "--values", "1", "--formula", "32768"});
    EXPECT_EQ(r.out, "-32768\n");
    EXPECT_EQ(r.err, "kestravo-cli: warning: 1 sample lay outside -32768..32767; only the low 16 bits were stored\n");
}

TEST_F(CliTable, ErrorsLeaveTheOutputFileAlone) {
    const std::string old_file = In("old.bin");
    struct Case {
        std::vector<std::string> args;
        const char* err;
    } cases[] = {
        {{"formula", "--values", "abc"}, "kestravo-cli: 'abc' ist kein gültiger Integerwert.\n"},
        {{"formula", "--values", "-$140"}, "kestravo-cli: '-$140' ist kein gültiger Integerwert.\n"},
        {{"formula", "--values", "-5"}, "kestravo-cli: Values (%x): the count must not be negative.\n"},
        {{"formula", "--values", "10", "--formula", "1/(%x-7)"}, "kestravo-cli: Gleitkommadivision durch Null.\n"},
        {{"sine", "--frequency", "0"}, "kestravo-cli: Gleitkommadivision durch Null.\n"},
        {{"sine", "--values", "-1"}, "kestravo-cli: Values: the count must not be negative.\n"},
        {{"sine", "--soften", "x"}, "kestravo-cli: \"x\" unknown.\n"},
    };
    for (const Case& c : cases) {
        std::ofstream(old_file, std::ios::binary) << "precious";
        for (const std::string& target : {old_file, In("new.bin")}) {
            auto args = c.args;
            args.insert(args.end(), {"-o", target});
            auto r = RunCli(args);
            EXPECT_EQ(r.status, 1) << c.err;
            EXPECT_EQ(r.err, c.err);
            EXPECT_EQ(r.out, "");
        }
        EXPECT_EQ(ReadFile(old_file), "precious") << c.err;
        EXPECT_FALSE(fs::exists(In("new.bin"))) << c.err;
    }

    // A file's error names the file, then the system's own words if any,
    // in the C locale the tool runs in.
    struct FileCase {
        std::string path;
        std::string message;
    } file_cases[] = {
        {In("missing/t.bin"), "Ungültiger Dateiname (No such file or directory)"},
        {dir_, "Dateizugriff verweigert (Is a directory)"},
    };
    for (const FileCase& c : file_cases) {
        auto r = RunCli({"sine", "-o", c.path});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "kestravo-cli: " + c.path + ": " + c.message + ".\n");
    }
}

TEST_F(CliTable, BadUsageExitsWithTwo) {
    for (auto args : {std::vector<std::string>{"sine", "--count", "3"},
                      {"sine", "--values"},
                      {"sine", "-o"},
                      {"formula", "--format", "png"},
                      {"formula", "extra"},
                      {"sine", "--formula", "1"}}) {
        auto r = RunCli(args);
        EXPECT_EQ(r.status, 2) << args.back();
        EXPECT_NE(r.err.find("usage: kestravo-cli"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(CliTable, HelpNamesTheTableVerbs) {
    auto r = RunCli({"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* word : {"sine", "formula", "--format", "be16", "asm"})
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
}

}  // namespace
