#pragma once

// The x87 instructions the evaluator's results are defined by, and the
// arithmetic of the formula language with its faults turned into errors.
// Inputs are always finite (no NaN or infinity ever leaves the evaluator), so
// each fault can be told from the operands and the result alone; nothing here
// depends on the FPU's sticky flags, which keeps it exact on any thread.

#include <cstdint>

#include "evaluator/errors.h"
#include "evaluator/extended.h"

namespace kestravo::x87 {

// 0x037F: all exceptions masked, 64-bit precision, round to nearest.
inline constexpr std::uint16_t kControlWord = 0x037F;

// Results depend on precision and rounding control; a thread that computes
// samples calls this first in case its creator changed them.
inline void SetControlWord() {
    std::uint16_t cw = kControlWord;
    asm volatile("fldcw %0" : : "m"(cw));
}

inline std::uint16_t ControlWord() {
    std::uint16_t cw;
    asm volatile("fnstcw %0" : "=m"(cw));
    return cw;
}

inline void LoadControlWord(std::uint16_t cw) { asm volatile("fldcw %0" : : "m"(cw)); }

// The x87 environment as fnstenv stores it: control word, status word, tag
// word, then where the last instruction was.
struct Environment {
    std::uint16_t control;
    std::uint16_t unused0;
    std::uint16_t status;
    std::uint16_t unused1;
    std::uint16_t tags;
    std::uint16_t rest[9];
};
static_assert(sizeof(Environment) == 28);

// For an entry point of the core that computes: sets the control word results
// are defined for, with every exception masked, and gives the caller back on
// every way out exactly the state it had: its control word and its sticky
// flags, so that neither an exception it unmasked nor its own flags meet the
// flags computing leaves. The outermost scope on a thread saves and restores
// the environment (some 130 ns); a nested one only the control word, in case
// a library the caller loaded changed it meanwhile.
class ControlWordScope {
public:
    ControlWordScope() {
        if (depth_++ == 0) {
            asm volatile("fnstenv %0" : "=m"(outer_));
        } else {
            saved_ = ControlWord();
        }
        SetControlWord();
    }
    ~ControlWordScope() {
        if (--depth_ > 0) {
            LoadControlWord(saved_);
            return;
        }
        // The register stack is the compiler's: its top and its tags stay.
        constexpr std::uint16_t kTop = 0x3800;
        Environment now;
        asm volatile("fnstenv %0" : "=m"(now));
        outer_.status = static_cast<std::uint16_t>((outer_.status & ~kTop) | (now.status & kTop));
        outer_.tags = now.tags;
        asm volatile("fldenv %0" : : "m"(outer_));
    }
    ControlWordScope(const ControlWordScope&) = delete;
    ControlWordScope& operator=(const ControlWordScope&) = delete;

private:
    static inline thread_local int depth_ = 0;
    Environment outer_;
    std::uint16_t saved_ = 0;
};

inline Extended FSin(Extended x) {
    Extended r;
    asm("fsin" : "=t"(r) : "0"(x));
    return r;
}

inline Extended FCos(Extended x) {
    Extended r;
    asm("fcos" : "=t"(r) : "0"(x));
    return r;
}

// fptan pushes 1.0 after the tangent; drop it.
inline Extended FPTan(Extended x) {
    Extended r;
    asm("fptan\n\tfstp %%st(0)" : "=t"(r) : "0"(x));
    return r;
}

// y * log2(x)
inline Extended FYL2X(Extended x, Extended y) {
    Extended r;
    asm("fyl2x" : "=t"(r) : "0"(x), "u"(y) : "st(1)");
    return r;
}

// y * log2(1 + x), for |x| < 1 - sqrt(2)/2
inline Extended FYL2XP1(Extended x, Extended y) {
    Extended r;
    asm("fyl2xp1" : "=t"(r) : "0"(x), "u"(y) : "st(1)");
    return r;
}

// 2^x - 1, for |x| <= 1
inline Extended F2XM1(Extended x) {
    Extended r;
    asm("f2xm1" : "=t"(r) : "0"(x));
    return r;
}

// x * 2^trunc(m)
inline Extended FScale(Extended x, Extended m) {
    Extended r;
    asm("fscale" : "=t"(r) : "0"(x), "u"(m));
    return r;
}

// Round to an integer by the current rounding control: nearest, ties to even.
inline Extended FRndInt(Extended x) {
    Extended r;
    asm("frndint" : "=t"(r) : "0"(x));
    return r;
}

// atan(y / x) with the quadrant of (x, y)
inline Extended FPAtan(Extended y, Extended x) {
    Extended r;
    asm("fpatan" : "=t"(r) : "0"(x), "u"(y) : "st(1)");
    return r;
}

inline Extended FSqrt(Extended x) {
    Extended r;
    asm("fsqrt" : "=t"(r) : "0"(x));
    return r;
}

inline Extended FAbs(Extended x) { return x < 0 ? -x : x; }

inline bool IsInf(Extended x) { return x - x != 0; }

inline Extended LdLn2() {
    Extended r;
    asm("fldln2" : "=t"(r));
    return r;
}

inline Extended LdLg2() {
    Extended r;
    asm("fldlg2" : "=t"(r));
    return r;
}

inline Extended LdL2E() {
    Extended r;
    asm("fldl2e" : "=t"(r));
    return r;
}

inline Extended Add(Extended a, Extended b) {
    Extended r = a + b;
    if (IsInf(r)) RaiseOverflow();
    return r;
}

inline Extended Sub(Extended a, Extended b) {
    Extended r = a - b;
    if (IsInf(r)) RaiseOverflow();
    return r;
}

inline Extended Mul(Extended a, Extended b) {
    Extended r = a * b;
    if (IsInf(r)) RaiseOverflow();
    return r;
}

inline Extended Div(Extended a, Extended b) {
    if (b == 0) {
        if (a == 0) RaiseInvalidOp();
        RaiseZeroDivide();
    }
    Extended r = a / b;
    if (IsInf(r)) RaiseOverflow();
    return r;
}

// Rounded to nearest with ties to even; beyond the 64-bit range the
// conversion is invalid.
inline std::int64_t RoundToInt64(Extended x) {
    Extended r = FRndInt(x);
    if (!(r >= -0x1p63L && r < 0x1p63L)) RaiseInvalidOp();
    return static_cast<std::int64_t>(r);
}

// Rounded by the rounding control (to nearest, ties to even) and stored as
// 64 bits, for a value known to lie within them: one fistp, without the
// frndint and the control-word loads of a C++ conversion.
inline std::int64_t FIStP(Extended x) {
    std::int64_t v;
    asm("fistpll %0" : "=m"(v) : "t"(x) : "st");
    return v;
}

// The control word's rounding control, bits 10 and 11: 0 to nearest (ties
// to even), and these.
inline constexpr std::uint16_t kRoundingControl = 0x0C00;
inline constexpr std::uint16_t kRoundDown = 0x0400;
inline constexpr std::uint16_t kRoundUp = 0x0800;
inline constexpr std::uint16_t kRoundTowardZero = 0x0C00;

// values[0 .. count - 1] stored as 64-bit integers, one fistp each, under
// control word `cw`; the caller's is loaded again after. A value whose
// integer lies beyond 64 bits gives the integer indefinite, which is also
// the least 64-bit integer. One asm, so that no conversion can move out from
// under its control word; it pushes one register, so it clobbers the whole
// x87 stack (clang takes no clobber of st(7) alone) and the compiler keeps
// nothing there across it.
inline void FIStPBlock(const Extended* values, std::int32_t count, std::int64_t* out, std::uint16_t cw) {
    if (count <= 0) return;
    const std::uint16_t caller = ControlWord();
    asm volatile(
        "fldcw %[cw]\n"
        "1:\n\t"
        "fldt (%[v])\n\t"
        "fistpll (%[o])\n\t"
        "addq %[step], %[v]\n\t"
        "addq $8, %[o]\n\t"
        "decl %[n]\n\t"
        "jnz 1b\n\t"
        "fldcw %[caller]"
        : [v] "+r"(values), [o] "+r"(out), [n] "+r"(count)
        : [cw] "m"(cw), [caller] "m"(caller), [step] "i"(sizeof(Extended))
        : "memory", "cc", "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)");
}

// Truncated toward zero; beyond the 64-bit range the conversion is invalid.
inline std::int64_t TruncToInt64(Extended x) {
    if (!(x > -0x1p63L - 1 && x < 0x1p63L)) RaiseInvalidOp();
    return static_cast<std::int64_t>(x);
}

}  // namespace kestravo::x87
