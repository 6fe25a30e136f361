#pragma once

// How far a table being computed is final, for a writer that writes it while
// it is computed: the table exists once the count is known, and then its
// samples are final from the first on, up to a mark that only grows. A
// computation that ends without finishing says so, and every waiter wakes.

#include <atomic>
#include <cstdint>
#include <exception>

namespace kestravo {

// What a writer that follows a computation meets when it ends unfinished:
// the computation's own error is the one to report.
class TableAbandoned : public std::exception {
public:
    const char* what() const noexcept override { return "the table was not finished"; }
};

class Readiness {
public:
    // The table exists, and samples below `done` are final.
    void Publish(std::int64_t done) {
        std::int64_t now = state_.load();
        while (now != kAbandoned && now < done && !state_.compare_exchange_weak(now, done)) {}
        state_.notify_all();
    }
    // The computation has ended without finishing, for good.
    void Abandon() {
        state_.store(kAbandoned);
        state_.notify_all();
    }
    // Waits until the table exists and samples below `end` are final: true
    // then, false once abandoned. 0 waits for the table alone.
    bool WaitFor(std::int64_t end) const {
        for (;;) {
            const std::int64_t now = state_.load();
            if (now == kAbandoned) return false;
            if (now >= end && now != kNotYet) return true;
            state_.wait(now);
        }
    }

    // WaitFor, throwing TableAbandoned where it would say false.
    void Await(std::int64_t end) const {
        if (!WaitFor(end)) throw TableAbandoned();
    }

private:
    static constexpr std::int64_t kNotYet = -2;
    static constexpr std::int64_t kAbandoned = -1;
    std::atomic<std::int64_t> state_{kNotYet};
};

}  // namespace kestravo
