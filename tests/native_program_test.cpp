// Native code against the interpreter of the same program: the same
// samples bit for bit, and the same first failure with the same error at the
// same index, on one thread and on several; and the silent fallback where
// executable memory is refused.

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cfenv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>
#include <typeinfo>
#include <utility>
#include <vector>

#include "evaluator/ascii.h"
#include "evaluator/calc.h"
#include "evaluator/errors.h"
#include "evaluator/functions.h"
#include "evaluator/native_program.h"
#include "evaluator/program.h"
#include "evaluator/x87.h"
#include "program_formulas.h"
#include "table/generate.h"

namespace {

using namespace kestravo;

// Whether the system lets this process turn a written page executable, as
// native code needs. Where it does not, every program runs on the
// interpreter and comparing the two would prove nothing.
bool ExecutableMemoryAllowed() {
    const auto size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* page = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) return false;
    const bool allowed = mprotect(page, size, PROT_READ | PROT_EXEC) == 0;
    munmap(page, size);
    return allowed;
}

class NativeProgram : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ExecutableMemoryAllowed()) GTEST_SKIP() << "this system refuses executable memory";
    }
};

// Every bit of the extended values, the sign of a zero included.
bool SameBits(const std::vector<Extended>& a, const std::vector<Extended>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (std::memcmp(&a[k], &b[k], 10) != 0) return false;
    return true;
}

// What RunBlock made of a range: the samples done and how it ended.
struct Block {
    std::vector<Extended> values;
    std::string error;  // type and message, "" when none

    bool operator==(const Block& o) const { return SameBits(values, o.values) && error == o.error; }
};

std::ostream& operator<<(std::ostream& os, const Block& b) {
    return os << b.values.size() << " samples, " << (b.error.empty() ? "no error" : b.error);
}

Block RunRange(const FormulaProgram& p, std::int32_t begin, std::int32_t count) {
    Block b;
    b.values.assign(static_cast<std::size_t>(count), 0);
    const BlockResult r = p.RunBlock(begin, count, b.values.data());
    b.values.resize(static_cast<std::size_t>(r.done));
    if (r.error) {
        try {
            std::rethrow_exception(r.error);
        } catch (const Error& e) {
            b.error = std::string(typeid(e).name()) + ": " + e.what();
        }
    }
    return b;
}

struct Pair {
    FormulaProgram native;
    FormulaProgram interpreted;
};

Pair Both(const std::string& formula) {
    const std::string upper = UpperAscii(formula);
    return {CompileFormula(upper, Backend::Native), CompileFormula(upper, Backend::Interpreter)};
}

// n sines pending at once, the last needing two more registers while its
// argument, which may be beyond 2^63, is checked.
std::string Nested(int n) {
    std::string f;
    for (int k = 0; k < n; ++k) f += "sin(%x*%x*%x)+(";
    return f + "1" + std::string(static_cast<std::size_t>(n), ')');
}

// Formulas written for the native code, each of which it covers: they pit
// each operand form against the interpreter.
std::vector<std::string> NativeFormulas() {
    std::vector<std::string> f;
    // clang-format off
    f.insert(f.end(), {
        // rounding: ties go to even
        "%x/2", "-%x/2+0.5", "arctan(%x)*1000000", "tan(%x/100)*1000",
        // sine and cosine at and beyond 2^63, where they are 0
        "sin(%x*4611686018427387904)/1152921504606846976", "cos(-%x*4611686018427387904)/1152921504606846976",
        "1000*cos(%x*4611686018427387903.5)",
        "sin(%x/0.0000000000000000002168404344971008868)/1152921504606846976",
        "sin(%x*3074457345618258602.7+%x*1537228672809129301.3)/1152921504606846976",
        "cos(-%x*4611686018427387904-1)/1152921504606846976", "sin(%x*2147483648*2147483648)",
        // ... only at the largest indices
        "sin(%x*%x*%x)/1152921504606846976", "sin(1-%x*%x*%x)/1152921504606846976",
        "sin(%x/0.0000000001)/1152921504606846976", "cos(%x*4294967300)/1152921504606846976",
        // as many values at once as the registers hold
        Nested(6),
        // more constants than free registers
        "sin(%x*0.1)+sin(%x*0.2)+sin(%x*0.3)+sin(%x*0.4)+sin(%x*0.6)+sin(%x*0.7)+sin(%x*0.8)+sin(%x*0.9)",
        // each bound rule that lets sine and cosine skip the 2^63 test, at
        // its edge: values that reach 2^63 where the rule's bound does, so
        // that a rule bounding them too low would skip the test and leave
        // fsin's operand in place (made visible by the division); and one
        // just below 2^62, where the test is skipped
        "sin(sin(%x)*18446744073709551616)/1152921504606846976",
        "cos(cos(%x)*18446744073709551616)/1152921504606846976",
        "sin(arctan(%x)*5995191823955604275)/1152921504606846976",
        "sin(-%x*4294967300)/1152921504606846976", "cos(%x*4294967300-%x)/1152921504606846976",
        "1000*sin(%x*2147483647.9)",
    });
    // clang-format on
    // Each operand form of each operation, with a constant that is a float,
    // a double and only an extended value.
    const std::string a = "(sin(%x)+2)", b = "(cos(%x)+3)";
    for (const char* op : {"+", "-", "*", "/", "^"}) {
        for (const char* k : {"3", "16777217", "PI"}) {
            const std::string o = op, c = k;
            for (const std::string& e : {a + o + c, c + o + a, a + o + "%x", "%x" + o + a, "%x" + o + c,
                                         c + o + "%x", "%x" + o + "%x", a + o + b})
                f.push_back("1000*(" + e + ")");
        }
    }
    return f;
}

// The formulas of the compiled-path tests, those written for the native
// code, and one value more than its registers hold.
std::vector<std::string> Formulas() {
    std::vector<std::string> f(std::begin(test::kFormulas), std::end(test::kFormulas));
    const std::vector<std::string> native = NativeFormulas();
    f.insert(f.end(), native.begin(), native.end());
    f.push_back(Nested(7));
    return f;
}

// Else every comparison below would hold with the interpreter on both sides.
TEST_F(NativeProgram, CoversEveryFormulaWrittenForIt) {
    for (const std::string& f : NativeFormulas()) EXPECT_EQ(Both(f).native.backend(), Backend::Native) << f;
}

TEST_F(NativeProgram, MatchesTheInterpreterSampleBySample) {
    x87::SetControlWord();
    for (const std::string& f : Formulas()) {
        const Pair p = Both(f);
        // Blocks of several sizes, the last ones ending at the largest index.
        for (auto [begin, count] : {std::pair{0, 1}, {0, 600}, {1, 333}, {2147483647 - 700, 701}})
            ASSERT_EQ(RunRange(p.native, begin, count), RunRange(p.interpreted, begin, count))
                << f << " from " << begin;
    }
}

// The native code on its own, without the interpreter behind it: its
// samples are the interpreter's, and its flags tell exactly which blocks
// have a failing sample. (A fault where the interpreter has none would only
// cost time; none of these formulas has one.)
TEST_F(NativeProgram, FlagsExactlyTheBlocksThatFail) {
    x87::SetControlWord();
    for (const std::string& f : Formulas()) {
        const FormulaProgram interpreted = CompileFormula(UpperAscii(f), Backend::Interpreter);
        const auto native = kestravo::NativeProgram::Compile(interpreted.code());
        if (!native) continue;
        for (auto [begin, count] : {std::pair{0, 600}, {2147483647 - 700, 701}}) {
            const Block want = RunRange(interpreted, begin, count);
            std::vector<Extended> got(static_cast<std::size_t>(count));
            const bool faulted = (native->Run(begin, count, got.data()) & kestravo::NativeProgram::kFaults) != 0;
            ASSERT_EQ(faulted, !want.error.empty()) << f << " from " << begin;
            if (!faulted) {
                ASSERT_TRUE(SameBits(got, want.values)) << f << " from " << begin;
            }
            // Rounded as it computes: the interpreter's values rounded, and
            // a fault too where one lies beyond 64 bits.
            std::vector<std::int64_t> rounded(static_cast<std::size_t>(count));
            bool beyond = false;
            for (std::size_t k = 0; k < want.values.size() && !beyond; ++k) {
                try {
                    rounded[k] = x87::RoundToInt64(want.values[k]);
                } catch (const InvalidOpError&) {
                    beyond = true;
                }
            }
            std::vector<std::int64_t> got_rounded(static_cast<std::size_t>(count));
            const bool rounded_faulted =
                (native->RunRounded(begin, count, got_rounded.data()) & kestravo::NativeProgram::kFaults) != 0;
            ASSERT_EQ(rounded_faulted, faulted || beyond) << f << " from " << begin;
            if (!rounded_faulted) {
                ASSERT_EQ(got_rounded, rounded) << f << " from " << begin;
            }
        }
    }
}

// Each function the native code computes, and ^, under as many pending
// values as still go native: code that took more registers than it is
// counted for would overflow the register stack there, and the flag would
// send every block back to the interpreter.
TEST_F(NativeProgram, EachFunctionFitsTheRegistersItIsCountedFor) {
    const x87::ControlWordScope control_word;
    // Arguments that take one register while they are computed.
    std::vector<std::pair<std::string, std::string>> operations = {{"^", "(1/(%x+2))^(1/(%x+3))"}};
    for (const vbwrec& k : KeywordTable)
        if (k.function) operations.emplace_back(k.name, std::string(k.name) + "(1/(%x+2))");
    std::string native_ones;
    for (const auto& [name, operation] : operations) {
        std::string deepest;
        for (int pending = 0; pending < 8; ++pending) {
            std::string f;
            for (int j = 0; j < pending; ++j) f += "sqrt(%x+1)+(";
            f += "1000*" + operation + std::string(static_cast<std::size_t>(pending), ')');
            if (Both(f).native.backend() == Backend::Native) deepest = f;
        }
        if (deepest.empty()) continue;  // not native at all
        native_ones += name + " ";
        const FormulaProgram interpreted = CompileFormula(UpperAscii(deepest), Backend::Interpreter);
        const auto native = kestravo::NativeProgram::Compile(interpreted.code());
        ASSERT_TRUE(native) << deepest;
        std::vector<Extended> got(300);
        EXPECT_EQ(native->Run(0, 300, got.data()) & kestravo::NativeProgram::kFaults, 0) << deepest;
        EXPECT_TRUE(SameBits(got, RunRange(interpreted, 0, 300).values)) << deepest;
    }
    EXPECT_EQ(native_ones, "^ cos sin sqrt exp ln log ld arctan tan ");
}

// Each error the interpreter can meet in a native program, first met late in
// a block: the native code must notice, and the interpreter name the sample.
TEST_F(NativeProgram, FindsEachErrorAtItsSample) {
    x87::SetControlWord();
    // Most end in 1/x, which turns the infinity of a fault into 0, so that
    // only the fault's own flag tells it happened.
    const char* const failing[] = {
        "1/(exp(11356)+%x*exp(11350))",    // + overflows
        "1/(-exp(11356)-%x*exp(11350))",   // - overflows
        "1/(exp(11349)*(%x+1))",           // * overflows
        "1/((%x+1)/exp(-11349))",          // / overflows
        "1/(1/(3000-%x))",                 // / by zero
        "(3000-%x)/(3000-%x)",             // 0 / 0
        "1/(ln(3000-%x)+0.5)",             // ln of 0
        "1/(ln(-(%x-3000))+0.5)",          // ln of -0
        "1/(log(3000-%x)+0.5)", "1/(ld(3000-%x)+0.5)",
        "ln(2999.5-%x)",                   // ln of a negative
        "sqrt(2999.5-%x)",                 // of a negative
        "1/exp(%x+8356.6)",                // exp overflows
        "1/(1+exp((%x-3000)*exp(11000)))", // by far
        "exp(-%x*exp(11349))+1",           // its product overflows
        "1/((%x+2)^1500)",                 // ^ overflows
        "(2000-%x)^2",                     // ^ of 0, then of negatives
        "tan(%x*4000000000000000)*0",      // tan beyond 2^63
    };
    for (const char* f : failing) {
        const Pair p = Both(f);
        ASSERT_EQ(p.native.backend(), Backend::Native) << f;
        const Block got = RunRange(p.native, 0, 4096);
        ASSERT_EQ(got, RunRange(p.interpreted, 0, 4096)) << f;
        EXPECT_FALSE(got.error.empty()) << f;
        EXPECT_GT(got.values.size(), 100u) << f << ": the failure should come late";
    }
}

TEST_F(NativeProgram, SameBlocksOnSeveralThreads) {
    const char* const formulas[] = {"10*sin(PI/90*%x)+5*cos(PI/30*%x)+15", "30*sin(PI/(320/8)*%x)*exp(-%x/180)",
                                    "1/(%x-70000)+sqrt(90000-%x)", "ln(50000.5-%x)"};
    constexpr std::int32_t kBlock = 1000, kBlocks = 96;
    for (const char* f : formulas) {
        const Pair p = Both(f);
        ASSERT_EQ(p.native.backend(), Backend::Native) << f;
        std::vector<Block> one(kBlocks), many(kBlocks);
        x87::SetControlWord();
        for (int k = 0; k < kBlocks; ++k) one[k] = RunRange(p.interpreted, k * kBlock, kBlock);
        std::vector<std::thread> threads;
        for (int t = 0; t < 6; ++t) {
            threads.emplace_back([&, t] {
                x87::SetControlWord();
                for (int k = t; k < kBlocks; k += 6) many[k] = RunRange(p.native, k * kBlock, kBlock);
            });
        }
        for (std::thread& t : threads) t.join();
        for (int k = 0; k < kBlocks; ++k) ASSERT_EQ(many[k], one[k]) << f << " block " << k;
    }
}

TEST_F(NativeProgram, SameBlocksWhateverTheCallersControlWord) {
    for (const char* f : {"%x/2", "10*sin(PI/90*%x)+5*cos(PI/30*%x)+15", "30*sin(PI/(320/8)*%x)*exp(-%x/180)"}) {
        const Pair p = Both(f);
        ASSERT_EQ(p.native.backend(), Backend::Native) << f;
        x87::SetControlWord();
        const Block want = RunRange(p.native, 0, 1000);
        x87::LoadControlWord(0x0E7F);  // 53-bit precision, rounding toward zero
        const Block native = RunRange(p.native, 0, 1000), interpreted = RunRange(p.interpreted, 0, 1000);
        const std::uint16_t left = x87::ControlWord();
        x87::SetControlWord();
        EXPECT_EQ(left, 0x0E7F) << "the caller's control word is given back";
        EXPECT_EQ(native, want) << f;
        EXPECT_EQ(interpreted, want) << f;
    }
}

TEST_F(NativeProgram, GoesNativeOnlyWhereItCovers) {
    struct Case {
        std::string formula;
        Backend backend;
    } cases[] = {
        {"10*sin(PI/90*%x)+5*cos(PI/30*%x)+15", Backend::Native},
        {"30*sin(PI/(320/8)*%x)*exp(-%x/180)", Backend::Native},
        {"10*sin(PI/90*%x)+5*sin(PI/30*%x)+10*cos(PI/40*%x)", Backend::Native},
        {"5*sin(PI/(320/4)*%x)*4*sin(PI/(320/8)*%x)", Backend::Native},
        {"tan(%x)+sqrt(%x)+ln(%x+1)+log(%x+1)+ld(%x+1)+arctan(%x)+%x^2", Backend::Native},
        {Nested(6), Backend::Native},
        {"%x!", Backend::Interpreter},
        {"sinh(%x)", Backend::Interpreter},
        {"arcsin(%x)", Backend::Interpreter},
        {"%x+", Backend::Interpreter},  // a syntax error
        {Nested(7), Backend::Interpreter},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompileFormula(UpperAscii(c.formula)).backend(), c.backend) << c.formula;
        EXPECT_EQ(CompileFormula(UpperAscii(c.formula), Backend::Interpreter).backend(), Backend::Interpreter);
    }
}

TEST_F(NativeProgram, FallsBackWhenExecutableMemoryIsRefused) {
    x87::SetControlWord();
    for (const char* f : kFormulaList) {
        const FormulaProgram native = CompileFormula(UpperAscii(f));
        RefuseExecutableMemory(true);
        const FormulaProgram fallback = CompileFormula(UpperAscii(f));
        RefuseExecutableMemory(false);
        ASSERT_EQ(native.backend(), Backend::Native) << f;
        EXPECT_EQ(fallback.backend(), Backend::Interpreter) << f;
        EXPECT_EQ(RunRange(fallback, 0, 5000), RunRange(native, 0, 5000)) << f;
    }
}

// The caller's x87 state around every engine: exceptions it unmasked do not
// fire on flags the computation left, and its own sticky flags stay.
constexpr std::uint16_t kStickyFlags = 0x3F;

std::uint16_t StatusFlags() {
    std::uint16_t sw;
    asm volatile("fnstsw %0" : "=m"(sw));
    return sw & kStickyFlags;
}

struct Failing {
    const char* formula;
    const char* count;
};
const Failing kFailing[] = {{"1/(%x-5)", "10"}, {"sqrt(%x-5)", "10"}, {"LN(%X-3)", "10"}, {"%x*2", "5"}};
const Backend kBackends[] = {Backend::Native, Backend::Interpreter, Backend::Text};

TEST(CallersX87State, UnmaskedExceptionsDoNotFire) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Failing& f : kFailing) {
        for (Backend backend : kBackends) {
            for (unsigned threads : {1u, 3u}) {
                EXPECT_EXIT(
                    {
                        feenableexcept(FE_INVALID | FE_DIVBYZERO);
                        Tcalc calc;
                        try {
                            GenerateFormula(f.count, f.formula, {}, Engine{backend, threads});
                        } catch (const Error&) {
                        }
                        volatile long double one = 1;
                        volatile long double after = one * 3;  // the next x87 instruction
                        std::exit(after == 3 && fegetexcept() == (FE_INVALID | FE_DIVBYZERO) ? 0 : 1);
                    },
                    ::testing::ExitedWithCode(0), "")
                    << f.formula << " on " << static_cast<int>(backend);
            }
        }
    }
}

TEST(CallersX87State, StickyFlagsAreTheCallersAfterwards) {
    for (const Failing& f : kFailing) {
        for (Backend backend : kBackends) {
            for (const bool raised : {false, true}) {
                asm volatile("fnclex");
                if (raised) {
                    volatile long double zero = 0;
                    volatile long double infinite = 1 / zero;  // leaves zero-divide
                    (void)infinite;
                }
                const std::uint16_t before = StatusFlags();
                Tcalc calc;
                try {
                    GenerateFormula(f.count, f.formula, {}, Engine{backend, 1});
                } catch (const Error&) {
                }
                EXPECT_EQ(StatusFlags(), before) << f.formula << " on " << static_cast<int>(backend);
                if (raised) {
                    EXPECT_NE(fetestexcept(FE_DIVBYZERO), 0) << f.formula;
                }
            }
        }
    }
    asm volatile("fnclex");
}

TEST_F(NativeProgram, LongProgramsOfTheLongestInstructionsGoNative) {
    // Nothing but powers, the longest code, each with a constant only an
    // extended value holds, so that both passes of the assembler run.
    std::string f = "(%x+0.3)";
    for (int k = 0; k < 20000; ++k) f += "^0.9";
    const Pair p = Both(f);
    ASSERT_EQ(p.native.backend(), Backend::Native);
    x87::SetControlWord();
    EXPECT_EQ(RunRange(p.native, 0, 50), RunRange(p.interpreted, 0, 50));

    // Sums of products far beyond 2^16 instructions, with thousands of
    // distinct constants: as long as a tables file lets a formula be.
    std::string sum = "%x*1.0001";
    for (int k = 2; k <= 60000; ++k) sum += "+%x*1." + std::to_string(10000 + k % 9000).substr(1);
    const Pair q = Both(sum);
    ASSERT_GT(q.native.code().size(), std::size_t{1} << 16);
    ASSERT_EQ(q.native.backend(), Backend::Native);
    EXPECT_EQ(RunRange(q.native, 0, 50), RunRange(q.interpreted, 0, 50));
}

}  // namespace
