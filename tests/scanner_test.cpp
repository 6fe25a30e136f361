/*
 * Checks how a formula's text is cut into tokens, each a symbol code, a level and, for numbers, a
 * value. Scan() drives a fresh TScanner over one text, and the table-driven suites compare the
 * whole list it returns with the expected one, numbers bit-sharp rather than within a tolerance. A
 * text that scans through ends in kEnd with no message; one that fails gives the tokens before the
 * error and its exact message. The remaining tests pin the keyword table, pi, the range of decimal
 * literals and rereading after Reset().
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "evaluator/errors.h"
#include "evaluator/functions.h"
#include "evaluator/scanner.h"
#include "evaluator/symbols.h"

namespace {

using namespace kestravo;

struct Tok {
    std::uint8_t symbol;
    std::uint8_t level;
    Extended value;  // numbers only
    // The value counts only for numbers, so {symPlus, lvAdd, 0} matches whatever the scanner
    // leaves in the value of a plus sign. The level is compared for every token, numbers and the
    // end included.
    bool operator==(const Tok& o) const {
        return symbol == o.symbol && level == o.level && (symbol != symNumber || value == o.value);
    }
};

std::ostream& operator<<(std::ostream& os, const Tok& t) {
    // The casts to int keep the one-byte codes from printing as characters. The value is narrowed
    // to double, so two numbers that differ only in their last Extended bits fail the comparison
    // yet print alike.
    return os << "{" << int(t.symbol) << "/" << int(t.level) << " " << static_cast<double>(t.value) << "}";
}

Tok Num(Extended v) { return {symNumber, lvOther, v}; }
const Tok kEnd{symEnd, lvOther, 0};

// Reads tokens up to and including the end token, or until an error; the
// error's message is returned beside what was read before it.
std::vector<Tok> Scan(const std::string& text, std::string* error = nullptr) {
    TScanner s;
    s.set_formula(text);
    std::vector<Tok> out;
    // The bound keeps a scanner that never reaches symEnd from hanging the test; the list then has
    // 100 tokens and no end, which matches no expected list.
    for (int guard = 0; guard < 100; ++guard) {
        Tok t{0, 0, 0};
        try {
            s.NextToken(t.symbol, t.level, t.value);
        } catch (const Error& e) {
            // Written only on an error, so a caller's string keeps its earlier content when the
            // scan succeeds. The token being read when the error came is not in the list.
            if (error) *error = e.what();
            return out;
        }
        out.push_back(t);
        if (t.symbol == symEnd) break;
    }
    return out;
}

struct TokenCase {
    const char* formula;
    std::vector<Tok> tokens;
    // GoogleTest finds this by argument lookup and shows the formula as the parameter's text in
    // its output.
    friend void PrintTo(const TokenCase& c, std::ostream* os) { *os << c.formula; }
};

class ScannerTokens : public ::testing::TestWithParam<TokenCase> {};

TEST_P(ScannerTokens, DeliversTheTokenSequence) {
    const TokenCase& c = GetParam();
    std::string error;
    EXPECT_EQ(Scan(c.formula, &error), c.tokens) << c.formula;
    EXPECT_EQ(error, "") << c.formula;
}

INSTANTIATE_TEST_SUITE_P(
    Formulas, ScannerTokens,
    ::testing::Values(
        TokenCase{"", {kEnd}},
        TokenCase{"2", {Num(2), kEnd}},
        TokenCase{"   2   ", {Num(2), kEnd}},
        TokenCase{"2 @ 3", {Num(2), Num(3), kEnd}},
        TokenCase{"SIN", {{symSin, lvPow, 0}, kEnd}},
        TokenCase{"Sin", {{symSin, lvPow, 0}, kEnd}},
        TokenCase{"sin", {{symSin, lvPow, 0}, kEnd}},
        TokenCase{"pi", {Num(kPi), kEnd}},
        TokenCase{"PI", {Num(kPi), kEnd}},
        TokenCase{"$ff", {Num(255), kEnd}},
        TokenCase{"$10", {Num(16), kEnd}},
        TokenCase{"$FFFFFFFF", {Num(-1), kEnd}},
        TokenCase{"$80000000", {Num(-2147483648.0L), kEnd}},
        TokenCase{"$000000001", {Num(1), kEnd}},
        TokenCase{"1.5", {Num(1.5L), kEnd}},
        TokenCase{"1,5", {Num(1.5L), kEnd}},
        TokenCase{"2.", {Num(2), kEnd}},
        TokenCase{"2,", {Num(2), kEnd}},
        TokenCase{"1.2.3", {Num(1.2L), Num(0.3L), kEnd}},
        TokenCase{".5", {Num(0.5L), kEnd}},
        TokenCase{"2+,5", {Num(2), {symPlus, lvAdd, 0}, Num(0.5L), kEnd}},
        TokenCase{"2pi", {Num(2), Num(kPi), kEnd}},
        TokenCase{"2#3", {Num(2), kEnd}},
        TokenCase{"!#()*+-/^",
                  {{symFactorial, lvOther, 0}, kEnd}},
        TokenCase{"!()*+-/^",
                  {{symFactorial, lvOther, 0}, {symLParen, lvOther, 0}, {symRParen, lvOther, 0},
                   {symTimes, lvMul, 0}, {symPlus, lvAdd, 0}, {symMinus, lvAdd, 0},
                   {symDivide, lvMul, 0}, {symPower, lvPow, 0}, kEnd}},
        // Bytes of 128 and above and NUL are skipped like blanks.
        TokenCase{"1\x80\xff\t2", {Num(1), Num(2), kEnd}}));

TEST(Scanner, EveryKeywordHasItsCodeAndLevelInItsPlace) {
    // The language's own list, written out apart from the code's table: a
    // code swapped there must show here.
    const struct {
        const char* name;
        std::uint8_t symbol;
    } keywords[] = {
        {"cos", 10},     {"sin", 9},      {"sqrt", 14},    {"exp", 15},     {"ln", 16},    {"log", 21},
        {"ld", 22},      {"pi", 17},      {"sinh", 18},    {"cosh", 19},    {"tanh", 20},  {"arcsinh", 26},
        {"arccosh", 27}, {"arctanh", 28}, {"arcsin", 23},  {"arccos", 24},  {"arctan", 25}, {"tan", 11},
    };
    // Must stop the test on a mismatch, since the loop indexes both tables with one counter. The
    // order of the entries is compared too.
    ASSERT_EQ(std::size(KeywordTable), std::size(keywords));
    for (std::size_t i = 0; i < std::size(keywords); ++i) {
        const auto& k = keywords[i];
        EXPECT_EQ(KeywordTable[i].name, k.name) << i;
        EXPECT_EQ(KeywordTable[i].symbol, k.symbol) << k.name;
        // pi is the one keyword that arrives as a finished number instead of as its own symbol.
        const Tok expected = k.symbol == symPi ? Num(kPi) : Tok{k.symbol, lvPow, 0};
        EXPECT_EQ(Scan(k.name), (std::vector<Tok>{expected, kEnd})) << k.name;
        EXPECT_EQ(IsFunctionSymbol(k.symbol), k.symbol != symPi) << k.name;
    }
    // 8 and 29 lie just outside the keyword codes 9 to 28, 12 and 13 are the gaps among them, and
    // 17 is pi, which takes no argument.
    for (std::uint8_t other : {0, 1, 8, 12, 13, 17, 29, 255}) EXPECT_FALSE(IsFunctionSymbol(other)) << int(other);
}

// Each printable character that is neither a letter, a digit, a separator
// nor an operator is skipped like a blank, wherever it stands.
class ScannerSkips : public ::testing::TestWithParam<char> {};

TEST_P(ScannerSkips, PrintableOtherCharacterAsABlank) {
    const char c = GetParam();
    // Guards the list of characters below: one with a meaning of its own, such as '$' or '#',
    // would stop here rather than fail confusingly later.
    ASSERT_EQ(ClassOf(c), ccOther);
    const std::string between = std::string("2") + c + "3";
    EXPECT_EQ(Scan(between), (std::vector<Tok>{Num(2), Num(3), kEnd})) << between;
    // It ends a name or a number as a blank would.
    const std::string around = std::string(1, c) + "sin" + c + c + "1" + c;
    EXPECT_EQ(Scan(around), (std::vector<Tok>{{symSin, lvPow, 0}, Num(1), kEnd})) << around;
}

INSTANTIATE_TEST_SUITE_P(Characters, ScannerSkips, ::testing::ValuesIn(std::string(" \"%&':;<=>?@[\\]_`{|}~")),
                         [](const ::testing::TestParamInfo<char>& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // character's code stands in for it: '%' becomes char37.
                             return "char" + std::to_string(static_cast<int>(info.param));
                         });

TEST(Scanner, NulInTheMiddleIsSkipped) {
    // The explicit length carries the text past the NUL; without it the string would end after the
    // 4. The blank also keeps the 5 from joining the octal escape.
    EXPECT_EQ(Scan(std::string("4\0 5", 4)), (std::vector<Tok>{Num(4), Num(5), kEnd}));
}

TEST(Scanner, PiIsOneUlpAboveTheNearestExtended) {
    Extended nearest = 3.14159265358979323846264338327950288L;
    // Stepping from the nearest value towards 4 gives the next larger one, and the comparison is
    // exact.
    EXPECT_EQ(kPi, nextafterl(nearest, 4));
    unsigned char bytes[sizeof(Extended)] = {};
    Extended pi = kPi;
    // Only ten bytes hold the value; the rest of an Extended is padding with no defined content,
    // so it is left out of the comparison.
    std::memcpy(bytes, &pi, 10);
    const unsigned char expected[10] = {0x36, 0xC2, 0x68, 0x21, 0xA2, 0xDA, 0x0F, 0xC9, 0x00, 0x40};
    EXPECT_EQ(0, std::memcmp(bytes, expected, 10));
}

struct ErrorCase {
    const char* formula;
    std::vector<Tok> before;  // tokens delivered before the error
    const char* message;
    friend void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.formula; }
};

class ScannerErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ScannerErrors, RaisesTheMessage) {
    const ErrorCase& c = GetParam();
    std::string error;
    // No kEnd in these lists, because the error stops the reading before the end token.
    EXPECT_EQ(Scan(c.formula, &error), c.before) << c.formula;
    EXPECT_EQ(error, c.message) << c.formula;
}

// Names are reported in lower case and may contain digits, hence "sin2". There is no exponent
// form: "1e5" is the number 1 followed by the unknown name "e5". $100000000 is one more than 32
// bits can hold, and in "$ 1" the blank ends the literal before its first digit.
INSTANTIATE_TEST_SUITE_P(
    Formulas, ScannerErrors,
    ::testing::Values(
        ErrorCase{"x", {}, "\"x\" unknown."},
        ErrorCase{"SIN2", {}, "\"sin2\" unknown."},
        ErrorCase{"12ab", {Num(12)}, "\"ab\" unknown."},
        ErrorCase{"1e5", {Num(1)}, "\"e5\" unknown."},
        ErrorCase{"0x10", {Num(0)}, "\"x10\" unknown."},
        ErrorCase{"$", {}, "'$' ist kein gültiger Integerwert"},
        ErrorCase{"$1G", {}, "'$1G' ist kein gültiger Integerwert"},
        ErrorCase{"$100000000", {}, "'$100000000' ist kein gültiger Integerwert"},
        ErrorCase{"$ 1", {}, "'$' ist kein gültiger Integerwert"},
        ErrorCase{".", {}, "\".\" unknown."},
        ErrorCase{"2+,", {Num(2), {symPlus, lvAdd, 0}}, "\",\" unknown."},
        ErrorCase{".x", {}, "\".\" unknown."}));

// The expected values are the compiler's own long double literals, so a result off by one unit in
// the last place fails. 9999999999999999999 exceeds a signed 64-bit integer but still fits 64
// unsigned bits.
TEST(Scanner, DecimalLiteralsAreCorrectlyRounded) {
    struct Case {
        const char* text;
        Extended value;
    } cases[] = {
        {"0.1", 0.1L},
        {"3.141592653589793238", 3.141592653589793238L},
        {"1234567890123456789", 1234567890123456789.0L},
        {"0.000000000000000000000000001", 1e-27L},
        {"9999999999999999999", 9999999999999999999.0L},
        {"0.000000001234567890123456789", 0.000000001234567890123456789L},
        {"2,7182818284590452354", 2.7182818284590452354L},
    };
    for (const Case& c : cases) EXPECT_EQ(Scan(c.text), (std::vector<Tok>{Num(c.value), kEnd})) << c.text;
}

TEST(Scanner, DecimalLiteralBeyondTheExtendedRangeFails) {
    // This is 10 to the power 4933; the largest Extended is about 1.19 times 10 to the power 4932.
    std::string big = "1" + std::string(4933, '0');
    std::string error;
    EXPECT_TRUE(Scan(big, &error).empty());
    EXPECT_EQ(error, "'" + big + "' ist kein gültiger Gleitkommawert");

    // The separator does not help: the digits overflow as one whole number,
    // and the message writes "." as ",".
    std::string split = "1." + std::string(4933, '0');
    // Scan() leaves the string alone when nothing is thrown, so the first message must not linger
    // here.
    error.clear();
    Scan(split, &error);
    EXPECT_EQ(error, "'1," + std::string(4933, '0') + "' ist kein gültiger Gleitkommawert");

    // 10 to the power 4932 is still in range: one number and the end.
    std::string near_max = "1" + std::string(4932, '0');
    EXPECT_EQ(Scan(near_max).size(), 2u);
}

TEST(Scanner, ManyDecimalsUnderflowSilently) {
    // The value, 10 to the power -6001, is far below the smallest Extended and becomes 0. Unlike
    // the split literal above, its digits taken as a whole number are just 1, so nothing
    // overflows.
    std::string tiny = "0." + std::string(6000, '0') + "1";
    auto tokens = Scan(tiny);
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[0], Num(0));
}

TEST(Scanner, ResetReadsTheSameFormulaAgain) {
    TScanner s;
    s.set_formula("3+4");
    std::uint8_t sym = 0, lvl = 0;
    Extended v = 0;
    s.NextToken(sym, lvl, v);
    // The 3 and the plus sign are consumed by now; without Reset() the next token would be the 4.
    s.NextToken(sym, lvl, v);
    s.Reset();
    s.NextToken(sym, lvl, v);
    EXPECT_EQ(sym, symNumber);
    EXPECT_EQ(v, 3);
    // The stored formula carries a closing '#', the same character that ends a scan.
    EXPECT_EQ(s.formula(), "3+4#");
}

}  // namespace
