// kestravo-cli report, end to end: the table the verb would make, told by
// its figures as text, as JSON and as a picture, and the usage it refuses.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "text_lines.h"

namespace {

using kestravo::testing::CliResult;
using kestravo::testing::Lines;
using kestravo::testing::ReadFile;
using kestravo::testing::RunCli;
using kestravo::testing::ScratchFolder;
using kestravo::testing::WriteFile;

using Args = std::vector<std::string>;

Args Report(const Args& table_args) {
    Args args = {"report"};
    args.insert(args.end(), table_args.begin(), table_args.end());
    return args;
}

// The text form's lines: name, then what stands after the blanks.
std::map<std::string, std::string> Figures(const std::string& text) {
    std::map<std::string, std::string> figures;
    for (const std::string& line : Lines(text)) {
        const std::size_t blank = line.find(' ');
        figures[line.substr(0, blank)] = line.substr(line.find_first_not_of(' ', blank));
    }
    return figures;
}

TEST(CliReport, TheTableTheVerbMakes) {
    const Args cases[] = {
        {"sine"},
        {"formula"},
        {"sine", "--type", "u8", "--overflow", "clamp", "--amplitude", "200", "--offset", "100"},
        {"formula", "--values", "0x40", "--formula", "%x*3", "--type", "s8"},
        {"sine", "--type", "s32", "--amplitude", "2147483647", "--values", "1000", "--threads", "3"},
        {"formula", "--values", "17", "--formula", "%x*4000", "--type", "u16"},
        {"sine", "--type", "u32", "--amplitude", "2147483647", "--offset", "2147483648", "--values", "999"},
    };
    for (const Args& c : cases) {
        SCOPED_TRACE(c[0] + " " + std::to_string(c.size()));
        const CliResult table = RunCli(c);
        ASSERT_EQ(0, table.status) << table.err;
        std::vector<long long> values;
        for (const std::string& line : Lines(table.out)) values.push_back(std::stoll(line));
        const CliResult report = RunCli(Report(c));
        ASSERT_EQ(0, report.status) << report.err;
        // The verb's warnings, as the verb gives them.
        EXPECT_EQ(table.err, report.err);
        std::map<std::string, std::string> f = Figures(report.out);
        EXPECT_EQ(std::to_string(values.size()), f["count"]);
        EXPECT_EQ(std::to_string(*std::min_element(values.begin(), values.end())), f["min"]);
        EXPECT_EQ(std::to_string(*std::max_element(values.begin(), values.end())), f["max"]);
        EXPECT_EQ(std::to_string(std::set<long long>(values.begin(), values.end()).size()), f["distinct"]);
    }
}

TEST(CliReport, TheErrorIsWhatRoundingAndTheOverflowPolicyDid) {
    // 0.25, 100.25, 200.25, 300.25 as s8: rounded to 0, 100, 200, 300.
    const struct {
        const char* overflow;
        const char* error_max;
        const char* warning;
    } cases[] = {
        // 200 and 300 keep their low 8 bits: -56 and 44, 256.25 off.
        {"wrap", "256.250000 LSB", "2 samples lay outside -128..127; only the low 8 bits were stored"},
        {"clamp", "173.250000 LSB", "2 samples lay outside -128..127 and were clamped to its limits"},
    };
    for (const auto& c : cases) {
        const CliResult r = RunCli(
            Report({"formula", "--values", "4", "--formula", "%x*100+0.25", "--type", "s8", "--overflow", c.overflow}));
        ASSERT_EQ(0, r.status) << r.err;
        EXPECT_EQ(c.error_max, Figures(r.out)["error_max"]) << c.overflow;
        EXPECT_NE(std::string::npos, r.err.find(c.warning)) << r.err;
    }
    const CliResult exact = RunCli(Report({"formula", "--values", "10", "--formula", "%x*%x"}));
    EXPECT_EQ("0.000000 LSB", Figures(exact.out)["error_rms"]);
    const CliResult half = RunCli(Report({"formula", "--values", "4", "--formula", "%x+0.5"}));
    EXPECT_EQ("0.500000 LSB", Figures(half.out)["error_max"]);
    // Rounded up, a quarter above is three quarters below.
    const CliResult up = RunCli(Report({"formula", "--values", "4", "--formula", "%x+0.25", "--rounding", "ceil"}));
    EXPECT_EQ("0.750000 LSB", Figures(up.out)["error_max"]);
    const CliResult refused =
        RunCli(Report({"formula", "--values", "4", "--formula", "%x*100", "--type", "s8", "--overflow", "error"}));
    EXPECT_EQ(1, refused.status);
    EXPECT_EQ("kestravo-cli: sample 2 is 200, outside -128..127 (s8)\n", refused.err);
    EXPECT_EQ("", refused.out);
}

TEST(CliReport, AFoldedTableIsReportedWholeAndItsFoldChecked) {
    const Args table = {"formula", "--values", "256", "--formula", "127*sin(PI/128*%x)", "--type", "s8"};
    const CliResult whole = RunCli(Report(table));
    ASSERT_EQ(0, whole.status) << whole.err;
    for (const char* fold : {"half", "quarter"}) {
        Args folded = Report(table);
        folded.insert(folded.end(), {"--fold", fold});
        const CliResult r = RunCli(folded);
        EXPECT_EQ(0, r.status) << r.err;
        EXPECT_EQ(whole.out, r.out) << fold;
    }
    // A fold that does not hold, and a count it cannot divide, fail as the
    // verb fails.
    for (const Args& args : {Args{"formula", "--values", "8", "--formula", "%x", "--fold", "half"},
                             Args{"formula", "--values", "7", "--fold", "half"}}) {
        const CliResult verb = RunCli(args);
        const CliResult report = RunCli(Report(args));
        EXPECT_NE(0, verb.status);
        EXPECT_EQ(verb.status, report.status) << verb.err;
        EXPECT_EQ(verb.err.substr(0, verb.err.find('\n')), report.err.substr(0, report.err.find('\n')));
        EXPECT_EQ("", report.out);
    }
}

TEST(CliReport, ATableWithoutPowerOutsideItsFundamental) {
    const CliResult text = RunCli(Report({"sine", "--values", "4", "--frequency", "2"}));
    ASSERT_EQ(0, text.status) << text.err;
    EXPECT_EQ(
        "count            4\n"
        "min              -30\n"
        "max              30\n"
        "distinct         3\n"
        "error_max        0.000000 LSB\n"
        "error_rms        0.000000 LSB\n"
        "fundamental_bin  1\n"
        "sfdr_dbc         infinite (no power outside the fundamental)\n"
        "thd_db           -infinite (no power outside the fundamental)\n"
        "sinad_db         infinite (no power outside the fundamental)\n"
        "enob             infinite (no power outside the fundamental)\n",
        text.out);
    const CliResult json = RunCli(Report({"sine", "--values", "4", "--frequency", "2", "--json"}));
    ASSERT_EQ(0, json.status) << json.err;
    EXPECT_NE(std::string::npos, json.out.find("  \"sfdr_dbc\": null,\n")) << json.out;
    EXPECT_NE(std::string::npos,
              json.out.find("  \"notes\": {\n"
                            "    \"sfdr_dbc\": \"infinite: no power outside the fundamental\",\n"
                            "    \"thd_db\": \"-infinite: no power outside the fundamental\",\n"))
        << json.out;
}

TEST(CliReport, JsonHoldsTheTextsFiguresInFull) {
    const Args table = {"formula", "--values", "1000", "--formula", "20000*sin(2*PI*3*%x/1000)+90*sin(2*PI*9*%x/1000)"};
    const std::map<std::string, std::string> text = Figures(RunCli(Report(table)).out);
    Args json_args = Report(table);
    json_args.push_back("--json");
    const CliResult json = RunCli(json_args);
    ASSERT_EQ(0, json.status) << json.err;
    ASSERT_EQ('{', json.out.front());
    EXPECT_NE(std::string::npos, json.out.find("\"notes\": {}\n}\n"));
    for (const auto& [name, shown] : text) {
        const std::string key = "\"" + name + "\": ";
        const std::size_t at = json.out.find(key);
        ASSERT_NE(std::string::npos, at) << name;
        EXPECT_EQ(std::string::npos, json.out.find(key, at + 1)) << name;
        const double full = std::strtod(json.out.c_str() + at + key.size(), nullptr);
        const double rounded = std::strtod(shown.c_str(), nullptr);
        const double place = shown.find('.') == std::string::npos ? 0 : std::pow(10.0, -static_cast<double>(shown.find(' ') - shown.find('.') - 1));
        EXPECT_LE(std::fabs(full - rounded), place / 2 + 1e-12) << name << ": " << shown;
    }
    EXPECT_EQ("3", text.at("fundamental_bin"));
    EXPECT_EQ("-46.93 dB", text.at("thd_db"));  // 20 log10(90 / 20000), its quantisation besides
}

TEST(CliReport, UsageErrors) {
    ScratchFolder dir;
    const struct {
        Args args;
        const char* message;
    } cases[] = {
        {{"sine", "--format", "c"}, "report writes no table, so it takes no --format"},
        {{"sine", "--radix", "hex"}, "report writes no table, so it takes no --radix"},
        {{"formula", "--split=lohi"}, "report writes no table, so it takes no --split"},
        {{}, "report needs the verb of its table: sine or formula"},
        {{"cosine"}, "unknown table verb cosine (sine, formula)"},
        {{"sine", "formula"}, "report takes one table verb, not formula too"},
        {{"formula", "--amplitude", "3"}, "--amplitude is an option of sine, not of formula"},
        {{"sine", "--formula", "%x"}, "--formula is an option of formula, not of sine"},
        {{"sine", "--plot", "-"}, "the report and its picture would both go to standard output: give -o FILE"},
        {{"sine", "-o", "/dev/stdout", "--plot", "/dev/fd/1"},
         "the report and its picture would both go to standard output: give -o FILE"},
        {{"sine", "-o", dir.In("r"), "--plot", dir.In("r")}, "the report and its picture cannot both be written to"},
        {{"sine", "-o", dir.In("r"), "--plot", dir.path() + "/./q/../r"},
         "the report and its picture cannot both be written to"},
        {{"sine", "--json=yes"}, "option --json takes no value"},
    };
    for (const auto& c : cases) {
        const CliResult r = RunCli(Report(c.args));
        EXPECT_EQ(2, r.status) << c.message;
        EXPECT_EQ(0u, r.err.find(std::string("kestravo-cli: ") + c.message)) << r.err;
        EXPECT_NE(std::string::npos, r.err.find("usage: kestravo-cli report")) << r.err;
        EXPECT_EQ("", r.out);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.In("r")));
}

TEST(CliReport, ReportAndPictureThroughTheOneSave) {
    ScratchFolder dir;
    const std::string report = dir.In("report.txt");
    const std::string picture = dir.In("report.svg");
    WriteFile(report, "old report\n");
    WriteFile(picture, "old picture\n");
    // A table that fails leaves both as they were.
    CliResult r = RunCli(Report({"sine", "--frequency", "0", "-o", report, "--plot", picture}));
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("kestravo-cli: Gleitkommadivision durch Null.\n", r.err);
    EXPECT_EQ("old report\n", ReadFile(report));
    EXPECT_EQ("old picture\n", ReadFile(picture));

    r = RunCli(Report({"sine", "--values", "64", "--json", "-o", report, "--plot", picture}));
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.out);
    EXPECT_EQ(0u, ReadFile(report).find("{\n  \"count\": 64,\n"));
    const std::string svg = ReadFile(picture);
    EXPECT_EQ(0u, svg.find("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg "));
    // Named by the table's own command, without the report's options.
    EXPECT_NE(std::string::npos, svg.find("<title>kestravo-cli sine --values 64</title>"));
    EXPECT_EQ("</svg>\n", svg.substr(svg.size() - 7));

    // The picture alone, the report on standard output, also as "-o -".
    for (const Args& out : {Args{}, Args{"-o", "-"}}) {
        Args args = Report({"formula", "--values", "8", "--plot", picture});
        args.insert(args.end(), out.begin(), out.end());
        r = RunCli(args);
        ASSERT_EQ(0, r.status) << r.err;
        EXPECT_EQ(0u, r.out.find("count            8\n"));
    }
    EXPECT_NE(std::string::npos, ReadFile(picture).find("<title>kestravo-cli formula --values 8</title>"));

    // A file that cannot be written is named, with the system's words.
    r = RunCli(Report({"sine", "-o", dir.In("missing/report.txt")}));
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(0u, r.err.find("kestravo-cli: " + dir.In("missing/report.txt") + ": ")) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("(No such file or directory).")) << r.err;
}

TEST(CliReport, HelpDefinesEveryFigure) {
    const CliResult r = RunCli({"report", "--help"});
    ASSERT_EQ(0, r.status) << r.err;
    for (const char* figure : {"count", "min", "max", "distinct", "error_max", "error_rms", "fundamental_bin",
                               "sfdr_dbc:", "thd_db:", "sinad_db:", "enob:", "--json", "--plot FILE", "--type"})
        EXPECT_NE(std::string::npos, r.out.find(figure)) << figure;
    // The options of a table's form are not offered.
    EXPECT_EQ(std::string::npos, r.out.find("  --format")) << r.out;
    EXPECT_NE(std::string::npos, RunCli({"--help"}).out.find("kestravo-cli report "));
}

}  // namespace
