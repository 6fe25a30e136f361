#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "cli/commands.h"
#include "evaluator/calc.h"

namespace kestravo::cli {

std::string FormatExtended(Extended value, bool hex) {
    char buf[64];
    if (hex) {
        std::snprintf(buf, sizeof buf, "%La", value);
        return buf;
    }
    for (int digits = 1; digits <= 21; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*Lg", digits, value);
        if (std::strtold(buf, nullptr) == value) break;
    }
    return buf;
}

int RunEval(const Args& args) {
    bool hex = false;
    std::vector<std::string> formulas;
    bool options_done = false;
    for (const std::string& a : args) {
        if (!options_done && a == "--hex") {
            hex = true;
        } else if (!options_done && a == "--") {
            options_done = true;
        } else if (!options_done && a.size() > 1 && a[0] == '-' && a[1] == '-') {
            throw UsageError("unknown option " + a);
        } else {
            formulas.push_back(a);
        }
    }
    if (formulas.empty()) throw UsageError("eval needs a formula");
    Tcalc calc;
    for (const std::string& f : formulas) {
        calc.SetFormula(f);
        Extended v = calc.Calculate();
        std::cout << FormatExtended(v, hex) << '\n';
    }
    std::cout.flush();
    return std::cout ? 0 : 1;
}

}  // namespace kestravo::cli
