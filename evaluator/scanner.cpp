#include "evaluator/scanner.h"

#include <array>
#include <cstdlib>

#include "evaluator/ascii.h"
#include "evaluator/errors.h"
#include "evaluator/functions.h"
#include "evaluator/symbols.h"
#include "evaluator/x87.h"

namespace kestravo {

namespace {

constexpr std::array<std::uint8_t, 256> MakeClassTable() {
    std::array<std::uint8_t, 256> t{};
    for (auto& c : t) c = ccOther;
    t[','] = t['.'] = ccPoint;
    for (int c = 'A'; c <= 'Z'; ++c) t[c] = ccLetter;
    for (int c = 'a'; c <= 'z'; ++c) t[c] = ccLetter;
    for (int c = '0'; c <= '9'; ++c) t[c] = ccDigit;
    for (unsigned char c : std::string_view("!#$()*+-/^")) t[c] = ccOperator;
    return t;
}

constexpr auto kClassTable = MakeClassTable();

// The one-character tokens; "$" opens a literal instead.
struct OperatorToken {
    char c;
    std::uint8_t symbol;
    std::uint8_t level;
};

constexpr OperatorToken kOperators[] = {
    {'!', symFactorial, lvOther}, {'#', symEnd, lvOther},  {'(', symLParen, lvOther},
    {')', symRParen, lvOther},    {'*', symTimes, lvMul},  {'+', symPlus, lvAdd},
    {'-', symMinus, lvAdd},       {'/', symDivide, lvMul}, {'^', symPower, lvPow},
};

// Longest keyword is 7 characters; anything longer cannot match.
constexpr std::size_t kMaxKeyword = 7;

// 10^k correctly rounded; k <= 4932.
Extended PowerOfTen(int k) {
    if (k <= 27) {  // exact: 5^27 < 2^64
        Extended p = 1;
        for (int i = 0; i < k; ++i) p *= 10;
        return p;
    }
    std::string text = "1e" + std::to_string(k);
    return std::strtold(text.c_str(), nullptr);
}

}  // namespace

CharClass ClassOf(char c) { return static_cast<CharClass>(kClassTable[static_cast<unsigned char>(c)]); }

std::int32_t ConvertHexLiteral(std::string_view digits, std::string_view token) {
    if (digits.empty()) RaiseNotInteger(token);
    std::uint32_t v = 0;
    int significant = 0;
    for (char c : digits) {
        int d = HexDigitValue(c);
        if (d < 0) RaiseNotInteger(token);
        if (significant > 0 || d != 0) ++significant;
        if (significant > 8) RaiseNotInteger(token);
        v = (v << 4) | static_cast<std::uint32_t>(d);
    }
    return static_cast<std::int32_t>(v);
}

Extended ConvertDecimalLiteral(std::string_view token) {
    Extended whole = 0;
    int decimals = 0;
    bool after_separator = false;
    for (char c : token) {
        if (c == '.' || c == ',') {
            after_separator = true;
            continue;
        }
        whole = whole * 10 + (c - '0');
        if (x87::IsInf(whole)) {
            std::string shown(token);
            for (char& s : shown)
                if (s == '.') s = ',';
            RaiseNotFloat(shown);
        }
        if (after_separator) ++decimals;
    }
    // Beyond 10^4932 the divisor itself would overflow; the quotient only
    // underflows, silently.
    while (decimals > 4932) {
        whole /= PowerOfTen(4932);
        decimals -= 4932;
    }
    return decimals == 0 ? whole : whole / PowerOfTen(decimals);
}

TScanner::TScanner() : FText("#") {}

void TScanner::set_formula(std::string_view text) {
    FText.assign(text);
    FText += '#';
    Reset();
}

void TScanner::Reset() {
    FStart = 1;
    FPos = 1;
    StartToken();
}

void TScanner::StartToken() {
    FStart = FPos;
    Classify();
}

void TScanner::Advance() {
    ++FPos;
    Classify();
}

void TScanner::Classify() {
    // Past the sentinel there is no character: NUL, of class ccOther.
    FChar = static_cast<std::size_t>(FPos) <= FText.size() ? FText[FPos - 1] : '\0';
    FCharClass = kClassTable[static_cast<unsigned char>(FChar)];
}

void TScanner::SkipDigits() {
    while (FCharClass == ccDigit) Advance();
}

std::string_view TScanner::TokenText() const { return std::string_view(FText).substr(FStart - 1, FPos - FStart); }

void TScanner::NextToken(std::uint8_t& symbol, std::uint8_t& level, Extended& value) {
    for (;;) {
        StartToken();
        switch (FCharClass) {
        case ccLetter:
            Advance();
            while (FCharClass == ccLetter || FCharClass == ccDigit) Advance();
            LookupKeyword(symbol, level, value);
            return;
        case ccDigit:
            Advance();
            SkipDigits();
            if (FCharClass == ccPoint) {
                Advance();
                SkipDigits();
            }
            ConvertNumber(symbol, level, value);
            return;
        case ccOther:
            Advance();
            while (FCharClass == ccOther) Advance();
            continue;
        case ccPoint: {
            // A separator opens a literal with an empty integer part; alone it
            // is no token at all.
            Advance();
            if (FCharClass != ccDigit) {
                level = lvOther;
                RaiseUnknown(TokenText());
            }
            SkipDigits();
            ConvertNumber(symbol, level, value);
            return;
        }
        default: break;
        }
        const char c = FChar;
        Advance();
        if (c == '$') {
            while (FCharClass == ccDigit || FCharClass == ccLetter) Advance();
            ConvertNumber(symbol, level, value);
            return;
        }
        for (const OperatorToken& op : kOperators) {
            if (op.c != c) continue;
            symbol = op.symbol;
            level = op.level;
            return;
        }
    }
}

void TScanner::LookupKeyword(std::uint8_t& symbol, std::uint8_t& level, Extended& value) {
    std::string_view text = TokenText();
    level = lvOther;
    if (text.size() <= kMaxKeyword) {
        char buf[kMaxKeyword];
        for (std::size_t i = 0; i < text.size(); ++i) buf[i] = LowerAscii(text[i]);
        std::string_view lower(buf, text.size());
        for (const vbwrec& k : KeywordTable) {
            if (k.name != lower) continue;
            if (k.symbol == symPi) {
                value = kPi;
                symbol = symNumber;
                level = lvOther;
            } else {
                symbol = k.symbol;
                level = lvPow;
            }
            return;
        }
    }
    RaiseUnknown(LowerAscii(text));
}

void TScanner::ConvertNumber(std::uint8_t& symbol, std::uint8_t& level, Extended& value) {
    std::string_view text = TokenText();
    symbol = symNumber;
    level = lvOther;
    if (text.front() == '$')
        value = ConvertHexLiteral(text.substr(1), text);
    else
        value = ConvertDecimalLiteral(text);
}

}  // namespace kestravo
