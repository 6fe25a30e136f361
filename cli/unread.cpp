#include "cli/unread.h"

#include <iostream>
#include <vector>

#include "evaluator/ascii.h"
#include "evaluator/errors.h"
#include "evaluator/program.h"
#include "evaluator/scanner.h"

namespace kestravo::cli {

namespace {

// The rest of `text` from 0-based `stop`, moved back over the characters the
// scanner skips so that, e.g., a Unicode minus shows with its operand.
std::string RestFrom(std::string_view text, std::size_t stop) {
    if (stop >= text.size()) return {};
    while (stop > 0 && ClassOf(text[stop - 1]) == ccOther) --stop;
    std::string_view rest = text.substr(stop);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    return std::string(rest);
}

}  // namespace

std::string UnreadPart(const Tcalc& calc) {
    return RestFrom(calc.Formula(), static_cast<std::size_t>(calc.StoppedAt() - 1));
}

std::string UnreadPartOfFormula(std::string_view formula) {
    // Each "%x" becomes "0"; `origin` maps each character of the text
    // evaluated back to the formula's.
    const std::string upper = UpperAscii(formula);
    std::string text;
    std::vector<std::size_t> origin;
    std::size_t at = 0;
    bool first = true;
    for (std::string_view piece : SplitAtPlaceholders(upper)) {
        if (!first) {
            text += '0';
            origin.push_back(at);
            at += 2;
        }
        first = false;
        for (std::size_t k = 0; k < piece.size(); ++k) origin.push_back(at + k);
        text += piece;
        at += piece.size();
    }
    origin.push_back(at);
    Tcalc calc;
    try {
        calc.SetFormula(text);
        calc.Calculate();
    } catch (const Error&) {
        return {};
    }
    const auto stop = static_cast<std::size_t>(calc.StoppedAt() - 1);
    if (stop >= text.size()) return {};
    return RestFrom(formula, origin[stop]);
}

void WarnUnread(std::string_view formula, std::string_view unread) {
    if (unread.empty()) return;
    std::cerr << "kestravo-cli: warning: " << Shown(formula) << ": " << Quoted(unread) << " was not read" << std::endl;
}

}  // namespace kestravo::cli
