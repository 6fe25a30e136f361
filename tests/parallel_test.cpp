// Large tables on several threads: the same table as one thread, the error of
// the lowest failing sample, progress and cancelling on the caller's thread,
// and a progress callback that throws.

#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "evaluator/calc.h"
#include "evaluator/errors.h"
#include "table/cpus.h"
#include "table/generate.h"
#include "table/readiness.h"
#include "table/sample_loop.h"

namespace {

using namespace kestravo;
using namespace std::chrono_literals;

// The tests of what the threads do at once need them running, however
// little the work.
constexpr ThreadCount kExactly = ThreadCount::Exactly;

std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const Error& e) {
        return e.what();
    }
    return "";
}

// Waits, boundedly so that a broken loop fails instead of hanging, until `flag`.
void WaitFor(const std::atomic<bool>& flag) {
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (!flag && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
}

SineTable Sized(std::int32_t n) {
    SineTable table;
    table.values.resize(static_cast<std::size_t>(n));
    return table;
}

TEST(Parallel, SameTableOnAnyNumberOfThreads) {
    Tcalc calc;
    const char* formulas[] = {
        "10*sin(PI/90*%x)+5*cos(PI/30*%x)+15", "30*sin(PI/(320/8)*%x)*exp(-%x/180)",
        "40000*sin(%x/1000)",  // wraps
        "2%x",                 // the text path
    };
    for (const Fit fit : {Fit{}, Fit{ElementType::U8, Overflow::Clamp}}) {
        for (const char* f : formulas) {
            SineTable one = GenerateFormula("60000", f, {}, Engine{Backend::Native, 1}, fit);
            for (unsigned threads : {2u, 7u, 16u}) {
                SineTable many = GenerateFormula("60000", f, {}, Engine{Backend::Native, threads, kExactly}, fit);
                EXPECT_EQ(many.values, one.values) << f << " on " << threads;
                EXPECT_EQ(many.misfits, one.misfits) << f << " on " << threads;
            }
            for (Backend path : {Backend::Interpreter, Backend::Text}) {
                SineTable other = GenerateFormula("60000", f, {}, Engine{path, 5, kExactly}, fit);
                EXPECT_EQ(other.values, one.values) << f;
                EXPECT_EQ(other.misfits, one.misfits) << f;
            }
        }
    }
    // Several huge pages of 32-bit samples, the last span short: faulted in
    // ahead of the threads a span at a time.
    const Fit wide{ElementType::S32, Overflow::Wrap};
    const std::string large = std::to_string((1 << 21) + 3);
    const SineTable one = GenerateFormula(large, "%x*70001-5", {}, Engine{Backend::Native, 1}, wide);
    for (unsigned threads : {4u, 9u})
        EXPECT_EQ(GenerateFormula(large, "%x*70001-5", {}, Engine{Backend::Native, threads, kExactly}, wide).values,
                  one.values)
            << threads;

    SineFields fields;
    fields.values = "100000";
    for (const char* soften : {"0", "0.01"}) {
        fields.soften = soften;
        EXPECT_EQ(GenerateSine(calc, fields, {}, Engine{Backend::Native, 9, kExactly}).values,
                  GenerateSine(calc, fields, {}, Engine{Backend::Native, 1}).values);
    }
}

TEST(Parallel, ReportsTheErrorOfTheLowestFailingSample) {
    // The first block waits until a later one has failed, so that the late
    // failure is always met first in time; the early one must still win.
    std::atomic<bool> late_failed{false};
    SineTable table = Sized(100000);
    const std::string message = ErrorOf([&] {
        FillSamples(table, 8, {},
                    PerSample(
                        [&](std::int32_t i) -> Extended {
                            if (i == 0) WaitFor(late_failed);
                            if (i == 100) throw InvalidOpError("early");
                            if (i == 9000) {
                                late_failed = true;
                                throw ZeroDivideError("late");
                            }
                            return 0;
                        },
                        Fit{}),
                    kExactly);
    });
    EXPECT_EQ(message, "early");

    // A misfit is an error of its sample like any other.
    Tcalc calc;
    const Fit strict{ElementType::S8, Overflow::Error};
    for (unsigned threads : {1u, 8u}) {
        EXPECT_EQ(ErrorOf([&] {
                      GenerateFormula("100000", "1/(%x-70000)+sqrt(90000-%x)", {},
                                      Engine{Backend::Native, threads, kExactly});
                  }),
                  "Gleitkommadivision durch Null");
        EXPECT_EQ(ErrorOf([&] {
                      GenerateFormula("100000", "%x/100+0/(%x-90000)", {},
                                      Engine{Backend::Native, threads, kExactly}, strict);
                  }),
                  "sample 12750 is 128, outside -128..127 (s8)");
    }
}

TEST(Parallel, AFailureInTheFirstBlockStopsTheOthersSoon) {
    // The first block fails once the others are under way; each of them is
    // slow, so that without the stop they would go on for long. Only blocks
    // begun after the failure count: how long the failing thread took to be
    // scheduled again on a busy machine says nothing of the stop.
    constexpr unsigned kThreads = 8;
    constexpr std::int32_t kBlocks = 1000;
    SineTable table = Sized(kBlocks * kProgressStep);
    std::atomic<int> others{0};
    std::atomic<bool> failed{false};
    std::atomic<int> after{0};
    const FillBlock fill = [&](std::int32_t begin, std::int32_t count, std::int16_t*) {
        if (begin == 0) {
            const auto until = std::chrono::steady_clock::now() + 10s;
            while (others < 2 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(100us);
            failed = true;
            return BlockResult::FailedAt(0, std::make_exception_ptr(InvalidOpError("first")));
        }
        ++others;
        if (failed) ++after;
        std::this_thread::sleep_for(1ms);
        return BlockResult::All(count);
    };
    EXPECT_EQ(ErrorOf([&] { FillSamples(table, kThreads, {}, fill, kExactly); }), "first");
    // Each worker finishes the block it has, and may have taken one more
    // while the failure was being recorded.
    EXPECT_LE(after, static_cast<int>(2 * kThreads));
    EXPECT_LT(others, kBlocks - 1);
}

TEST(Parallel, ProgressRunsOnTheCallersThreadAndCancels) {
    Tcalc calc;
    const auto caller = std::this_thread::get_id();
    std::atomic<int> calls{0};
    bool elsewhere = false;
    Progress cancel_soon = [&](std::int64_t done, std::int64_t total) {
        elsewhere |= std::this_thread::get_id() != caller;
        EXPECT_LE(done, total);
        return ++calls < 2;
    };
    // Slow enough that the generation is still running at the second look.
    for (unsigned threads : {1u, 4u}) {
        calls = 0;
        EXPECT_THROW(GenerateFormula("3000000", "2%x+sqrt(%x+1)^1.5", cancel_soon,
                                     Engine{Backend::Native, threads, kExactly}),
                     Cancelled)
            << threads;
        EXPECT_EQ(calls, 2);
    }
    EXPECT_FALSE(elsewhere);
}

// Progress counts the samples finished, not those taken: on several threads
// it never runs ahead of what is done, nor past the total.
TEST(Parallel, ProgressCountsFinishedSamples) {
    constexpr std::int32_t kN = 200 * kProgressStep;
    SineTable table = Sized(kN);
    std::atomic<std::int64_t> finished{0};
    std::int64_t last = 0, ahead = 0, calls = 0;
    Progress watch = [&](std::int64_t done, std::int64_t total) {
        ++calls;
        EXPECT_EQ(total, kN);
        EXPECT_GE(done, last);
        ahead = std::max(ahead, done - finished.load());
        last = done;
        return true;
    };
    FillSamples(
        table, 8, watch,
        [&](std::int32_t, std::int32_t count, std::int16_t* out) {
            std::fill(out, out + count, std::int16_t{1});
            std::this_thread::sleep_for(200us);
            finished += count;
            return BlockResult::All(count);
        },
        kExactly);
    EXPECT_GT(calls, 0);
    EXPECT_LE(ahead, 0) << "progress told of samples not yet finished";
    EXPECT_LE(last, kN);
}

TEST(Parallel, ProgressThatThrowsStopsTheWorkersAndPropagates) {
    // The workers' blocks do not end before the callback has thrown, so that
    // they are certainly running while the exception unwinds.
    const auto caller = std::this_thread::get_id();
    for (unsigned threads : {1u, 2u, 8u}) {
        std::atomic<bool> thrown{false};
        SineTable table = Sized(1000000);
        Progress failing = [&](std::int64_t, std::int64_t) -> bool {
            thrown = true;
            throw std::bad_alloc();
        };
        EXPECT_THROW(FillSamples(table, threads, failing,
                                 PerSample(
                                     [&](std::int32_t) -> Extended {
                                         if (std::this_thread::get_id() != caller) WaitFor(thrown);
                                         return 1;
                                     },
                                     Fit{}),
                                 kExactly),
                     std::bad_alloc)
            << threads;
    }
    Tcalc calc;
    Progress failing = [](std::int64_t, std::int64_t) -> bool { throw std::runtime_error("dialog"); };
    for (unsigned threads : {1u, 4u})
        EXPECT_THROW(
            GenerateFormula("3000000", "2%x+sqrt(%x+1)^1.5", failing, Engine{Backend::Native, threads, kExactly}),
            std::runtime_error)
            << threads;
}

// What computing a table of n samples on `threads` came to, each block
// taking `per_block`.
struct Seen {
    std::size_t threads = 0;  // that computed
    // With a follower: the times its cost was asked, and the samples filled
    // by the time it heard the first block was final.
    int asked = 0;
    std::int64_t filled_when_heard = -1;
};

// With `follower_ns`, a writer follows the table at that cost a sample.
Seen Computed(std::int32_t n, unsigned threads, ThreadCount count, std::chrono::microseconds per_block,
              std::optional<double> follower_ns = std::nullopt) {
    SineTable table = Sized(n);
    Readiness follower;
    Seen seen;
    std::atomic<std::int64_t> filled{0};
    std::thread listening;
    if (follower_ns) {
        table.ready = &follower;
        listening = std::thread([&] {
            if (follower.WaitFor(kProgressStep)) seen.filled_when_heard = filled.load();
        });
    }
    std::mutex m;
    std::set<std::thread::id> ids;
    FillSamples(
        table, threads, {},
        [&](std::int32_t, std::int32_t count, std::int16_t* out) {
            std::fill(out, out + count, std::int16_t{7});
            std::this_thread::sleep_for(per_block);
            {
                std::lock_guard lock(m);
                ids.insert(std::this_thread::get_id());
            }
            filled += count;
            return BlockResult::All(count);
        },
        count,
        follower_ns ? std::function<double()>([&] {
            ++seen.asked;
            return *follower_ns;
        })
                    : std::function<double()>());
    if (listening.joinable()) listening.join();
    EXPECT_EQ(filled, n);
    EXPECT_EQ(std::count(table.values.begin(), table.values.end(), 7), n);
    EXPECT_TRUE(!follower_ns || follower.WaitFor(n));
    seen.threads = ids.size();
    return seen;
}

std::size_t ThreadsSeen(std::int32_t n, unsigned threads, ThreadCount count, std::chrono::microseconds per_block) {
    return Computed(n, threads, count, per_block).threads;
}

TEST(Parallel, AnExactCountStartsNoMoreThreadsThanBlocksWhichShrinkForMidSizeTables) {
    struct Case {
        std::int32_t n;
        unsigned threads;
        std::size_t at_least, at_most;  // threads seen computing
    } cases[] = {
        {1000, 8, 1, 4},  // blocks of 256 at the least: four
        {8192, 8, 3, 8},  // not two blocks of 4096, but enough for all
        {4097, 1, 1, 1},
    };
    for (const Case& c : cases) {
        // Long enough for every thread to start.
        const std::size_t seen = ThreadsSeen(c.n, c.threads, ThreadCount::Exactly, 2ms);
        EXPECT_GE(seen, c.at_least) << c.n << " on " << c.threads;
        EXPECT_LE(seen, c.at_most) << c.n << " on " << c.threads;
    }
}

TEST(Parallel, AForcedCountIsACeilingReachedWhereTheWorkPays) {
#ifndef KESTRAVO_SANITIZED
    // A few microseconds of work: no thread's start pays for itself. (Under
    // the sanitizers' instrumentation the same blocks cost enough that they
    // may.)
    EXPECT_EQ(ThreadsSeen(4097, 8, ThreadCount::AtMost, 0us), 1u);
    EXPECT_EQ(ThreadsSeen(4097, 0, ThreadCount::AtMost, 0us), 1u);
#endif
    // A millisecond a block, 64 of them: every thread allowed.
    const std::size_t seen = ThreadsSeen(64 * kProgressStep, 4, ThreadCount::AtMost, 1ms);
    EXPECT_GE(seen, 2u);
    EXPECT_LE(seen, 4u);
    EXPECT_EQ(ThreadsSeen(64 * kProgressStep, 1, ThreadCount::AtMost, 100us), 1u);
}

// The threads this process has now, the caller's among them (its one test
// is left out of sanitized builds).
[[maybe_unused]] int ThreadsNow() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
    return -1;
}

// Another process that takes the CPU while the first piece is timed makes
// the samples look costly: a second piece says otherwise, and a small table
// of cheap samples starts no thread.
TEST(Parallel, AFirstPieceThatWasInterruptedStartsNoThreads) {
#ifndef KESTRAVO_SANITIZED
    for (unsigned threads : {0u, 8u}) {
        SineTable table = Sized(6000);
        const int before = ThreadsNow();
        int most = -1;
        FillSamples(table, threads, {}, [&](std::int32_t begin, std::int32_t count, std::int16_t* out) {
            if (begin == 0) std::this_thread::sleep_for(20ms);
            std::fill(out, out + count, std::int16_t{1});
            // Any thread started is there until the table is done.
            if (begin + count == 6000) most = ThreadsNow();
            return BlockResult::All(count);
        });
        EXPECT_EQ(most, before) << threads;  // the caller's thread alone
        EXPECT_EQ(std::count(table.values.begin(), table.values.end(), 1), 6000);
    }
#endif
}

// What any tuning of the costs keeps: at least one thread, never more than
// the ceiling or the CPUs, one where there is next to nothing to do, the
// ceiling where the work is enormous, and never fewer for more work.
TEST(Parallel, ThreadsOnlyWhereTheyPay) {
    const unsigned cpus = AvailableCpus();
    EXPECT_LE(cpus, std::max(1u, std::thread::hardware_concurrency()));
    for (unsigned ceiling : {0u, 1u, 3u, 8u, 2 * cpus}) {
        const unsigned most = ceiling ? ceiling : cpus;
        SCOPED_TRACE(ceiling);
        EXPECT_EQ(ThreadsFor(0, 100, ceiling), 1u);
        EXPECT_EQ(ThreadsFor(1, 100, ceiling), 1u);
        EXPECT_EQ(ThreadsFor(320, 2, ceiling), 1u);        // a microsecond
        EXPECT_EQ(ThreadsFor(100000000, 1000, ceiling), most);  // 100 s
        for (double sample_ns : {0.5, 2.0, 76.0, 500.0}) {
            unsigned before = 1;
            for (std::int64_t n = 1; n <= 1000000000; n *= 4) {
                const unsigned t = ThreadsFor(n, sample_ns, ceiling);
                EXPECT_GE(t, before) << n << " samples of " << sample_ns << " ns";
                EXPECT_LE(t, most) << n << " samples of " << sample_ns << " ns";
                before = t;
            }
        }
        for (std::int64_t n : {4097, 65536, 1000000}) {
            unsigned before = 1;
            for (double sample_ns = 0.25; sample_ns < 1e5; sample_ns *= 2) {
                const unsigned t = ThreadsFor(n, sample_ns, ceiling);
                EXPECT_GE(t, before) << n << " samples of " << sample_ns << " ns";
                before = t;
            }
        }
    }
}

// Where a writer that follows the computation works, by what it costs
// against the samples: what any tuning keeps.
TEST(Parallel, AFollowerIsPlacedWhereItEndsSoonest) {
    using enum FollowerPlace;
    for (bool may_share : {true, false}) {
        for (unsigned threads : {1u, 2u, 8u, 15u}) {
            for (double sample_ns : {2.0, 76.0, 500.0}) {
                SCOPED_TRACE(testing::Message() << may_share << " " << threads << " " << sample_ns);
                // Costing nothing, it takes nothing from anyone.
                EXPECT_EQ(PlaceFollower(sample_ns, 0, threads, may_share), may_share ? Sharing : After);
                // Far costlier than the computation, it needs a CPU of its own.
                if (threads >= 2) {
                    EXPECT_EQ(PlaceFollower(sample_ns, 100 * sample_ns, threads, may_share), Apart);
                }
                bool apart = false;
                for (double follower_ns = sample_ns / 1000; follower_ns < 1000 * sample_ns; follower_ns *= 1.5) {
                    const FollowerPlace place = PlaceFollower(sample_ns, follower_ns, threads, may_share);
                    EXPECT_TRUE(may_share || place != Sharing) << follower_ns;
                    EXPECT_TRUE(threads >= 2 || place != Apart) << follower_ns;
                    // Once apart, apart for any costlier follower.
                    EXPECT_TRUE(!apart || place == Apart) << follower_ns;
                    apart = place == Apart;
                }
            }
        }
    }
}

// A writer that follows a table taking every CPU, and needs one of its own,
// is asked what it needs and gets one; one that needs nothing keeps them all,
// and follows the table as it is computed.
TEST(Parallel, AWriterThatFollowsTheTableIsLeftACpuWhereItNeedsOne) {
    const unsigned cpus = KnownCpus();
    // Work enough that every CPU pays, for machines of up to 32.
    if (cpus < 2 || cpus > 32) GTEST_SKIP() << cpus << " CPUs";
    const std::int32_t n = 256 * kProgressStep;
    for (const double writing_ns : {1e9, 0.0}) {
        SCOPED_TRACE(writing_ns);
        const Seen seen = Computed(n, 0, ThreadCount::AtMost, 1ms, writing_ns);
        EXPECT_EQ(seen.asked, 1);
        if (writing_ns > 0) {
            EXPECT_LE(seen.threads, cpus - 1);
        }
        EXPECT_LT(seen.filled_when_heard, n);
    }
}

// A count the caller gives holds the follower too: it gets a thread of the
// count, or waits until the table is complete and the computing threads are
// done; on one thread it always waits.
TEST(Parallel, AForcedCountHoldsTheWriterThatFollows) {
    const std::int32_t n = 256 * kProgressStep;
    struct Case {
        unsigned threads;
        double writing_ns;
        std::size_t most;  // threads computing
        bool follows;      // hears of the first block before the last
    } cases[] = {
        {1, 1e9, 1, false},
        {1, 0, 1, false},
        {4, 1e9, 3, true},   // needing much: a thread of its own
        {4, 0, 4, false},    // needing nothing: after the computation
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.threads << " threads, " << c.writing_ns << " ns");
        const Seen seen = Computed(n, c.threads, ThreadCount::AtMost, 1ms, c.writing_ns);
        EXPECT_LE(seen.threads, c.most);
        EXPECT_EQ(seen.filled_when_heard < n, c.follows) << seen.filled_when_heard;
    }
}

TEST(Parallel, APartOfACpuInTheQuotaIsWorthAThread) {
    const double none = std::numeric_limits<double>::infinity();
    struct Case {
        unsigned cpus;
        double quota;
        unsigned threads;
    } cases[] = {{8, 1.5, 2}, {8, 0.3, 1}, {8, 2, 2}, {8, 7.01, 8}, {8, 12, 8}, {8, none, 8}, {4, 0, 1}, {0, none, 1}};
    for (const Case& c : cases) EXPECT_EQ(CpusWithinQuota(c.cpus, c.quota), c.threads) << c.cpus << " " << c.quota;
}

TEST(Parallel, CpuQuotaIsTheTightestOnTheWayToTheRoot) {
    struct File {
        const char* path;
        const char* text;
    };
    struct Case {
        const char* name;
        const char* proc_cgroup;
        std::vector<File> files;
        double cpus;
    };
    const double none = std::numeric_limits<double>::infinity();
    const std::vector<Case> cases = {
        {"v2, the parent's",
         "0::/a/b\n",
         {{"cpu.max", "max 100000"}, {"a/cpu.max", "250000 100000"}, {"a/b/cpu.max", "max 100000"}},
         2.5},
        {"v2, the group's own", "0::/a/b\n", {{"a/cpu.max", "250000 100000"}, {"a/b/cpu.max", "50000 100000"}}, 0.5},
        {"v2, none set", "0::/a\n", {{"a/cpu.max", "max 100000"}}, none},
        {"v2, no files", "0::/\n", {}, none},
        {"v1",
         "5:memory:/x\n4:cpu,cpuacct:/x\n",
         {{"cpu,cpuacct/x/cpu.cfs_quota_us", "300000"}, {"cpu,cpuacct/x/cpu.cfs_period_us", "100000"}},
         3},
        {"v1, unlimited",
         "4:cpu:/x\n",
         {{"cpu/x/cpu.cfs_quota_us", "-1"}, {"cpu/x/cpu.cfs_period_us", "100000"}},
         none},
        {"v1, another controller's folder",
         "5:memory:/x\n",
         {{"memory/x/cpu.cfs_quota_us", "100000"}, {"memory/x/cpu.cfs_period_us", "100000"}},
         none},
    };
    for (const Case& c : cases) {
        const std::filesystem::path root =
            std::filesystem::temp_directory_path() / ("kestravo-cgroup-" + std::to_string(getpid()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        for (const File& f : c.files) {
            std::filesystem::create_directories((root / f.path).parent_path());
            std::ofstream(root / f.path) << f.text << "\n";
        }
        EXPECT_EQ(CgroupQuota(c.proc_cgroup, root.string()), c.cpus) << c.name;
        std::filesystem::remove_all(root);
    }
}

TEST(ParallelDeathTest, ThreadsAreCountedFromTheAffinityMask) {
    // A fresh process, since the count is read once.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto child = [] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        if (sched_setaffinity(0, sizeof one, &one) != 0) std::exit(2);
        std::exit(AvailableCpus() == 1 && ThreadsFor(100000000, 100) == 1 ? 0 : 1);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
