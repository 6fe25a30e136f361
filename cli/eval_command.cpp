#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/commands.h"
#include "cli/help.h"
#include "cli/options.h"
#include "cli/unread.h"
#include "cli/verbs.h"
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

OptionTable EvalTableOf(bool& hex) {
    return {{"hex", 0, "", {}, {}, {}, [&hex](const std::string&) { hex = true; }}};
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

OptionTable EvalOptions() {
    bool hex = false;
    return Unbound(EvalTableOf(hex));
}

std::string EvalHelpText() {
    return "    " +
           Wrap(
               "Evaluate each FORMULA as a field of the sine page would and print its value, one line each: the "
               "shortest digits that read back to the same extended value, positional from 1e-5 to below 1e21 "
               "(10, 0.25, 18446744073709551616) and with an exponent beyond (1e-06, 1.1e+4932); with --hex the "
               "exact hexadecimal form. Evaluation ends with the first complete expression; a rest it did not "
               "read is named in a warning.",
               4, kHelpWidth) +
           "\n";
}

int RunEval(const Args& args) {
    bool hex = false;
    const Parsed parsed = ParseArgs(args, EvalTableOf(hex), true);
    if (parsed.help) {
        WriteStandardOutput(VerbHelp(*FindVerb("eval")));
        return 0;
    }
    const Args& formulas = parsed.operands;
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
