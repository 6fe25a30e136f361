#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/commands.h"
#include "cli/help.h"
#include "cli/unread.h"
#include "evaluator/calc.h"
#include "evaluator/errors.h"

namespace kestravo::cli {

namespace {

// Positional notation for decimal exponents -5..20, as people write such
// numbers; beyond, the digits with an exponent.
constexpr int kLowestPositional = -5;
constexpr int kHighestPositional = 20;

// `digits` (no point) times 10^exponent, where `exponent` is that of the
// first digit.
std::string Positional(std::string_view digits, int exponent) {
    std::string s;
    if (exponent < 0) {
        s = "0.";
        s.append(static_cast<std::size_t>(-exponent - 1), '0');
        s += digits;
        return s;
    }
    const auto whole = static_cast<std::size_t>(exponent) + 1;
    s = digits.substr(0, whole);
    if (s.size() < whole) s.append(whole - s.size(), '0');
    if (digits.size() > whole) {
        s += '.';
        s += digits.substr(whole);
    }
    return s;
}

}  // namespace

std::string FormatExtended(Extended value, bool hex) {
    char buf[80];
    if (hex || !std::isfinite(value)) {
        std::snprintf(buf, sizeof buf, hex ? "%La" : "%Lg", value);
        return buf;
    }
    for (int digits = 1; digits <= 21; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*Le", digits - 1, value);
        if (std::strtold(buf, nullptr) == value) break;
    }
    // buf: [-]D[.DDD]e±XX
    std::string_view text(buf);
    std::string sign;
    if (text.front() == '-') {
        sign = "-";
        text.remove_prefix(1);
    }
    const std::size_t e = text.find('e');
    const int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
    std::string digits;
    for (char c : text.substr(0, e))
        if (c != '.') digits += c;
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    if (value == 0 || (exponent >= kLowestPositional && exponent <= kHighestPositional))
        return sign + Positional(digits, value == 0 ? 0 : exponent);
    std::string scientific = sign;
    scientific += digits.front();
    if (digits.size() > 1) {
        scientific += '.';
        scientific.append(digits, 1);
    }
    std::snprintf(buf, sizeof buf, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    return scientific + buf;
}

int RunEval(const Args& args) {
    bool hex = false;
    std::vector<std::string> formulas;
    bool options_done = false;
    for (const std::string& a : args) {
        if (!options_done && a == "--hex") {
            hex = true;
        } else if (!options_done && (a == "--help" || a == "-h")) {
            WriteStandardOutput(kEvalHelp);
            return 0;
        } else if (!options_done && a == "--") {
            options_done = true;
        } else if (!options_done && a.size() > 1 && a[0] == '-' && a[1] == '-') {
            throw UsageError("unknown option " + Shown(a));
        } else {
            formulas.push_back(a);
        }
    }
    if (formulas.empty()) throw UsageError("eval needs a formula");
    Tcalc calc;
    for (const std::string& f : formulas) {
        Extended v;
        try {
            calc.SetFormula(f);
            v = calc.Calculate();
        } catch (const Error& e) {
            throw Failure(Shown(f) + ": " + ErrorBoxText(e.what()));
        }
        WarnUnread(f, UnreadPart(calc));
        WriteStandardOutput(FormatExtended(v, hex) + '\n');
    }
    return 0;
}

}  // namespace kestravo::cli
