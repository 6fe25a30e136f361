/*
 * Decides whether a name collides with a word that some assembler keeps for itself, by looking it
 * up in one list shared by all dialects. The name is put in lower case once and then compared with
 * each entry in turn. IsValidName in output.cpp calls this after its C checks, so a name refused
 * for one assembler is refused for every format. IsValidCName leaves this test out, for names that
 * only C reads.
 */
#include "table/output/reserved_names.h"

#include "evaluator/ascii.h"

namespace kestravo::output {

namespace {

// ca65, acme and xa refuse their CPU's instructions as labels, pasmo the
// Z80's and its own directives; nasm and GNU as refuse register names.
constexpr std::string_view kReserved[] = {
    // 6502 and 65C02 instructions and registers
    "adc", "and", "asl", "bcc", "bcs", "beq", "bit", "bmi", "bne", "bpl", "bra", "brk", "bvc", "bvs", "clc",
    "cld", "cli", "clv", "cmp", "cpx", "cpy", "dec", "dex", "dey", "eor", "inc", "inx", "iny", "jmp", "jsr",
    "lda", "ldx", "ldy", "lsr", "nop", "ora", "pha", "php", "phx", "phy", "pla", "plp", "plx", "ply", "rol",
    "ror", "rti", "rts", "sbc", "sec", "sed", "sei", "sta", "stx", "sty", "stz", "tax", "tay", "trb", "tsb",
    "tsx", "txa", "txs", "tya", "a", "x", "y",
    // Z80 instructions, registers and conditions
    "add", "call", "ccf", "cp", "cpd", "cpdr", "cpi", "cpir", "cpl", "daa", "di", "djnz", "ei", "ex", "exx",
    "halt", "im", "in", "ind", "indr", "ini", "inir", "jp", "jr", "ld", "ldd", "lddr", "ldi", "ldir", "neg",
    "or", "otdr", "otir", "out", "outd", "outi", "pop", "push", "res", "ret", "reti", "retn", "rl", "rla",
    "rlc", "rlca", "rld", "rr", "rra", "rrc", "rrca", "rrd", "rst", "scf", "set", "sla", "sll", "sra", "srl",
    "sub", "xor", "b", "c", "d", "e", "h", "l", "f", "i", "r", "af", "bc", "de", "hl", "ix", "iy", "ixh",
    "ixl", "iyh", "iyl", "nz", "z", "nc", "po", "pe", "p", "m",
    // 68k registers
    "d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7", "a0", "a1", "a2", "a3", "a4", "a5", "a6", "a7", "sp",
    "pc", "sr", "ccr", "usp", "ssp", "fp",
    // x86 registers
    "al", "ah", "ax", "eax", "rax", "bl", "bh", "bx", "ebx", "rbx", "cl", "ch", "cx", "ecx", "rcx", "dl",
    "dh", "dx", "edx", "rdx", "si", "esi", "rsi", "sil", "edi", "rdi", "dil", "bp", "ebp", "rbp", "bpl",
    "esp", "rsp", "spl", "r8", "r9", "r10", "r11", "r12", "r13", "r14", "r15", "r8b", "r9b", "r10b", "r11b",
    "r12b", "r13b", "r14b", "r15b", "r8w", "r9w", "r10w", "r11w", "r12w", "r13w", "r14w", "r15w", "r8d",
    "r9d", "r10d", "r11d", "r12d", "r13d", "r14d", "r15d", "cs", "ds", "es", "fs", "gs", "ss", "ip", "eip",
    "rip",
    // directives and size words
    "byte", "word", "dword", "qword", "db", "dw", "dd", "dq", "dt", "dc", "defb", "defw", "defm", "defs",
    "equ", "org", "end", "align", "macro", "endm", "include", "incbin", "section", "segment", "times",
    "if", "else", "endif",
};

}  // namespace

// Only whole words match: "HL" is refused because "hl" is listed, while "hl_table" passes. An
// empty name matches nothing and gives false, so its rejection is left to IsValidCName.
bool IsReservedName(std::string_view name) {
    // Only the name is lowered, not the list, so an entry with a capital letter in it would never
    // match.
    const std::string lower = LowerAscii(name);
    // The first match ends the search, so a word may stand in two groups, as "bpl" does as an
    // instruction and as a register.
    for (std::string_view word : kReserved)
        if (word == lower) return true;
    return false;
}

}  // namespace kestravo::output
