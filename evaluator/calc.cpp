#include "evaluator/calc.h"

#include "evaluator/x87.h"

namespace kestravo {

void Tcalc::SetFormula(std::string_view text) {
    FFormula.assign(text);
    SharedScanner.set_formula(text);
}

Extended Tcalc::Calculate() {
    // Results are defined for 64-bit precision rounding to nearest, whatever
    // a library loaded into the process may have set.
    x87::SetControlWord();
    Compute compute;
    return Parser<Compute>(SharedScanner, token_, compute).Calculate();
}

}  // namespace kestravo
