#pragma once

// What the text forms share: the tables a file declares, numbers in each
// radix, and the header comment.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "table/output/dialects.h"
#include "table/output/output.h"
#include "table/sine_table.h"
#include "table/sinks.h"

namespace kestravo::output {

// One array of the file: the whole table, or its low or high bytes.
struct Part {
    enum class Take : std::uint8_t { Element, Low, High };
    std::string name;
    Take take;
    ElementType type;  // what the array holds: the table's type, or U8 for bytes
};

std::vector<Part> PartsOf(const SineTable& table, const Options& options);

// The value a slot stands for in the part: as its element reads it, or one
// of its bytes.
inline std::int64_t PartValue(std::int16_t slot, const Part& part) {
    const auto bits = static_cast<std::uint16_t>(slot);
    switch (part.take) {
    case Part::Take::Element: return ElementValue(slot, part.type);
    case Part::Take::Low: return bits & 0xFF;
    case Part::Take::High: return bits >> 8;
    }
    return 0;
}

inline bool IsSigned(ElementType type) { return type == ElementType::S8 || type == ElementType::S16; }

// `value` in decimal or hexadecimal; hexadecimal has as many digits as the
// element has nibbles. A negative value keeps its sign unless `pattern`,
// which writes its two's-complement bits in `bytes` bytes.
void PutNumber(BufferedSink& out, std::int64_t value, int bytes, Radix radix, HexStyle hex, bool pattern);

// "Made by kestravo-cli; remake with:" and the command, as lines that all
// begin with `line_comment`, or as one /* */ block when it is empty. Nothing
// when there is no command. Whatever the command holds, every line stays
// inside the comment.
void PutHeaderComment(BufferedSink& out, std::string_view command, std::string_view line_comment);
// `text` as a comment of its own line ("; TEXT" or "/* TEXT */"), kept
// inside it as above; nothing when it is empty.
void PutOneLineComment(BufferedSink& out, std::string_view text, std::string_view line_comment);

}  // namespace kestravo::output
