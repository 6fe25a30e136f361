#pragma once

// What the text forms share: the tables a file declares, numbers in each
// radix, and the header comment.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files/sinks.h"
#include "forms/dialects.h"
#include "forms/output.h"
#include "table/sine_table.h"

namespace kestravo::output {

// One array of the file: the whole table, or its low or high bytes.
struct Part {
    enum class Take : std::uint8_t { Element, Low, High };
    std::string name;
    Take take;
    ElementType type;  // what the array holds: the table's type, or U8 for bytes
};

std::vector<Part> PartsOf(const SineTable& table, const Options& options);

// What the part holds of sample i: the element, or one of its bytes.
inline std::int64_t PartValue(const SineTable& table, std::size_t i, const Part& part) {
    const std::int64_t value = ValueAt(table, i);
    switch (part.take) {
    case Part::Take::Element: return value;
    case Part::Take::Low: return value & 0xFF;
    case Part::Take::High: return (value >> 8) & 0xFF;
    }
    return 0;
}

// The element's bits: all ones in `bytes` bytes.
inline std::uint64_t MaskOf(int bytes) { return (std::uint64_t{1} << (8 * bytes)) - 1; }

// `value` in decimal or hexadecimal; hexadecimal has as many digits as the
// element has nibbles. A negative value keeps its sign unless `pattern`,
// which writes its two's-complement bits in `bytes` bytes.
void PutNumber(BufferedSink& out, std::int64_t value, int bytes, Radix radix, HexStyle hex, bool pattern);

// "Made by kestravo-cli; remake with:" and the command, as lines that all
// begin with `line_comment`, or as one /* */ block when it is empty. Nothing
// when there is no command. Whatever the command holds, every line stays
// inside the comment, holds only printable ASCII and has at most
// kMaxCommentColumns columns; the command's lines, without their comment
// marks, are the command for the shell.
inline constexpr std::size_t kMaxCommentColumns = 100;
void PutHeaderComment(BufferedSink& out, std::string_view command, std::string_view line_comment);
// `text` as a comment of its own line ("; TEXT" or "/* TEXT */"), kept
// inside it and in printable ASCII as above, any other byte as \xhh;
// nothing when it is empty.
void PutOneLineComment(BufferedSink& out, std::string_view text, std::string_view line_comment);

}  // namespace kestravo::output
