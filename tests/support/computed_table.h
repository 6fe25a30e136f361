#pragma once

// A table written as it is computed: a thread of its own writes a finished
// table's samples into a table whose slots all hold a wrong value, a piece at
// a time, and publishes each piece only once its samples are written; or
// abandons the table half way, or stops there until it is let go. A writer
// that reads a sample before it is final reads the wrong value, and writes
// other bytes than the finished table's.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

#include "table/readiness.h"
#include "table/sine_table.h"

namespace kestravo::testing {

class ComputedTable {
public:
    // The slot every sample holds until it is computed.
    static constexpr std::int16_t kNotYet = 0x5A5A;

    enum class Ending { Finished, Abandoned, Stalled };

    ComputedTable(const SineTable& finished, Ending ending, std::size_t piece = 997) {
        table.fit = finished.fit;
        table.values.assign(finished.values.size(), kNotYet);
        table.ready = &ready_;
        ready_.Publish(0);
        computing_ = std::thread([this, &finished, ending, piece] {
            const auto slots = static_cast<std::size_t>(SlotsOf(finished.fit.type));
            const auto n = static_cast<std::size_t>(finished.count());
            for (std::size_t done = 0; done < n;) {
                if (ending == Ending::Abandoned && done > n / 2) {
                    ready_.Abandon();
                    return;
                }
                if (ending == Ending::Stalled && done > n / 2) released_.wait(false);
                const std::size_t next = std::min(n, done + piece);
                std::copy(finished.values.begin() + static_cast<std::ptrdiff_t>(done * slots),
                          finished.values.begin() + static_cast<std::ptrdiff_t>(next * slots),
                          table.values.begin() + static_cast<std::ptrdiff_t>(done * slots));
                ready_.Publish(static_cast<std::int64_t>(next));
                done = next;
                std::this_thread::yield();
            }
        });
    }
    ComputedTable(const ComputedTable&) = delete;
    ComputedTable& operator=(const ComputedTable&) = delete;
    ~ComputedTable() {
        Release();
        computing_.join();
    }

    // A stalled computation goes on to the end.
    void Release() {
        released_ = true;
        released_.notify_all();
    }

    SineTable table;

private:
    Readiness ready_;
    std::atomic<bool> released_{false};
    std::thread computing_;
};

}  // namespace kestravo::testing
