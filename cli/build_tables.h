#pragma once

// The tables of a build, each distinct one computed once, the large ones on
// every thread allowed one after another and the small ones side by side;
// and how far each is, for the writers that follow them as they are
// computed.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cli/tables_file.h"
#include "table/readiness.h"
#include "table/sine_table.h"

namespace kestravo::cli {

class BuildTables {
public:
    // Every table of the file, each count checked: a Failure told at its
    // field for a count that cannot be had. `name` is the file's, for
    // messages.
    BuildTables(const TablesFile& file, const std::string& name);

    // Output k's tables, in its order.
    std::vector<const SineTable*> Of(std::size_t output) const;

    // Waits until output k's tables can be written: each exists, its
    // samples then final as the writers follow them, or, with `whole` and
    // for a folded table, each is complete. Throws TableAbandoned where one
    // never will be.
    void AwaitFor(std::size_t output, bool whole) const;

    // Computes every table on up to `threads` threads (0: the CPUs), and
    // stops at the next block once `stop` is set. A table fails with a
    // Failure told at its field and sample, or a FileFault for a count its
    // fold cannot divide; the tables not finished then are abandoned.
    void Compute(unsigned threads, const std::atomic<bool>& stop);

    // What the single verbs warn about, naming the table where they do not
    // show the text.
    void Warn(const TablesFile& file) const;

private:
    void ComputeOne(std::size_t k, unsigned threads, const std::atomic<bool>& stop);

    std::string name_;
    std::vector<const TableRecipe*> recipes_;
    std::vector<std::vector<std::size_t>> of_;  // each output's tables
    std::vector<std::int64_t> counts_;
    std::vector<SineTable> tables_;
    // How far each table's samples are final, where it is written as it is
    // computed; and each whole, folded where it is.
    std::unique_ptr<Readiness[]> samples_;
    std::unique_ptr<Readiness[]> whole_;
};

}  // namespace kestravo::cli
