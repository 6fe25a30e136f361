#pragma once

// Formulas that exercise the compiled path: the list of the formula field,
// the language, errors at some samples only, and syntax and scanner errors
// after computations.

namespace kestravo::test {

inline constexpr const char* kFormulas[] = {
    // the list of the formula field
    "10*sin(PI/90*%x)+5*cos(PI/30*%x)+15", "30*sin(PI/(320/8)*%x)*exp(-%x/180)",
    "10*sin(PI/90*%x)+5*sin(PI/30*%x)+10*cos(PI/40*%x)", "5*sin(PI/(320/4)*%x)*4*sin(PI/(320/8)*%x)",
    // the language
    "%x", "%x*%X", "-%x^2", "%x!", "(%x/3)!", "2^3^(%x/100)", "%x 3", "7)", "2#%x", "$10+%x",
    "1,5*%x", ".5*%x", "sqrt(%x)-ld(%x+1)", "tanh(%x-200)", "arcsinh(%x/7)-arccosh(%x/50)",
    "arctanh(%x/300)", "arcsin(%x/400)+arccos(-%x/400)+arctan(%x)", "sinh(%x/9)*cosh(-%x/9)",
    "log(%x+1)*ln(%x+1)", "tan(%x)", "exp(%x*30)", "(%x-10)^2", "5", "pi", "2sin(%x)",
    "%x^2 sin(1)", "1.2.3",
    // errors at some samples only
    "1/(%x-7)", "1/(%x-7)*0", "ln(%x-100)", "(%x-3)/(%x-3)", "sqrt(100-%x)", "arcsin(%x-1)",
    "(%x*10)!", "exp(%x*40)", "(%x-50)^0.5", "0^%x",
    // syntax and scanner errors after computations
    "1/(%x-5) x", "ln(%x-9", "ln(%x", "sin(%x", "(%x", "%x+", "%x*-1", "foo(%x)", "%x+$1G",
    "%x+$", "^(%x)", "sin %x", "", "1/(%x-3)+(", ".", "%x+.",
    // literal overflow: a scanner error
    "%x+1000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"};

}  // namespace kestravo::test
