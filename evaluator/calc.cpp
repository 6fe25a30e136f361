#include "evaluator/calc.h"

#include "evaluator/parser.h"
#include "evaluator/x87.h"

namespace kestravo {

void Tcalc::SetFormula(std::string_view text) {
    FFormula.assign(text);
    SharedScanner.set_formula(text);
}

Extended Tcalc::Calculate() {
    // Results are defined for 64-bit precision rounding to nearest, whatever
    // the caller or a library loaded into the process has set; the caller
    // gets its own back.
    const x87::ControlWordScope control_word;
    Compute compute;
    return Parser<Compute>(SharedScanner, token_, compute).Calculate();
}

}  // namespace kestravo
