#pragma once

// How far a table being computed is final, for a writer that writes it while
// it is computed: the table exists once the count is known, and then its
// samples are final from the first on, up to a mark that only grows. A
// computation that ends without finishing says so, and every waiter wakes.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

namespace kestravo {

// What a writer that follows a computation meets when it ends unfinished:
// the computation's own error is the one to report.
class TableAbandoned : public std::exception {
public:
    const char* what() const noexcept override { return "the table was not finished"; }
};

class Readiness {
public:
    // `writing_ns`: what the writer spends on a sample, asked only by a
    // computation that would take every CPU; empty where it does not say.
    explicit Readiness(std::function<double()> writing_ns = {}) : writing_ns_(std::move(writing_ns)) {}
    Readiness(const Readiness&) = delete;
    Readiness& operator=(const Readiness&) = delete;

    double WritingNs() const { return writing_ns_ ? writing_ns_() : 0; }

    // The table exists, and samples below `done` are final.
    void Publish(std::int64_t done) {
        std::uint64_t now = state_.load();
        for (;;) {
            if (now & kAbandoned) return;
            const std::uint64_t mark = std::max(now & kDone, static_cast<std::uint64_t>(done));
            if (state_.compare_exchange_weak(now, kExists | mark)) break;
        }
        state_.notify_all();
    }
    // The computation has ended without finishing, for good; what was final
    // stays final.
    void Abandon() {
        state_.fetch_or(kAbandoned);
        state_.notify_all();
    }
    // Waits until the table exists and samples below `end` are final: true
    // then, false once they never will be. 0 waits for the table alone.
    bool WaitFor(std::int64_t end) const {
        for (;;) {
            const std::uint64_t now = state_.load();
            if ((now & kExists) && (now & kDone) >= static_cast<std::uint64_t>(end)) return true;
            if (now & kAbandoned) return false;
            state_.wait(now);
        }
    }
    // WaitFor, throwing TableAbandoned where it would say false.
    void Await(std::int64_t end) const {
        if (!WaitFor(end)) throw TableAbandoned();
    }

private:
    static constexpr std::uint64_t kAbandoned = std::uint64_t{1} << 62;
    static constexpr std::uint64_t kExists = std::uint64_t{1} << 61;
    static constexpr std::uint64_t kDone = kExists - 1;
    std::function<double()> writing_ns_;
    std::atomic<std::uint64_t> state_{0};
};

}  // namespace kestravo
