#include "evaluator/calc.h"

namespace kestravo {

void Tcalc::SetFormula(std::string_view text) {
    FFormula.assign(text);
    SharedScanner.set_formula(text);
}

Extended Tcalc::Calculate() {
    Compute compute;
    return Parser<Compute>(SharedScanner, token_, compute).Calculate();
}

}  // namespace kestravo
