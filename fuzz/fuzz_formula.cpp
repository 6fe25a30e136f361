// Formula-mode generation on arbitrary count and formula texts: the input is
// the count, a NUL, then the formula. Counts above 64 are passed over so that
// every input runs quickly.
//
// The table is checked sample by sample against the evaluator run on the
// formula as the generator must prepare it (upper-cased, each "%X" replaced
// by the index), and a failure must carry the first failing sample's message.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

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

    static Tcalc calc;
    SineTable table;
    auto error = fuzz::ErrorOf([&] { table = GenerateFormula(calc, count, formula); });

    if (count_error) {
        if (error != count_error) fuzz::Fail("count error not passed on:", error.value_or("none"));
        return 0;
    }
    if (n < 0) {
        if (!error && !table.empty()) fuzz::Fail("table for a negative count");
        return 0;
    }

    Tcalc reference;
    std::int64_t wrapped = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        std::int64_t rounded = 0;
        auto sample_error = fuzz::ErrorOf([&] {
            reference.SetFormula(Prepared(formula, i));
            rounded = x87::RoundToInt64(reference.Calculate());
        });
        if (sample_error) {
            if (error != sample_error)
                fuzz::Fail("not the first failing sample's message:",
                           error.value_or("none") + " instead of " + *sample_error);
            return 0;
        }
        if (error) continue;  // a later sample must fail with its message
        auto expected = static_cast<std::int16_t>(static_cast<std::uint16_t>(rounded));
        if (table.values.at(static_cast<std::size_t>(i)) != expected) fuzz::Fail("wrong sample");
        if (rounded < INT16_MIN || rounded > INT16_MAX) ++wrapped;
    }
    if (error) fuzz::Fail("failed although every sample computes:", *error);
    if (table.count() != n) fuzz::Fail("wrong count");
    if (table.wrapped != wrapped) fuzz::Fail("wrong number of wrapped samples");
    return 0;
}
