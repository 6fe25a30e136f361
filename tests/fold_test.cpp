// Folding a whole table into the half or quarter that gives it back: K and
// the mirror found, every sample checked, the part kept, and the refusals
// naming the first sample that breaks the rule.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "table/errors.h"
#include "table/fold.h"
#include "table/generate.h"
#include "table/sine_table.h"

namespace {

using namespace kestravo;

std::vector<std::int64_t> ValuesOf(const SineTable& t) {
    std::vector<std::int64_t> v;
    for (std::int32_t i = 0; i < t.count(); ++i) v.push_back(ValueAt(t, static_cast<std::size_t>(i)));
    return v;
}

// The whole table again from a folded one, by the rule as a reader of its
// comment would apply it: the first half from its mirror, then the second
// half as K less the first.
std::vector<std::int64_t> Unfolded(const SineTable& t) {
    const Fold& f = t.fold;
    std::vector<std::int64_t> s = ValuesOf(t);
    if (f.kind == FoldKind::None) return s;
    const std::int64_t n = f.full, half = n / 2, quarter = n / 4;
    s.resize(static_cast<std::size_t>(n));
    if (f.mirror == Mirror::HalfSample)
        for (std::int64_t i = 0; i < quarter; ++i) s[half - 1 - i] = s[i];
    if (f.mirror == Mirror::Sample)
        for (std::int64_t i = 1; i <= quarter; ++i) s[half - i] = s[i];
    for (std::int64_t i = 0; i < half; ++i) s[half + i] = f.k - s[i];
    return s;
}

SineTable Formula(std::int32_t n, const std::string& formula, ElementType type) {
    return GenerateFormula(std::to_string(n), formula, {}, {}, {type});
}

TEST(FoldTable, WavesOfEveryTypeUnfoldToThemselves) {
    struct Case {
        const char* formula;
        std::int32_t n;
        ElementType type;
        FoldKind kind;
        Mirror mirror;
        std::int64_t k;
    } cases[] = {
        // clang-format off
        // sampled at i: mirrored about a sample, the peak kept
        {"1000*sin(2*PI*%x/256)",             256, ElementType::S16, FoldKind::Quarter, Mirror::Sample, 0},
        // sampled at i + 1/2: mirrored about half a sample
        {"1000*sin(2*PI*(%x+0.5)/256)",       256, ElementType::S16, FoldKind::Quarter, Mirror::HalfSample, 0},
        {"1000*sin(2*PI*%x/256)",             256, ElementType::S16, FoldKind::Half, Mirror::None, 0},
        {"128+127*sin(PI/128*%x)",            256, ElementType::U8,  FoldKind::Quarter, Mirror::Sample, 256},
        {"128+127*sin(PI/128*(%x+0.5))",      256, ElementType::U8,  FoldKind::Half, Mirror::None, 256},
        // a cosine is no mirror of itself about the quarter, but folds in half
        {"-5+100*cos(2*PI*%x/64)",             64, ElementType::S8,  FoldKind::Half, Mirror::None, -10},
        {"32768+32767*sin(2*PI*(%x+0.5)/1024)", 1024, ElementType::U16, FoldKind::Quarter, Mirror::HalfSample, 65536},
        {"2147483647*sin(2*PI*%x/4096)",     4096, ElementType::S32, FoldKind::Quarter, Mirror::Sample, 0},
        {"2147483648+2147483647*sin(2*PI*%x/4096)", 4096, ElementType::U32, FoldKind::Quarter, Mirror::Sample,
         4294967296},
        // wrapped samples fold as the bits they keep
        {"200*sin(2*PI*%x/32)",                32, ElementType::S8,  FoldKind::Quarter, Mirror::Sample, 0},
        // clang-format on
    };
    for (const Case& c : cases) {
        const SineTable whole = Formula(c.n, c.formula, c.type);
        SineTable folded = whole;
        FoldTable(folded, c.kind);
        const std::string what = std::string(c.formula) + " " + std::string(NameOf(c.type));
        EXPECT_EQ(folded.fold.kind, c.kind) << what;
        EXPECT_EQ(folded.fold.mirror, c.mirror) << what;
        EXPECT_EQ(folded.fold.k, c.k) << what;
        EXPECT_EQ(folded.fold.full, c.n) << what;
        EXPECT_EQ(folded.full_count(), c.n) << what;
        const std::int32_t kept = c.kind == FoldKind::Half ? c.n / 2 : c.n / 4 + (c.mirror == Mirror::Sample);
        EXPECT_EQ(folded.count(), kept) << what;
        EXPECT_EQ(Unfolded(folded), ValuesOf(whole)) << what;
    }
}

// Small tables of eight samples, written out, where each rule holds or
// breaks where the case says.
struct Written {
    std::vector<std::int16_t> slots;
    FoldKind kind;
    Mirror mirror;  // where it folds
    std::int64_t k;
    const char* error;  // where it does not
};

SineTable TableOf(const std::vector<std::int16_t>& slots, ElementType type = ElementType::S16) {
    SineTable t;
    t.fit.type = type;
    t.values.assign(slots.begin(), slots.end());
    return t;
}

TEST(FoldTable, FindsTheRuleThatHoldsOrNamesTheFirstBreak) {
    const Written cases[] = {
        // clang-format off
        {{1, 2, 2, 1, -1, -2, -2, -1}, FoldKind::Quarter, Mirror::HalfSample, 0, ""},
        {{0, 3, 5, 3, 0, -3, -5, -3},  FoldKind::Quarter, Mirror::Sample, 0, ""},
        // both mirrors hold: about half a sample, which keeps less
        {{4, 4, 4, 4, 4, 4, 4, 4},     FoldKind::Quarter, Mirror::HalfSample, 8, ""},
        {{0, 3, 5, 2, 7, 4, 2, 5},     FoldKind::Half, Mirror::None, 7, ""},
        // the halves do not sum to K = s[0] + s[4]
        {{0, 5, 7, 5, 0, -5, -7, -4},  FoldKind::Half, Mirror::None, 0,
         "cannot fold in half: sample 3 is 5, its mirror sample 7 is -4, not 0 - 5"},
        {{0, 5, 7, 5, 0, -4, -7, -5},  FoldKind::Quarter, Mirror::None, 0,
         "cannot fold in quarters: sample 1 is 5, its mirror sample 5 is -4, not 0 - 5"},
        // neither mirror holds: the one that holds longer is named
        {{0, 3, 5, 2, 0, -3, -5, -2},  FoldKind::Quarter, Mirror::None, 0,
         "cannot fold in quarters: sample 1 is 3, its mirror sample 3 is 2"},
        {{1, 2, 3, 4, 4, 9, 2, 1, -1, -2, -3, -4, -4, -9, -2, -1}, FoldKind::Quarter, Mirror::None, 0,
         "cannot fold in quarters: sample 2 is 3, its mirror sample 5 is 9"},
        {{1, 2, 3, 5, 4, 3, 2, 1, -1, -2, -3, -5, -4, -3, -2, -1}, FoldKind::Quarter, Mirror::None, 0,
         "cannot fold in quarters: sample 3 is 5, its mirror sample 4 is 4"},
        // both break at one sample: the first mirror is named
        {{1, 2, 3, 4, 4, 3, 9, 1, -1, -2, -3, -4, -4, -3, -9, -1}, FoldKind::Quarter, Mirror::None, 0,
         "cannot fold in quarters: sample 1 is 2, its mirror sample 6 is 9"},
        // counts the fold cannot divide
        {{1, 2, 3},                    FoldKind::Half, Mirror::None, 0,
         "a table folded in half needs a count that is even, not 3"},
        {{1, 2, 3, 4, 5, 6},           FoldKind::Quarter, Mirror::None, 0,
         "a table folded in quarters needs a count divisible by 4, not 6"},
        // the smallest tables
        {{},                           FoldKind::Quarter, Mirror::HalfSample, 0, ""},
        {{},                           FoldKind::Half, Mirror::None, 0, ""},
        {{7, 9},                       FoldKind::Half, Mirror::None, 16, ""},
        {{7, 9, 1, -1},                FoldKind::Quarter, Mirror::Sample, 8, ""},
        // clang-format on
    };
    for (const Written& c : cases) {
        const SineTable whole = TableOf(c.slots);
        SineTable t = whole;
        std::string error;
        try {
            FoldTable(t, c.kind);
        } catch (const FoldError& e) {
            error = e.what();
            EXPECT_NE(*c.error, 'a') << error;
        } catch (const FoldCountError& e) {
            error = e.what();
            EXPECT_EQ(*c.error, 'a') << error;
        }
        const std::string what = ::testing::PrintToString(c.slots);
        EXPECT_EQ(error, c.error) << what;
        if (*c.error) {
            EXPECT_EQ(t.values, whole.values) << what << ": a refused fold leaves the table";
            EXPECT_EQ(t.fold.kind, FoldKind::None) << what;
            continue;
        }
        EXPECT_EQ(t.fold.mirror, c.mirror) << what;
        EXPECT_EQ(t.fold.k, c.k) << what;
        EXPECT_EQ(Unfolded(t), ValuesOf(whole)) << what;
    }
}

TEST(FoldTable, ReadsTheElementsValuesOfEachType) {
    // The same slots read as s8 and as u8: 255 and -1 are one slot, and the
    // fold is the element's.
    SineTable u = TableOf({10, 20, 245, 235}, ElementType::U8);
    FoldTable(u, FoldKind::Half);
    EXPECT_EQ(u.fold.k, 255);
    SineTable s = TableOf({10, 20, -11, -21}, ElementType::S8);
    FoldTable(s, FoldKind::Half);
    EXPECT_EQ(s.fold.k, -1);
    // Two slots a sample, the low half first: 70000 and -70000.
    SineTable wide = TableOf({4464, 1, -4464, -2}, ElementType::S32);
    FoldTable(wide, FoldKind::Half);
    EXPECT_EQ(wide.fold.k, 0);
    EXPECT_EQ(wide.values, (Samples{4464, 1}));
}

TEST(FoldTable, TheSinePagesShortPiBreaksAThirtyTwoBitFold) {
    // A full wave in 4096 samples at 2^31 - 1: the 7.9e-13 that the sine
    // page's constant lacks moves a few samples by one.
    Tcalc calc;
    const SineFields fields{"4096", "2147483647", "2048", "0", "0", "0"};
    SineTable t = GenerateSine(calc, fields, {}, {}, {ElementType::S32});
    EXPECT_THROW(FoldTable(t, FoldKind::Quarter), FoldError);
    SineTable exact = Formula(4096, "2147483647*sin(PI/2048*%x)", ElementType::S32);
    FoldTable(exact, FoldKind::Quarter);
    EXPECT_EQ(exact.fold.mirror, Mirror::Sample);
}

}  // namespace
