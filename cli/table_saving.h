#pragma once

// Where a table verb's table goes: to a file written on a thread of its own
// while the table is computed, so that the writing hides behind the
// computing; to standard output, and to anything a failure cannot throw
// away, once the table is complete.

#include <atomic>
#include <exception>

#include "cli/table_request.h"
#include "table/generate.h"
#include "table/placed_thread.h"
#include "table/progress.h"
#include "table/readiness.h"
#include "table/sine_table.h"

namespace kestravo::cli {

class TableSaving {
public:
    TableSaving(SineTable& table, const TableRequest& r);
    TableSaving(const TableSaving&) = delete;
    TableSaving& operator=(const TableSaving&) = delete;
    // A computation that failed: the writer stops, and its file goes.
    ~TableSaving() { Stop(); }

    // How the table is computed: on the request's threads, knowing what the
    // writer that follows it costs.
    Engine EngineOf() const;

    // The computation's progress, shown by `shown`; it stops the computation
    // once the save has failed, as no file will take the table.
    Progress Watch(Progress shown);

    // Runs the computation into the table; its error, if any, is the one
    // that goes on, unless the save failed first.
    template <class Compute>
    void Run(Compute compute) {
        try {
            compute();
        } catch (...) {
            Stop();
            if (failed_.load(std::memory_order_acquire)) std::rethrow_exception(error_);
            throw;
        }
    }

    // The save's outcome once the table is complete, then the warnings of
    // a table that did not fit its element.
    int Finish();

private:
    void Stop();

    SineTable& table_;
    const TableRequest& r_;
    Readiness ready_;
    std::exception_ptr error_;
    std::atomic<bool> failed_{false};
    PlacedThread writer_;
};

}  // namespace kestravo::cli
