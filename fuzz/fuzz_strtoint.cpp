// Arbitrary bytes as the count of formula mode. A finding, besides crashes and
// foreign exceptions: a message that is not the conversion error for exactly
// this text, or an accepted count that does not read back as itself, or that
// is still accepted with a blank after it.

#include <cstdint>
#include <string>
#include <string_view>

#include "evaluator/errors.h"
#include "fuzz/fuzz_support.h"
#include "table/integer_conversion.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kestravo;
    std::string_view text(reinterpret_cast<const char*>(data), size);

    std::int32_t n = 0;
    auto error = fuzz::ErrorOf([&] { n = StrToInt(text); });
    if (error) {
        // The text as every message shows it: escaped, so that a NUL does not
        // end the message and a control byte cannot split it.
        const std::string expected = Quoted(text, '\'') + " ist kein gültiger Integerwert";
        if (*error != expected) fuzz::Fail("wrong message:", *error);
        return 0;
    }
    if (StrToInt(std::to_string(n)) != n) fuzz::Fail("decimal form does not read back");
    if (!fuzz::ErrorOf([&] { StrToInt(std::string(text) + " "); }))
        fuzz::Fail("accepted a trailing blank after", std::string(text));
    return 0;
}
