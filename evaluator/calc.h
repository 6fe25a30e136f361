#pragma once

// Evaluates one formula text to one extended value, computing as it parses
// (the grammar is in evaluator/parser.h).

#include <string>
#include <string_view>

#include "evaluator/extended.h"
#include "evaluator/scanner.h"
#include "evaluator/symbols.h"

namespace kestravo {

class Tcalc {
public:
    const std::string& Formula() const { return FFormula; }
    void SetFormula(std::string_view text);

    Extended Calculate();
    // The 1-based position of the token the last Calculate stopped at: the
    // sentinel's just past the text when it read the whole formula.
    std::int32_t StoppedAt() const { return SharedScanner.start(); }

private:
    std::string FFormula;
    TScanner SharedScanner;
    TokenState token_;
};

}  // namespace kestravo
