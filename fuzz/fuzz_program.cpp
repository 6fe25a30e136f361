// STUB, built only once evaluator/program.h exists: the compiled path against
// the text path (same value bit for bit, same first message). Until the
// comparison is written here it only drives the text path.

#include <cstdint>
#include <string_view>

#include "evaluator/calc.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view formula(reinterpret_cast<const char*>(data), size);
    static kestravo::Tcalc calc;
    calc.SetFormula(formula);
    kestravo::fuzz::ErrorOf([&] { calc.Calculate(); });
    return 0;
}
