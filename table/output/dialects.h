#pragma once

// What an assembler form needs to know about its assembler: one value per
// fact, held in the form's row of the output table.

#include <cstdint>
#include <string_view>

namespace kestravo::output {

enum class HexStyle : std::uint8_t {
    ZeroX,    // 0xF9B8
    Dollar,   // $F9B8
    SuffixH,  // 0F9B8h
};

struct Dialect {
    // The directives for bytes and 16-bit words, as the assembler reads
    // values 0..255 and 0..65535.
    std::string_view byte;
    std::string_view word;
    // The directives that take negative values; empty where the assembler
    // refuses them, and negative values are written as their bit patterns.
    std::string_view signed_byte;
    std::string_view signed_word;
    // What begins a comment line; empty: a /* */ block.
    std::string_view line_comment;
    HexStyle hex = HexStyle::ZeroX;
};

}  // namespace kestravo::output
