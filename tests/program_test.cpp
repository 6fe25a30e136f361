// The compiled formula must agree with the interpreter reading the text with
// the index written in: same bits, same first error, same sample.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <typeinfo>

#include "evaluator/ascii.h"
#include "evaluator/calc.h"
#include "evaluator/errors.h"
#include "evaluator/program.h"
#include "evaluator/x87.h"
#include "program_formulas.h"
#include "table/generate.h"

namespace {

using namespace kestravo;

struct Outcome {
    Extended value = 0;
    std::string error;       // message, "" when none
    std::string error_type;  // the exception's type

    bool operator==(const Outcome& o) const {
        return std::memcmp(&value, &o.value, 10) == 0 && error == o.error && error_type == o.error_type;
    }
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
    if (!o.error.empty()) return os << o.error_type << ": " << o.error;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%La", o.value);
    return os << buf;
}

template <class F>
Outcome Capture(F f) {
    Outcome o;
    try {
        o.value = f();
    } catch (const Error& e) {
        o.error = e.what();
        o.error_type = typeid(e).name();
    }
    return o;
}

// What the interpreter makes of sample i: the text with each "%X" replaced.
Outcome Interpreted(Tcalc& calc, const std::string& upper, int i) {
    std::string t = upper;
    for (std::size_t at; (at = t.find("%X")) != std::string::npos;) t.replace(at, 2, std::to_string(i));
    calc.SetFormula(t);
    return Capture([&] { return calc.Calculate(); });
}

class CompiledMatchesInterpreted : public ::testing::TestWithParam<const char*> {};

TEST_P(CompiledMatchesInterpreted, EverySample) {
    std::string upper = UpperAscii(GetParam());
    ASSERT_TRUE(PlaceholdersStandAlone(upper)) << upper;
    FormulaProgram program = CompileFormula(upper);
    Tcalc calc;
    for (int i = 0; i < 400; ++i) {
        Outcome want = Interpreted(calc, upper, i);
        Outcome got = Capture([&] { return program.Run(i); });
        ASSERT_EQ(got, want) << upper << " at i = " << i;
    }
}

using test::kFormulas;

INSTANTIATE_TEST_SUITE_P(Formulas, CompiledMatchesInterpreted, ::testing::ValuesIn(kFormulas));

// Through the generator: the same table, or the same first error, at every count.
TEST(CompiledMatchesInterpreted, WholeTables) {
    Tcalc calc;
    for (const char* formula : kFormulas) {
        for (const char* count : {"0", "1", "7", "320", "1000"}) {
            auto generate = [&](Backend path) {
                SineTable t;
                std::string error = "";
                try {
                    t = GenerateFormula(count, formula, {}, Engine{path, 1});
                } catch (const Error& e) {
                    error = e.what();
                }
                return std::make_tuple(t.values, t.misfits, error);
            };
            EXPECT_EQ(generate(Backend::Native), generate(Backend::Text)) << formula << " x " << count;
        }
    }
}

TEST(CompiledMatchesInterpreted, DeepNesting) {
    Tcalc calc;
    for (int depth : {255, 256, 257, 1000}) {
        std::string upper = std::string(depth, '(') + "%X+1/(%X-2)" + std::string(depth, ')');
        FormulaProgram program = CompileFormula(upper);
        for (int i = 0; i < 5; ++i)
            ASSERT_EQ(Capture([&] { return program.Run(i); }), Interpreted(calc, upper, i)) << depth << " " << i;
    }
    std::string right;  // a deep stack of pending operands
    for (int k = 0; k < 200; ++k) right += "%X+(%X*(";
    right += "1" + std::string(400, ')');
    FormulaProgram program = CompileFormula(right);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(Capture([&] { return program.Run(i); }), Interpreted(calc, right, i));
}

TEST(CompiledMatchesInterpreted, StackOfThirtyOneToThirtyThreeValues) {
    // sin(%X)+(sin(%X)+(...)): each level keeps one more computed value on
    // the stack; from 32 on they leave the interpreter's small stack.
    Tcalc calc;
    for (int values : {31, 32, 33}) {
        std::string upper;
        for (int k = 1; k < values; ++k) upper += "SIN(%X*" + std::to_string(k) + ")+(";
        upper += "SIN(%X)" + std::string(static_cast<std::size_t>(values - 1), ')');
        for (Backend backend : {Backend::Native, Backend::Interpreter}) {
            const FormulaProgram program = CompileFormula(upper, backend);
            for (int i = 0; i < 4; ++i) {
                ASSERT_EQ(Capture([&] { return program.Run(i); }), Interpreted(calc, upper, i)) << values;
                Extended value = 0;
                ASSERT_FALSE(program.RunBlock(i, 1, &value).error) << values;
                EXPECT_EQ((Outcome{value, "", ""}), Interpreted(calc, upper, i)) << values;
            }
        }
    }
}

TEST(CompiledFormula, AConstantPartThatFailsRaisesAtTheFirstSample) {
    for (Backend backend : {Backend::Native, Backend::Interpreter}) {
        const FormulaProgram program = CompileFormula("%X+1/0", backend);
        Extended values[5];
        const BlockResult r = program.RunBlock(0, 5, values);
        EXPECT_EQ(r.done, 0) << static_cast<int>(backend);
        ASSERT_TRUE(r.error);
        EXPECT_THROW(std::rethrow_exception(r.error), ZeroDivideError);
    }
}

TEST(CompiledFormula, FoldsWhatDoesNotDependOnTheIndex) {
    struct Case {
        const char* upper;
        const char* listing;
    } cases[] = {
        // pi/90 folds; what needs the index stays
        {"10*SIN(PI/90*%X)+15", "0.0349065850398865915417 * x\nsin\n10 * []\n[] + 15\n"},
        // a constant part that fails stays code, to fail in its place
        {"%X+1/0", "push 1\npush 0\n[] / []\nx + []\n"},
        {"-%X!+LN(%X)", "push x\nfact\nneg\npush x\nln\n[] + []\n"},
        // a syntax error is raised after what comes before it
        {"1/(%X-5) X", "x - 5\nraise \"x\" unknown.\n"},
        {"LN(%X", "push x\nln\nraise \")\" expected.\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(CompileFormula(c.upper).Listing(), c.listing) << c.upper;
}

TEST(CompiledFormula, ConvertsAndFoldsUnderItsOwnControlWordWhateverTheCallers) {
    const std::string text = "0.1*3000000000000000000+%X";
    const Extended want = CompileFormula(text).Run(0);
    const std::vector<std::int32_t> placeholders{static_cast<std::int32_t>(text.size()) - 1};
    for (std::uint16_t cw : {std::uint16_t{0x007F}, std::uint16_t{0x0E7F}}) {  // 24-bit; 53-bit toward zero
        x87::LoadControlWord(cw);
        const FormulaProgram compiled = CompileFormula(text);
        const FormulaProgram constructed("0.1*3000000000000000000+0", placeholders);
        x87::SetControlWord();
        EXPECT_EQ(compiled.Run(0), want) << cw;
        EXPECT_EQ(constructed.Run(0), want) << cw;
    }
    EXPECT_EQ(static_cast<std::int64_t>(want), 300000000000000000);
}

TEST(Placeholders, StandAloneOnlyWhenTheirDigitsCannotJoinNeighbours) {
    struct Case {
        const char* upper;
        bool alone;
    } cases[] = {
        {"%X", true},    {"2*%X", true}, {"(%X)", true}, {"%X!", true},     {" %X ", true},           {"%%X", true},
        {"%X%X", false}, {"2%X", false}, {"$%X", false}, {"%X.5", false},   {"A%X", false},           {"%XA", false},
        {"%X5", false},  {",%X", false}, {"%X,", false}, {"SIN(%X)", true}, {"NO PLACEHOLDER", true},
    };
    for (const Case& c : cases) EXPECT_EQ(PlaceholdersStandAlone(c.upper), c.alone) << c.upper;
}

}  // namespace
