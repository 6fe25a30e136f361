#pragma once

// The words each assembler keeps for itself: a table named like one is
// refused or misread by it, where the table is defined or where the
// includer refers to it. Each list holds what the assembler does as it
// ships, instruction sets it accepts by default included, found by asking
// it; an entry "xmm{0-31}" stands for xmm0 to xmm31, and "__*__" for any
// name that begins and ends with "__". The C forms' words are in
// c_reserved_names.h.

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

// nasm's directives and standard macros, which it reads as such even where
// a label stands, or where the includer's line names the table second.
inline constexpr Words kNasmDirectives = {
    "asp", "export", "istruc", "no_dead_strip", "osabi", "osp", "safeseh", "section", "segment",
    "subsections_via_symbols", "__*__",
};
inline constexpr Words kNasmMoreRegisters = {"segr6", "segr7", "tmm{0-7}"};

// 64tass's built-in functions, types and constants: a label named so
// shadows one, which -Wall reports where the label is used.
inline constexpr Words k64tassBuiltins = {
    "a", "abs", "acos", "addr", "all", "any", "asin", "atan", "atan2", "binary", "bits", "bool", "byte",
    "cbrt", "ceil", "char", "cos", "cosh", "deg", "dict", "dint", "dword", "exp", "false", "float", "floor",
    "format", "frac", "hypot", "int", "len", "lint", "list", "log", "log10", "long", "namespace", "p", "pi",
    "pow", "rad", "random", "range", "register", "repr", "round", "rta", "s", "sign", "sin", "sinh", "sint",
    "size", "sort", "sqrt", "str", "tan", "tanh", "true", "trunc", "tuple", "type", "word", "x", "y",
};
// The 65816's registers, which 64tass reads after a comma in a list of data.
inline constexpr Words k64tassAfterComma = {"b", "d", "r", "z"};
// What dasm reads as an index register after a comma, the value dropped:
// the register alone, or followed by "_".
inline constexpr Words kDasmAfterComma = {"x", "y", "sp", "x_*", "y_*", "sp_*"};
// ACME's operator words that cannot begin an expression: "!word not" is
// the operator, never the label.
inline constexpr Words kAcmeOperators = {"not"};
// Rockwell's bit instructions, which xa reads without their bit number.
inline constexpr Words kXaRockwell = {"bbr", "bbs", "rmb", "smb", "wdb"};

inline constexpr Words kM68kRegisters = {
    "d{0-7}", "a{0-7}", "fp{0-7}", "fp",  "sp",    "pc",    "sr",    "ccr",  "usp",  "ssp",   "vbr",
    "cacr",   "caar",   "msp",     "isp", "sfc",   "dfc",   "fpcr",  "fpsr", "fpiar", "crp",  "srp",
    "tc",     "urp",    "mmusr",   "pcr", "itt{0-1}", "dtt{0-1}", "ac0", "acc", "macsr", "mask", "mbar",
    "rombar", "rambar", "za{0-7}", "zd{0-7}", "zpc",
};
// Words GNU as under --mri reads as something else before a colon.
inline constexpr Words kMriWords = {"bc", "dc", "nc"};

// Each form's lists.
inline constexpr ReservedWords kMotorola[] = {{"a register of motorola (68k)", kM68kRegisters},
                                              {"a word GNU as --mri reads otherwise", kMriWords}};
inline constexpr ReservedWords kCa65[] = {{"an instruction of ca65", k6502}, {"a register of ca65", kCa65Registers}};
inline constexpr ReservedWords kKickass[] = {{"an instruction of kickass", k6502},
                                             {"an undocumented instruction of kickass", k6510Undocumented},
                                             {"a constant of kickass", kKickassConstants}};
inline constexpr ReservedWords k64tass[] = {{"a built-in of 64tass", k64tassBuiltins},
                                            {"a register 64tass reads after a comma", k64tassAfterComma}};
inline constexpr ReservedWords kDasm[] = {{"an index register dasm reads after a comma", kDasmAfterComma}};
inline constexpr ReservedWords kAcme[] = {{"an instruction of acme", k6502}, {"an operator of acme", kAcmeOperators}};
inline constexpr ReservedWords kXa[] = {{"an instruction of xa", k6502},
                                        {"a 65C02 instruction of xa", k65c02},
                                        {"a 65816 instruction of xa", k65816},
                                        {"an instruction xa reads without its bit number", kXaRockwell}};
inline constexpr ReservedWords kNasm[] = {{"a register of nasm", kX86Registers},
                                          {"a register of nasm", kNasmMoreRegisters},
                                          {"a keyword of nasm", kNasmKeywords},
                                          {"a directive or standard macro of nasm", kNasmDirectives}};
inline constexpr ReservedWords kZ80[] = {{"an instruction of z80", kZ80Instructions},
                                         {"a register of z80", kZ80Registers},
                                         {"a condition of z80", kZ80Conditions},
                                         {"a directive of z80 (pasmo)", kPasmoDirectives},
                                         {"an operator of z80 (pasmo)", kPasmoOperators}};

// clang-format on

}  // namespace reserved

}  // namespace kestravo::output
