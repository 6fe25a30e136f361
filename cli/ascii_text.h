#pragma once

// The tables file as the packaged TOML parser is given it: ASCII only, as
// its Unicode tables fail on many characters beyond it (toml++ 3.3.0 reaches
// an unreachable point). Every character beyond ASCII in a string becomes
// its \u escape, in a comment a "?"; a literal string holding one becomes a
// basic string. What the parser cannot be given, or would tell wrongly, is
// refused first at its place: bytes of invalid UTF-8, characters beyond
// ASCII outside quotes, strings without their closing quotes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/file_fault.h"

namespace kestravo::cli {

class AsciiText {
public:
    // Throws FileFault.
    explicit AsciiText(std::string_view text);

    const std::string& text() const { return text_; }
    // The place in the file of a place in text().
    Place Original(Place place) const;

private:
    // Where text() spends `width` columns on one character of the file.
    struct Wide {
        std::uint32_t column;
        std::uint32_t width;
    };
    friend class AsciiWriter;

    std::string text_;
    std::vector<std::vector<Wide>> lines_;  // each line's, from line 1
};

}  // namespace kestravo::cli
