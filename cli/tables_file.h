#pragma once

// The tables file: many tables in one TOML file, each output a file of one
// or more tables, read into plain recipes for the build verb.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/file_fault.h"
#include "forms/output.h"
#include "forms/tables.h"
#include "table/generate.h"
#include "table/sine_table.h"

namespace kestravo::cli {

// Where each key of a TOML table stands, and the table itself.
struct Places {
    Place table;
    std::map<std::string, Place, std::less<>> keys;

    // Where the key's value stands, or the table where it has none.
    Place Of(std::string_view key) const {
        const auto found = keys.find(key);
        return found == keys.end() ? table : found->second;
    }
};

struct TableRecipe {
    std::string name;
    bool formula_mode = false;
    SineFields sine;                    // sine mode
    std::string count = kInitialCount;  // formula mode's values
    std::string formula;
    Fit fit;
    output::Split split = output::Split::None;
    FoldKind fold = FoldKind::None;
    Places at;
};

struct OutputRecipe {
    std::string path;  // as the file writes it
    // The format, radix and values per line; with interleaving the record
    // table's name.
    output::Options options;
    // The form options.format names, found once when the file is read.
    const output::FormatInfo* form = nullptr;
    bool interleaved = false;
    std::vector<TableRecipe> tables;
    Places at;
};

struct TablesFile {
    std::vector<OutputRecipe> outputs;  // in the file's order
};

// The keys, their types and the values each may take, checked as far as
// they can be without computing a table. `name` is for messages. Throws
// FileFault, also for a file without outputs.
TablesFile ParseTablesFile(std::string_view text, const std::string& name);

// The output with its computed tables, as the output layer writes it;
// `members` holds what the bundle refers to.
output::Bundle BundleOf(const OutputRecipe& output, std::span<const SineTable* const> tables,
                        std::vector<output::Member>& members);

// The checks of one output that its tables' values take part in: names,
// and in an interleaved output counts and types alike. Throws FileFault.
// With `counted`, the tables' counts are known, and checked too.
void CheckOutput(const OutputRecipe& output, std::span<const SineTable* const> tables, bool counted = true);

}  // namespace kestravo::cli
