#pragma once

// Tables for the output tests: every element type with negative, positive,
// boundary and wrapped samples, and a sink that keeps what it is given.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "forms/output.h"
#include "table/sine_table.h"
#include "files/sinks.h"

namespace kestravo::testing {

inline constexpr ElementType kAllTypes[] = {ElementType::S8, ElementType::U8, ElementType::S16, ElementType::U16};
inline constexpr ElementType kWideTypes[] = {ElementType::S32, ElementType::U32};

// Rounded samples fitted to `type` as the generator fits them.
inline SineTable FittedTable(const std::vector<std::int64_t>& rounded, ElementType type,
                             Overflow overflow = Overflow::Wrap) {
    SineTable t;
    t.fit = {type, overflow};
    t.values.resize(rounded.size() * static_cast<std::size_t>(SlotsOf(type)));
    const auto n = static_cast<std::int32_t>(rounded.size());
    const BlockResult r = FitSamples(rounded.data(), n, 0, t.fit, t.values.data());
    if (r.error) std::rethrow_exception(r.error);
    t.misfits += r.misfits;
    return t;
}

// The boundaries of the 32-bit types, and samples beyond them.
inline std::vector<std::int64_t> WideSamples() {
    return {0, 1, -1, 32768, -32769, 65536, 123456789, 2147483647, -2147483647 - 1, 2147483648, -2147483649LL,
            4294967295LL, 4294967296LL, 5000000000LL, -5000000000LL, -1608};
}

// The boundaries of every type, a few ordinary values and some beyond them.
inline std::vector<std::int64_t> MixedSamples() {
    return {0, 1, -1, 127, -128, 128, 255, 256, -129, 1000, -1608, 32767, -32768, 65535, 40000, -40000, 70000, 5};
}

// The mixed samples, then a ramp to `count` values: long enough for several
// lines of any width.
inline std::vector<std::int64_t> LongSamples(std::size_t count) {
    auto v = MixedSamples();
    for (std::int64_t i = 0; v.size() < count; ++i) v.push_back(i * 997 % 70001 - 35000);
    return v;
}

// Gathers the text and how it came: in how many writes, the largest how long.
class RecordingSink : public ByteSink {
public:
    void Write(std::string_view bytes) override {
        text += bytes;
        ++writes;
        largest = std::max(largest, bytes.size());
    }
    std::string text;
    int writes = 0;
    std::size_t largest = 0;
};

inline std::string Written(const SineTable& table, const output::Options& options) {
    RecordingSink sink;
    output::Write(table, options, sink);
    return sink.text;
}

// A command no shell would give, but one that must stay inside any comment.
inline constexpr std::string_view kHostileCommand =
    "kestravo-cli formula --formula '1 */ .byte 99 /* ?\?/\n\t.byte 99 \\\r\t.byte 98 \" ; // -->'";

}  // namespace kestravo::testing
