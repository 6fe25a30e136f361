#pragma once

// What an assembler form needs to know about its assembler: one value per
// fact, held in the form's row of the output table. A line of the source is
// a template: "{n}" stands for a name, "{v}" for a number, "{m}" for that
// number less one and "{f}" for a section's flags.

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

// The flags a section is given where its name begins so: `prefix` itself, or
// `prefix` and then a "." and more. A row with an empty prefix takes any name.
struct SectionFlags {
    std::string_view prefix;
    std::string_view flags;
};

// How a form's reader takes the names of the tables: the first character,
// how many characters it reads, and the words it keeps for itself.
struct NameRules {
    // Whether a name may begin with "_", where the reader takes it as an
    // ordinary name.
    bool leading_underscore = false;
    // The longest name the reader takes, leaving room for the names a table
    // adds to it (NAME_LENGTH and its kin); 0: as long as the product takes
    // (kMaxNameLength).
    std::size_t longest = 0;
    // The words a table must not be named, and whether their case counts.
    std::span<const ReservedWords> reserved = {};
    bool case_sensitive_words = false;
    // Whether two names that differ only in case are one name to the reader.
    bool fold_case = false;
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
    // The lines that enter section {n}, with flags {f}, and go back to the
    // one the includer was in; an empty leave: the assembler cannot, and a
    // file to include is written without a section.
    std::string_view enter_section = {};
    std::string_view leave_section = {};
    // The flags of a section by its name, the first row that matches.
    std::span<const SectionFlags> section_flags = {};
    // What a section's name may hold beyond ASCII letters, digits and "_".
    std::string_view section_chars = {};
    // The sections that hold no initialised data where this form's tables
    // are linked, or that mean something else to the toolchain, with what
    // they are; each with its dotted subsections (".bss" and ".bss.x").
    std::span<const ReservedWords> dataless_sections = {};
    // The line that aligns to {v} bytes (a power of two); empty: none.
    std::string_view align = {};
    // A line after an aligned label {n} that stops the link where the
    // linker placed it elsewhere: for assemblers whose alignment only asks
    // the linker.
    std::string_view check_align = {};
    // Whether word tables are aligned to 2 unless told otherwise: for the
    // CPUs that fault on, or pay for, an odd word address.
    bool align_words = false;
    // The longest line the assembler reads, in bytes; 0: no limit met.
    std::size_t max_line = 0;
    // The bytes its CPU addresses, which a table must fit; 0: no limit met.
    std::int64_t address_space = 0;
    NameRules names = {};
};

// A memory image's layout for an FPGA's or a DDS's tools: the text before
// the words, each word, what goes between two, and the text after them.
// "{w}" is a word in the radix, hexadecimal with as many digits as the
// element has nibbles, "{a}" its address in hexadecimal, "{b}" the element's
// bits, "{n}" the number of words and "{r}" the radix's word.
struct MemoryLayout {
    std::string_view begin = {};
    std::string_view word = {};
    std::string_view separator = {};
    std::string_view end = {};
    // The words "{r}" stands for: for hexadecimal, and for decimal of a
    // signed and of an unsigned element; an empty decimal: the format has
    // hexadecimal only.
    std::string_view hex_radix = {};
    std::string_view signed_radix = {};
    std::string_view unsigned_radix = {};
};

}  // namespace kestravo::output
