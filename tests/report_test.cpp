// A table's figures: its range and rounding error, and its spectrum against
// closed forms and against a transform computed here the slow way.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "evaluator/errors.h"
#include "report/figures.h"
#include "report/memory.h"
#include "report/report_text.h"
#include "report/dft.h"

namespace kestravo::report {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr long double kPi = std::numbers::pi_v<long double>;

std::vector<std::int64_t> Table(std::int64_t n, const std::function<std::int64_t(std::int64_t)>& sample) {
    std::vector<std::int64_t> values;
    for (std::int64_t i = 0; i < n; ++i) values.push_back(sample(i));
    return values;
}

// Unrounded values equal to the stored ones: for figures of the spectrum.
std::vector<Extended> Exactly(const std::vector<std::int64_t>& values) {
    return std::vector<Extended>(values.begin(), values.end());
}

Figures Of(const std::vector<std::int64_t>& values) { return Measure(values, Exactly(values)); }

void ExpectDecibels(double expected, double actual, const char* what) {
    if (std::isinf(expected))
        EXPECT_EQ(expected, actual) << what;
    else
        EXPECT_NEAR(expected, actual, 1e-9) << what;
}

struct ClosedForm {
    const char* name;
    std::vector<std::int64_t> values;
    std::int64_t fundamental;
    std::int64_t spur;  // 0: none
    double sfdr;
    double thd;
    double sinad;
};

// A square wave of amplitude 1 over N samples: P[k] = 4 / sin^2(pi k / N)
// for odd k, 0 for even k. N >= 22, so that no harmonic up to the tenth
// folds.
ClosedForm Square(std::int64_t n) {
    const auto p = [n](std::int64_t k) {
        const long double s = std::sin(kPi * k / n);
        return k % 2 ? 4 / (s * s) : 0.0L;
    };
    long double harmonics = 0;
    for (int h = 3; h <= 9; h += 2) harmonics += p(h);
    long double others = 0;
    for (std::int64_t k = 2; k <= n / 2; ++k) others += p(k);
    return {"square wave",
            Table(n, [n](std::int64_t i) { return i < n / 2 ? 1 : -1; }),
            1,
            3,
            static_cast<double>(10 * std::log10(p(1) / p(3))),
            static_cast<double>(10 * std::log10(harmonics / p(1))),
            static_cast<double>(10 * std::log10(p(1) / others))};
}

TEST(ReportSpectrum, ClosedForms) {
    // 2 cos(2 pi n / 6) is 2 1 -1 -2 -1 1: integers, a line at bin N/6.
    const auto sextic = [](std::int64_t i) {
        constexpr std::int64_t kCosine[] = {2, 1, -1, -2, -1, 1};
        return kCosine[i % 6];
    };
    const ClosedForm cases[] = {
        // Pure tones at a bin centre: no power anywhere else.
        {"the shortest tone", {0, 30, 0, -30}, 1, 0, kInf, -kInf, kInf},
        {"quarter tone", Table(1000, [](std::int64_t i) { return std::vector<std::int64_t>{0, 7, 0, -7}[i % 4]; }), 250, 0,
         kInf, -kInf, kInf},
        {"sixth tone", Table(600, [&](std::int64_t i) { return 1000 * sextic(i); }), 100, 0, kInf, -kInf, kInf},
        {"third tone", Table(999, [](std::int64_t i) { return std::vector<std::int64_t>{2, -1, -1}[i % 3] * 5; }), 333, 0,
         kInf, -kInf, kInf},
        {"Nyquist tone", Table(64, [](std::int64_t i) { return i % 2 ? -3 : 3; }), 32, 0, kInf, -kInf, kInf},
        // A tone at N/6 and its third harmonic, at Nyquist, 40 dB below:
        // P[f] = (1000 N)^2, P[N/2] = (10 N)^2.
        {"tone and third harmonic", Table(600, [&](std::int64_t i) { return 1000 * sextic(i) + (i % 2 ? -10 : 10); }),
         100, 300, 40, -40, 40},
        // An impulse: every bin alike, told apart by the transform's rounding
        // alone, so the lowest are the fundamental and the spur.
        {"impulse", Table(999, [](std::int64_t i) { return i == 7 ? 1000 : 0; }), 1, 2, 0, 10 * std::log10(9.0),
         10 * std::log10(1.0 / 498)},
        Square(64),
        Square(1000),
        Square(2 * 1021),
    };
    for (const ClosedForm& c : cases) {
        SCOPED_TRACE(c.name);
        const Figures f = Of(c.values);
        ASSERT_TRUE(f.spectrum);
        const Spectrum& s = *f.spectrum;
        EXPECT_EQ(c.fundamental, s.fundamental_bin);
        EXPECT_EQ(c.spur, s.spur_bin);
        ExpectDecibels(c.sfdr, s.sfdr_dbc, "sfdr");
        ExpectDecibels(c.thd, s.thd_db, "thd");
        ExpectDecibels(c.sinad, s.sinad_db, "sinad");
        ExpectDecibels(std::isinf(c.sinad) ? c.sinad : (c.sinad - 1.76) / 6.02, s.enob, "enob");
    }
}

TEST(ReportSpectrum, APureToneIsDecidedOnTheIntegers) {
    // One sample off a pure tone leaves a spur, however small beside the
    // tone: no rounding of the transform may hide it.
    std::vector<std::int64_t> tone = Table(4096, [](std::int64_t i) {
        return std::vector<std::int64_t>{0, 2147483647, 0, -2147483647}[i % 4];
    });
    EXPECT_EQ(1024, PureToneBin(tone));
    tone[1000] += 1;
    EXPECT_EQ(0, PureToneBin(tone));
    const Figures f = Of(tone);
    ASSERT_TRUE(f.spectrum);
    EXPECT_EQ(1024, f.spectrum->fundamental_bin);
    EXPECT_TRUE(std::isfinite(f.spectrum->sfdr_dbc));
    EXPECT_GT(f.spectrum->sfdr_dbc, 200);
    // A constant added changes nothing: the mean is removed.
    std::vector<std::int64_t> raised = Table(12, [](std::int64_t i) { return 100 + (i % 2 ? -1 : 1); });
    EXPECT_EQ(6, PureToneBin(raised));
    // Two tones are not one.
    EXPECT_EQ(0, PureToneBin(Table(12, [](std::int64_t i) {
                  return std::vector<std::int64_t>{0, 1, 0, -1}[i % 4] + (i % 2 ? -1 : 1);
              })));
}

TEST(ReportSpectrum, HarmonicsFoldIntoTheFirstHalfEachBinOnce) {
    // N = 10, f = 3: 6, 9 -> 1, 12 -> 2, 15 -> 5, 18 -> 2, 21 -> 1, 24 -> 4,
    // 27 -> 3 (the fundamental), 30 -> 0.
    Power power(6, 1.0);
    power[3] = 100;
    const Spectrum s = Analyse(power, 10, 0);
    EXPECT_EQ((std::vector<std::int64_t>{4, 1, 2, 5}), s.harmonic_bins);
    EXPECT_NEAR(10 * std::log10(4.0 / 100), s.thd_db, 1e-12);
    EXPECT_NEAR(10 * std::log10(100.0 / 4), s.sinad_db, 1e-12);
    // f = N/2: every harmonic lands on 0 or on f.
    const Spectrum nyquist = Analyse({0, 1, 5}, 4, 0);
    EXPECT_TRUE(nyquist.harmonic_bins.empty());
    EXPECT_EQ(-kInf, nyquist.thd_db);
}

TEST(ReportSpectrum, TiesGoToTheLowestBin) {
    const Spectrum s = Analyse({0, 1, 7, 3, 7, 3}, 10, 0);
    EXPECT_EQ(2, s.fundamental_bin);
    EXPECT_EQ(4, s.spur_bin);
    EXPECT_EQ(0, s.sfdr_dbc);
}

// |X[k]|^2 summed directly in extended precision, each angle reduced
// exactly to one turn first.
std::vector<long double> SlowPower(const std::vector<std::int64_t>& x) {
    const auto n = static_cast<std::int64_t>(x.size());
    long double mean = 0;
    for (std::int64_t v : x) mean += v;
    mean /= n;
    std::vector<long double> power(static_cast<std::size_t>(n / 2 + 1));
    for (std::int64_t k = 1; k <= n / 2; ++k) {
        long double re = 0, im = 0;
        for (std::int64_t i = 0; i < n; ++i) {
            const long double angle = 2 * kPi * static_cast<long double>(k * i % n) / n;
            re += (x[static_cast<std::size_t>(i)] - mean) * std::cos(angle);
            im -= (x[static_cast<std::size_t>(i)] - mean) * std::sin(angle);
        }
        power[static_cast<std::size_t>(k)] = re * re + im * im;
    }
    return power;
}

TEST(ReportSpectrum, AgreesWithTheTransformSummedDirectly) {
    std::mt19937_64 random(29);
    const auto sine = [](std::int64_t n, long double cycles, long double amp) {
        return Table(n, [=](std::int64_t i) { return std::llround(amp * std::sin(2 * kPi * cycles * i / n + 0.3L)); });
    };
    const struct {
        const char* name;
        std::vector<std::int64_t> values;
    } cases[] = {
        {"16-bit tone between bins, prime length", sine(1021, 17.3L, 32767)},
        {"odd length with a harmonic", Table(999, [](std::int64_t i) {
             return std::llround(20000 * std::sin(2 * kPi * 5 * i / 999) + 300 * std::sin(2 * kPi * 15 * i / 999 + 1));
         })},
        {"32-bit tone at a bin", sine(512, 3, 2147483647)},
        {"five samples", {3, -1, 4, -1, 5}},
        {"noise", Table(640, [&](std::int64_t) { return static_cast<std::int64_t>(random() % 65536) - 32768; })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<long double> slow = SlowPower(c.values);
        const Power fast = PowerSpectrum(c.values);
        ASSERT_EQ(slow.size(), fast.size());
        long double loudest = 0;
        for (long double p : slow) loudest = std::max(loudest, p);
        for (std::size_t k = 1; k < slow.size(); ++k)
            EXPECT_NEAR(static_cast<double>(slow[k] / loudest), fast[k] / static_cast<double>(loudest), 1e-12)
                << "bin " << k;
        // The figures from the slow power, by the same rules.
        const Spectrum expected = Analyse(Power(slow.begin(), slow.end()),
                                          static_cast<std::int64_t>(c.values.size()), 0);
        const Figures f = Of(c.values);
        ASSERT_TRUE(f.spectrum);
        EXPECT_EQ(expected.fundamental_bin, f.spectrum->fundamental_bin);
        EXPECT_EQ(expected.spur_bin, f.spectrum->spur_bin);
        EXPECT_NEAR(expected.sfdr_dbc, f.spectrum->sfdr_dbc, 1e-6);
        EXPECT_NEAR(expected.thd_db, f.spectrum->thd_db, 1e-6);
        EXPECT_NEAR(expected.sinad_db, f.spectrum->sinad_db, 1e-6);
        EXPECT_NEAR(expected.enob, f.spectrum->enob, 1e-6);
    }
}

TEST(ReportFigures, RangeDistinctAndError) {
    const std::vector<std::int64_t> stored = {1, 2, -3, 2, -25536};
    // The last sample was 40000, wrapped to 16 bits: its error is what the
    // wrap did.
    const std::vector<Extended> unrounded = {0.75L, 2.5L, -2.5L, 2, 40000.25L};
    const Figures f = Measure(stored, unrounded);
    EXPECT_EQ(5, f.count);
    EXPECT_EQ(-25536, f.min);
    EXPECT_EQ(2, f.max);
    EXPECT_EQ(4, f.distinct);
    EXPECT_EQ(65536.25, f.error_max);
    EXPECT_NEAR(std::sqrt((0.0625 + 0.25 + 0.25 + 0 + 65536.25 * 65536.25) / 5), *f.error_rms, 1e-9);
}

TEST(ReportFigures, DistinctValuesOverAnyRange) {
    const struct {
        std::vector<std::int64_t> values;
        std::int64_t distinct;
    } cases[] = {
        {{}, 0},
        {{7}, 1},
        {{5, -3, 5, 7, -3}, 3},
        // A range far wider than the table: counted by sorting.
        {{-2147483648LL, 4294967295LL, 0, 0, 4294967295LL}, 3},
        {{-32768, 32767, -32768}, 2},
    };
    for (const auto& c : cases) EXPECT_EQ(c.distinct, DistinctValues(c.values));
}

TEST(ReportFigures, WhatIsMissingAndWhy) {
    const struct {
        std::vector<std::int64_t> values;
        bool range;
        std::string_view why;
    } cases[] = {
        {{}, false, why::Empty},
        {{1, 2, 3}, true, why::Short},
        {{4, 4, 4, 4, 4, 4}, true, why::Flat},
    };
    for (const auto& c : cases) {
        const Figures f = Of(c.values);
        EXPECT_FALSE(f.spectrum);
        EXPECT_EQ(c.why, f.no_spectrum);
        EXPECT_EQ(c.range, f.min.has_value());
        EXPECT_EQ(c.range, f.error_rms.has_value());
    }
}

std::string Text(const Figures& f, void (*write)(const Figures&, ByteSink&)) {
    StringSink sink;
    write(f, sink);
    return sink.text;
}

TEST(ReportText, FiguresWithUnitsOneALine) {
    const std::vector<std::int64_t> stored = {0, 30, 0, -30};
    const std::vector<Extended> unrounded = {0, 29.75L, 0.375L, -30};
    const Figures pure = Measure(stored, unrounded);
    EXPECT_EQ(
        "count            4\n"
        "min              -30\n"
        "max              30\n"
        "distinct         3\n"
        "error_max        0.375000 LSB\n"
        "error_rms        0.225347 LSB\n"
        "fundamental_bin  1\n"
        "sfdr_dbc         infinite (no power outside the fundamental)\n"
        "thd_db           -infinite (no power outside the fundamental)\n"
        "sinad_db         infinite (no power outside the fundamental)\n"
        "enob             infinite (no power outside the fundamental)\n",
        Text(pure, WriteText));
    const Figures square = Of(Table(8, [](std::int64_t i) { return i < 4 ? 1 : -1; }));
    const std::string text = Text(square, WriteText);
    EXPECT_NE(std::string::npos, text.find("sfdr_dbc         7.66 dBc\n")) << text;
    EXPECT_NE(std::string::npos, text.find("enob             ")) << text;
    EXPECT_NE(std::string::npos, text.find(" bits\n")) << text;
    EXPECT_NE(std::string::npos, Text(Of({1, 2}), WriteText).find("sfdr_dbc         missing (fewer than 4 samples)\n"));
}

TEST(ReportText, JsonNullsWithNotes) {
    EXPECT_EQ(
        "{\n"
        "  \"count\": 0,\n"
        "  \"min\": null,\n"
        "  \"max\": null,\n"
        "  \"distinct\": 0,\n"
        "  \"error_max\": null,\n"
        "  \"error_rms\": null,\n"
        "  \"fundamental_bin\": null,\n"
        "  \"sfdr_dbc\": null,\n"
        "  \"thd_db\": null,\n"
        "  \"sinad_db\": null,\n"
        "  \"enob\": null,\n"
        "  \"notes\": {\n"
        "    \"min\": \"missing: the table is empty\",\n"
        "    \"max\": \"missing: the table is empty\",\n"
        "    \"error_max\": \"missing: the table is empty\",\n"
        "    \"error_rms\": \"missing: the table is empty\",\n"
        "    \"fundamental_bin\": \"missing: the table is empty\",\n"
        "    \"sfdr_dbc\": \"missing: the table is empty\",\n"
        "    \"thd_db\": \"missing: the table is empty\",\n"
        "    \"sinad_db\": \"missing: the table is empty\",\n"
        "    \"enob\": \"missing: the table is empty\"\n"
        "  }\n"
        "}\n",
        Text(Of({}), WriteJson));
    // Numbers in full, to read back exactly; no notes where nothing is null.
    const std::vector<std::int64_t> stored = {1, 2, 3, 5};
    const std::vector<Extended> unrounded = {1.25L, 2, 3, 5};
    const std::string json = Text(Measure(stored, unrounded), WriteJson);
    EXPECT_NE(std::string::npos, json.find("\"error_max\": 0.25,\n")) << json;
    EXPECT_NE(std::string::npos, json.find("\"error_rms\": 0.125,\n")) << json;
    EXPECT_NE(std::string::npos, json.find("\"notes\": {}\n}\n")) << json;
}

TEST(ReportMemory, AReportThatCannotFitIsRefusedAtItsFirstProgress) {
    if (!AvailableMemory()) GTEST_SKIP() << "the system says nothing of its available memory";
    int shown = 0;
    const Progress counting = [&](std::int64_t, std::int64_t) { return ++shown < 2; };
    // 2^40 samples: 48 TiB.
    Progress minded = MindingMemory(counting);
    EXPECT_THROW(minded(4096, std::int64_t{1} << 40), kestravo::OutOfMemoryError);
    EXPECT_EQ(0, shown);
    // A table that fits is shown, and its answer goes back.
    minded = MindingMemory(counting);
    EXPECT_TRUE(minded(4096, 1 << 20));
    EXPECT_FALSE(minded(8192, 1 << 20));
    EXPECT_EQ(2, shown);
    EXPECT_TRUE(MindingMemory({})(4096, 1 << 20));
}

#ifndef KESTRAVO_SANITIZED
TEST(ReportMemory, AnAddressSpaceLimitIsTheRoomLeft) {
    rlimit old{};
    ASSERT_EQ(0, getrlimit(RLIMIT_AS, &old));
    const std::optional<std::uint64_t> before = AvailableMemory();
    std::string status;
    {
        std::ifstream in("/proc/self/status");
        status.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::size_t at = status.find("VmSize:");
    ASSERT_NE(std::string::npos, at);
    const std::uint64_t size = std::stoull(status.substr(at + 7)) * 1024;
    rlimit tight = old;
    tight.rlim_cur = size + (std::uint64_t{64} << 20);
    if (old.rlim_max != RLIM_INFINITY && tight.rlim_cur > old.rlim_max) GTEST_SKIP() << "a hard limit below";
    ASSERT_EQ(0, setrlimit(RLIMIT_AS, &tight));
    const std::optional<std::uint64_t> within = AvailableMemory();
    ASSERT_EQ(0, setrlimit(RLIMIT_AS, &old));
    ASSERT_TRUE(within);
    EXPECT_LE(*within, std::uint64_t{64} << 20);
    EXPECT_GT(*within, std::uint64_t{32} << 20);
    if (before) {
        EXPECT_LE(*within, *before);
    }
}
#endif

}  // namespace
}  // namespace kestravo::report
