#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "evaluator/calc.h"
#include "evaluator/errors.h"
#include "evaluator/x87.h"
#include "table/generate.h"
#include "table/integer_conversion.h"
#include "table/sample_loop.h"
#include "table/sine_table.h"

namespace {

using namespace kestravo;

std::vector<std::int16_t> Head(const SineTable& t, std::size_t n) {
    return {t.values.begin(), t.values.begin() + static_cast<std::ptrdiff_t>(std::min(n, t.values.size()))};
}

// The message of what `f` throws, "" if nothing.
template <typename F>
std::string MessageOf(F f) {
    try {
        f();
    } catch (const Error& e) {
        return e.what();
    }
    return "";
}

// One sample through the per-sample kernel: rounded, then fitted to s16.
SineTable OneSample(Extended sample) {
    SineTable t;
    t.values.resize(1);
    FillSamples(t, 1, {}, PerSample([sample](std::int32_t) { return sample; }, Fit{}));
    return t;
}

TEST(PerSample, RoundsTiesToEvenAndKeepsTheLow16Bits) {
    struct Case {
        Extended sample;
        std::int16_t stored;
        bool wraps;
    } cases[] = {
        {2.5L, 2, false},         {3.5L, 4, false},           {-2.5L, -2, false},      {0.5L, 0, false},
        {2.4999L, 2, false},      {-0.5L, 0, false},          {32767, 32767, false},   {-32768, -32768, false},
        {32767.5L, -32768, true}, {-32768.5L, -32768, false}, {40000, -25536, true},   {65536, 0, true},
        {-65537, -1, true},       {-0x1p63L, 0, true},        {0x1p63L - 1, -1, true},
    };
    for (const Case& c : cases) {
        const SineTable t = OneSample(c.sample);
        EXPECT_EQ(t.values[0], c.stored) << static_cast<double>(c.sample);
        EXPECT_EQ(t.misfits, c.wraps ? 1 : 0) << static_cast<double>(c.sample);
    }
}

TEST(PerSample, BeyondSixtyFourBitsIsInvalid) {
    // 2^63 - 0.5 is the largest below 2^63 and rounds (to even) to 2^63.
    for (Extended v : {0x1p63L - 0.5L, 0x1p63L, -0x1p63L - 1, 1e30L})
        EXPECT_THROW(OneSample(v), InvalidOpError) << static_cast<double>(v);
}

TEST(GenerateSine, SamplesAtTheEndsOfSixtyFourBits) {
    // Softened, so on the per-sample path: each sample is the offset.
    struct Case {
        const char* offset;
        std::string_view error;
    } cases[] = {
        {"4611686018427387904*2-1", ""},  // 2^63 - 1
        {"4611686018427387904*2-0.5", msg::InvalidOp},
        {"-4611686018427387904*2", ""},
        {"-4611686018427387904*2-1", msg::InvalidOp},
    };
    Tcalc calc;
    for (const Case& c : cases) {
        const SineFields f{"2", "0", "1", "0", c.offset, "1"};
        EXPECT_EQ(MessageOf([&] { GenerateSine(calc, f); }), c.error) << c.offset;
    }
}

TEST(GenerateSine, InitialParametersGiveTheKnownWave) {
    Tcalc calc;
    SineTable t = GenerateSine(calc, SineFields{});
    ASSERT_EQ(t.count(), 320);
    EXPECT_EQ(Head(t, 20),
              (std::vector<std::int16_t>{0, 1, 3, 4, 6, 7, 9, 10, 11, 13, 14, 15, 17, 18, 19, 20, 21, 22, 23, 24}));
    for (int i = 29; i <= 35; ++i) EXPECT_EQ(t.values[i], 30) << i;
    for (int i = 93; i <= 99; ++i) EXPECT_EQ(t.values[i], -30) << i;
    EXPECT_NE(t.values[28], 30);
    EXPECT_NE(t.values[36], 30);
    for (int i : {64, 128, 192, 256}) EXPECT_EQ(t.values[i], 0) << i;
    EXPECT_EQ(t.misfits, 0);
}

TEST(GenerateSine, CountIsRoundedAndReadAsItsLow32Bits) {
    struct Case {
        const char* values;
        std::int32_t count;
    } cases[] = {{"10.5", 10}, {"11.5", 12}, {"0", 0}, {"0.4", 0}, {"-0.5", 0}, {"4294967301", 5}};
    Tcalc calc;
    for (const Case& c : cases) {
        SineFields f;
        f.values = c.values;
        EXPECT_EQ(GenerateSine(calc, f).count(), c.count) << c.values;
    }
}

TEST(GenerateSine, NegativeCountIsRefusedNamingTheField) {
    Tcalc calc;
    for (const char* values : {"-1", "2147483648", "$80000000"}) {
        SineFields f;
        f.values = values;
        EXPECT_EQ(MessageOf([&] { GenerateSine(calc, f); }), "Values: the count must not be negative") << values;
    }
}

TEST(GenerateSine, FieldsAreEvaluatedInOrderBeforeAnySample) {
    // Each field broken differently: the error shows which one ran first.
    // The frequency of 0 would fail at the first sample, so it must not be
    // reached before the later fields fail.
    SineFields f{"v", "a", "0", "g", "o", "s"};
    Tcalc calc;
    EXPECT_EQ(MessageOf([&] { GenerateSine(calc, f); }), "\"v\" unknown.");
    f.values = "3";
    EXPECT_EQ(MessageOf([&] { GenerateSine(calc, f); }), "\"a\" unknown.");
    f.amplitude = "1";
    EXPECT_EQ(MessageOf([&] { GenerateSine(calc, f); }), "\"g\" unknown.");
    f.angle = "0";
    EXPECT_EQ(MessageOf([&] { GenerateSine(calc, f); }), "\"o\" unknown.");
    f.offset = "0";
    EXPECT_EQ(MessageOf([&] { GenerateSine(calc, f); }), "\"s\" unknown.");
    f.soften = "0";
    EXPECT_EQ(MessageOf([&] { GenerateSine(calc, f); }), "Gleitkommadivision durch Null");
}

TEST(GenerateSine, FrequencyZeroFailsOnlyWhenASampleIsComputed) {
    Tcalc calc;
    SineFields f;
    f.frequency = "0";
    EXPECT_THROW(GenerateSine(calc, f), ZeroDivideError);
    f.values = "0";
    EXPECT_TRUE(GenerateSine(calc, f).empty());
}

TEST(GenerateSine, EachTermEntersTheSample) {
    Tcalc calc;
    SineFields crest;  // 40000 at i = 32, where sin(k/64*32) rounds to 1
    crest.values = "33";
    crest.amplitude = "40000";
    SineTable t = GenerateSine(calc, crest);
    EXPECT_EQ(t.values[32], -25536);
    EXPECT_GT(t.misfits, 0);

    SineFields tie;  // nothing but the offset: a tie rounds to even
    tie.values = "3";
    tie.amplitude = "0";
    tie.offset = "2.5";
    EXPECT_EQ(GenerateSine(calc, tie).values, (Samples{2, 2, 2}));

    SineFields phase;  // a quarter turn: cos instead of sin
    phase.values = "2";
    phase.angle = "pi/2";
    EXPECT_EQ(GenerateSine(calc, phase).values, (Samples{30, 30}));

    SineFields damped;  // exp(-1000*i/1000) = e^-i, on the crest throughout
    damped.values = "3";
    damped.frequency = "10^12";
    damped.amplitude = "1000";
    damped.angle = "pi/2";
    damped.soften = "1000";
    EXPECT_EQ(GenerateSine(calc, damped).values, (Samples{1000, 368, 135}));
}

TEST(GenerateSine, WithoutSofteningAsTheGeneralLoop) {
    // A softening of 1/10^4000 takes the general loop, and its exponential is
    // exactly 1 as well: the tables must agree bit for bit, errors included.
    std::mt19937 random(20261222);
    auto ratio = [&](int range) {
        std::uniform_int_distribution<int> num(-range, range), den(1, 997);
        return std::to_string(num(random)) + "/" + std::to_string(den(random));
    };
    std::vector<SineFields> cases;
    for (int k = 0; k < 40; ++k) {
        SineFields f;
        f.values = std::to_string(1 + k * 997);
        f.amplitude = ratio(4000000);
        f.frequency = ratio(100000);
        f.angle = ratio(10000);
        f.offset = ratio(4000000);
        cases.push_back(f);
    }
    SineFields overflow;  // the sum overflows
    overflow.amplitude = "9*10^4931";
    overflow.angle = "PI/2";
    overflow.offset = "9*10^4931";
    SineFields invalid;  // beyond 64 bits when rounded
    invalid.offset = "10^30";
    SineFields beyond;  // from the fourth sample on past the sine's range, where it is 0
    beyond.values = "6";
    beyond.frequency = "1/10^18";
    beyond.offset = "7";
    cases.insert(cases.end(), {overflow, invalid, beyond});

    Tcalc calc;
    for (SineFields f : cases) {
        f.soften = "1/10^4000";
        SineTable general;
        const std::string general_error = MessageOf([&] { general = GenerateSine(calc, f); });
        for (const char* zero : {"0", "-0", "0*5"}) {
            f.soften = zero;
            SineTable fast;
            EXPECT_EQ(MessageOf([&] { fast = GenerateSine(calc, f); }), general_error) << f.amplitude;
            EXPECT_EQ(fast.values, general.values) << f.amplitude << " " << f.frequency << " " << zero;
            EXPECT_EQ(fast.misfits, general.misfits);
        }
    }
}

TEST(Generate, InExtendedPrecisionWhateverTheCallersControlWord) {
    // 53-bit precision, as a caller might have left it: the difference below
    // is 2.17e-19, which that precision loses.
    constexpr std::uint16_t kDoublePrecision = 0x027F;
    const char* formula = "(PI/3-1.047197551196597746)*100000000000000000000000+%x*0";
    Tcalc calc;
    for (Backend path : {Backend::Native, Backend::Interpreter, Backend::Text}) {
        for (unsigned threads : {1u, 3u}) {
            x87::LoadControlWord(kDoublePrecision);
            const SineTable t = GenerateFormula("5000", formula, {}, Engine{path, threads, ThreadCount::Exactly});
            const std::uint16_t after = x87::ControlWord();
            x87::LoadControlWord(x87::kControlWord);
            EXPECT_EQ(after, kDoublePrecision);
            EXPECT_EQ(t.values, Samples(5000, 21684)) << static_cast<int>(path) << " " << threads;
        }
    }
    const SineTable expected = GenerateSine(calc, SineFields{});
    x87::LoadControlWord(kDoublePrecision);
    const SineTable t = GenerateSine(calc, SineFields{});
    const std::uint16_t after = x87::ControlWord();
    x87::LoadControlWord(x87::kControlWord);
    EXPECT_EQ(after, kDoublePrecision);
    EXPECT_EQ(t.values, expected.values);
}

TEST(GenerateSine, UsesTheShortConstantForPi) {
    // With a half wave of one sample, sample 1 is sin(k): the 7.9e-13 by which
    // k falls short of pi, where pi itself would give almost nothing.
    Tcalc calc;
    SineFields f;
    f.values = "2";
    f.frequency = "1";
    f.amplitude = "10^15";
    EXPECT_EQ(GenerateSine(calc, f).values, (Samples{0, 793}));
}

TEST(StrToInt, ConvertsAsThePlatformConversionDoes) {
    struct Case {
        const char* text;
        std::int32_t value;
    } cases[] = {
        {"320", 320},
        {"$140", 320},
        {"0x140", 320},
        {"0X140", 320},
        {"x140", 320},
        {"X140", 320},
        {"+320", 320},
        {"-320", -320},
        {"   320", 320},
        {"00320", 320},
        {"0", 0},
        {"-0", 0},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"$FFFFFFFF", -1},
        {"$000000000140", 320},
        {"$7fffffff", 2147483647},
        {"0x80000000", -2147483647 - 1},
    };
    for (const Case& c : cases) EXPECT_EQ(StrToInt(c.text), c.value) << c.text;
}

TEST(StrToInt, RejectsWithTheTextInTheMessage) {
    for (const char* text : {"abc", "320 ", "", " ", "-$140", "+$1", "$", "0x", "x", "+", "-", "2147483648",
                             "-2147483649", "99999999999999999999", "$100000000", "$1G", "3.5", "1e3"}) {
        std::string expected = "'";
        expected.append(text).append("' ist kein gültiger Integerwert");
        EXPECT_EQ(MessageOf([&] { StrToInt(text); }), expected) << text;
    }
    // A control byte is shown escaped, so the message stays one line.
    EXPECT_EQ(MessageOf([&] { StrToInt("\t320"); }), "'\\t320' ist kein gültiger Integerwert");
}

TEST(GenerateFormula, InitialFormulasGiveTheKnownTables) {
    Tcalc calc;
    SineTable t = GenerateFormula(kInitialCount, kInitialFormula);
    ASSERT_EQ(t.count(), 320);
    EXPECT_EQ(Head(t, 10), (std::vector<std::int16_t>{20, 20, 21, 21, 21, 21, 21, 21, 21, 21}));
    t = GenerateFormula("320", "30*sin(PI/(320/8)*%x)*exp(-%x/180)");
    EXPECT_EQ(Head(t, 10), (std::vector<std::int16_t>{0, 2, 5, 7, 9, 11, 13, 15, 17, 19}));
}

TEST(GenerateFormula, PlaceholderInEitherCaseBecomesTheIndex) {
    struct Case {
        const char* count;
        const char* formula;
        Samples values;
    } cases[] = {
        {"4", "%x*%X", {0, 1, 4, 9}},
        {"3", "5", {5, 5, 5}},
        {"13", "%x%x-%x", {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 1000, 1100, 1200}},
        {"$3", "sqrt(%X)*0+%x", {0, 1, 2}},
        {"0", "1/0", {}},
    };
    Tcalc calc;
    for (const Case& c : cases) EXPECT_EQ(GenerateFormula(c.count, c.formula).values, c.values) << c.formula;
}

TEST(GenerateFormula, CountErrorsComeBeforeTheFormula) {
    Tcalc calc;
    EXPECT_EQ(MessageOf([&] { GenerateFormula("abc", "1/0"); }), "'abc' ist kein gültiger Integerwert");
    EXPECT_EQ(MessageOf([&] { GenerateFormula("320 ", "1"); }), "'320 ' ist kein gültiger Integerwert");
    EXPECT_EQ(MessageOf([&] { GenerateFormula("-5", "1/0"); }), "Values (%x): the count must not be negative");
}

TEST(Generate, UnderOverflowErrorEachTypesEndsPassAndOneBeyondFails) {
    Tcalc calc;
    auto formula = [](std::int64_t v) { return (v < 0 ? "%x*0" : "%x*0+") + std::to_string(v); };
    for (ElementType type : {ElementType::S8, ElementType::U8, ElementType::S16, ElementType::U16}) {
        const ElementRange r = RangeOf(type);
        const Fit strict{type, Overflow::Error};
        const std::string range =
            std::to_string(r.min) + ".." + std::to_string(r.max) + " (" + std::string(NameOf(type)) + ")";
        for (std::int64_t v : {r.min, r.max}) {
            const SineTable t = GenerateFormula("2", formula(v), {}, {}, strict);
            EXPECT_EQ(ElementValue(t.values[1], type), v) << range;
        }
        for (std::int64_t v : {r.min - 1, r.max + 1})
            EXPECT_EQ(MessageOf([&] { GenerateFormula("2", formula(v), {}, {}, strict); }),
                      "sample 0 is " + std::to_string(v) + ", outside " + range);
    }
}

TEST(Generate, ProgressHearsOfEachFullBlockOnOneThread) {
    struct Case {
        const char* count;
        std::vector<std::int64_t> calls;
    } cases[] = {
        {"12293", {4096, 8192, 12288}},  // no call for the last, partial block
        {"8192", {4096, 8192}},
        {"4095", {}},
    };
    Tcalc calc;
    for (const Case& c : cases) {
        for (Backend backend : {Backend::Native, Backend::Text}) {
            std::vector<std::int64_t> calls;
            const std::int64_t total = std::stoll(c.count);
            const Progress record = [&](std::int64_t done, std::int64_t n) {
                EXPECT_EQ(n, total);
                calls.push_back(done);
                return true;
            };
            GenerateFormula(c.count, "%x*2", record, Engine{backend, 1});
            EXPECT_EQ(calls, c.calls) << c.count;
        }
    }
}

TEST(Generate, SamplesAreFittedToTheElement) {
    // -200, -100, 0, 100, 200: outside s8 at both ends, outside u8 and u16 below.
    struct Case {
        Fit fit;
        Samples slots;
        std::int64_t misfits;
        const char* error;
    } cases[] = {
        {{ElementType::S8, Overflow::Wrap}, {56, -100, 0, 100, -56}, 2, ""},
        {{ElementType::S8, Overflow::Clamp}, {-128, -100, 0, 100, 127}, 2, ""},
        {{ElementType::S8, Overflow::Error}, {}, 0, "sample 0 is -200, outside -128..127 (s8)"},
        {{ElementType::U8, Overflow::Wrap}, {56, 156, 0, 100, 200}, 2, ""},
        {{ElementType::U8, Overflow::Clamp}, {0, 0, 0, 100, 200}, 2, ""},
        {{ElementType::S16, Overflow::Error}, {-200, -100, 0, 100, 200}, 0, ""},
        {{ElementType::U16, Overflow::Wrap}, {-200, -100, 0, 100, 200}, 2, ""},
        {{ElementType::U16, Overflow::Clamp}, {0, 0, 0, 100, 200}, 2, ""},
        {{ElementType::U16, Overflow::Error}, {}, 0, "sample 0 is -200, outside 0..65535 (u16)"},
    };
    Tcalc calc;
    for (const Case& c : cases) {
        for (Backend path : {Backend::Native, Backend::Text}) {
            SineTable t;
            const std::string error = MessageOf([&] {
                t = GenerateFormula("5", "%x*100-200", {}, Engine{path, 1}, c.fit);
            });
            const std::string what =
                std::string(NameOf(c.fit.type)) + " " + std::to_string(static_cast<int>(c.fit.overflow));
            EXPECT_EQ(error, c.error) << what;
            EXPECT_EQ(t.values, c.slots) << what;
            EXPECT_EQ(t.misfits, c.misfits) << what;
        }
    }
}

// A generator that fails returns nothing; that the window then keeps its
// table and its plot is tested through the window.
TEST(Generate, FailuresRaiseTheErrorOfTheirKind) {
    Tcalc calc;
    SineFields bad_field;
    bad_field.soften = "1/0";
    SineFields negative;
    negative.values = "-3";
    EXPECT_THROW(GenerateFormula("10", "1/(%x-7)"), ZeroDivideError);
    EXPECT_THROW(GenerateFormula("abc", "1"), ConvertError);
    EXPECT_THROW(GenerateFormula("1", "2^70"), InvalidOpError);
    EXPECT_THROW(GenerateSine(calc, bad_field), ZeroDivideError);
    EXPECT_THROW(GenerateSine(calc, negative), InvalidOpError);
}

// A failure says beside its error which field the generator was reading
// and which sample it was computing: the lowest that fails, on any number
// of threads, as one thread would have met it.
TEST(Generate, AFailureSaysItsFieldAndItsSample) {
    struct Case {
        const char* what;
        bool formula;
        SineFields sine;
        const char* count;
        const char* text;
        FailedAt expected;
    } cases[] = {
        {"the count", true, {}, "abc", "1", {0, -1}},
        {"a negative count", true, {}, "-2", "1", {0, -1}},
        {"a formula that does not parse", true, {}, "10", "1+", {1, -1}},
        {"a formula at a sample", true, {}, "1000", "1/(%x-600)", {1, 600}},
        {"a formula glued to its index, at a sample", true, {}, "1000", "1%x/(%x-9)", {1, 9}},
        {"late in a large table", true, {}, "3000000", "1/(%x-2900000)+1/(%x-2950000)", {1, 2900000}},
        {"a sine field", false, {.values = "10", .offset = "1/0"}, "", "", {4, -1}},
        {"sine mode's first operation", false, {.frequency = "0"}, "", "", {-1, 0}},
        {"a sine sample", false, {.amplitude = "10^30"}, "", "", {-1, 1}},
    };
    for (const Case& c : cases) {
        for (const unsigned threads : {1u, 7u}) {
            SCOPED_TRACE(std::string(c.what) + ", threads " + std::to_string(threads));
            const Engine engine{Backend::Native, threads, ThreadCount::Exactly};
            SineTable table;
            Tcalc calc;
            FailedAt failed;
            EXPECT_THROW(c.formula ? GenerateFormulaInto(table, c.count, c.text, {}, engine, {}, nullptr, &failed)
                                   : GenerateSineInto(table, calc, c.sine, {}, engine, {}, nullptr, &failed),
                         Error);
            EXPECT_EQ(failed.field, c.expected.field);
            EXPECT_EQ(failed.sample, c.expected.sample);
        }
    }
}

TEST(Generate, ProgressIsReportedAndCanCancel) {
    // On one thread progress comes every few thousand samples; several
    // threads report by the clock instead (tested with the threads).
    const Engine one{Backend::Native, 1};
    Tcalc calc;
    std::vector<std::int64_t> done;
    auto record = [&](std::int64_t d, std::int64_t total) {
        EXPECT_EQ(total, 20000);
        done.push_back(d);
        return true;
    };
    EXPECT_EQ(GenerateFormula("20000", "%x", record, one).count(), 20000);
    ASSERT_FALSE(done.empty());
    EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
    EXPECT_LE(done.back(), 20000);

    SineFields f;
    f.values = "20000";
    auto cancel = [](std::int64_t, std::int64_t) { return false; };
    EXPECT_THROW(GenerateSine(calc, f, cancel, one), Cancelled);
    EXPECT_THROW(GenerateFormula("20000", "%x", cancel, one), Cancelled);
}

TEST(GenerateDeathTest, TableThatDoesNotFitInMemoryIsOutOfMemory) {
#ifdef KESTRAVO_SANITIZED
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#else
    // In a child limited to 256 MiB of address space, 2^31 - 1 samples (4 GiB)
    // cannot be had.
    auto child = [] {
        rlimit limit{256u << 20, 256u << 20};
        setrlimit(RLIMIT_AS, &limit);
        Tcalc calc;
        try {
            GenerateFormula("2147483647", "1");
        } catch (const OutOfMemoryError& e) {
            std::exit(std::string(e.what()) == "Zu wenig Arbeitsspeicher" ? 0 : 1);
        }
        std::exit(2);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
#endif
}

}  // namespace
