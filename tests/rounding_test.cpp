// The rounding modes: only the conversion of a sample to an integer follows
// them, never the arithmetic before it, and each converts exactly, at ties
// and beside them, on both sides of zero and at the ends of 64 bits.

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "evaluator/calc.h"
#include "evaluator/errors.h"
#include "evaluator/x87.h"
#include "table/generate.h"
#include "table/rounding.h"
#include "table/sine_table.h"

namespace {

using namespace kestravo;

constexpr Rounding kModes[] = {Rounding::Even, Rounding::Away, Rounding::Floor, Rounding::Ceil, Rounding::Trunc};

std::string Named(Rounding mode) { return std::string(NameOf<Rounding>(kRoundingNames, mode)); }

// The same conversion by the C library's functions, which share no code
// with the x87 rounding control.
std::int64_t Reference(Extended x, Rounding mode) {
    switch (mode) {
    case Rounding::Even: return static_cast<std::int64_t>(std::nearbyint(x));
    case Rounding::Away: return static_cast<std::int64_t>(std::round(x));
    case Rounding::Floor: return static_cast<std::int64_t>(std::floor(x));
    case Rounding::Ceil: return static_cast<std::int64_t>(std::ceil(x));
    case Rounding::Trunc: return static_cast<std::int64_t>(std::trunc(x));
    }
    return 0;
}

struct Converted {
    std::vector<std::int64_t> values;
    bool invalid = false;
};

Converted Convert(const std::vector<Extended>& values, Rounding mode) {
    Converted c;
    c.values.resize(values.size());
    const BlockResult r = RoundBlock(values.data(), static_cast<std::int32_t>(values.size()), mode, c.values.data());
    c.values.resize(static_cast<std::size_t>(r.done));
    if (r.error) {
        try {
            std::rethrow_exception(r.error);
        } catch (const InvalidOpError&) {
            c.invalid = true;
        }
    }
    return c;
}

// The last bit of an extended value near 2.5: 2^-62.
constexpr Extended kUlp = 0x1p-62L;

TEST(RoundBlock, EachModeAtTiesAndBesideThem) {
    struct Case {
        Extended value;
        std::int64_t even, away, floor, ceil, trunc;
    } cases[] = {
        // clang-format off
        {2.5L,          2,  3,  2,  3,  2},
        {3.5L,          4,  4,  3,  4,  3},
        {-2.5L,        -2, -3, -3, -2, -2},
        {-3.5L,        -4, -4, -4, -3, -3},
        {0.5L,          0,  1,  0,  1,  0},
        {-0.5L,         0, -1, -1,  0,  0},
        {2.5L + kUlp,   3,  3,  2,  3,  2},
        {2.5L - kUlp,   2,  2,  2,  3,  2},
        {-2.5L + kUlp, -2, -2, -3, -2, -2},
        {-2.5L - kUlp, -3, -3, -3, -2, -2},
        {3.5L - 2 * kUlp, 3, 3, 3, 4, 3},
        {7,             7,  7,  7,  7,  7},
        {-7,           -7, -7, -7, -7, -7},
        {0.0L,          0,  0,  0,  0,  0},
        {-0.0L,         0,  0,  0,  0,  0},
        {1e-4000L,      0,  0,  0,  1,  0},
        {-1e-4000L,     0,  0, -1,  0,  0},
        {7.25L,         7,  7,  7,  8,  7},
        {-7.75L,       -8, -8, -8, -7, -7},
        // where the last bit is a half: 2^62 + 0.5 and its neighbours
        {0x1p62L + 0.5L, 0x4000000000000000, 0x4000000000000001, 0x4000000000000000, 0x4000000000000001,
         0x4000000000000000},
        {0x1p62L + 1.5L, 0x4000000000000002, 0x4000000000000002, 0x4000000000000001, 0x4000000000000002,
         0x4000000000000001},
        // clang-format on
    };
    for (const Case& c : cases) {
        const std::int64_t expected[] = {c.even, c.away, c.floor, c.ceil, c.trunc};
        for (Rounding mode : kModes) {
            const Converted got = Convert({c.value}, mode);
            ASSERT_FALSE(got.invalid) << static_cast<double>(c.value) << " " << Named(mode);
            EXPECT_EQ(got.values[0], expected[static_cast<int>(mode)])
                << static_cast<double>(c.value) << " " << Named(mode);
            EXPECT_EQ(got.values[0], Reference(c.value, mode)) << static_cast<double>(c.value) << " " << Named(mode);
        }
    }
}

TEST(RoundBlock, AtTheEndsOfSixtyFourBits) {
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kBeyond = 0;  // marks a conversion that fails
    struct Case {
        Extended value;
        std::int64_t even, away, floor, ceil, trunc;
    } cases[] = {
        // clang-format off
        {0x1p63L - 1,      kMax,    kMax,    kMax,    kMax,    kMax},
        {0x1p63L - 1.5L,   kMax - 1, kMax,   kMax - 1, kMax,   kMax - 1},
        {0x1p63L - 0.5L,   kBeyond, kBeyond, kMax,    kBeyond, kMax},
        {0x1p63L,          kBeyond, kBeyond, kBeyond, kBeyond, kBeyond},
        {-0x1p63L,         kMin,    kMin,    kMin,    kMin,    kMin},
        {-0x1p63L + 0.5L,  kMin,    kMin,    kMin,    kMin + 1, kMin + 1},
        {-0x1p63L + 1.5L,  kMin + 2, kMin + 1, kMin + 1, kMin + 2, kMin + 2},
        {-0x1p63L - 1,     kBeyond, kBeyond, kBeyond, kBeyond, kBeyond},
        {1e30L,            kBeyond, kBeyond, kBeyond, kBeyond, kBeyond},
        {-1e30L,           kBeyond, kBeyond, kBeyond, kBeyond, kBeyond},
        // clang-format on
    };
    for (const Case& c : cases) {
        const std::int64_t expected[] = {c.even, c.away, c.floor, c.ceil, c.trunc};
        for (Rounding mode : kModes) {
            const std::int64_t want = expected[static_cast<int>(mode)];
            const Converted got = Convert({1, c.value, 2}, mode);
            const std::string what = std::to_string(static_cast<double>(c.value)) + " " + Named(mode);
            if (want == kBeyond) {
                EXPECT_TRUE(got.invalid) << what;
                EXPECT_EQ(got.values, std::vector<std::int64_t>{1}) << what << ": the samples before it stand";
            } else {
                EXPECT_FALSE(got.invalid) << what;
                EXPECT_EQ(got.values, (std::vector<std::int64_t>{1, want, 2})) << what;
            }
        }
    }
}

TEST(RoundBlock, GivesTheCallerItsControlWordBack) {
    // A caller that rounds up, at double precision: the conversion still
    // follows its mode, and the caller gets its own control word again.
    constexpr std::uint16_t kCallers = 0x027F | x87::kRoundUp;
    for (Rounding mode : kModes) {
        x87::LoadControlWord(kCallers);
        const Converted got = Convert({2.5L, -2.5L}, mode);
        const std::uint16_t after = x87::ControlWord();
        x87::LoadControlWord(x87::kControlWord);
        EXPECT_EQ(after, kCallers) << Named(mode);
        EXPECT_EQ(got.values, (std::vector<std::int64_t>{Reference(2.5L, mode), Reference(-2.5L, mode)}))
            << Named(mode);
    }
}

// Every way a table is computed: sine mode on its fast loops (plain and
// softened) and its checked one, formula mode natively, on the interpreter
// and from the text.
struct Way {
    const char* name;
    bool sine;
    Backend backend;
    const char* soften;
};
constexpr Way kWays[] = {
    {"sine", true, Backend::Native, "0"},
    {"sine softened", true, Backend::Native, "0.01"},
    {"sine checked", true, Backend::Interpreter, "0.01"},
    {"formula native", false, Backend::Native, ""},
    {"formula interpreted", false, Backend::Interpreter, ""},
    {"formula text", false, Backend::Text, ""},
};

// Waves with ties in them: sine mode offset by a half, whose first sample
// is a tie; formula mode quarters from -1125 to 1124.75.
SineTable Generate(const Way& way, const Fit& fit, UnroundedValues* unrounded, unsigned threads = 1) {
    Tcalc calc;
    SineTable table;
    const Engine engine{way.backend, threads, ThreadCount::Exactly};
    if (way.sine) {
        const SineFields fields{"9000", "1000", "16", "0", "0.5", way.soften};
        GenerateSineInto(table, calc, fields, {}, engine, fit, unrounded);
    } else {
        GenerateFormulaInto(table, "9000", "%x/4-1125", {}, engine, fit, unrounded);
    }
    return table;
}

bool SameBits(const UnroundedValues& a, const UnroundedValues& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (std::memcmp(&a[k], &b[k], 10) != 0) return false;
    return true;
}

TEST(Generate, TheModeChangesOnlyTheConversion) {
    for (const Way& way : kWays) {
        UnroundedValues nearest;
        const SineTable even = Generate(way, {ElementType::S32}, &nearest);
        ASSERT_EQ(nearest.size(), 9000u) << way.name;
        for (Rounding mode : kModes) {
            for (unsigned threads : {1u, 3u}) {
                UnroundedValues values;
                const SineTable t = Generate(way, {ElementType::S32, Overflow::Wrap, mode}, &values, threads);
                const std::string what = std::string(way.name) + " " + Named(mode) + " " + std::to_string(threads);
                ASSERT_TRUE(SameBits(values, nearest)) << what;
                std::int32_t differ = 0;
                for (std::size_t i = 0; i < values.size(); ++i) {
                    ASSERT_EQ(ValueAt(t, i), Reference(values[i], mode)) << what << " at " << i;
                    differ += ValueAt(t, i) != ValueAt(even, i);
                }
                // Each mode meets values where it differs from ties to even.
                if (mode != Rounding::Even) {
                    EXPECT_GT(differ, 0) << what;
                }
            }
        }
    }
}

TEST(Generate, UnroundedValuesChangeNothing) {
    for (const Way& way : kWays) {
        for (Rounding mode : kModes) {
            const Fit fit{ElementType::S16, Overflow::Wrap, mode};
            UnroundedValues values;
            EXPECT_EQ(Generate(way, fit, &values).values, Generate(way, fit, nullptr).values)
                << way.name << " " << Named(mode);
        }
    }
}

TEST(Generate, OverflowPoliciesApplyToTheRoundedValue) {
    // 127.5 is 128 to nearest, outside s8; 127 rounded down.
    struct Case {
        Rounding rounding;
        Overflow overflow;
        std::int16_t slot;
        std::int64_t misfits;
        const char* error;
    } cases[] = {
        {Rounding::Even, Overflow::Wrap, -128, 1, ""},
        {Rounding::Even, Overflow::Clamp, 127, 1, ""},
        {Rounding::Even, Overflow::Error, 0, 0, "sample 0 is 128, outside -128..127 (s8)"},
        {Rounding::Floor, Overflow::Error, 127, 0, ""},
        {Rounding::Trunc, Overflow::Wrap, 127, 0, ""},
        {Rounding::Away, Overflow::Clamp, 127, 1, ""},
    };
    for (const Case& c : cases) {
        SineTable t;
        std::string error;
        try {
            t = GenerateFormula("1", "127.5+%x", {}, {}, {ElementType::S8, c.overflow, c.rounding});
        } catch (const Error& e) {
            error = e.what();
        }
        const std::string what = Named(c.rounding) + " " + std::to_string(static_cast<int>(c.overflow));
        EXPECT_EQ(error, c.error) << what;
        if (!*c.error) {
            EXPECT_EQ(t.values, Samples{c.slot}) << what;
            EXPECT_EQ(t.misfits, c.misfits) << what;
        }
    }
}

TEST(Generate, TheFirstFailureWinsWhetherComputingOrConverting) {
    // 2306 * 4e15 lies beyond 64 bits; 1/0 at 2000 or 2400.
    struct Case {
        const char* formula;
        bool invalid;
    } cases[] = {
        {"%x*4000000000000000+1/(2400-%x)", true},
        {"-%x*4000000000000000+1/(2400-%x)", true},
        {"%x*4000000000000000+1/(2000-%x)", false},
    };
    for (const Case& c : cases) {
        for (Backend backend : {Backend::Native, Backend::Interpreter, Backend::Text}) {
            for (Rounding mode : kModes) {
                const Fit fit{ElementType::S16, Overflow::Wrap, mode};
                UnroundedValues values;
                SineTable t;
                const std::string what = std::string(c.formula) + " " + std::to_string(static_cast<int>(backend));
                try {
                    GenerateFormulaInto(t, "3000", c.formula, {}, Engine{backend, 1}, fit, &values);
                    ADD_FAILURE() << what << ": no error";
                } catch (const InvalidOpError&) {
                    EXPECT_TRUE(c.invalid) << what;
                } catch (const ZeroDivideError&) {
                    EXPECT_FALSE(c.invalid) << what;
                }
                // The samples before the failure are all there.
                const Extended sign = c.formula[0] == '-' ? -1 : 1;
                const Extended pole = c.invalid ? 2400 : 2000;
                EXPECT_EQ(values[1999], sign * 1999 * 4e15L + 1 / (pole - 1999)) << what;
            }
        }
    }
}

}  // namespace
