// The sine verb: the window's sine page from the shell.

#include "cli/help.h"
#include "cli/progress_line.h"
#include "cli/table_options.h"
#include "cli/table_request.h"
#include "cli/table_saving.h"
#include "cli/verbs.h"
#include "evaluator/calc.h"
#include "table/generate.h"

namespace kestravo::cli {

OptionTable SineTableOf(TableRequest& r, SineFields& fields) {
    OptionTable table;
    for (const SineField& f : kSineFields) table.push_back(TextOption(f.name, "T", &(fields.*f.text)));
    for (Option& o : OutputOptions(r)) table.push_back(std::move(o));
    return table;
}

OptionTable SineOptions() {
    TableRequest r;
    SineFields fields;
    return Unbound(SineTableOf(r, fields));
}

std::string SineHelpText() {
    const SineFields defaults;
    std::string listed;
    for (const SineField& f : kSineFields)
        listed += (listed.empty() ? "" : ", ") + std::string(f.name) + " " + defaults.*f.text;
    return "    The table of the sine page: value i is\n"
           "      round(exp(-i*soften/1000) * sin(" +
           FormatExtended(kSineHalfTurn, false) +
           "/frequency*i + angle)\n"
           "            * amplitude + offset)\n    " +
           Wrap("for i from 0 to values-1; each option is a formula. Defaults: " + listed + ".", 4, kHelpWidth) + "\n";
}

int RunSine(const Args& args) {
    SineFields fields;
    TableRequest r;
    if (!PrepareTable("sine", args, SineTableOf(r, fields), r)) return 0;
    Tcalc calc;
    SineTable table;
    TableSaving saving(table, r);
    {
        ProgressLine line;
        saving.Run([&] {
            GenerateSineInto(table, calc, fields, saving.Watch(line.Callback()), saving.EngineOf(), r.fit);
            FoldAsAsked(table, r);
        });
    }
    for (const SineField& f : kSineFields) WarnUnreadField(fields.*f.text);
    return saving.Finish();
}

}  // namespace kestravo::cli
