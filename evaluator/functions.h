#pragma once

// The formula language's functions, the exponential behind "^" and the
// factorial: shared by the interpreter and anything else that must compute
// exactly as it does.

#include <cstdint>

#include "evaluator/extended.h"

namespace kestravo {

Extended Exp(Extended x);
Extended Ln(Extended x);
// acc ^ r: exp(ln(acc) * r), defined for a positive base only.
Extended RaisePower(Extended acc, Extended r);
Extended Factorial(Extended x);

// True for the seventeen function symbols.
bool IsFunctionSymbol(std::uint8_t symbol);
// One of the seventeen functions by its symbol code.
Extended ApplyFunction(std::uint8_t symbol, Extended x);

}  // namespace kestravo
