#pragma once

// The formula language's keywords and functions, the exponential behind "^"
// and the factorial: shared by the interpreter, the compiler and the
// generators, so that each computes exactly as the others do.

#include <cstdint>
#include <string_view>

#include "evaluator/extended.h"
#include "evaluator/x87.h"

namespace kestravo {

// The instructions' range: beyond it sine and cosine are taken as 0.
inline constexpr Extended kTrigRange = 0x1p63L;

inline Extended Sine(Extended x) { return x87::FAbs(x) >= kTrigRange ? 0 : x87::FSin(x); }
inline Extended Cosine(Extended x) { return x87::FAbs(x) >= kTrigRange ? 0 : x87::FCos(x); }

// 2^t as the exponential computes it: 2^f - 1 by f2xm1 for the part f off
// the nearest integer m, plus 1, scaled by 2^m. No check: for a t whose
// result is known to be finite.
inline Extended Exp2Unchecked(Extended t) {
    using namespace x87;
    const Extended m = FRndInt(t);
    return FScale(F2XM1(t - m) + 1, m);
}

// e^x as 2^t, t = x * log2(e).
inline Extended Exp(Extended x) {
    const Extended r = Exp2Unchecked(x87::Mul(x, x87::LdL2E()));
    if (x87::IsInf(r)) RaiseOverflow();
    return r;
}

Extended Ln(Extended x);
// acc ^ r: exp(ln(acc) * r), defined for a positive base only.
Extended RaisePower(Extended acc, Extended r);
Extended Factorial(Extended x);

using UnaryFunction = Extended (*)(Extended);

// One keyword: its name, its symbol code and, for the seventeen functions,
// what it computes ("pi" has none: the scanner turns it into a number).
struct vbwrec {
    std::string_view name;
    std::uint8_t symbol;
    UnaryFunction function;
};

// Every keyword, in the order the scanner searches them.
extern const vbwrec KeywordTable[18];

// True for the seventeen function symbols.
bool IsFunctionSymbol(std::uint8_t symbol);
// One of the seventeen functions by its symbol code; any other code raises
// "\"A function\" expected.".
Extended ApplyFunction(std::uint8_t symbol, Extended x);

}  // namespace kestravo
