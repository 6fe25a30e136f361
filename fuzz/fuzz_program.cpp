// The compiled path against the text path: for every formula whose
// placeholders stand alone, the same value bit for bit, or the same first
// error of the same kind with the same message, at every index tried.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <typeinfo>

#include "evaluator/calc.h"
#include "evaluator/program.h"
#include "fuzz/fuzz_support.h"

namespace {

struct Outcome {
    kestravo::Extended value = 0;
    std::string error;
    const std::type_info* kind = nullptr;
};

template <class F>
Outcome Capture(F f) {
    Outcome o;
    try {
        o.value = f();
    } catch (const kestravo::Error& e) {
        o.error = e.what();
        o.kind = &typeid(e);
    }
    return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string upper(reinterpret_cast<const char*>(data), size);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!kestravo::PlaceholdersStandAlone(upper)) return 0;

    const kestravo::FormulaProgram program = kestravo::CompileFormula(upper);
    static kestravo::Tcalc calc;
    for (std::int32_t i : {0, 1, 2, 3, 7, 10, 99, 1000, 65535, 2147483647}) {
        std::string text = upper;
        const std::string index = std::to_string(i);
        for (std::size_t at = 0; (at = text.find("%X", at)) != std::string::npos; at += index.size())
            text.replace(at, 2, index);
        calc.SetFormula(text);
        Outcome want = Capture([&] { return calc.Calculate(); });
        Outcome got = Capture([&] { return program.Run(i); });
        if (got.error != want.error || (got.kind && *got.kind != *want.kind))
            kestravo::fuzz::Fail("compiled and text path fail differently:", got.error + " / " + want.error);
        if (want.error.empty() && std::memcmp(&got.value, &want.value, 10) != 0)
            kestravo::fuzz::Fail("compiled and text path differ at", index);
    }
    return 0;
}
