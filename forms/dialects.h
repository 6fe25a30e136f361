#pragma once

// What an assembler form needs to know about its assembler: one value per
// fact, held in the form's row of the output table. A line of the source is
// a template: "{n}" stands for a name, "{v}" for a number and "{m}" for that
// number less one.

#include <cstdint>
#include <span>
#include <string_view>

#include "forms/reserved_names.h"

namespace kestravo::output {

enum class HexStyle : std::uint8_t {
    ZeroX,    // 0xF9B8
    Dollar,   // $F9B8
    SuffixH,  // 0F9B8h
};

struct Dialect {
    // The directives for bytes and 16-bit words, as the assembler reads
    // values 0..255 and 0..65535.
    std::string_view byte = {};
    std::string_view word = {};
    // The directives that take negative values; empty where the assembler
    // refuses them, and negative values are written as their bit patterns.
    std::string_view signed_byte = {};
    std::string_view signed_word = {};
    // The same for 32-bit elements; empty where the assembler has none.
    std::string_view long_word = {};
    std::string_view signed_long = {};
    // What begins a comment line; empty: a /* */ block.
    std::string_view line_comment = {};
    HexStyle hex = HexStyle::ZeroX;

    // A constant {n} of value {v}.
    std::string_view constant = {};
    // The lines that make label {n} and constant {n} known to the linker;
    // empty for assemblers that make no objects to link.
    std::string_view export_label = {};
    std::string_view export_constant = {};
    // The section a table goes to by default; empty: the assembler has none.
    std::string_view section = {};
    // The lines that enter section {n} and go back to the one the includer
    // was in; an empty leave: the assembler cannot, and a file to include
    // is written without a section.
    std::string_view enter_section = {};
    std::string_view leave_section = {};
    // What a section's name may hold beyond ASCII letters, digits and "_".
    std::string_view section_chars = {};
    // The line that aligns to {v} bytes (a power of two); empty: none.
    std::string_view align = {};
    // Whether word tables are aligned to 2 unless told otherwise: for the
    // CPUs that fault on, or pay for, an odd word address.
    bool align_words = false;
    // The words a table must not be named, and whether their case counts.
    std::span<const ReservedWords> reserved = {};
    bool case_sensitive_names = false;
};

// A memory image's layout for an FPGA's or a DDS's tools: the text before
// the words, each word, what goes between two, and the text after them.
// "{w}" is a word in hexadecimal, as many digits as the element has nibbles,
// "{a}" its address in hexadecimal, "{b}" the element's bits and "{n}" the
// number of words.
struct MemoryLayout {
    std::string_view begin = {};
    std::string_view word = {};
    std::string_view separator = {};
    std::string_view end = {};
};

}  // namespace kestravo::output
