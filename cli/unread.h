#pragma once

// Evaluation stops at the end of a complete expression and ignores the rest
// of the text; the command line says what it ignored.

#include <string>
#include <string_view>

#include "evaluator/calc.h"

namespace kestravo::cli {

// What `calc` did not read of the text it just evaluated: from just after the
// last character it used (blanks and characters it skips stay with the rest),
// without leading blanks; empty when it read everything.
std::string UnreadPart(const Tcalc& calc);

// The same for a formula of formula mode, with "%x" standing for an index:
// evaluates it once for index 0. Empty as well when that fails.
std::string UnreadPartOfFormula(std::string_view formula);

// "kestravo-cli: warning: FORMULA: "REST" was not read" when there is a rest.
void WarnUnread(std::string_view formula, std::string_view unread);

}  // namespace kestravo::cli
