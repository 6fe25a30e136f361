#pragma once

#include <cstdint>
#include <string_view>

namespace kestravo {

// The count of formula mode: leading blanks, then an optional sign and decimal
// digits within 32 bits, or unsigned hexadecimal after "$", "x", "X", "0x" or
// "0X" (at most eight significant digits, two's complement); nothing may
// follow. Otherwise ConvertError "'%s' ist kein gültiger Integerwert".
std::int32_t StrToInt(std::string_view text);

}  // namespace kestravo
