// The functions of the formula language against values computed apart from
// the code, in far higher precision, and their thresholds and special values.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "evaluator/calc.h"
#include "evaluator/errors.h"
#include "evaluator/functions.h"
#include "evaluator/x87.h"
#include "eval_support.h"

namespace {

using namespace kestravo;

using kestravo::testing::ErrorOf;
using kestravo::testing::Eval;

// Distance from `exact` in units of the last place of `exact`.
long double Ulps(Extended value, Extended exact) {
    if (exact == 0) return value == 0 ? 0 : INFINITY;
    const Extended ulp = std::ldexp(1.0L, std::ilogb(exact) - 63);
    return std::fabs(value - exact) / ulp;
}

// The last bits of transcendental results are not fixed, so values are held
// to within a few units in the last place.
constexpr long double kUlps = 4;

TEST(Functions, AgreeWithTheirHighPrecisionValues) {
    // Each the correctly rounded value of the function at the extended
    // argument nearest to the literal.
    const struct {
        const char* formula;
        Extended exact;
    } cases[] = {
        {"sinh(0.75)", 0xD283596E9E347F2Fp-64L},
        {"sinh(-2.5)", -0xC19B466D85B696A0p-61L},
        {"cosh(1.5)", 0x968DE10F11011218p-62L},
        {"cosh(-3)", 0xA11524BEB0C2F252p-60L},
        {"tanh(0.3)", 0x9526ED3EC8A7D089p-65L},
        {"tanh(-0.3)", -0x9526ED3EC8A7D089p-65L},
        {"tanh(5)", 0xFFFA0CB346F889A8p-64L},
        {"tanh(20)", 0xFFFFFFFFFFFFFF63p-64L},
        {"tanh(-20)", -0xFFFFFFFFFFFFFF63p-64L},
        {"arcsinh(0.2)", 0xCB756B97F459950Fp-66L},
        {"arcsinh(-0.2)", -0xCB756B97F459950Fp-66L},
        // Small enough that rounding 1 + y first would lose most bits.
        {"arcsinh(0.00001)", 0xA7C5AC470F450F0Ep-80L},
        {"arcsinh(-0.00001)", -0xA7C5AC470F450F0Ep-80L},
        {"arctanh(0.00001)", 0xA7C5AC47334C6E4Cp-80L},
        {"arcsinh(3)", 0xE8C2DA83F6E06FF0p-63L},
        {"arcsinh(-3)", -0xE8C2DA83F6E06FF0p-63L},
        {"arcsinh(20000000000)", 0xC34C12D4926FCEB7p-59L},
        {"arcsinh(-20000000000)", -0xC34C12D4926FCEB7p-59L},
        {"arccosh(1.25)", 0xB17217F7D1CF79ACp-64L},
        {"arccosh(2)", 0xA892138CC021A4DFp-63L},
        {"arccosh(30000000000)", 0xC68A77522A62D836p-59L},
        {"arctanh(0.1)", 0xCD7C9E691A209029p-67L},
        {"arctanh(-0.1)", -0xCD7C9E691A209029p-67L},
        {"arctanh(0.6)", 0xB17217F7D1CF79ACp-64L},
        {"arctanh(-0.6)", -0xB17217F7D1CF79ACp-64L},
        {"log(2)", 0x9A209A84FBCFF799p-65L},
        {"log(12345)", 0x82ED7EBB3831FED4p-61L},
        {"log(0.001)", -0xC000000000000000p-62L},
        {"ln(3)", 0x8C9F53D5681854BBp-63L},
        {"ln(0.5)", -0xB17217F7D1CF79ACp-64L},
        {"arcsin(1)", 0xC90FDAA22168C235p-63L},
        {"arcsin(-1)", -0xC90FDAA22168C235p-63L},
        {"arcsin(0.5)", 0x860A91C16B9B2C23p-64L},
        {"arccos(1)", 0.0L},
        {"arccos(-1)", 0xC90FDAA22168C235p-62L},
        {"arccos(0.5)", 0x860A91C16B9B2C23p-63L},
        {"arctan(1)", 0xC90FDAA22168C235p-64L},
    };
    for (const auto& c : cases) {
        const Extended value = Eval(c.formula);
        EXPECT_LE(Ulps(value, c.exact), kUlps) << c.formula << " = " << std::hexfloat << value << ", not "
                                               << c.exact;
        // A value off by one sign is a few ulps away only at 0.
        EXPECT_EQ(std::signbit(value), std::signbit(c.exact)) << c.formula;
    }
}

TEST(Functions, ArcSinAndArcCosAtAndBeyondOne) {
    const Extended half_pi = 0xC90FDAA22168C235p-63L;
    EXPECT_EQ(Eval("arcsin(1)"), half_pi);
    EXPECT_EQ(Eval("arcsin(-1)"), -half_pi);
    EXPECT_EQ(Eval("arccos(1)"), 0);
    EXPECT_EQ(Eval("arccos(-1)"), 2 * half_pi);
    EXPECT_EQ(Eval("arccos(0)"), half_pi);
    constexpr const char* kInvalid = "Ungültige Gleitkommaoperation";
    // The smallest step beyond 1 that a literal can make.
    for (const char* formula : {"arcsin(1.0000000000000000001)", "arcsin(-1.0000000000000000001)",
                                "arccos(1.0000000000000000001)", "arccos(-1.0000000000000000001)"})
        EXPECT_EQ(ErrorOf(formula), kInvalid) << formula;
}

TEST(Functions, TanhIsOneBeyondItsLimitWithoutOverflowing) {
    // Beyond 5678.22249441322 the square of e^x would overflow: the limit
    // answers before it is computed.
    const struct {
        const char* formula;
        Extended value;
    } cases[] = {
        {"tanh(5678.22249441322)", 1},  // just inside: computed, and still finite
        {"tanh(5678.22249441323)", 1},
        {"tanh(5678.3)", 1},
        {"tanh(5800)", 1},
        {"tanh(11357)", 1},
        {"tanh(-5678.22249441322)", -1},
        {"tanh(-5800)", -1},
        {"tanh(-11357)", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ErrorOf(c.formula), "") << c.formula;
        EXPECT_LE(Ulps(Eval(c.formula), c.value), 1) << c.formula;
    }
    // Just inside, the recipe's own square is near the top of the range.
    const Extended x = 5678.22249441322L;
    const Extended e = Exp(x);
    EXPECT_FALSE(x87::IsInf(e * e));
    EXPECT_GT(e * e, 0x1p16382L);
}

TEST(Functions, SpecialValuesAndBranches) {
    const struct {
        const char* formula;
        Extended value;
    } cases[] = {
        {"arcsinh(0)", 0}, {"arctanh(0)", 0}, {"arccosh(1)", 0}, {"arccosh(-5)", 0},
        {"arctanh(1)", 1.1e4932L}, {"arctanh(-1)", -1.1e4932L}, {"arctanh(-7)", -1.1e4932L},
        {"sinh(0)", 0}, {"cosh(0)", 1}, {"tanh(0)", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(Eval(c.formula), c.value) << c.formula;
    // The sign of a negative argument carries to arcsinh and arctanh whichever
    // branch computes them.
    const auto odd = [](const char* f, const char* x) {
        EXPECT_EQ(Eval(std::string(f) + "(-" + x + ")"), -Eval(std::string(f) + "(" + x + ")")) << f << " " << x;
    };
    for (const char* x : {"0.1", "0.9", "3", "20000000000"}) odd("arcsinh", x);
    for (const char* x : {"0.1", "0.9", "0.999"}) odd("arctanh", x);
}

TEST(Functions, LogarithmsFailAtZeroAndBelow) {
    for (const char* f : {"ln", "log", "ld"}) {
        EXPECT_EQ(ErrorOf(std::string(f) + "(0)"), "Gleitkommadivision durch Null") << f;
        EXPECT_EQ(ErrorOf(std::string(f) + "(-0.5)"), "Ungültige Gleitkommaoperation") << f;
    }
}

}  // namespace
