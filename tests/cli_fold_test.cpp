// --fold and --rounding through the built executable: what a folded table
// writes, what is refused and how, and every rounding mode at its ties.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_runner.h"

namespace {

using kestravo::testing::ReadFile;
using kestravo::testing::RunCli;
using kestravo::testing::ScratchFolder;
using kestravo::testing::WriteFile;
using Args = std::vector<std::string>;

const std::string kFormulaUsage = "usage: kestravo-cli formula [--values N] [--formula T] [OUTPUT OPTIONS]\n";

class CliFold : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(scratch_.ok()); }
    ScratchFolder scratch_;
};

TEST_F(CliFold, TheStoredPartInEveryForm) {
    // 0, 7, 10, 7, 0, -7, -10, -7: a quarter and its peak.
    const Args wave = {"formula", "--values", "8", "--formula", "10*sin(PI/4*%x)", "--fold", "quarter"};
    struct Case {
        Args more;
        std::string out;
    } cases[] = {
        {{"--format", "text"}, "0\n7\n10\n"},
        {{"--format", "be"}, std::string("\x00\x00\x00\x07\x00\x0A", 6)},
        {{"--format", "le", "--type", "s8"}, std::string("\x00\x07\x0A", 3)},
        {{"--format", "text", "--split", "lohi"}, "0\n7\n10\n0\n0\n0\n"},
    };
    for (const Case& c : cases) {
        Args args = wave;
        args.insert(args.end(), c.more.begin(), c.more.end());
        const auto r = RunCli(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out) << c.more.back();
        // A file gets it only once it is folded, not as it is computed.
        args.insert(args.end(), {"-o", scratch_.In("t")});
        EXPECT_EQ(RunCli(args).status, 0);
        EXPECT_EQ(ReadFile(scratch_.In("t")), c.out) << c.more.back();
    }
    // The symbols and the rule where a form has them.
    Args args = wave;
    args.insert(args.end(), {"--format", "nasm", "--name", "w"});
    const std::string nasm = RunCli(args).out;
    for (const char* line : {"\tglobal\tw_FULL_LENGTH\n", "w_LENGTH\tequ\t3\n", "w_FULL_LENGTH\tequ\t8\n",
                             "; w is folded in quarters:\n",
                             ";   the first 3 of its 8 samples s[i] are stored; the others are\n",
                             ";   s[4 - i] = s[i] for 1 <= i <= 2, then\n", ";   s[4 + i] = 0 - s[i] for 0 <= i < 4.\n"})
        EXPECT_NE(nasm.find(line), std::string::npos) << line << "\n" << nasm;
    // An unfolded table's forms stay as they were.
    args = wave;
    args.erase(args.end() - 2, args.end());
    args.insert(args.end(), {"--format", "h"});
    EXPECT_EQ(RunCli(args).out.find("_at"), std::string::npos);
}

TEST_F(CliFold, RefusalsWriteNothing) {
    const std::string file = scratch_.In("t.h");
    struct Case {
        Args args;
        int status;
        std::string err;
    } cases[] = {
        {{"formula", "--values", "321", "--fold", "half"},
         2,
         "kestravo-cli: a table folded in half needs a count that is even, not 321\n" + kFormulaUsage},
        {{"sine", "--values", "320+2", "--fold", "quarter"},
         2,
         "kestravo-cli: a table folded in quarters needs a count divisible by 4, not 322\nusage: kestravo-cli sine "
         "[--values T] [--amplitude T] [--frequency T]\n                         [--angle T] [--offset T] [--soften T] "
         "[OUTPUT OPTIONS]\n"},
        {{"formula", "--values", "8", "--formula", "%x", "--fold", "half"},
         1,
         "kestravo-cli: cannot fold in half: sample 1 is 1, its mirror sample 5 is 5, not 4 - 1.\n"},
        {{"formula", "--fold", "third"}, 2, "kestravo-cli: unknown --fold third (none, half, quarter)\n" + kFormulaUsage},
        {{"formula", "--rounding", "up"},
         2,
         "kestravo-cli: unknown --rounding up (even, away, floor, ceil, trunc)\n" + kFormulaUsage},
        {{"formula", "--format", "verilog", "--split", "lohi"},
         2,
         "kestravo-cli: a Verilog ROM holds whole elements: no split\n" + kFormulaUsage},
        {{"formula", "--format", "verilog", "--name", "module"},
         2,
         "kestravo-cli: --name module: a Verilog keyword; choose another name\n" + kFormulaUsage},
    };
    for (const Case& c : cases) {
        WriteFile(file, "old");
        Args args = c.args;
        args.insert(args.end(), {"-o", file});
        const auto r = RunCli(args);
        EXPECT_EQ(r.status, c.status) << c.args.back();
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(ReadFile(file), "old") << c.args.back();
    }
}

TEST_F(CliFold, TheSinePagesShortPiBreaksAThirtyTwoBitFold) {
    const Args sine = {"sine", "--values", "4096", "--frequency", "2048", "--amplitude", "2147483647", "--type", "s32",
                       "--fold", "quarter"};
    const auto r = RunCli(sine);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.starts_with("kestravo-cli: cannot fold in quarters: sample ")) << r.err;
    EXPECT_EQ(r.out, "");
    // The same wave with PI folds.
    const auto exact = RunCli({"formula", "--values", "4096", "--formula", "2147483647*sin(PI/2048*%x)", "--type",
                               "s32", "--fold", "quarter", "--format", "text"});
    EXPECT_EQ(exact.status, 0) << exact.err;
}

TEST_F(CliFold, EachRoundingModeAtTiesOnBothSides) {
    // -1.5, -0.5, 0.5, 1.5, and 2.5 from the sine page's offset.
    struct Case {
        const char* mode;
        const char* formula;
        const char* sine;
    } cases[] = {
        {"even", "-2\n0\n0\n2\n", "2\n"},   {"away", "-2\n-1\n1\n2\n", "3\n"}, {"floor", "-2\n-1\n0\n1\n", "2\n"},
        {"ceil", "-1\n0\n1\n2\n", "3\n"},   {"trunc", "-1\n0\n0\n1\n", "2\n"},
    };
    for (const Case& c : cases) {
        const auto formula = RunCli({"formula", "--values", "4", "--formula", "%x-1.5", "--rounding", c.mode});
        EXPECT_EQ(formula.status, 0) << formula.err;
        EXPECT_EQ(formula.out, c.formula) << c.mode;
        const auto sine =
            RunCli({"sine", "--values", "1", "--amplitude", "0", "--offset", "2.5", "--rounding", c.mode});
        EXPECT_EQ(sine.out, c.sine) << c.mode;
    }
    // Without --rounding, ties go to even as they always have.
    EXPECT_EQ(RunCli({"formula", "--values", "4", "--formula", "%x-1.5"}).out, cases[0].formula);
}

}  // namespace
