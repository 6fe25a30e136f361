// The formula verb: the window's formula page from the shell.

#include "cli/help.h"
#include "cli/progress_line.h"
#include "cli/table_request.h"
#include "cli/table_saving.h"
#include "cli/unread.h"
#include "cli/verbs.h"
#include "table/generate.h"

namespace kestravo::cli {

OptionTable FormulaTableOf(TableRequest& r, std::string& count, std::string& formula) {
    OptionTable table = {TextOption("values", "N", &count), TextOption("formula", "T", &formula)};
    for (Option& o : OutputOptions(r)) table.push_back(std::move(o));
    return table;
}

OptionTable FormulaOptions() {
    TableRequest r;
    std::string count, formula;
    return Unbound(FormulaTableOf(r, count, formula));
}

std::string FormulaHelpText() {
    return "    " +
           Wrap(
               "The table of the formula page: the formula evaluated once per sample, with %x standing for the "
               "sample index. N is an integer (decimal, or hexadecimal after $ or 0x). Defaults: " +
                   std::string(kInitialCount) + " and " + kInitialFormula + ".",
               4, kHelpWidth) +
           "\n";
}

int RunFormula(const Args& args) {
    std::string count = kInitialCount;
    std::string formula = kInitialFormula;
    TableRequest r;
    if (!PrepareTable("formula", args, FormulaTableOf(r, count, formula), r)) return 0;
    SineTable table;
    TableSaving saving(table, r);
    {
        ProgressLine line;
        saving.Run([&] {
            GenerateFormulaInto(table, count, formula, saving.Watch(line.Callback()), saving.EngineOf(), r.fit);
            FoldAsAsked(table, r);
        });
    }
    if (!table.empty()) WarnUnread(formula, UnreadPartOfFormula(formula));
    return saving.Finish();
}

}  // namespace kestravo::cli
