#include "table/output/dialects.h"

namespace kestravo::output {

namespace {

// Each row says what its assembler accepts as it ships: ca65 and KickAssembler
// range-check .byte/.word as unsigned, 64tass has signed directives of its
// own, xa refuses negative bytes but not negative words.
constexpr Dialect kDialects[] = {
    // format      byte      word      signed byte  signed word  comment  hex
    {"motorola", "dc.b", "dc.w", "dc.b", "dc.w", ";", HexStyle::Dollar},
    {"gas", ".byte", ".short", ".byte", ".short", "", HexStyle::ZeroX},
    {"ca65", ".byte", ".word", "", "", ";", HexStyle::Dollar},
    {"64tass", ".byte", ".word", ".char", ".sint", ";", HexStyle::Dollar},
    {"kickass", ".byte", ".word", "", "", "//", HexStyle::Dollar},
    {"acme", "!byte", "!word", "!byte", "!word", ";", HexStyle::Dollar},
    {"dasm", "dc.b", "dc.w", "dc.b", "dc.w", ";", HexStyle::Dollar},
    {"xa", ".byt", ".word", "", ".word", ";", HexStyle::Dollar},
    {"nasm", "db", "dw", "db", "dw", ";", HexStyle::ZeroX},
    {"z80", "defb", "defw", "defb", "defw", ";", HexStyle::SuffixH},
};

}  // namespace

std::span<const Dialect> Dialects() { return kDialects; }

const Dialect* FindDialect(std::string_view format) {
    for (const Dialect& d : kDialects)
        if (d.format == format) return &d;
    return nullptr;
}

}  // namespace kestravo::output
