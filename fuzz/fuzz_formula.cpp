// Formula-mode generation on arbitrary count and formula texts: the input is
// the count, a NUL, then the formula. Counts above 64 are passed over so that
// every input runs quickly.
//
// Every engine (compiled or text, one thread or several) must give the table
// that the evaluator gives sample by sample on the formula as the generator
// must prepare it (upper-cased, each "%X" replaced by the index), or fail with
// the first failing sample's message.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "evaluator/calc.h"
#include "evaluator/x87.h"
#include "fuzz/fuzz_support.h"
#include "table/generate.h"
#include "table/integer_conversion.h"

namespace {

using namespace kestravo;

constexpr std::int32_t kMaxCount = 64;

std::string Prepared(std::string_view formula, std::int32_t i) {
    std::string t(formula);
    for (char& c : t)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    const std::string index = std::to_string(i);
    for (std::size_t at; (at = t.find("%X")) != std::string::npos;) t.replace(at, 2, index);
    return t;
}

struct Expected {
    kestravo::Samples values;
    std::int64_t misfits = 0;
    std::optional<std::string> error;
};

// What the generator must produce for a count of n >= 0.
Expected Reference(std::string_view formula, std::int32_t n) {
    Expected e;
    Tcalc calc;
    for (std::int32_t i = 0; i < n; ++i) {
        std::int64_t rounded = 0;
        e.error = fuzz::ErrorOf([&] {
            calc.SetFormula(Prepared(formula, i));
            rounded = x87::RoundToInt64(calc.Calculate());
        });
        if (e.error) return e;
        e.values.push_back(static_cast<std::int16_t>(static_cast<std::uint16_t>(rounded)));
        if (rounded < INT16_MIN || rounded > INT16_MAX) ++e.misfits;
    }
    return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t nul = input.find('\0');
    if (nul == std::string_view::npos) return -1;
    std::string_view count = input.substr(0, nul);
    std::string_view formula = input.substr(nul + 1);

    std::int32_t n = 0;
    auto count_error = fuzz::ErrorOf([&] { n = StrToInt(count); });
    if (!count_error && n > kMaxCount) return -1;
    Expected expected;
    if (!count_error && n >= 0) expected = Reference(formula, n);

    // Both paths on one thread, and for one input in four also one of them on
    // three threads: starting threads costs several times the rest of a run.
    std::vector<Engine> engines{{Backend::Native, 1}, {Backend::Text, 1}};
    if (size % 4 == 0) engines.push_back({size % 8 ? Backend::Text : Backend::Native, 3});
    static Tcalc calc;
    for (const Engine& engine : engines) {
        SineTable table;
        auto error = fuzz::ErrorOf([&] { table = GenerateFormula(count, formula, {}, engine); });
        if (count_error) {
            if (error != count_error) fuzz::Fail("count error not passed on:", error.value_or("none"));
        } else if (n < 0) {
            if (!error && !table.empty()) fuzz::Fail("table for a negative count");
        } else if (error != expected.error) {
            fuzz::Fail("not the first failing sample's message:",
                       error.value_or("none") + " instead of " + expected.error.value_or("none"));
        } else if (!error && (table.values != expected.values || table.misfits != expected.misfits)) {
            fuzz::Fail("wrong table");
        }
    }
    return 0;
}
