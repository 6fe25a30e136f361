#pragma once

// The formula grammar, by recursive descent directly over the scanner's
// tokens, from the loosest level to the tightest:
//
//   Expression := [ "+" | "-" ] Term { ( "+" | "-" ) Term }
//   Term       := Power { ( "*" | "/" ) Power }
//   Power      := Postfix { "^" Postfix }
//   Postfix    := Factor [ "!" ]
//   Factor     := number | "(" Expression ")" | function "(" Expression ")"
//
// It stops at the first token that cannot continue the expression. What a
// step does with its operands is up to Actions: the interpreter computes them
// on the spot, the compiler emits code for them. Both see the very same
// sequence of token reads, operations and syntax errors, which is what makes
// compiled formulas fail exactly where interpreted ones do.
//
// Actions provides the type Value and:
//   Value Number(Extended value, std::int32_t token_start)
//   Value Negate(Value)
//   Value Binary(std::uint8_t op, Value, Value)   // + - * / ^
//   Value Factorial(Value)
//   Value Function(std::uint8_t symbol, Value)

#include <cstdint>

#include "evaluator/errors.h"
#include "evaluator/extended.h"
#include "evaluator/functions.h"
#include "evaluator/scanner.h"
#include "evaluator/symbols.h"
#include "evaluator/x87.h"

namespace kestravo {

// Parentheses and function arguments nest at most this deep.
inline constexpr int kMaxNesting = 256;

template <class Actions>
class Parser {
public:
    using Value = typename Actions::Value;

    Parser(TScanner& scanner, TokenState& token, Actions& actions) : scanner_(scanner), t_(token), act_(actions) {}

    Value Calculate() {
        scanner_.Reset();
        Next();
        return Expression();
    }

private:
    void Next() { scanner_.NextToken(t_.CurSymbol, t_.CurLevel, t_.CurValue); }

    [[noreturn]] static void Expected(std::string_view what) { RaiseExpected(what); }

    // Each "(" of a group or a function argument descends once more; bound it
    // so that no formula can exhaust the stack.
    void Enter() {
        if (++depth_ > kMaxNesting) RaiseTooDeep(kMaxNesting);
    }

    // + -, and a sign that applies to the whole first term
    Value Expression() {
        Value t;
        if (t_.CurSymbol == symPlus) {
            Next();
            t = Term();
        } else if (t_.CurSymbol == symMinus) {
            Next();
            t = act_.Negate(Term());
        } else {
            t = Term();
        }
        while (t_.CurLevel == lvAdd) {
            std::uint8_t op = t_.CurSymbol;
            Next();
            t = act_.Binary(op, t, Term());
        }
        return t;
    }

    // * /
    Value Term() {
        Value acc = Power();
        while (t_.CurLevel == lvMul) {
            std::uint8_t op = t_.CurSymbol;
            Next();
            acc = act_.Binary(op, acc, Power());
        }
        return acc;
    }

    // ^, left-associative; a function name after an operand ends the expression
    Value Power() {
        Value acc = Postfix();
        while (t_.CurSymbol == symPower) {
            Next();
            acc = act_.Binary(symPower, acc, Postfix());
        }
        return acc;
    }

    // one optional !
    Value Postfix() {
        Value v = Factor();
        if (t_.CurSymbol == symFactorial) {
            Next();
            v = act_.Factorial(v);
        }
        return v;
    }

    // number, ( Expression ), function ( Expression )
    Value Factor() {
        if (t_.CurLevel == lvPow) {
            std::uint8_t f = t_.CurSymbol;
            Next();
            if (t_.CurSymbol != symLParen) Expected("(");
            Enter();
            Next();
            Value x = Expression();
            // The value comes before the ")" is looked for: ln(0 fails in ln.
            if (!IsFunctionSymbol(f)) Expected("A function");
            Value result = act_.Function(f, x);
            if (t_.CurSymbol != symRParen) Expected(")");
            --depth_;
            Next();
            return result;
        }
        if (t_.CurSymbol == symNumber) {
            Value v = act_.Number(t_.CurValue, scanner_.start());
            Next();
            return v;
        }
        if (t_.CurSymbol == symLParen) {
            Enter();
            Next();
            Value v = Expression();
            if (t_.CurSymbol != symRParen) Expected(")");
            --depth_;
            Next();
            return v;
        }
        Expected("( or )");
    }

    TScanner& scanner_;
    TokenState& t_;
    Actions& act_;
    int depth_ = 0;
};

// The arithmetic of the formula language, computed on the spot.
struct Compute {
    using Value = Extended;
    static Value Number(Extended value, std::int32_t) { return value; }
    static Value Negate(Value v) { return -v; }
    static Value Binary(std::uint8_t op, Value a, Value b) {
        switch (op) {
        case symPlus: return x87::Add(a, b);
        case symMinus: return x87::Sub(a, b);
        case symTimes: return x87::Mul(a, b);
        case symDivide: return x87::Div(a, b);
        default: return RaisePower(a, b);
        }
    }
    static Value Factorial(Value v) { return kestravo::Factorial(v); }
    static Value Function(std::uint8_t symbol, Value x) { return ApplyFunction(symbol, x); }
};

}  // namespace kestravo
