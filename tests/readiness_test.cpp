// How far a table being computed is final: each waiter wakes once the mark
// reaches what it waits for, never before, and every waiter once the table
// is abandoned, those below the mark with their samples still final.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "table/readiness.h"

namespace {

using namespace kestravo;
using namespace std::chrono_literals;

// A readiness and the last mark published to it, which a waiter reads once
// woken.
struct Shared {
    Readiness ready;
    std::atomic<std::int64_t> published{-1};

    void Publish(std::int64_t mark) {
        published = mark;
        ready.Publish(mark);
    }
};

// WaitFor(end) on a thread of its own. One that is never woken is left
// behind with what it waits on, so that a lost wake-up fails the test
// instead of hanging it.
class Waiter {
public:
    enum Outcome { kWaiting = -1, kNever = 0, kFinal = 1 };

    Waiter(std::shared_ptr<Shared> shared, std::int64_t end) : state_(std::make_shared<State>()), end_(end) {
        thread_ = std::thread([shared = std::move(shared), state = state_, end] {
            const bool final = shared->ready.WaitFor(end);
            state->seen = shared->published.load();
            state->outcome = final ? kFinal : kNever;
        });
    }
    Waiter(Waiter&&) = default;
    ~Waiter() {
        if (!thread_.joinable()) return;
        if (state_->outcome == kWaiting)
            thread_.detach();
        else
            thread_.join();
    }

    // How it ended, waiting for it some seconds at the most.
    Outcome Ended() const {
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (state_->outcome == kWaiting && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(1ms);
        return state_->outcome;
    }
    Outcome Now() const { return state_->outcome; }
    // The mark published when it woke.
    std::int64_t Seen() const { return state_->seen; }
    std::int64_t end() const { return end_; }

private:
    struct State {
        std::atomic<Outcome> outcome{kWaiting};
        std::atomic<std::int64_t> seen{-1};
    };
    std::shared_ptr<State> state_;
    std::int64_t end_;
    std::thread thread_;
};

TEST(Readiness, EachWaiterWakesOnceItsSamplesAreFinalAndNotBefore) {
    for (int round = 0; round < 20; ++round) {
        auto shared = std::make_shared<Shared>();
        std::vector<Waiter> waiters;
        for (std::int64_t end : {0, 0, 1, 10, 10, 333, 999, 1000}) waiters.emplace_back(shared, end);
        for (std::int64_t mark = 0; mark < 1000; mark += 1 + mark % 7) {
            shared->Publish(mark);
            if (mark % 50 == 0) std::this_thread::yield();
        }
        shared->Publish(1000);
        for (const Waiter& w : waiters) {
            ASSERT_EQ(w.Ended(), Waiter::kFinal) << "waiting for " << w.end();
            EXPECT_GE(w.Seen(), w.end());
        }
    }
}

TEST(Readiness, AnAbandonedTableWakesEveryWaiterAndKeepsWhatWasFinal) {
    auto shared = std::make_shared<Shared>();
    shared->Publish(500);
    std::vector<Waiter> waiters;
    for (std::int64_t end : {501, 1000, 5000}) waiters.emplace_back(shared, end);
    std::this_thread::sleep_for(5ms);
    shared->ready.Abandon();
    for (const Waiter& w : waiters) EXPECT_EQ(w.Ended(), Waiter::kNever) << "waiting for " << w.end();
    // Below the mark the samples stay final; nothing moves the mark now.
    Readiness& ready = shared->ready;
    EXPECT_TRUE(ready.WaitFor(500));
    ready.Publish(1000);
    EXPECT_FALSE(ready.WaitFor(501));
    EXPECT_THROW(ready.Await(1000), TableAbandoned);
}

TEST(Readiness, AWaiterForNoSamplesWaitsForTheTableItself) {
    auto shared = std::make_shared<Shared>();
    const Waiter waiter(shared, 0);
    std::this_thread::sleep_for(5ms);
    EXPECT_EQ(waiter.Now(), Waiter::kWaiting);
    shared->Publish(0);
    EXPECT_EQ(waiter.Ended(), Waiter::kFinal);
    // An abandon before the table exists: no samples were ever final.
    Readiness never;
    never.Abandon();
    EXPECT_FALSE(never.WaitFor(0));
}

}  // namespace
