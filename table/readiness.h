#pragma once

// How far a table being computed is final, for a writer that writes it while
// it is computed: the table exists once the count is known, and then its
// samples are final from the first on, up to a mark that only grows. A
// computation that ends without finishing says so, and every waiter wakes.
//
// The mark moves after every block, on any computing thread; a waiter sleeps
// until the mark reaches what it waits for, and only then is it woken, so
// that a writer waiting for a chunk, or a thread waiting for the whole
// table, costs the computation nothing meanwhile.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <limits>
#include <mutex>

namespace kestravo {

// What a writer that follows a computation meets when it ends unfinished:
// the computation's own error is the one to report.
class TableAbandoned : public std::exception {
public:
    const char* what() const noexcept override { return "the table was not finished"; }
};

class Readiness {
public:
    Readiness() = default;
    Readiness(const Readiness&) = delete;
    Readiness& operator=(const Readiness&) = delete;

    // The table exists, and samples below `done` are final.
    void Publish(std::int64_t done) {
        std::uint64_t now = state_.load();
        std::uint64_t mark;
        for (;;) {
            if (now & kAbandoned) return;
            mark = std::max(now & kDone, static_cast<std::uint64_t>(done));
            if (state_.compare_exchange_weak(now, kExists | mark)) break;
        }
        if (static_cast<std::int64_t>(mark) >= wanted_.load()) Wake();
    }
    // The computation has ended without finishing, for good; what was final
    // stays final.
    void Abandon() {
        state_.fetch_or(kAbandoned);
        Wake();
    }
    // Waits until the table exists and samples below `end` are final: true
    // then, false once they never will be. 0 waits for the table alone.
    bool WaitFor(std::int64_t end) const {
        Outcome met = Met(end);
        if (met != Outcome::Pending) return met == Outcome::Final;
        std::unique_lock lock(mutex_);
        for (;;) {
            // Asked for before the state is read again: a mark published
            // after that reading sees it, and wakes this waiter.
            wanted_.store(std::min(wanted_.load(), end));
            met = Met(end);
            if (met != Outcome::Pending) return met == Outcome::Final;
            woken_.wait(lock);
        }
    }
    // Whether samples below `end` are final now, without waiting.
    bool Final(std::int64_t end) const { return Met(end) == Outcome::Final; }
    // WaitFor, throwing TableAbandoned where it would say false.
    void Await(std::int64_t end) const {
        if (!WaitFor(end)) throw TableAbandoned();
    }

private:
    enum class Outcome { Pending, Final, Never };

    Outcome Met(std::int64_t end) const {
        const std::uint64_t now = state_.load();
        if ((now & kExists) && (now & kDone) >= static_cast<std::uint64_t>(end)) return Outcome::Final;
        if (now & kAbandoned) return Outcome::Never;
        return Outcome::Pending;
    }

    // Every waiter wakes and asks again for what it still waits for.
    void Wake() {
        const std::lock_guard lock(mutex_);
        wanted_.store(kNobody);
        woken_.notify_all();
    }

    static constexpr std::uint64_t kAbandoned = std::uint64_t{1} << 62;
    static constexpr std::uint64_t kExists = std::uint64_t{1} << 61;
    static constexpr std::uint64_t kDone = kExists - 1;
    static constexpr std::int64_t kNobody = std::numeric_limits<std::int64_t>::max();
    std::atomic<std::uint64_t> state_{0};
    // The least mark a waiter waits for: a publisher that does not reach it
    // wakes nobody.
    mutable std::atomic<std::int64_t> wanted_{kNobody};
    mutable std::mutex mutex_;
    mutable std::condition_variable woken_;
};

}  // namespace kestravo
