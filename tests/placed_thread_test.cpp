// Threads begun on a CPU of their own: each runs its body once, may run on
// every CPU of the process once begun, and is joined when it goes.

#include "table/placed_thread.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <thread>
#include <vector>

namespace {

using kestravo::PlacedThread;
using kestravo::SpareCpus;

cpu_set_t MaskOfThisThread() {
    cpu_set_t mask;
    CPU_ZERO(&mask);
    EXPECT_EQ(sched_getaffinity(0, sizeof mask, &mask), 0);
    return mask;
}

TEST(PlacedThread, SpareCpusAreTheMaskButTheCallersOwn) {
    const cpu_set_t mask = MaskOfThisThread();
    const std::vector<int> spare = SpareCpus();
    EXPECT_EQ(static_cast<int>(spare.size()), CPU_COUNT(&mask) - 1);
    for (std::size_t k = 0; k < spare.size(); ++k) {
        EXPECT_TRUE(CPU_ISSET(spare[k], &mask)) << spare[k];
        if (k > 0) {
            EXPECT_LT(spare[k - 1], spare[k]);
        }
    }
}

// Wherever it begins, a thread may then run wherever its creator may: one
// left on a single CPU would hold up the table on a busy machine.
TEST(PlacedThread, RunsItsBodyOnceAndIsThenFreeToMove) {
    const cpu_set_t mask = MaskOfThisThread();
    std::vector<int> cpus = SpareCpus();
    cpus.resize(std::min<std::size_t>(cpus.size(), 4));
    // Nowhere in particular, and a CPU the process may not use.
    cpus.push_back(-1);
    for (int c = CPU_SETSIZE - 1; c >= 0; --c)
        if (!CPU_ISSET(c, &mask)) {
            cpus.push_back(c);
            break;
        }
    for (int cpu : cpus) {
        std::atomic<int> runs{0};
        cpu_set_t seen;
        CPU_ZERO(&seen);
        std::thread::id ran_on;
        {
            PlacedThread t(cpu, [&] {
                ++runs;
                ran_on = std::this_thread::get_id();
                sched_getaffinity(0, sizeof seen, &seen);
            });
            EXPECT_TRUE(t.joinable());
        }  // joined here
        EXPECT_EQ(runs.load(), 1) << cpu;
        EXPECT_NE(ran_on, std::this_thread::get_id()) << cpu;
        EXPECT_TRUE(CPU_EQUAL(&seen, &mask)) << cpu;
    }
}

TEST(PlacedThread, JoinsWhenReplacedAndWhenMoved) {
    std::atomic<int> finished{0};
    std::atomic<bool> released{false};
    PlacedThread a(-1, [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ++finished;
    });
    a = PlacedThread(-1, [&] {
        while (!released) std::this_thread::yield();
        ++finished;
    });
    EXPECT_EQ(finished.load(), 1);  // the first, joined before it was replaced
    released = true;
    PlacedThread b(std::move(a));
    EXPECT_FALSE(a.joinable());
    b.join();
    EXPECT_FALSE(b.joinable());
    EXPECT_EQ(finished.load(), 2);
}

}  // namespace
