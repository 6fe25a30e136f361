#pragma once

// Evaluates one formula text to one extended value by recursive descent over
// the scanner's tokens, computing as it parses:
//
//   Expression := [ "+" | "-" ] Term { ( "+" | "-" ) Term }
//   Term       := Power { ( "*" | "/" ) Power }
//   Power      := Postfix { "^" Postfix }
//   Postfix    := Factor [ "!" ]
//   Factor     := number | "(" Expression ")" | function "(" Expression ")"
//
// It stops at the first token that cannot continue the expression.

#include <cstdint>
#include <string>
#include <string_view>

#include "evaluator/extended.h"
#include "evaluator/scanner.h"

namespace kestravo {

class Tcalc {
public:
    // Parentheses and function arguments nest at most this deep.
    static constexpr int kMaxNesting = 256;

    const std::string& Formula() const { return FFormula; }
    void SetFormula(std::string_view text);

    Extended Calculate();

private:
    Extended Expression();
    Extended Term();
    Extended Power();
    Extended Postfix();
    Extended Factor();
    [[noreturn]] static void Expected(std::string_view what);
    void Next() { SharedScanner.NextToken(CurSymbol, CurLevel, CurValue); }
    void Enter();

    std::string FFormula;
    TScanner SharedScanner;
    // The current token; kept from one evaluation to the next.
    std::uint8_t CurSymbol = 0;
    std::uint8_t CurLevel = 0;
    Extended CurValue = 0;
    int depth_ = 0;
};

}  // namespace kestravo
