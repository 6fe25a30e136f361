// Text the user gave comes back in messages on one line that cannot drive the
// terminal: escaped in one quoted form wherever it is echoed.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "text_lines.h"
#include "cli_runner.h"
#include "evaluator/errors.h"

namespace {

using kestravo::Quoted;
using kestravo::Shown;
using kestravo::testing::Lines;
using kestravo::testing::RunCli;

TEST(Quoted, EscapesWhatWouldDriveATerminal) {
    struct Case {
        std::string text;
        std::string quoted;
    };
    // clang-format off
    const Case cases[] = {
        {"plain words", "\"plain words\""},
        {"a\nb\r\t\a\b\v\f", "\"a\\nb\\r\\t\\a\\b\\v\\f\""},
        {"\x1b]0;TITLE\a\x1b[2J", "\"\\033]0;TITLE\\a\\033[2J\""},
        {"DEL\x7f", "\"DEL\\177\""},
        {"raw \x9b", "\"raw \\233\""},
        {"C1 \xc2\x9b", "\"C1 \\302\\233\""},
        {"invalid \xff\xfe, cut \xe2\x82", "\"invalid \\377\\376, cut \\342\\202\""},
        {"overlong \xc0\xaf", "\"overlong \\300\\257\""},
        {"turned \xe2\x80\xae", "\"turned \\342\\200\\256\""},
        {"umlaut \xc3\xa4, euro \xe2\x82\xac, \xf0\x9f\x8e\x84", "\"umlaut \xc3\xa4, euro \xe2\x82\xac, \xf0\x9f\x8e\x84\""},
        {"quote \" and backslash \\", "\"quote \\\" and backslash \\\\\""},
        {std::string("nul\0", 4), "\"nul\\0\""},
        {std::string("nul\0" "7", 5), "\"nul\\0007\""},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(Quoted(c.text), c.quoted) << c.quoted;
    EXPECT_EQ(Quoted("it's", '\''), "'it\\'s'");
}

TEST(Shown, QuotesOnlyWhatNeedsEscaping) {
    EXPECT_EQ(Shown("--name"), "--name");
    EXPECT_EQ(Shown("say \"hi\" \xc3\xa4"), "say \"hi\" \xc3\xa4");
    EXPECT_EQ(Shown("two\nlines"), "\"two\\nlines\"");
}

// Valid UTF-8 without control bytes, DEL, C1 controls or the overrides that
// turn text around; `where` says at which byte it is not.
bool Harmless(const std::string& line, std::size_t& where) {
    for (std::size_t i = 0; i < line.size(); where = ++i) {
        const auto b = static_cast<unsigned char>(line[i]);
        if (b < 0x20 || b == 0x7f) return false;
        if (b < 0x80) continue;
        const std::size_t n = b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : b >= 0xc2 ? 2 : 0;
        if (n == 0 || b > 0xf4 || i + n > line.size()) return false;
        char32_t code = b & (0x7f >> n);
        for (std::size_t k = 1; k < n; ++k) {
            const auto c = static_cast<unsigned char>(line[i + k]);
            if ((c & 0xc0) != 0x80) return false;
            code = code << 6 | (c & 0x3f);
        }
        if ((n == 3 && code < 0x800) || (n == 4 && code < 0x10000) || (code >= 0xd800 && code <= 0xdfff) ||
            (code >= 0x80 && code <= 0x9f) || (code >= 0x2028 && code <= 0x202e) || (code >= 0x2066 && code <= 0x2069))
            return false;
        i += n - 1;
    }
    return true;
}

// Every place of the command line that echoes the user's text, with `T` for
// the text.
struct Place {
    const char* what;
    std::vector<std::string> args;
};

std::vector<std::string> Put(const std::vector<std::string>& args, const std::string& text) {
    std::vector<std::string> out;
    for (std::string a : args) {
        for (std::size_t at; (at = a.find("\x01T")) != std::string::npos;) a.replace(at, 2, text);
        out.push_back(a);
    }
    return out;
}

TEST(CliMessages, HostileTextStaysOnOneHarmlessLine) {
    const std::string T = "\x01T";
    // clang-format off
    const Place places[] = {
        {"unknown verb",           {T}},
        {"eval: formula error",    {"eval", "1+" + T}},
        {"eval: unknown option",   {"eval", "--x" + T}},
        {"eval: not read",         {"eval", "1)" + T}},
        {"formula: not read",      {"formula", "--formula", "%x)" + T, "-o", "/dev/null"}},
        {"sine: not read",         {"sine", "--amplitude", "30)" + T, "-o", "/dev/null"}},
        {"count not an integer",   {"formula", "--values", "12" + T, "-o", "/dev/null"}},
        {"invalid name",           {"formula", "--format", "c", "--name", "1" + T, "-o", "/dev/null"}},
        {"unknown format",         {"formula", "--format", "c" + T}},
        {"unknown choice",         {"formula", "--overflow", "w" + T}},
        {"values per line",        {"formula", "--per-line", "4" + T}},
        {"threads",                {"formula", "--threads", "4" + T}},
        {"unknown option",         {"formula", "--values" + T + "=3"}},
        {"option needs a value",   {"formula", "--x" + T}},
        {"unexpected argument",    {"formula", "x" + T}},
        {"after --",               {"formula", "--", "x" + T}},
        {"assembler extension",    {"formula", "-o", "/tmp/x" + T + ".s"}},
        {"file error",             {"formula", "-o", "/nonexistent-kestravo/x" + T}},
    };
    // clang-format on
    const std::string hostile[] = {
        "\x1b]0;TITLE\a",
        "\x1b[2J\x1b[H",
        "\r\x1b[2Kkestravo-cli: wrote 12 values",
        "two\nlines",
        "bell\a",
        "del\x7f",
        "csi\x9b"
        "31m",
        "c1\xc2\x9b"
        "31m",
        "bad\xff\xfe",
        "turned\xe2\x80\xae",
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.what);
        const auto plain = RunCli(Put(p.args, "x"));
        ASSERT_FALSE(plain.err.empty());
        for (const std::string& h : hostile) {
            SCOPED_TRACE(Quoted(h));
            const auto r = RunCli(Put(p.args, h));
            EXPECT_EQ(r.status, plain.status);
            ASSERT_FALSE(r.err.empty());
            EXPECT_EQ(r.err.back(), '\n');
            EXPECT_EQ(Lines(r.err).size(), Lines(plain.err).size()) << r.err;
            for (const std::string& line : Lines(r.err)) {
                std::size_t where = 0;
                EXPECT_TRUE(Harmless(line, where)) << Quoted(line) << " at byte " << where;
            }
        }
    }
}

}  // namespace
