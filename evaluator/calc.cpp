#include "evaluator/calc.h"

#include "evaluator/errors.h"
#include "evaluator/functions.h"
#include "evaluator/symbols.h"
#include "evaluator/x87.h"

namespace kestravo {

void Tcalc::SetFormula(std::string_view text) {
    FFormula.assign(text);
    SharedScanner.set_formula(text);
}

Extended Tcalc::Calculate() {
    depth_ = 0;
    SharedScanner.Reset();
    Next();
    return Expression();
}

void Tcalc::Expected(std::string_view what) { RaiseExpected(what); }

// Each "(" of a group or a function argument descends once more; bound it so
// that no formula can exhaust the stack.
void Tcalc::Enter() {
    if (++depth_ > kMaxNesting) RaiseTooDeep(kMaxNesting);
}

// + -, and a sign that applies to the whole first term
Extended Tcalc::Expression() {
    Extended t;
    if (CurSymbol == symPlus) {
        Next();
        t = Term();
    } else if (CurSymbol == symMinus) {
        Next();
        t = -Term();
    } else {
        t = Term();
    }
    while (CurLevel == lvAdd) {
        std::uint8_t op = CurSymbol;
        Next();
        Extended r = Term();
        t = op == symPlus ? x87::Add(t, r) : x87::Sub(t, r);
    }
    return t;
}

// * /
Extended Tcalc::Term() {
    Extended acc = Power();
    while (CurLevel == lvMul) {
        std::uint8_t op = CurSymbol;
        Next();
        Extended r = Power();
        acc = op == symTimes ? x87::Mul(acc, r) : x87::Div(acc, r);
    }
    return acc;
}

// ^, left-associative; a function name after an operand ends the expression.
Extended Tcalc::Power() {
    Extended acc = Postfix();
    while (CurSymbol == symPower) {
        Next();
        Extended r = Postfix();
        acc = RaisePower(acc, r);
    }
    return acc;
}

// one optional !
Extended Tcalc::Postfix() {
    Extended v = Factor();
    if (CurSymbol == symFactorial) {
        Next();
        v = Factorial(v);
    }
    return v;
}

// number, ( Expression ), function ( Expression )
Extended Tcalc::Factor() {
    if (CurLevel == lvPow) {
        std::uint8_t f = CurSymbol;
        Next();
        if (CurSymbol != symLParen) Expected("(");
        Enter();
        Next();
        Extended x = Expression();
        // The value comes before the ")" is looked for: ln(0 fails in ln.
        if (!IsFunctionSymbol(f)) Expected("A function");
        Extended result = ApplyFunction(f, x);
        if (CurSymbol != symRParen) Expected(")");
        --depth_;
        Next();
        return result;
    }
    if (CurSymbol == symNumber) {
        Extended v = CurValue;
        Next();
        return v;
    }
    if (CurSymbol == symLParen) {
        Enter();
        Next();
        Extended v = Expression();
        if (CurSymbol != symRParen) Expected(")");
        --depth_;
        Next();
        return v;
    }
    Expected("( or )");
}

}  // namespace kestravo
