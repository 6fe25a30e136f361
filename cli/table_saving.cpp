#include "cli/table_saving.h"

#include <unistd.h>

#include <system_error>
#include <utility>
#include <vector>

#include "cli/table_options.h"
#include "files/replace_file.h"
#include "forms/writing_cost.h"
#include "table/errors.h"

namespace kestravo::cli {

namespace {

// Writes the table where the request says. Of a table being computed, a
// file that is thrown away if the computation fails is written as it is
// computed; anything else, once it is complete.
void Save(const SineTable& table, const TableRequest& r) {
    SaveOutput(r.path, [&](ByteSink& sink) {
        if (table.ready && !sink.Discardable()) table.ready->Await(table.count());
        output::Write(table, r.out, sink);
    });
}

}  // namespace

TableSaving::TableSaving(SineTable& table, const TableRequest& r) : table_(table), r_(r) {
    // A folded table's header names the rule found once the whole is known.
    if (!r.path || *r.path == "-" || r.fold != FoldKind::None) return;
    const std::vector<int> cpus = SpareCpus();
    table.ready = &ready_;
    try {
        writer_ = PlacedThread(cpus.empty() ? -1 : cpus.back(), [this] {
            try {
                if (ready_.WaitFor(0)) Save(table_, r_);
            } catch (const TableAbandoned&) {
                // The computation failed: its error is the one told.
            } catch (...) {
                error_ = std::current_exception();
                failed_.store(true, std::memory_order_release);
            }
        });
    } catch (const std::system_error&) {
        table.ready = nullptr;  // no thread to be had: saved once complete
    }
}

Engine TableSaving::EngineOf() const {
    Engine engine{Backend::Native, r_.threads};
    if (writer_.joinable()) engine.follower_ns = [this] { return output::WritingNsPerValue(r_.out, r_.fit); };
    return engine;
}

Progress TableSaving::Watch(Progress shown) {
    if (!writer_.joinable()) return shown;
    return [this, shown = std::move(shown)](std::int64_t done, std::int64_t total) {
        if (failed_.load(std::memory_order_acquire)) return false;
        return !shown || shown(done, total);
    };
}

int TableSaving::Finish() {
    if (writer_.joinable()) {
        writer_.join();
        table_.ready = nullptr;
        if (error_) std::rethrow_exception(error_);
    } else {
        Save(table_, r_);
    }
    WarnAboutMisfits(table_);
    return 0;
}

void TableSaving::Stop() {
    if (!writer_.joinable()) return;
    ready_.Abandon();
    writer_.join();
    table_.ready = nullptr;
}

}  // namespace kestravo::cli
