/*
 * Runs the command line's eval verb through RunCli and compares exit status, standard output and
 * standard error as exact text. A formula that evaluates prints one line. Text left over after a
 * readable formula gives a warning with status 0, a failing formula gives status 1, and a
 * malformed command line gives status 2. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include "cli_runner.h"

namespace {

using kestravo::testing::RunCli;

TEST(CliEval, PrintsShortestFormThatReadsBack) {
    auto r = RunCli({"eval", "1+2*3", "-2^2", "arctanh(1)", "1/3", "0.1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "7\n-4\n1.1e+4932\n0.33333333333333333334\n0.1\n");
    EXPECT_EQ(r.err, "");
}

// Positional notation covers 0.00001 but gives way to an exponent at 1e-06. At the large end 2^66
// still shows all of its 20 digits, while 2^70, which has 22, is cut to 20 significant digits with
// an exponent.
TEST(CliEval, NumbersReadAsPeopleWriteThem) {
    struct Case {
        const char* formula;
        const char* printed;
    } cases[] = {
        {"10", "10"},
        {"320", "320"},
        {"1/4", "0.25"},
        {"-1/4", "-0.25"},
        {"1/100000", "0.00001"},
        {"1/1000000", "1e-06"},
        {"2^64", "18446744073709551616"},
        {"2^66", "73786976294838206464"},
        {"2^70", "1.1805916207174113034e+21"},
        {"123456.5", "123456.5"},
        {"1/2^20", "9.5367431640625e-07"},
        {"0", "0"},
        {"-0", "-0"},
    };
    for (const Case& c : cases) {
        auto r = RunCli({"eval", c.formula});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, std::string(c.printed) + "\n") << c.formula;
    }
}

TEST(CliEval, TextThatWasNotReadIsNamed) {
    // The literal is split before the 3 because a hex escape takes every hex digit that follows
    // it.
    auto r = RunCli({"eval", "5\xE2\x88\x92" "3", "1#2", "2*3"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "5\n1\n6\n");
    EXPECT_EQ(r.err,
              "kestravo-cli: warning: 5\xE2\x88\x92" "3: \"\xE2\x88\x92" "3\" was not read\n"
              "kestravo-cli: warning: 1#2: \"#2\" was not read\n");
}

TEST(CliEval, HexShowsEveryBit) {
    auto r = RunCli({"eval", "--hex", "pi", "1"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The exponent is a power of two: 0x8p-3 is 8 / 8 = 1.
    EXPECT_EQ(r.out, "0xc.90fdaa22168c236p-2\n0x8p-3\n");
}

TEST(CliEval, ErrorNamesItsFormulaWithTheBoxText) {
    struct Case {
        const char* formula;
        const char* err;
    } cases[] = {
        {"1/0", "kestravo-cli: 1/0: Gleitkommadivision durch Null.\n"},
        {"2x", "kestravo-cli: 2x: \"x\" unknown.\n"},
        {"$1G", "kestravo-cli: $1G: '$1G' ist kein gültiger Integerwert.\n"},
    };
    for (const Case& c : cases) {
        auto r = RunCli({"eval", c.formula});
        EXPECT_EQ(r.status, 1) << c.formula;
        EXPECT_EQ(r.err, c.err) << c.formula;
        EXPECT_EQ(r.out, "") << c.formula;
    }
}

TEST(CliEval, StopsAtTheFirstFailingFormula) {
    auto r = RunCli({"eval", "2", "ln(0", "3"});
    EXPECT_EQ(r.status, 1);
    // The 2 was printed before the failure and stays; the 3 after it is not evaluated.
    EXPECT_EQ(r.out, "2\n");
}

TEST(CliEval, BadUsageExitsWithTwo) {
    // The first element spells out its type so that the braced lists after it can convert to it.
    for (auto args : {std::vector<std::string>{}, {"eval"}, {"eval", "--bogus", "1"}, {"eval", "--hex=1", "1"},
                      {"nosuchverb"}}) {
        auto r = RunCli(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("usage: kestravo-cli"), std::string::npos) << r.err;
    }
}

TEST(CliEval, HelpExplainsTheVerbs) {
    auto r = RunCli({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("eval"), std::string::npos);
}

}  // namespace
