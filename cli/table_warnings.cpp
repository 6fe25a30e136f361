// The warnings about a table that every verb making one gives.

#include <iostream>

#include "cli/table_options.h"
#include "cli/unread.h"
#include "evaluator/calc.h"
#include "evaluator/errors.h"

namespace kestravo::cli {

void WarnAboutMisfits(const SineTable& table, std::string_view what) {
    const std::int64_t n = table.misfits;
    if (n == 0) return;
    const ElementRange range = RangeOf(table.fit.type);
    std::cerr << "kestravo-cli: warning: " << what << (what.empty() ? "" : ": ") << n
              << (n == 1 ? " sample lay" : " samples lay") << " outside " << range.min << ".." << range.max;
    if (table.fit.overflow == Overflow::Clamp)
        std::cerr << (n == 1 ? " and was" : " and were") << " clamped to its limits";
    else
        std::cerr << "; only the low " << 8 * BytesOf(table.fit.type) << " bits were stored";
    std::cerr << std::endl;
}

void WarnUnreadField(std::string_view text) {
    Tcalc calc;
    try {
        calc.SetFormula(text);
        calc.Calculate();
    } catch (const Error&) {
        return;
    }
    WarnUnread(text, UnreadPart(calc));
}

}  // namespace kestravo::cli
