#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "evaluator/calc.h"
#include "evaluator/errors.h"
#include "evaluator/scanner.h"
#include "evaluator/x87.h"
#include "eval_support.h"

namespace {

using namespace kestravo;

using kestravo::testing::ErrorOf;
using kestravo::testing::Eval;

struct ValueCase {
    const char* formula;
    Extended value;
    friend void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.formula; }
};

class CalcValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(CalcValues, Computes) {
    EXPECT_EQ(Eval(GetParam().formula), GetParam().value) << GetParam().formula;
}

INSTANTIATE_TEST_SUITE_P(
    Formulas, CalcValues,
    ::testing::Values(
        ValueCase{"1+2*3", 7}, ValueCase{"(1+2)*3", 9}, ValueCase{"10-4-3", 3},
        ValueCase{"8/2/2", 2}, ValueCase{"2^3^2", 64}, ValueCase{"-2^2", -4},
        ValueCase{"+5", 5}, ValueCase{"3!", 6}, ValueCase{"2^3!", 64}, ValueCase{"-3!", -6},
        ValueCase{"0!", 1}, ValueCase{"(-3)!", 1}, ValueCase{"0.5!", 1}, ValueCase{"2.7!", 2},
        ValueCase{"3!!", 6}, ValueCase{"sin(pi/2)", 1}, ValueCase{"SQRT(16)", 4},
        ValueCase{"ld(8)", 3}, ValueCase{"exp(0)", 1}, ValueCase{"arccosh(0.5)", 0},
        ValueCase{"arctanh(1)", 1.1e4932L}, ValueCase{"arctanh(-1)", -1.1e4932L},
        ValueCase{"arctanh(7)", 1.1e4932L}, ValueCase{"tanh(6000)", 1}, ValueCase{"tanh(-6000)", -1},
        ValueCase{"$10+1", 17}, ValueCase{"1,5*2", 3}, ValueCase{"1.5*2", 3},
        ValueCase{"2 3", 2}, ValueCase{"7)", 7}, ValueCase{"2#3", 2}, ValueCase{"2pi", 2},
        ValueCase{"-(2+3)*2", -10}, ValueCase{"sin(0)", 0}, ValueCase{"cos(0)", 1},
        ValueCase{"arcsinh(0)", 0}, ValueCase{"arctanh(0)", 0}, ValueCase{"arccosh(1)", 0},
        ValueCase{"ld(1024)", 10}, ValueCase{"ln(1)", 0},
        // Choices for input the language leaves open.
        ValueCase{".5", 0.5L}, ValueCase{"(.5)", 0.5L}, ValueCase{"sin(,5)", std::sin(0.5L)},
        ValueCase{"2+,5", 2.5L}, ValueCase{"1.2.3", 1.2L}, ValueCase{"2sin(1)", 2},
        ValueCase{"2^2 sin(1)", 4}, ValueCase{"2 sin 1", 2},
        // sine and cosine beyond the instruction's range are 0
        ValueCase{"sin(9223372036854775808)", 0}, ValueCase{"cos(9223372036854775808)", 0},
        ValueCase{"sin(-9223372036854775808)", 0},
        // factorial: truncated to 64 bits, only the low 32 count
        ValueCase{"4294967299!", 6}, ValueCase{"2147483648!", 1}, ValueCase{"(-2.9)!", 1},
        ValueCase{"20!", 2432902008176640000.0L}));

struct ErrorCase {
    const char* formula;
    const char* message;
    friend void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.formula; }
};

class CalcErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(CalcErrors, RaisesTheMessage) { EXPECT_EQ(ErrorOf(GetParam().formula), GetParam().message) << GetParam().formula; }

constexpr const char* kInvalid = "Ungültige Gleitkommaoperation";
constexpr const char* kZeroDivide = "Gleitkommadivision durch Null";
constexpr const char* kOverflow = "Gleitkommaüberlauf";

INSTANTIATE_TEST_SUITE_P(
    Formulas, CalcErrors,
    ::testing::Values(
        ErrorCase{"2x", "\"x\" unknown."}, ErrorCase{"2 x", "\"x\" unknown."},
        ErrorCase{"", "\"( or )\" expected."}, ErrorCase{"+", "\"( or )\" expected."},
        ErrorCase{"2*", "\"( or )\" expected."}, ErrorCase{"2*-3", "\"( or )\" expected."},
        ErrorCase{"2--3", "\"( or )\" expected."}, ErrorCase{"2^-1", "\"( or )\" expected."},
        ErrorCase{"(2", "\")\" expected."}, ErrorCase{"sin", "\"(\" expected."},
        ErrorCase{"sin 1", "\"(\" expected."}, ErrorCase{"sin(1", "\")\" expected."},
        ErrorCase{"^(2)", "\"A function\" expected."}, ErrorCase{"^2", "\"(\" expected."},
        ErrorCase{"foo", "\"foo\" unknown."}, ErrorCase{"2$", "'$' ist kein gültiger Integerwert"},
        ErrorCase{"0^2", kZeroDivide}, ErrorCase{"0^0", kZeroDivide},
        ErrorCase{"(-8)^(1/3)", kInvalid}, ErrorCase{"(-2)^2", kInvalid},
        ErrorCase{"1/0", kZeroDivide}, ErrorCase{"0/0", kInvalid}, ErrorCase{"ln(0", kZeroDivide},
        ErrorCase{"ln(-1)", kInvalid}, ErrorCase{"log(0)", kZeroDivide}, ErrorCase{"ld(-2)", kInvalid},
        ErrorCase{"sqrt(-1)", kInvalid}, ErrorCase{"arcsin(1.5)", kInvalid},
        ErrorCase{"arccos(-2)", kInvalid}, ErrorCase{"arcsin(10^3000)", kInvalid},
        ErrorCase{"tan(9223372036854775808)", kInvalid},
        ErrorCase{"1755!", kOverflow}, ErrorCase{"exp(12000)", kOverflow},
        ErrorCase{"10^5000", kOverflow}, ErrorCase{"sinh(12000)", kOverflow},
        ErrorCase{"sinh(-12000)", kZeroDivide},  // e^x underflows to 0 before 0.25/h
        ErrorCase{"9223372036854775808!", kInvalid},
        ErrorCase{"1/3 x", "\"x\" unknown."},
        // The scanner reads the token after 1/0 before dividing.
        ErrorCase{"1/0 x", "\"x\" unknown."}, ErrorCase{".", "\".\" unknown."},
        ErrorCase{"(,)", "\",\" unknown."}));

TEST(Calc, FactorialOf1754FitsAnd1755Overflows) {
    Extended f = Eval("1754!");
    EXPECT_GT(f, 1e4930L);
    EXPECT_FALSE(std::isinf(f));
    EXPECT_EQ(ErrorOf("1755!"), kOverflow);
}

TEST(Calc, ExpUnderflowsSilently) {
    EXPECT_EQ(Eval("exp(-12000)"), 0);
    Extended denormal = Eval("exp(-11380)");
    EXPECT_GT(denormal, 0);
    EXPECT_LT(denormal, std::numeric_limits<Extended>::min());
}

TEST(Calc, PowersGoThroughLogarithmAndExponential) {
    Extended hundred = Eval("10^2");
    EXPECT_NEAR(static_cast<double>(hundred), 100.0, 1e-15);
    EXPECT_EQ(std::nearbyint(hundred), 100);
    EXPECT_EQ(Eval("2^0.5"), Eval("exp(ln(2)*0.5)"));
}

TEST(Calc, ResultsMatchTheX87BitForBit) {
    // Pinned from the instructions themselves; a change of recipe shows here.
    struct Case {
        const char* formula;
        Extended value;
    } cases[] = {
        {"sin(1)", 0xd.76aa47848677021p-4L},
        {"cos(1)", 0x8.a51407da8345c92p-4L},
        {"tan(1)", 0xc.75922e5f71d2dc6p-3L},
        {"exp(1)", 0xa.df85458a2bb4a9bp-2L},
        {"ln(10)", 0x9.35d8dddaaa8ac17p-2L},
        {"arctan(1)", 0xc.90fdaa22168c235p-4L},
        {"sqrt(2)", 0xb.504f333f9de6484p-3L},
        // fsin reduces by its own 66-bit pi: not the libm value
        {"sin(1000000000000000000)", -0xf.e293239d98b5dc4p-4L},
        {"tan(1000000000000000000)", -0x8.4c32e183a850c22p+0L},
        // exp's recipe rounds x*log2(e) first: not the correctly rounded e^100
        {"exp(100)", 0x9.a4a54d8b8dfa589p+141L},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval(c.formula), c.value) << c.formula;
}

TEST(Calc, EvaluatesTheSameFormulaAgain) {
    Tcalc c;
    c.SetFormula("2*3");
    EXPECT_EQ(c.Calculate(), 6);
    EXPECT_EQ(c.Calculate(), 6);
    EXPECT_EQ(c.Formula(), "2*3");
    c.SetFormula("x");
    EXPECT_THROW(c.Calculate(), InvalidOpError);
    c.SetFormula("4");
    EXPECT_EQ(c.Calculate(), 4);
}

TEST(Calc, ErrorKinds) {
    EXPECT_THROW(Eval("1/0"), ZeroDivideError);
    EXPECT_THROW(Eval("0/0"), InvalidOpError);
    EXPECT_THROW(Eval("foo"), InvalidOpError);
    EXPECT_THROW(Eval("(1"), InvalidOpError);
    EXPECT_THROW(Eval("1755!"), OverflowError);
    EXPECT_THROW(Eval("$G"), ConvertError);
}

TEST(Calc, NestingIsBounded) {
    std::string ok = std::string(256, '(') + "1" + std::string(256, ')');
    EXPECT_EQ(Eval(ok), 1);
    std::string fn;
    for (int i = 0; i < 256; ++i) fn += "sqrt(";
    EXPECT_EQ(Eval(fn + "1" + std::string(256, ')')), 1);

    const std::string too_deep = "Formula nested too deeply: more than 256 levels of parentheses";
    EXPECT_EQ(ErrorOf(std::string(257, '(') + "1" + std::string(257, ')')), too_deep);
    EXPECT_EQ(ErrorOf(std::string(1'000'000, '(')), too_deep);
    EXPECT_EQ(ErrorOf("sin" + std::string(1'000'000, '(')), too_deep);
    // The limit holds per formula, not across evaluations that failed.
    EXPECT_EQ(Eval(ok), 1);
    // Depth is given back at each ")": siblings never add up.
    std::string calls = "sin(0)", groups = "(1)";
    for (int i = 1; i < 300; ++i) calls += "+sin(0)", groups += "+(1)";
    EXPECT_EQ(Eval(calls), 0);
    EXPECT_EQ(Eval(groups), 300);
}

// Sets a control word for its lifetime, as a caller of the core might.
class CallerControlWord {
public:
    explicit CallerControlWord(std::uint16_t cw) : saved_(x87::ControlWord()) { x87::LoadControlWord(cw); }
    ~CallerControlWord() { x87::LoadControlWord(saved_); }

private:
    std::uint16_t saved_;
};

TEST(Calc, ComputesInExtendedPrecisionWhateverTheCallersControlWordAndGivesItBack) {
    // The low bits of this difference are all that is left of it, so a
    // narrower precision changes the result beyond recognition.
    const std::string formula = "(PI/3-1.047197551196597746)*100000000000000000000000";
    const Extended expected = Eval(formula);
    struct Case {
        const char* what;
        std::uint16_t cw;
    } cases[] = {
        {"53-bit precision", 0x027F},
        {"24-bit precision, rounding toward zero", 0x0E7F & ~0x0300},
        {"64-bit precision, rounding up", 0x0B7F},
    };
    for (const Case& c : cases) {
        CallerControlWord caller(c.cw);
        EXPECT_EQ(Eval(formula), expected) << c.what;
        EXPECT_EQ(Eval("1/3"), 1.0L / 3) << c.what;
        EXPECT_EQ(x87::ControlWord(), c.cw) << c.what;
        // Given back on the way out of an error too.
        EXPECT_THROW(Eval("1/0"), ZeroDivideError);
        EXPECT_EQ(x87::ControlWord(), c.cw) << c.what;
    }
}

TEST(ErrorBox, AppendsAFullStopAfterCharactersAboveIt) {
    EXPECT_EQ(ErrorBoxText("Gleitkommaüberlauf"), "Gleitkommaüberlauf.");
    EXPECT_EQ(ErrorBoxText("Ungültige Gleitkommaoperation"), "Ungültige Gleitkommaoperation.");
    EXPECT_EQ(ErrorBoxText("\"x\" unknown."), "\"x\" unknown.");
    EXPECT_EQ(ErrorBoxText("E/A-Fehler 13"), "E/A-Fehler 13.");
    EXPECT_EQ(ErrorBoxText("ends with )"), "ends with )");
    EXPECT_EQ(ErrorBoxText("ends with -"), "ends with -");
    EXPECT_EQ(ErrorBoxText(""), "");
}

}  // namespace
