#pragma once

// The values of a source form, line by line: the loop every text form
// shares. Long tables are formatted in chunks of whole lines on several
// threads, each into its own buffer, and the chunks are written in order,
// so the bytes are the same on any number of threads.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "files/sinks.h"
#include "forms/dialects.h"
#include "forms/output.h"
#include "forms/source_text.h"
#include "table/sample_loop.h"
#include "table/sine_table.h"

namespace kestravo::output {

// How each value is written, as PutNumber writes it.
struct NumberStyle {
    Radix radix = Radix::Dec;
    HexStyle hex = HexStyle::ZeroX;
    int bytes = 2;         // hexadecimal has two digits a byte
    bool pattern = false;  // a negative value as its two's-complement bits
    // As PutCNumber writes it: C's suffixes beyond 16-bit int, the least
    // value of a wide element as a difference.
    bool c_literal = false;
    // Hexadecimal digits alone, as memory images hold them.
    bool bare = false;
};

// A line: `prefix`, at most `per_line` values with `separator` between them,
// then `end`; the last line may hold fewer.
struct LineStyle {
    std::string_view prefix;
    std::string_view separator;
    std::string_view end;
    int per_line = 1;
    // The table's last line ends so instead, where it is given.
    std::optional<std::string_view> last_end = {};
    // Where `address_digits` is not 0, each line's prefix is followed by the
    // address of its first value in as many hexadecimal digits, sample i
    // being at first_address + i, and then by `after_address`.
    int address_digits = 0;
    std::uint64_t first_address = 0;
    std::string_view after_address = {};
};

// How the lines are spread over threads.
struct Spread {
    // At most this many threads, the caller's among them, where the first
    // chunk's time says they pay; 0: up to the CPUs.
    unsigned threads = 0;
    ThreadCount count = ThreadCount::AtMost;
    // Values a chunk, rounded down to whole lines, at least one.
    std::size_t chunk_values = 32768;
};

// The part's values of the table's samples as lines.
void PutValueLines(BufferedSink& out, const SineTable& table, const Part& part, const NumberStyle& number,
                   const LineStyle& line, const Spread& spread = {});

}  // namespace kestravo::output
