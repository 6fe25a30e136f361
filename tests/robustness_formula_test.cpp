// Hostile formula texts, through the evaluator and through both generators:
// each must end in a value or in the tool's own error, never a crash or a
// hang, and leave the evaluator fit for the next formula.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "evaluator/calc.h"
#include "evaluator/errors.h"
#include "table/generate.h"

namespace {

using namespace kestravo;
using namespace std::string_literals;

constexpr const char* kParenExpected = "\"( or )\" expected.";
constexpr const char* kTooDeep = "Formula nested too deeply: more than 256 levels of parentheses";

std::string Repeat(const std::string& piece, std::size_t times) {
    std::string s;
    s.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) s += piece;
    return s;
}

// Every byte from 128 to 255, each between two tokens: all are skipped.
std::string HighBytesBetweenTokens() {
    std::string s;
    for (int b = 128; b < 256; ++b) s += static_cast<char>(b) + "1+"s;
    return s + "0";
}

// Ten million bytes.
const std::string kTenMegabytes = Repeat("1+", 5'000'000);

struct Outcome {
    Extended value = 0;
    std::string error;
};

Outcome Evaluate(const std::string& formula) {
    Tcalc calc;
    calc.SetFormula(formula);
    Outcome r;
    try {
        r.value = calc.Calculate();
    } catch (const Error& e) {
        r.error = e.what();
    }
    return r;
}

TEST(HostileFormula, EvaluatesOrFailsWithTheEvaluatorsMessage) {
    struct Case {
        const char* name;
        std::string formula;
        Extended value;
        const char* error;
    } cases[] = {
        {"ten megabytes of sums", kTenMegabytes + "1", 5'000'001, ""},
        {"ten megabytes ending in an operator", kTenMegabytes, 0, kParenExpected},
        {"ten megabytes of blanks", std::string(10'000'000, ' ') + "7", 7, ""},
        {"a million (", std::string(1'000'000, '('), 0, kTooDeep},
        {"a million ( after a value", "1+" + std::string(1'000'000, '('), 0, kTooDeep},
        {"every byte from 128 between tokens", HighBytesBetweenTokens(), 128, ""},
        {"nothing but bytes from 128", std::string("\x80\xC3\xB6\xFF"), 0, kParenExpected},
        {"a byte from 128 splits a name", "si\xC3\xB6n(0)", 0, "\"si\" unknown."},
        {"NUL between operands", "1\0+2"s, 3, ""},
        {"NUL splits a name", "s\0in(0)"s, 0, "\"s\" unknown."},
        {"NUL after a hexadecimal literal", "$F\0F"s, 0, "\"f\" unknown."},
        {"NUL alone", "\0"s, 0, kParenExpected},
    };
    for (const Case& c : cases) {
        Outcome r = Evaluate(c.formula);
        EXPECT_EQ(r.error, c.error) << c.name;
        if (r.error.empty()) {
            EXPECT_EQ(r.value, c.value) << c.name;
        }
    }
}

// Each failure ends in the tool's own error, and the evaluator that met it
// computes the next generation as if nothing had happened. (That the
// caller's table survives is the window's to show: a generator that throws
// never hands one back.)
class HostileFields : public ::testing::Test {
protected:
    template <class F>
    std::string Failure(F generate) {
        std::string message = "no error";
        try {
            generate();
        } catch (const Error& e) {
            message = e.what();
        }
        EXPECT_EQ(GenerateFormula("5", "%x*7").values, (Samples{0, 7, 14, 21, 28}))
            << "after " << message;
        return message;
    }

    Tcalc calc_;
};

TEST_F(HostileFields, EveryFieldEmpty) {
    EXPECT_EQ(Failure([&] { return GenerateSine(calc_, SineFields{"", "", "", "", "", ""}); }), kParenExpected);
    EXPECT_EQ(Failure([&] { return GenerateFormula("", ""); }), "'' ist kein gültiger Integerwert");
    EXPECT_EQ(Failure([&] { return GenerateFormula("3", ""); }), kParenExpected);
    // No sample, so the empty formula is never evaluated.
    EXPECT_TRUE(GenerateFormula("0", "").empty());
}

TEST_F(HostileFields, EachSineFieldEmptyOnItsOwn) {
    for (int field = 0; field < 6; ++field) {
        SineFields f;
        std::string* texts[] = {&f.values, &f.amplitude, &f.frequency, &f.angle, &f.offset, &f.soften};
        texts[field]->clear();
        EXPECT_EQ(Failure([&] { return GenerateSine(calc_, f); }), kParenExpected) << "sine field " << field;
    }
}

TEST_F(HostileFields, AMillionOpeningParenthesesInAnyField) {
    const std::string parens(1'000'000, '(');
    for (int field = 0; field < 6; ++field) {
        SineFields f;
        std::string* texts[] = {&f.values, &f.amplitude, &f.frequency, &f.angle, &f.offset, &f.soften};
        *texts[field] = parens;
        EXPECT_EQ(Failure([&] { return GenerateSine(calc_, f); }), kTooDeep) << "sine field " << field;
    }
    EXPECT_EQ(Failure([&] { return GenerateFormula("3", parens); }), kTooDeep);
    EXPECT_EQ(Failure([&] { return GenerateFormula("3", "%x+" + parens); }), kTooDeep);
}

// The helpers' stacks are small: the deepest formula there is must still fit
// on them, on every backend.
TEST_F(HostileFields, TheDeepestFormulaOnHelperThreads) {
    std::string deep = "%x";
    for (int level = 0; level < 256; ++level) deep = "(" + deep + "+1)";
    Samples expected;
    for (int i = 0; i < 4096; ++i) expected.push_back(static_cast<std::int16_t>(i + 256));
    for (Backend backend : {Backend::Native, Backend::Interpreter, Backend::Text}) {
        const Engine four{backend, 4, ThreadCount::Exactly};
        EXPECT_EQ(GenerateFormula("4096", deep, {}, four).values, expected) << static_cast<int>(backend);
    }
}

TEST_F(HostileFields, TenMegabyteFormula) {
    // 5,000,000 + i, of which the table keeps the low 16 bits.
    SineTable t = GenerateFormula("3", kTenMegabytes + "%x");
    Samples expected;
    for (int i = 0; i < 3; ++i) expected.push_back(static_cast<std::int16_t>(5'000'000 + i));
    EXPECT_EQ(t.values, expected);
    EXPECT_EQ(t.misfits, 3);

    EXPECT_EQ(Failure([&] { return GenerateFormula("3", kTenMegabytes); }), kParenExpected);
    SineFields f;
    f.soften = kTenMegabytes;
    EXPECT_EQ(Failure([&] { return GenerateSine(calc_, f); }), kParenExpected);
}

TEST_F(HostileFields, BytesFrom128AreBlanks) {
    SineFields f;
    f.values = "\xA0" "4\xFF";
    f.amplitude = "\xC3\xA4" "30";
    SineFields plain;
    plain.values = "4";
    EXPECT_EQ(GenerateSine(calc_, f).values, GenerateSine(calc_, plain).values);
    EXPECT_EQ(GenerateFormula("3", HighBytesBetweenTokens() + "+%x").values,
              (Samples{128, 129, 130}));
    // The count is no formula: nothing is skipped there.
    EXPECT_EQ(Failure([&] { return GenerateFormula("3\xA0", "1"); }),
              "'3\\240' ist kein gültiger Integerwert");
}

TEST_F(HostileFields, NulInTheMiddleOfAField) {
    EXPECT_EQ(GenerateFormula("4", "%x\0*2"s).values, (Samples{0, 2, 4, 6}));
    // A NUL inside the placeholder leaves no placeholder, only a name.
    EXPECT_EQ(Failure([&] { return GenerateFormula("2", "%\0x"s); }), "\"x\" unknown.");
    // The count is converted, not scanned: a NUL makes it no integer, and the
    // message shows it.
    EXPECT_EQ(Failure([&] { return GenerateFormula("3\0"s, "1"); }),
              "'3\\0' ist kein gültiger Integerwert");
    SineFields f;
    f.frequency = "\0"s;
    EXPECT_EQ(Failure([&] { return GenerateSine(calc_, f); }), kParenExpected);
    f.frequency = "320\0/5"s;
    EXPECT_EQ(GenerateSine(calc_, f).values, GenerateSine(calc_, SineFields{}).values);
}

}  // namespace
