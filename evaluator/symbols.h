#pragma once

#include <cstdint>

#include "evaluator/extended.h"

namespace kestravo {

// Symbol codes of the scanner's tokens.
enum Symbol : std::uint8_t {
    symNumber = 1,
    symPlus = 2,
    symMinus = 3,
    symTimes = 4,
    symDivide = 5,
    symLParen = 6,
    symRParen = 7,
    symEnd = 8,
    symSin = 9,
    symCos = 10,
    symTan = 11,
    symPower = 12,
    symFactorial = 13,
    symSqrt = 14,
    symExp = 15,
    symLn = 16,
    symPi = 17,  // never delivered: the scanner turns "pi" into a number
    symSinh = 18,
    symCosh = 19,
    symTanh = 20,
    symLog = 21,
    symLd = 22,
    symArcSin = 23,
    symArcCos = 24,
    symArcTan = 25,
    symArcSinh = 26,
    symArcCosh = 27,
    symArcTanh = 28,
};

// Precedence classes; each grammar step loops while the current token is of its level.
enum Level : std::uint8_t {
    lvAdd = 0,    // + -
    lvMul = 1,    // * /
    lvPow = 2,    // ^ and the function names
    lvOther = 3,  // numbers, parentheses, !, end
};

// The current token; kept from one evaluation to the next.
struct TokenState {
    std::uint8_t CurSymbol = 0;
    std::uint8_t CurLevel = 0;
    Extended CurValue = 0;
};

}  // namespace kestravo
