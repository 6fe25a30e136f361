#pragma once

// One formula evaluated as a field of the sine page would, on a fresh
// evaluator.

#include <string>

#include "evaluator/calc.h"
#include "evaluator/errors.h"

namespace kestravo::testing {

inline Extended Eval(const std::string& formula) {
    Tcalc c;
    c.SetFormula(formula);
    return c.Calculate();
}

// The message of the error the formula raises, or "" when it raises none.
inline std::string ErrorOf(const std::string& formula) {
    try {
        Eval(formula);
    } catch (const Error& e) {
        return e.what();
    }
    return "";
}

}  // namespace kestravo::testing
