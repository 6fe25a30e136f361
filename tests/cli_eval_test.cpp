#include <gtest/gtest.h>

#include "tests/cli_runner.h"

namespace {

using kestravo::testing::RunCli;

TEST(CliEval, PrintsShortestFormThatReadsBack) {
    auto r = RunCli({"eval", "1+2*3", "-2^2", "arctanh(1)", "1/3", "0.1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "7\n-4\n1.1e+4932\n0.33333333333333333334\n0.1\n");
    EXPECT_EQ(r.err, "");
}

TEST(CliEval, HexShowsEveryBit) {
    auto r = RunCli({"eval", "--hex", "pi", "1"});
    EXPECT_EQ(r.status, 0) << r.err;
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
    EXPECT_EQ(r.out, "2\n");
}

TEST(CliEval, BadUsageExitsWithTwo) {
    for (auto args : {std::vector<std::string>{}, {"eval"}, {"eval", "--bogus", "1"}, {"nosuchverb"}}) {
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
