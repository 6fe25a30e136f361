// The value lines of the source forms: the same bytes PutNumber writes, and
// the same on any number of threads whatever the chunks' boundaries.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "forms/forms.h"
#include "forms/value_lines.h"
#include "computed_table.h"
#include "table/readiness.h"

namespace {

using namespace kestravo;
using namespace kestravo::output;

std::string Lines(const SineTable& table, const Part& part, const NumberStyle& number, const LineStyle& line,
                  const Spread& spread = {}) {
    StringSink sink;
    BufferedSink out(sink);
    PutValueLines(out, table, part, number, line, spread);
    out.Flush();
    return sink.text;
}

// The loop the forms had, value by value.
std::string Expected(const SineTable& table, const Part& part, const NumberStyle& number, const LineStyle& line) {
    StringSink sink;
    BufferedSink out(sink);
    const auto per_line = static_cast<std::size_t>(line.per_line);
    const auto n = static_cast<std::size_t>(table.count());
    for (std::size_t i = 0; i < n; ++i) {
        out.Put(i % per_line == 0 ? line.prefix : line.separator);
        if (i % per_line == 0 && line.address_digits > 0) {
            char address[17];
            std::snprintf(address, sizeof address, "%0*llX", line.address_digits,
                          static_cast<unsigned long long>(line.first_address + i));
            out.Put(address);
            out.Put(line.after_address);
        }
        const std::int64_t value = PartValue(table, i, part);
        if (number.bare) {
            char digits[17];
            std::snprintf(digits, sizeof digits, "%0*llX", 2 * number.bytes,
                          static_cast<unsigned long long>(static_cast<std::uint64_t>(value) & MaskOf(number.bytes)));
            out.Put(digits);
        } else if (number.c_literal)
            PutCNumber(out, value, part, number.radix);
        else
            PutNumber(out, value, number.bytes, number.radix, number.hex, number.pattern);
        if (i + 1 == n)
            out.Put(line.last_end.value_or(line.end));
        else if (i % per_line == per_line - 1)
            out.Put(line.end);
    }
    out.Flush();
    return sink.text;
}

// A table of `type` holding the values.
SineTable TableOf(ElementType type, const std::vector<std::int64_t>& values) {
    SineTable t;
    t.fit = Fit{type, Overflow::Wrap};
    t.values.resize(values.size() * static_cast<std::size_t>(SlotsOf(type)));
    std::vector<std::int64_t> rounded(values);
    FitSamples(rounded.data(), static_cast<std::int32_t>(values.size()), 0, t.fit, t.values.data());
    return t;
}

// Values that reach every digit count, sign, leading letter and C suffix of
// each type, wrapped into it.
std::vector<std::int64_t> Edges() {
    std::vector<std::int64_t> values;
    for (std::int64_t v : {0LL,     1LL,     9LL,     10LL,    99LL,     100LL,        127LL,       128LL,
                           255LL,   256LL,   999LL,   1000LL,  4095LL,   9999LL,       10000LL,     32767LL,
                           32768LL, 65535LL, 65536LL, 99999LL, 100000LL, 999999LL, 1000000LL, 9999999LL,
                           10000000LL, 10009999LL, 10010000LL, 99999999LL, 100000000LL, 999999999LL, 1000000000LL,
                           2147483647LL, 4294967295LL}) {
        values.push_back(v);
        values.push_back(-v - 1);
    }
    for (std::int64_t v : {0x0A00LL, 0x9FFFLL, 0xA000LL, 0xFFFFLL, 0x00A0LL, 0x7F80LL, 0xA0000000LL})
        values.push_back(v);
    return values;
}

TEST(ValueLines, SameBytesAsEachValueWrittenByItself) {
    const LineStyle lines[] = {
        {"", "", "\n", 1},
        {"", "", ",\n", 1, ""},
        {"\t", "", ";\n", 1, {}, 5, 0xFFF0, " : "},
        {"\n    ", ", ", ",", 12},
        {"\t.a_directive_longer_than_sixteen\t", ",", "\n", 5},
    };
    for (ElementType type :
         {ElementType::S8, ElementType::U8, ElementType::S16, ElementType::U16, ElementType::S32, ElementType::U32}) {
        const SineTable table = TableOf(type, Edges());
        std::vector<Part> parts = {{"t", Part::Take::Element, type}};
        if (BytesOf(type) == 2) {
            parts.push_back({"t", Part::Take::Low, ElementType::U8});
            parts.push_back({"t", Part::Take::High, ElementType::U8});
        }
        for (const Part& part : parts) {
            for (Radix radix : {Radix::Dec, Radix::Hex}) {
                for (HexStyle hex : {HexStyle::ZeroX, HexStyle::Dollar, HexStyle::SuffixH}) {
                    for (int style = 0; style < 4; ++style) {
                        // Signed, bits, a C literal, or a memory image's bare bits.
                        const NumberStyle number{radix,      hex,       BytesOf(part.type), style == 1 || style == 3,
                                                 style == 2, style == 3};
                        if ((number.c_literal || number.bare) && hex != HexStyle::ZeroX) continue;
                        if (number.bare && radix == Radix::Dec) continue;
                        for (const LineStyle& line : lines) {
                            EXPECT_EQ(Lines(table, part, number, line), Expected(table, part, number, line))
                                << NameOf(type) << " take " << static_cast<int>(part.take) << " radix "
                                << static_cast<int>(radix) << " hex " << static_cast<int>(hex) << " style " << style
                                << " per line " << line.per_line;
                        }
                    }
                }
            }
        }
    }
}

TEST(ValueLines, SameBytesOnAnyNumberOfThreadsAroundChunkBoundaries) {
    // Chunks of 20 values: 18 on lines of 3, one line of 16; the ring of two
    // buffers a thread wraps many times over at 40 chunks.
    constexpr std::size_t kChunk = 20;
    const Part part{"t", Part::Take::Element, ElementType::S16};
    const NumberStyle number{Radix::Hex, HexStyle::SuffixH, 2, true};
    for (int per_line : {1, 3, 16}) {
        const std::size_t chunk = kChunk / static_cast<std::size_t>(per_line) * static_cast<std::size_t>(per_line);
        const LineStyle line{"\tdefw\t", ",", "\n", per_line, ";\n", 3, 7, " "};
        for (std::size_t n : {std::size_t{1}, chunk - 1, chunk, chunk + 1, 2 * chunk, 5 * chunk + 1, 40 * chunk - 1,
                              40 * chunk, 40 * chunk + 1}) {
            std::vector<std::int64_t> values(n);
            for (std::size_t i = 0; i < n; ++i) values[i] = static_cast<std::int64_t>(i * 2654435761u >> 9);
            const SineTable table = TableOf(ElementType::S16, values);
            const std::string one = Lines(table, part, number, line, {1, ThreadCount::Exactly, kChunk});
            EXPECT_EQ(one, Expected(table, part, number, line)) << per_line << " " << n;
            for (unsigned threads : {2u, 4u, 9u})
                EXPECT_EQ(Lines(table, part, number, line, {threads, ThreadCount::Exactly, kChunk}), one)
                    << per_line << " " << n << " on " << threads;
        }
    }
}

// Takes a few pieces, then fails as a full disk would.
class FailingSink final : public ByteSink {
public:
    void Write(std::string_view) override {
        if (++writes == 3) throw std::runtime_error("disk full");
    }
    int writes = 0;
};

TEST(ValueLines, AWriteThatFailsStopsTheFormattingThreads) {
    // Far more chunks than buffers, so that workers wait for the writer when
    // it fails; they must be let go and joined, not left hanging.
    const SineTable table = TableOf(ElementType::S16, std::vector<std::int64_t>(200000, 12345));
    const Part part{"t", Part::Take::Element, ElementType::S16};
    for (unsigned threads : {1u, 4u}) {
        FailingSink sink;
        BufferedSink out(sink);
        EXPECT_THROW(PutValueLines(out, table, part, {}, {"", "", "\n", 1}, {threads, ThreadCount::Exactly, 1000}),
                     std::runtime_error)
            << threads;
        EXPECT_EQ(sink.writes, 3);
    }
}

// A write that fails while the table is still being computed ends the
// writing then, on any count of threads, not once the table is complete:
// the failure is what stops the computation.
TEST(ValueLines, AWriteThatFailsWhileTheTableIsComputedEndsAtOnce) {
    const SineTable finished = TableOf(ElementType::S16, std::vector<std::int64_t>(200000, 12345));
    const Part part{"t", Part::Take::Element, ElementType::S16};
    for (unsigned threads : {1u, 4u}) {
        kestravo::testing::ComputedTable computed(finished, kestravo::testing::ComputedTable::Ending::Stalled);
        std::atomic<bool> ended{false};
        std::thread writing([&] {
            FailingSink sink;
            BufferedSink out(sink);
            try {
                PutValueLines(out, computed.table, part, {}, {"", "", "\n", 1}, {threads, ThreadCount::Exactly, 1000});
            } catch (const std::runtime_error&) {
                ended = true;
            }
        });
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!ended && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(ended) << threads << " threads: still writing while the table waits";
        computed.Release();
        writing.join();
    }
}

// A table written while it is computed: the lines come as their values
// become final, the same bytes as of the finished table, and a table
// abandoned part way ends the writing once what was final is written,
// whichever thread had taken the chunk it stops at.
TEST(ValueLines, ATableBeingComputedIsWrittenAsItsValuesBecomeFinal) {
    constexpr std::size_t kN = 50000;
    std::vector<std::int64_t> values(kN);
    for (std::size_t i = 0; i < kN; ++i) values[i] = static_cast<std::int64_t>(i * 7 % 65536) - 32768;
    const Part part{"t", Part::Take::Element, ElementType::S16};
    const LineStyle line{"", ",", "\n", 10};
    const SineTable finished = TableOf(ElementType::S16, values);
    const std::string whole = Lines(finished, part, {}, line);
    // Many times over: a thread that took a chunk and waits for its values
    // when the table is abandoned is a matter of timing.
    for (int round = 0; round < 100; ++round) {
        for (unsigned threads : {1u, 4u, 9u}) {
            for (const bool abandoned : {false, true}) {
                std::string text;
                bool ended = false;
                {
                    kestravo::testing::ComputedTable computed(
                        finished, abandoned ? kestravo::testing::ComputedTable::Ending::Abandoned
                                            : kestravo::testing::ComputedTable::Ending::Finished);
                    StringSink sink;
                    BufferedSink out(sink);
                    try {
                        PutValueLines(out, computed.table, part, {}, line, {threads, ThreadCount::Exactly, 1000});
                    } catch (const TableAbandoned&) {
                        ended = true;
                    }
                    out.Flush();
                    text = sink.text;
                }
                ASSERT_EQ(ended, abandoned) << threads;
                if (abandoned) {
                    ASSERT_EQ(whole.compare(0, text.size(), text), 0) << threads;
                    ASSERT_LT(text.size(), whole.size()) << threads;
                } else {
                    ASSERT_EQ(text, whole) << threads;
                }
            }
        }
    }
}

}  // namespace
