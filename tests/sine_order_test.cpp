// Sine mode computes each sample in one fixed order of operations, the order
// a formula in %x written the same way computes it; and sine and cosine are
// 0 from a magnitude of 2^63 on, however they are reached.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "evaluator/calc.h"
#include "evaluator/errors.h"
#include "evaluator/program.h"
#include "evaluator/x87.h"
#include "table/generate.h"

namespace {

using namespace kestravo;

const Engine kText{Backend::Text, 1};
const Engine kCompiled{Backend::Native, 1};

// At this amplitude a sample's last bits change its rounded value, so any
// other order of the same operations shows in the table.
const SineFields kLoud{"1000", "4000000000000000000", "64.5", "0.1", "12345.25", "3"};
// k / freq, times i, plus angle, sine, times amp; -i times soften, divided
// by 1000, exponential, times that; plus offset.
constexpr const char* kLoudFormula = "4000000000000000000*sin(3.141592653589/64.5*%x+0.1)*exp(-%x*3/1000)+12345.25";

TEST(SineOrder, SineModeEqualsTheFormulaInItsOrderBitForBit) {
    Tcalc calc;
    const SineTable sine = GenerateSine(calc, kLoud);
    for (const Engine& engine : {kText, kCompiled}) {
        const SineTable formula = GenerateFormula(kLoud.values, kLoudFormula, {}, engine);
        EXPECT_EQ(formula.values, sine.values);
        EXPECT_EQ(formula.misfits, sine.misfits);
    }
    // The fixture tells orders apart: the same operations grouped otherwise
    // give another table.
    const SineTable regrouped =
        GenerateFormula(kLoud.values,
                        "4000000000000000000*(sin(3.141592653589/64.5*%x+0.1)*exp(-%x*3/1000))+12345.25", {}, kText);
    EXPECT_NE(regrouped.values, sine.values);
}

TEST(SineOrder, SoftenedWithoutChecksEqualsTheCheckedLoopBitForBit) {
    // Where bounds allow, the native engine leaves the checks out; the
    // interpreter's keeps them on every sample. Soften of either sign, the
    // factor and the amplitude near the bounds, and past them, where the
    // checks stay and meet an error or none.
    const SineFields cases[] = {
        kLoud,
        {"100000", "30", "320/5", "0", "0", "0.01"},
        {"100000", "30", "320/5", "0", "0", "5"},
        {"100000", "30", "320/5", "0.5", "-7", "-0.01"},
        {"20000", "1", "320/5", "0", "0", "-500"},                    // e^9999.5: checked loop, no error
        {"30000", "1", "320/5", "0", "0", "-500"},                    // the exponential overflows
        {"1000", "1", "320/5", "0", "0", "exp(11356)"},               // so does -i * soften
        {"5000", "4000000000000000000", "320/5", "0", "0", "-0.01"},  // beyond 2^63 once damped less
        {"1000", "2000000000000000000", "-7", "1", "-3", "0.001"},
    };
    Tcalc calc;
    for (const SineFields& f : cases) {
        std::string native_error, checked_error;
        SineTable native, checked;
        try {
            native = GenerateSine(calc, f, {}, kCompiled);
        } catch (const Error& e) {
            native_error = e.what();
        }
        try {
            checked = GenerateSine(calc, f, {}, Engine{Backend::Interpreter, 1});
        } catch (const Error& e) {
            checked_error = e.what();
        }
        EXPECT_EQ(native_error, checked_error) << f.values << " soften " << f.soften;
        EXPECT_EQ(native.values, checked.values) << f.values << " soften " << f.soften;
        EXPECT_EQ(native.misfits, checked.misfits) << f.soften;
    }
}

// 1000 times the instruction's own sine or cosine, rounded, as a table keeps it.
std::int16_t Scaled(Extended (*f)(Extended), Extended x) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(x87::RoundToInt64(1000 * f(x))));
}

constexpr Extended kBelow = 0x1p63L - 2;  // 9223372036854775806

TEST(TrigRange, SineModeIsZeroFromTwoToThe63) {
    Tcalc calc;
    // k / freq is exactly 1 or -1, so sample i takes the angle plus or minus i.
    const struct {
        const char* frequency;
        const char* angle;
        Extended sign;
    } cases[] = {
        {"3.141592653589", "9223372036854775806", 1},
        {"-3.141592653589", "-9223372036854775806", -1},
    };
    for (const auto& c : cases) {
        const SineFields f{"4", "1000", c.frequency, c.angle, "0", "0"};
        const Samples expected{Scaled(x87::FSin, c.sign * kBelow), Scaled(x87::FSin, c.sign * (kBelow + 1)), 0, 0};
        ASSERT_NE(expected[1], 0);
        for (const Engine& engine : {kText, kCompiled})
            EXPECT_EQ(GenerateSine(calc, f, {}, engine).values, expected) << c.angle;
    }
}

TEST(TrigRange, FormulaModeIsZeroFromTwoToThe63OnBothPaths) {
    Tcalc calc;
    const struct {
        const char* formula;
        Extended (*f)(Extended);
        Extended sign;
    } cases[] = {
        {"1000*sin(9223372036854775806+%x)", x87::FSin, 1},
        {"1000*cos(9223372036854775806+%x)", x87::FCos, 1},
        {"1000*sin(-9223372036854775806-%x)", x87::FSin, -1},
        {"1000*cos(-9223372036854775806-%x)", x87::FCos, -1},
    };
    for (const auto& c : cases) {
        const Samples expected{Scaled(c.f, c.sign * kBelow), Scaled(c.f, c.sign * (kBelow + 1)), 0, 0};
        for (const Engine& engine : {kText, kCompiled})
            EXPECT_EQ(GenerateFormula("4", c.formula, {}, engine).values, expected) << c.formula;
    }
}

TEST(TrigRange, CompiledProgramsAreZeroFromTwoToThe63) {
    for (Backend backend : {Backend::Native, Backend::Interpreter}) {
        const FormulaProgram sin = CompileFormula("SIN(%X)", backend);
        const FormulaProgram cos = CompileFormula("COS(%X)", backend);
        for (Extended x : {0x1p63L, -0x1p63L, 0x1p64L, -0x1p64L, 0x1p16000L}) {
            EXPECT_EQ(sin.Run(x), 0) << static_cast<double>(x);
            EXPECT_EQ(cos.Run(x), 0) << static_cast<double>(x);
        }
        for (Extended x : {0x1p63L - 1, -(0x1p63L - 1)}) {
            EXPECT_EQ(sin.Run(x), x87::FSin(x));
            EXPECT_EQ(cos.Run(x), x87::FCos(x));
        }
    }
}

}  // namespace
