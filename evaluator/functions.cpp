#include "evaluator/functions.h"

#include <array>

#include "evaluator/errors.h"
#include "evaluator/symbols.h"
#include "evaluator/x87.h"

namespace kestravo {

using namespace x87;

namespace {

constexpr Extended kTanhLimit = 5678.22249441322L;
constexpr Extended kHyperbolicLarge = 1e10L;
constexpr Extended kArcTanhInfinity = 1.1e4932L;

Extended FactorTimesLog2(Extended x, Extended factor) {
    if (x == 0) RaiseZeroDivide();
    if (x < 0) RaiseInvalidOp();
    return FYL2X(x, factor);
}

// ln(1 + y) for y >= 0: from y itself while it is small, where rounding 1 + y
// would lose its low bits.
Extended LnOnePlus(Extended y) {
    if (y >= 0 && y < 0.25L) return FYL2XP1(y, LdLn2());
    return Ln(Add(1, y));
}

Extended Tan(Extended x) {
    if (FAbs(x) >= kTrigRange) RaiseInvalidOp();
    return FPTan(x);
}

Extended Log(Extended x) { return FactorTimesLog2(x, LdLg2()); }
Extended Ld(Extended x) { return FactorTimesLog2(x, 1); }
Extended ArcTan(Extended x) { return FPAtan(x, 1); }

Extended Sqrt(Extended x) {
    if (x < 0) RaiseInvalidOp();
    return FSqrt(x);
}

Extended Sinh(Extended x) {
    Extended h = Exp(x) / 2;
    return Sub(h, Div(0.25L, h));
}

Extended Cosh(Extended x) {
    Extended h = Exp(x) / 2;
    return Add(h, Div(0.25L, h));
}

Extended Tanh(Extended x) {
    if (x > kTanhLimit) return 1;
    if (x < -kTanhLimit) return -1;
    Extended e = Exp(x);
    Extended g = Mul(e, e);
    return Div(Sub(g, 1), Add(g, 1));
}

Extended ArcSin(Extended x) {
    if (FAbs(x) > 1) RaiseInvalidOp();
    return FPAtan(x, FSqrt(1 - x * x));
}

Extended ArcCos(Extended x) {
    if (FAbs(x) > 1) RaiseInvalidOp();
    return FPAtan(FSqrt(1 - x * x), x);
}

Extended ArcSinh(Extended x) {
    if (x == 0) return 0;
    Extended a = FAbs(x);
    Extended r;
    if (a > kHyperbolicLarge) {
        r = Add(LdLn2(), Ln(a));
    } else {
        Extended a2 = a * a;
        r = LnOnePlus(a + a2 / (FSqrt(a2 + 1) + 1));
    }
    return x < 0 ? -r : r;
}

Extended ArcCosh(Extended x) {
    if (x <= 1) return 0;
    if (x > kHyperbolicLarge) return Add(LdLn2(), Ln(x));
    return Ln(x + FSqrt((x - 1) * (x + 1)));
}

Extended ArcTanh(Extended x) {
    if (x == 0) return 0;
    Extended a = FAbs(x);
    Extended r = a >= 1 ? kArcTanhInfinity : 0.5L * LnOnePlus(Div(2 * a, 1 - a));
    return x < 0 ? -r : r;
}

}  // namespace

Extended Ln(Extended x) { return FactorTimesLog2(x, LdLn2()); }

Extended RaisePower(Extended acc, Extended r) { return Exp(Mul(Ln(acc), r)); }

Extended Factorial(Extended x) {
    auto n = static_cast<std::int32_t>(static_cast<std::uint32_t>(TruncToInt64(x)));
    Extended r = 1;
    for (std::int32_t k = 1; k <= n; ++k) r = Mul(k, r);
    return r;
}

constexpr vbwrec KeywordTable[18] = {
    {"cos", symCos, Cosine},
    {"sin", symSin, Sine},
    {"sqrt", symSqrt, Sqrt},
    {"exp", symExp, Exp},
    {"ln", symLn, Ln},
    {"log", symLog, Log},
    {"ld", symLd, Ld},
    {"pi", symPi, nullptr},
    {"sinh", symSinh, Sinh},
    {"cosh", symCosh, Cosh},
    {"tanh", symTanh, Tanh},
    {"arcsinh", symArcSinh, ArcSinh},
    {"arccosh", symArcCosh, ArcCosh},
    {"arctanh", symArcTanh, ArcTanh},
    {"arcsin", symArcSin, ArcSin},
    {"arccos", symArcCos, ArcCos},
    {"arctan", symArcTan, ArcTan},
    {"tan", symTan, Tan},
};

namespace {

// The functions by symbol code, for the evaluators' every call.
constexpr auto kBySymbol = [] {
    std::array<UnaryFunction, symArcTanh + 1> by_symbol{};
    for (const vbwrec& k : KeywordTable) by_symbol[k.symbol] = k.function;
    return by_symbol;
}();

}  // namespace

bool IsFunctionSymbol(std::uint8_t symbol) { return symbol < kBySymbol.size() && kBySymbol[symbol] != nullptr; }

Extended ApplyFunction(std::uint8_t symbol, Extended x) {
    if (!IsFunctionSymbol(symbol)) RaiseExpected("A function");
    return kBySymbol[symbol](x);
}

}  // namespace kestravo
