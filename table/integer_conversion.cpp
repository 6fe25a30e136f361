#include "table/integer_conversion.h"

#include <cstdint>

#include "evaluator/ascii.h"
#include "evaluator/errors.h"

namespace kestravo {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Hexadecimal digits up to the end of the text, read as a 32-bit
// two's-complement pattern; false when there are none, one is not a digit, or
// more than eight are significant.
bool ReadHex(std::string_view digits, std::int32_t& out) {
    if (digits.empty()) return false;
    std::uint32_t v = 0;
    int significant = 0;
    for (char c : digits) {
        int d = HexDigitValue(c);
        if (d < 0) return false;
        if (significant > 0 || d != 0) ++significant;
        if (significant > 8) return false;
        v = (v << 4) | static_cast<std::uint32_t>(d);
    }
    out = static_cast<std::int32_t>(v);
    return true;
}

bool ReadDecimal(std::string_view digits, bool negative, std::int32_t& out) {
    if (digits.empty()) return false;
    // One past the largest magnitude a 32-bit value can have, so that any
    // longer run of digits stops before it can overflow.
    const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
    std::int64_t v = 0;
    for (char c : digits) {
        if (!IsDigit(c)) return false;
        v = v * 10 + (c - '0');
        if (v > limit) return false;
    }
    out = static_cast<std::int32_t>(negative ? -v : v);
    return true;
}

bool Convert(std::string_view text, std::int32_t& out) {
    std::size_t p = 0;
    while (p < text.size() && text[p] == ' ') ++p;
    std::string_view rest = text.substr(p);
    if (rest.empty()) return false;
    if (rest[0] == '+' || rest[0] == '-') return ReadDecimal(rest.substr(1), rest[0] == '-', out);
    if (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X') return ReadHex(rest.substr(1), out);
    if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) return ReadHex(rest.substr(2), out);
    return ReadDecimal(rest, false, out);
}

}  // namespace

std::int32_t StrToInt(std::string_view text) {
    std::int32_t value = 0;
    if (!Convert(text, value)) RaiseNotInteger(text);
    return value;
}

}  // namespace kestravo
