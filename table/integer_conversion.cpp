#include "table/integer_conversion.h"

#include <cstdint>

#include "evaluator/errors.h"
#include "evaluator/scanner.h"

namespace kestravo {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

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

// The hexadecimal digits after a "$", "x", "X", "0x" or "0X" prefix, or the
// whole text when there is none.
bool HexDigits(std::string_view rest, std::string_view& digits) {
    if (!rest.empty() && (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X')) {
        digits = rest.substr(1);
        return true;
    }
    if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
        digits = rest.substr(2);
        return true;
    }
    return false;
}

}  // namespace

std::int32_t StrToInt(std::string_view text) {
    std::size_t p = 0;
    while (p < text.size() && text[p] == ' ') ++p;
    const std::string_view rest = text.substr(p);
    std::int32_t value = 0;
    std::string_view digits;
    // Read as the scanner reads a "$" literal, and refused with the same message.
    if (HexDigits(rest, digits)) return ConvertHexLiteral(digits, text);
    const bool sign = !rest.empty() && (rest[0] == '+' || rest[0] == '-');
    if (!ReadDecimal(sign ? rest.substr(1) : rest, sign && rest[0] == '-', value)) RaiseNotInteger(text);
    return value;
}

}  // namespace kestravo
