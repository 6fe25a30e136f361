#pragma once

// Cuts a formula text into tokens. The text always ends with the sentinel
// "#", an operator character at which every scanning loop stops.

#include <cstdint>
#include <string>
#include <string_view>

#include "evaluator/extended.h"

namespace kestravo {

enum CharClass : std::uint8_t {
    ccPoint = 0,     // , .
    ccLetter = 1,    // A-Z a-z
    ccDigit = 2,     // 0-9
    ccOther = 3,     // everything else: skipped like a blank
    ccOperator = 4,  // ! # $ ( ) * + - / ^
};

CharClass ClassOf(char c);

// The constant "pi" stands for: one unit in the last place above the
// extended value nearest to pi.
inline constexpr Extended kPi = 0xC90FDAA22168C236p-62L;

class TScanner {
public:
    TScanner();

    // The formula with its sentinel.
    const std::string& formula() const { return FText; }
    // Installs a new formula; reads no token.
    void set_formula(std::string_view text);

    void Reset();
    void NextToken(std::uint8_t& symbol, std::uint8_t& level, Extended& value);

    // 1-based position of the current token's first character.
    std::int32_t start() const { return FStart; }

private:
    void StartToken();
    void Advance();
    void Classify();
    void SkipDigits();
    std::string_view TokenText() const;
    void LookupKeyword(std::uint8_t& symbol, std::uint8_t& level, Extended& value);
    void ConvertNumber(std::uint8_t& symbol, std::uint8_t& level, Extended& value);

    std::string FText;
    std::int32_t FStart = 1;
    std::int32_t FPos = 1;
    std::uint8_t FCharClass = ccOperator;
    char FChar = '#';
};

// A "$" literal without its "$": hexadecimal digits read into a 32-bit
// two's-complement integer. Throws the conversion error for `token`.
std::int32_t ConvertHexLiteral(std::string_view digits, std::string_view token);

// A decimal literal with "." or "," as separator, read as one whole number and
// divided by the power of ten its decimals give. Throws the conversion error.
Extended ConvertDecimalLiteral(std::string_view token);

}  // namespace kestravo
