#pragma once

// What a table verb is asked for: where the table goes, in what form, fitted
// to what element and folded how, on how many threads; and the options that
// say it.

#include <optional>
#include <string>
#include <string_view>

#include "cli/commands.h"
#include "cli/options.h"
#include "forms/output.h"
#include "table/generate.h"
#include "table/sine_table.h"

namespace kestravo::cli {

struct TableRequest {
    std::optional<std::string> path;
    std::optional<std::string> format;
    output::Options out;
    Fit fit;
    FoldKind fold = FoldKind::None;
    unsigned threads = Engine{}.threads;
};

// The options of every table verb: where the table goes and in what form,
// listed under "OUTPUT OPTIONS".
OptionTable OutputOptions(TableRequest& r);

// The whole tables of options of the sine and the formula verb, bound to
// what they set; the report verb takes them too.
OptionTable SineTableOf(TableRequest& r, SineFields& fields);
OptionTable FormulaTableOf(TableRequest& r, std::string& count, std::string& formula);

// Parses the verb's options into `r` and settles its form and command; false
// when it only printed its help. A form that cannot take the options is bad
// usage.
bool PrepareTable(std::string_view verb, const Args& args, const OptionTable& options, TableRequest& r);

// Folds the computed table as asked; a count the fold cannot divide is bad
// usage.
void FoldAsAsked(SineTable& table, const TableRequest& r);

}  // namespace kestravo::cli
