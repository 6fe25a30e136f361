// The value lines of the source forms: the same bytes PutNumber writes, and
// the same on any number of threads whatever the chunks' boundaries.

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "table/output/value_lines.h"

namespace {

using namespace kestravo;
using namespace kestravo::output;

std::string Lines(const std::vector<std::int16_t>& slots, const Part& part, const NumberStyle& number,
                  const LineStyle& line, const Spread& spread = {}) {
    StringSink sink;
    BufferedSink out(sink);
    PutValueLines(out, slots, part, number, line, spread);
    out.Flush();
    return sink.text;
}

// The loop the forms had, value by value.
std::string Expected(const std::vector<std::int16_t>& slots, const Part& part, const NumberStyle& number,
                     const LineStyle& line) {
    StringSink sink;
    BufferedSink out(sink);
    const auto per_line = static_cast<std::size_t>(line.per_line);
    for (std::size_t i = 0; i < slots.size(); ++i) {
        out.Put(i % per_line == 0 ? line.prefix : line.separator);
        PutNumber(out, PartValue(slots[i], part), number.bytes, number.radix, number.hex, number.pattern);
        if (i % per_line == per_line - 1 || i + 1 == slots.size()) out.Put(line.end);
    }
    out.Flush();
    return sink.text;
}

// Slots whose values reach every digit count, sign and leading letter.
std::vector<std::int16_t> Edges() {
    std::vector<std::int16_t> slots;
    for (int v : {0, 1, 9, 10, 99, 100, 127, 128, 255, 256, 999, 1000, 4095, 9999, 10000, 32767}) {
        slots.push_back(static_cast<std::int16_t>(v));
        slots.push_back(static_cast<std::int16_t>(-v - 1));
    }
    for (int v : {0x0A00, 0x9FFF, 0xA000, 0xFFFF, 0x00A0, 0x7F80}) slots.push_back(static_cast<std::int16_t>(v));
    return slots;
}

TEST(ValueLines, SameBytesAsEachValueWrittenByItself) {
    const Part parts[] = {
        {"t", Part::Take::Element, ElementType::S16}, {"t", Part::Take::Element, ElementType::U16},
        {"t", Part::Take::Element, ElementType::S8},  {"t", Part::Take::Element, ElementType::U8},
        {"t", Part::Take::Low, ElementType::U8},      {"t", Part::Take::High, ElementType::U8},
    };
    const LineStyle lines[] = {
        {"", "", "\n", 1},
        {"\n    ", ", ", ",", 12},
        {"\t.a_directive_longer_than_sixteen\t", ",", "\n", 5},
    };
    const std::vector<std::int16_t> slots = Edges();
    for (const Part& part : parts) {
        for (Radix radix : {Radix::Dec, Radix::Hex}) {
            for (HexStyle hex : {HexStyle::ZeroX, HexStyle::Dollar, HexStyle::SuffixH}) {
                for (bool pattern : {false, true}) {
                    const NumberStyle number{radix, hex, BytesOf(part.type), pattern};
                    for (const LineStyle& line : lines) {
                        EXPECT_EQ(Lines(slots, part, number, line), Expected(slots, part, number, line))
                            << NameOf(part.type) << " take " << static_cast<int>(part.take) << " radix "
                            << static_cast<int>(radix) << " hex " << static_cast<int>(hex) << " pattern " << pattern
                            << " per line " << line.per_line;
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
        const LineStyle line{"\tdefw\t", ",", "\n", per_line};
        for (std::size_t n : {std::size_t{1}, chunk - 1, chunk, chunk + 1, 2 * chunk, 5 * chunk + 1, 40 * chunk - 1,
                              40 * chunk, 40 * chunk + 1}) {
            std::vector<std::int16_t> slots(n);
            for (std::size_t i = 0; i < n; ++i) slots[i] = static_cast<std::int16_t>(i * 2654435761u >> 9);
            const std::string one = Lines(slots, part, number, line, {1, ThreadCount::Exactly, kChunk});
            EXPECT_EQ(one, Expected(slots, part, number, line)) << per_line << " " << n;
            for (unsigned threads : {2u, 4u, 9u})
                EXPECT_EQ(Lines(slots, part, number, line, {threads, ThreadCount::Exactly, kChunk}), one)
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
    const std::vector<std::int16_t> slots(200000, 12345);
    const Part part{"t", Part::Take::Element, ElementType::S16};
    for (unsigned threads : {1u, 4u}) {
        FailingSink sink;
        BufferedSink out(sink);
        EXPECT_THROW(PutValueLines(out, slots, part, {}, {"", "", "\n", 1}, {threads, ThreadCount::Exactly, 1000}),
                     std::runtime_error)
            << threads;
        EXPECT_EQ(sink.writes, 3);
    }
}

}  // namespace
