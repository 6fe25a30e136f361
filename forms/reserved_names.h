#pragma once

// The words each form's reader keeps for itself: a table named like one is
// refused, or misread, by that reader. Each list holds what the reader does
// as it ships, instruction sets it accepts by default included; an entry
// "xmm{0-31}" stands for xmm0 to xmm31.

#include <span>
#include <string_view>

namespace kestravo::output {

struct ReservedWords {
    std::string_view what;  // "a register of nasm"
    std::span<const std::string_view> words;
};

// Whether `name` is `word`, or one of the names the pattern `word` stands
// for; letters compared without regard to case unless `case_sensitive`.
bool IsWord(std::string_view word, std::string_view name, bool case_sensitive);

namespace reserved {

// clang-format off
using Words = std::string_view[];

inline constexpr Words k6502 = {
    "adc", "and", "asl", "bcc", "bcs", "beq", "bit", "bmi", "bne", "bpl", "brk", "bvc", "bvs", "clc",
    "cld", "cli", "clv", "cmp", "cpx", "cpy", "dec", "dex", "dey", "eor", "inc", "inx", "iny", "jmp",
    "jsr", "lda", "ldx", "ldy", "lsr", "nop", "ora", "pha", "php", "pla", "plp", "rol", "ror", "rti",
    "rts", "sbc", "sec", "sed", "sei", "sta", "stx", "sty", "tax", "tay", "tsx", "txa", "txs", "tya",
};
inline constexpr Words k65c02 = {"bra", "phx", "phy", "plx", "ply", "stz", "trb", "tsb"};
inline constexpr Words k65816 = {
    "brl", "cop", "mvn", "mvp", "pea", "pei", "per", "phb", "phd", "phk", "plb", "pld", "rep",
    "rtl", "sep", "stp", "tcd", "tcs", "tdc", "tsc", "txy", "tyx", "wai", "xba", "xce",
};
inline constexpr Words k6510Undocumented = {
    "ahx", "alr", "anc", "arr", "axs", "dcp", "isc", "kil", "las", "lax", "rla", "rra", "sax", "sbx", "shx", "shy",
    "slo", "sre", "tas", "xaa",
};
// ca65's registers and its address-size prefixes "a:", "z:", "f:".
inline constexpr Words kCa65Registers = {"a", "x", "y", "z", "f"};
// KickAssembler's built-in constants.
inline constexpr Words kKickassConstants = {
    "pi",     "e",          "true",       "false",     "black",     "white",      "red",
    "cyan",   "purple",     "green",      "blue",      "yellow",    "orange",     "brown",
    "light_red", "dark_gray", "dark_grey", "gray", "grey", "light_green", "light_blue", "light_gray",
    "light_grey",
};

inline constexpr Words kZ80Instructions = {
    "adc", "add",  "and",  "bit",  "call", "ccf",  "cp",   "cpd",  "cpdr", "cpi",  "cpir", "cpl",  "daa",
    "dec", "di",   "djnz", "ei",   "ex",   "exx",  "halt", "im",   "in",   "inc",  "ind",  "indr", "ini",
    "inir", "jp",  "jr",   "ld",   "ldd",  "lddr", "ldi",  "ldir", "neg",  "nop",  "or",   "otdr", "otir",
    "out", "outd", "outi", "pop",  "push", "res",  "ret",  "reti", "retn", "rl",   "rla",  "rlc",  "rlca",
    "rld", "rr",   "rra",  "rrc",  "rrca", "rrd",  "rst",  "sbc",  "scf",  "set",  "sla",  "sll",  "sra",
    "srl", "sub",  "xor",
};
inline constexpr Words kZ80Registers = {
    "a", "af", "b", "bc", "c", "d", "de", "e", "h", "hl", "i", "ix", "ixh", "ixl", "iy", "iyh", "iyl", "l", "r", "sp",
};
inline constexpr Words kZ80Conditions = {"m", "nc", "nz", "p", "pe", "po", "z"};
inline constexpr Words kPasmoDirectives = {
    "db", "defb", "defl", "defm", "defs", "defw", "ds", "dw", "else", "end", "endif", "endm", "endp", "equ",
    "exitm", "if", "incbin", "include", "irp", "local", "macro", "org", "proc", "public", "rept",
};
inline constexpr Words kPasmoOperators = {"defined", "eq", "ge", "gt", "high", "le", "low", "lt",
                                          "mod", "ne", "not", "nul", "shl", "shr"};

inline constexpr Words kX86Registers = {
    "al", "ah", "ax", "eax", "rax", "bl", "bh", "bx", "ebx", "rbx", "cl", "ch", "cx", "ecx", "rcx",
    "dl", "dh", "dx", "edx", "rdx", "si", "esi", "rsi", "sil", "di", "edi", "rdi", "dil", "bp", "ebp",
    "rbp", "bpl", "sp", "esp", "rsp", "spl", "r{8-15}", "r{8-15}b", "r{8-15}w", "r{8-15}d", "cs", "ds",
    "es", "fs", "gs", "ss", "cr{0-15}", "dr{0-15}", "tr{0-7}", "st{0-7}", "mm{0-7}", "xmm{0-31}",
    "ymm{0-31}", "zmm{0-31}", "k{0-7}", "bnd{0-3}",
};
inline constexpr Words kNasmKeywords = {
    "a16",   "a32",   "a64",   "abs",    "absolute", "align",     "alignb", "at",     "bits",     "bnd",
    "byte",  "common", "cpu",  "default", "dword",   "endstruc",  "extern", "far",    "float",    "global",
    "iend",  "incbin", "lock", "long", "near",   "nobnd",    "nosplit",   "o16",    "o32",    "o64",      "org",
    "oword", "ptr",   "qword", "rel",    "rep",      "repe",      "repne",  "repnz",  "repz",     "required",
    "sectalign", "seg", "short", "static", "strict",  "struc",     "times",  "to",     "tword",    "use16",
    "use32", "use64", "wait",  "word",   "wrt",      "xacquire",  "xrelease", "yword", "zword",
};

inline constexpr Words kM68kRegisters = {
    "d{0-7}", "a{0-7}", "fp{0-7}", "fp",  "sp",    "pc",    "sr",    "ccr",  "usp",  "ssp",   "vbr",
    "cacr",   "caar",   "msp",     "isp", "sfc",   "dfc",   "fpcr",  "fpsr", "fpiar", "crp",  "srp",
    "tc",     "urp",    "mmusr",   "pcr", "itt{0-1}", "dtt{0-1}", "ac0", "acc", "macsr", "mask", "mbar",
    "rombar", "rambar", "za{0-7}", "zd{0-7}", "zpc",
};
// Words GNU as under --mri reads as something else before a colon.
inline constexpr Words kMriWords = {"bc", "dc", "nc"};

inline constexpr Words kCKeywords = {
    "alignas", "alignof", "asm", "auto", "bool", "break", "case", "char", "const", "constexpr", "continue",
    "default", "do", "double", "else", "enum", "extern", "false", "float", "for", "goto", "if", "inline",
    "int", "long", "nullptr", "register", "restrict", "return", "short", "signed", "sizeof", "static",
    "static_assert", "struct", "switch", "thread_local", "true", "typedef", "typeof", "typeof_unqual",
    "union", "unsigned", "void", "volatile", "while",
};
inline constexpr Words kCxxKeywords = {
    "and", "and_eq", "bitand", "bitor", "catch", "char8_t", "char16_t", "char32_t", "class", "co_await",
    "co_return", "co_yield", "compl", "concept", "const_cast", "consteval", "constinit", "decltype", "delete",
    "dynamic_cast", "explicit", "export", "friend", "mutable", "namespace", "new", "noexcept", "not", "not_eq",
    "operator", "or", "or_eq", "private", "protected", "public", "reinterpret_cast", "requires", "static_cast",
    "template", "this", "throw", "try", "typeid", "typename", "using", "virtual", "wchar_t", "xor", "xor_eq",
};
inline constexpr Words kStdint = {
    "int8_t", "int16_t", "int32_t", "int64_t", "uint8_t", "uint16_t", "uint32_t", "uint64_t",
    "int_least8_t", "int_least16_t", "int_least32_t", "int_least64_t", "uint_least8_t", "uint_least16_t",
    "uint_least32_t", "uint_least64_t", "int_fast8_t", "int_fast16_t", "int_fast32_t", "int_fast64_t",
    "uint_fast8_t", "uint_fast16_t", "uint_fast32_t", "uint_fast64_t", "intptr_t", "uintptr_t", "intmax_t",
    "uintmax_t", "INT8_MIN", "INT16_MIN", "INT32_MIN", "INT64_MIN", "INT8_MAX", "INT16_MAX", "INT32_MAX",
    "INT64_MAX", "UINT8_MAX", "UINT16_MAX", "UINT32_MAX", "UINT64_MAX", "INT_LEAST8_MIN", "INT_LEAST16_MIN",
    "INT_LEAST32_MIN", "INT_LEAST64_MIN", "INT_LEAST8_MAX", "INT_LEAST16_MAX", "INT_LEAST32_MAX",
    "INT_LEAST64_MAX", "UINT_LEAST8_MAX", "UINT_LEAST16_MAX", "UINT_LEAST32_MAX", "UINT_LEAST64_MAX",
    "INT_FAST8_MIN", "INT_FAST16_MIN", "INT_FAST32_MIN", "INT_FAST64_MIN", "INT_FAST8_MAX", "INT_FAST16_MAX",
    "INT_FAST32_MAX", "INT_FAST64_MAX", "UINT_FAST8_MAX", "UINT_FAST16_MAX", "UINT_FAST32_MAX",
    "UINT_FAST64_MAX", "INTPTR_MIN", "INTPTR_MAX", "UINTPTR_MAX", "INTMAX_MIN", "INTMAX_MAX", "UINTMAX_MAX",
    "PTRDIFF_MIN", "PTRDIFF_MAX", "SIG_ATOMIC_MIN", "SIG_ATOMIC_MAX", "SIZE_MAX", "WCHAR_MIN", "WCHAR_MAX",
    "WINT_MIN", "WINT_MAX", "INT8_C", "INT16_C", "INT32_C", "INT64_C", "UINT8_C", "UINT16_C", "UINT32_C",
    "UINT64_C", "INTMAX_C", "UINTMAX_C", "INT8_WIDTH", "INT16_WIDTH", "INT32_WIDTH", "INT64_WIDTH",
    "UINT8_WIDTH", "UINT16_WIDTH", "UINT32_WIDTH", "UINT64_WIDTH",
};
inline constexpr Words kCEntry = {"main"};

// Each form's lists.
inline constexpr ReservedWords kC[] = {
    {"a C keyword", kCKeywords},
    {"a C++ keyword", kCxxKeywords},
    {"a name of <stdint.h>", kStdint},
    {"the program's entry point", kCEntry},
};
inline constexpr ReservedWords kMotorola[] = {{"a register of motorola (68k)", kM68kRegisters},
                                              {"a word GNU as --mri reads otherwise", kMriWords}};
inline constexpr ReservedWords kCa65[] = {{"an instruction of ca65", k6502}, {"a register of ca65", kCa65Registers}};
inline constexpr ReservedWords kKickass[] = {{"an instruction of kickass", k6502},
                                             {"an undocumented instruction of kickass", k6510Undocumented},
                                             {"a constant of kickass", kKickassConstants}};
inline constexpr ReservedWords kAcme[] = {{"an instruction of acme", k6502}};
inline constexpr ReservedWords kXa[] = {{"an instruction of xa", k6502},
                                        {"a 65C02 instruction of xa", k65c02},
                                        {"a 65816 instruction of xa", k65816}};
inline constexpr ReservedWords kNasm[] = {{"a register of nasm", kX86Registers}, {"a keyword of nasm", kNasmKeywords}};
inline constexpr ReservedWords kZ80[] = {{"an instruction of z80", kZ80Instructions},
                                         {"a register of z80", kZ80Registers},
                                         {"a condition of z80", kZ80Conditions},
                                         {"a directive of z80 (pasmo)", kPasmoDirectives},
                                         {"an operator of z80 (pasmo)", kPasmoOperators}};

// clang-format on

}  // namespace reserved

}  // namespace kestravo::output
