// Arbitrary bytes as a formula. Besides crashes and foreign exceptions, a
// finding is: a result that is not finite, an empty message, or an outcome
// that depends on what the evaluator computed before.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "evaluator/calc.h"
#include "fuzz/fuzz_support.h"

namespace {

using namespace kestravo;

struct Outcome {
    Extended value = 0;
    std::optional<std::string> error;

    bool operator==(const Outcome& o) const {
        if (error || o.error) return error == o.error;
        return std::memcmp(&value, &o.value, 10) == 0;
    }
};

Outcome Evaluate(Tcalc& calc) {
    Outcome r;
    r.error = fuzz::ErrorOf([&] { r.value = calc.Calculate(); });
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view formula(reinterpret_cast<const char*>(data), size);

    Tcalc fresh;
    fresh.SetFormula(formula);
    Outcome first = Evaluate(fresh);
    if (first.error && first.error->empty()) fuzz::Fail("empty message");
    if (!first.error && !std::isfinite(first.value)) fuzz::Fail("result not finite");

    // The same formula again, and on an evaluator that has worked before.
    if (!(Evaluate(fresh) == first)) fuzz::Fail("second evaluation differs");
    static Tcalc used;
    used.SetFormula(formula);
    if (!(Evaluate(used) == first)) fuzz::Fail("outcome depends on earlier evaluations");
    return 0;
}
