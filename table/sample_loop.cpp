#include "table/sample_loop.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <stop_token>
#include <system_error>
#include <thread>
#include <vector>

#include "evaluator/errors.h"
#include "table/cpus.h"
#include "table/placed_thread.h"
#include "table/table_memory.h"
#include "table/thread_costs.h"

namespace kestravo {

namespace {

// The final prefix of a table that a writer follows as it is computed:
// blocks of `size` from `base` on, each marked once filled, and the mark
// moved over those filled in a row by whoever fills the one it stops at.
struct FinalPrefix {
    Readiness* ready = nullptr;
    std::int64_t base = 0;
    std::int64_t n = 0;
    std::int32_t size = 1;
    std::int64_t blocks = 0;
    std::unique_ptr<std::atomic<bool>[]> filled;
    std::atomic<std::int64_t> mark{0};

    void Begin(Readiness* to, std::int64_t from, std::int64_t total, std::int32_t block_size) {
        ready = to;
        if (!ready) return;
        base = from;
        n = total;
        size = block_size;
        blocks = (n - base + size - 1) / size;
        filled = std::make_unique<std::atomic<bool>[]>(static_cast<std::size_t>(blocks));
        ready->Publish(base);
    }
    void Filled(std::int64_t begin) {
        if (!ready) return;
        filled[static_cast<std::size_t>((begin - base) / size)].store(true);
        std::int64_t m = mark.load();
        while (m < blocks && filled[static_cast<std::size_t>(m)].load())
            if (mark.compare_exchange_weak(m, m + 1)) ++m;
        ready->Publish(std::min(n, base + m * size));
    }
};

// The table's memory faulted in ahead of the blocks, a huge page's span at
// a time, each by whichever thread first finds it wanted: so that no two
// threads fault pages of one span at once, queueing on the kernel's lock of
// it, and those that write the slots find them there. Nothing for a table on
// the heap, which is small.
struct FirstTouch {
    char* memory = nullptr;
    std::size_t bytes = 0;
    std::size_t spans = 0;
    std::size_t ahead = 0;  // spans kept ready past the block being filled
    std::atomic<std::size_t> claimed{0};

    void Begin(SineTable& table, unsigned threads) {
        bytes = table.values.size() * sizeof(std::int16_t);
        if (!TakesMapping(bytes)) return;
        memory = reinterpret_cast<char*>(table.values.data());
        spans = (bytes + kHugePage - 1) / kHugePage;
        // One a thread: each is faulted in while the others fill theirs.
        ahead = threads;
    }
    // Before a block whose slots end `end` bytes into the table: one span
    // more, where one is wanted.
    void Before(std::size_t end) {
        if (!memory) return;
        const std::size_t wanted = std::min(spans, (end + kHugePage - 1) / kHugePage + ahead);
        std::size_t c = claimed.load(std::memory_order_relaxed);
        if (c >= wanted || !claimed.compare_exchange_strong(c, c + 1, std::memory_order_relaxed)) return;
        Populate(memory + c * kHugePage, std::min(kHugePage, bytes - c * kHugePage));
    }
};

// What the threads share. They take blocks in order from one counter, so that
// none waits on another whose samples happen to be slower; every block below
// a failure has been taken by the time it is found, and is finished.
struct Blocks {
    std::int16_t* out;
    std::int64_t slots;  // a sample's
    std::int64_t n;
    std::int32_t size;
    const FillBlock& fill;
    std::atomic<std::int64_t> next{0};
    std::atomic<std::int64_t> done{0};
    std::atomic<std::int64_t> first_failure{std::numeric_limits<std::int64_t>::max()};
    // The threads that may take blocks, by their index: the caller's is 0.
    std::atomic<unsigned> allowed{std::numeric_limits<unsigned>::max()};
    FinalPrefix prefix{};
    FirstTouch touch{};
};

// What one thread met.
struct Outcome {
    std::int64_t misfits = 0;
    std::int64_t failed_at = std::numeric_limits<std::int64_t>::max();
    std::exception_ptr error;
};

// Takes the next block and fills it; false when none is left or a failure
// below it is known.
bool Step(Blocks& blocks, Outcome& outcome, std::int32_t& count) {
    const std::int64_t begin = blocks.next.fetch_add(blocks.size);
    // Samples past a known failure will never be reported.
    if (begin >= blocks.n || begin > blocks.first_failure.load()) return false;
    count = static_cast<std::int32_t>(std::min<std::int64_t>(blocks.size, blocks.n - begin));
    blocks.touch.Before(static_cast<std::size_t>(blocks.slots * (begin + count)) * sizeof(std::int16_t));
    BlockResult r;
    try {
        r = blocks.fill(static_cast<std::int32_t>(begin), count, blocks.out + blocks.slots * begin);
    } catch (...) {
        r = BlockResult::FailedAt(0, std::current_exception());
    }
    outcome.misfits += r.misfits;
    if (!r.error) {
        blocks.done.fetch_add(count);
        blocks.prefix.Filled(begin);
        return true;
    }
    outcome.failed_at = begin + r.done;
    outcome.error = r.error;
    std::int64_t seen = blocks.first_failure.load();
    while (outcome.failed_at < seen && !blocks.first_failure.compare_exchange_weak(seen, outcome.failed_at)) {}
    return false;
}

// Whether the caller's callback lets the computation go on. The code it runs
// may load a control word of its own (the window processes its events
// there), so the table's is loaded again for the blocks after it.
bool GoOn(const Progress& progress, std::int64_t done, std::int64_t total, std::uint16_t table_control_word) {
    const bool go_on = progress(done, total);
    x87::LoadControlWord(table_control_word);
    return go_on;
}

// Fills blocks until none is left, a failure below them is known, a stop
// is asked for or thread `index` is no longer allowed; on the caller's thread
// `progress` hears of each full block.
void Work(Blocks& blocks, Outcome& outcome, const std::stop_token& stop, const Progress* progress, unsigned index) {
    const std::uint16_t control_word = x87::ControlWord();
    std::int32_t count = 0;
    while (!stop.stop_requested() && index < blocks.allowed.load() && Step(blocks, outcome, count)) {
        if (progress && *progress && count == blocks.size &&
            !GoOn(*progress, blocks.done.load(), blocks.n, control_word))
            throw Cancelled();
    }
}

// The time to do `work_ns` of samples on t threads, the caller's among
// them, each beginning as late as its start makes it and all sharing the
// work from then on.
double Elapsed(double work_ns, unsigned t) {
    using namespace thread_costs;
    if (t <= 1) return work_ns;
    const double helpers = t - 1.0;
    const double late = kCallerStartNs + helpers * kFirstBeginsNs + kNextBeginsNs * helpers * (helpers - 1) / 2;
    return (work_ns + late) / t + kJoinNs;
}

// Samples a block for n on t threads: kProgressStep on one, else small
// enough that each thread gets many, so that none idles long while the last
// block of another runs; taking one costs a shared counter's step.
std::int32_t BlockSize(std::int64_t n, unsigned threads) {
    if (threads <= 1) return kProgressStep;
    const std::int64_t per_thread = (n + threads * 16 - 1) / (threads * 16);
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(per_thread, 256, kProgressStep));
}

// The automatic count times a first piece of this size on the caller's
// thread alone, then chooses from what a sample cost: small, as it is not
// shared, but some microseconds at the least, to be timed.
std::int32_t ProbeSize(std::int64_t n) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(n / 64, 256, kProgressStep));
}

// How many threads what is left of a table pays for, and what a sample
// cost in the pieces timed; 0 threads where a piece failed.
struct Plan {
    unsigned threads;
    double sample_ns;
};

// Times a first piece on the caller's thread alone, and where it asks for
// more than one thread a second: the cheaper counts, as a piece that another
// process interrupted looks costly, and the next seldom is. At most
// `ceiling` threads.
Plan Probe(Blocks& blocks, Outcome& mine, unsigned ceiling) {
    blocks.size = ProbeSize(blocks.n);
    Plan plan{0, 0};
    for (int piece = 0; piece < 2 && plan.threads != 1; ++piece) {
        const auto start = std::chrono::steady_clock::now();
        std::int32_t probed = 0;
        if (!Step(blocks, mine, probed)) return {0, plan.sample_ns};
        const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
        const double ns = took.count() / probed;
        plan.sample_ns = piece == 0 ? ns : std::min(plan.sample_ns, ns);
        plan.threads = ThreadsFor(std::max<std::int64_t>(0, blocks.n - blocks.next.load()), plan.sample_ns, ceiling);
    }
    return plan;
}

// The threads that work beside the caller's. The caller starts only the
// first, which starts the others while the caller works, so that the caller
// pays for one start. Before each further start the first plans again
// against the work left. Each begins on a CPU of its own, not queued behind
// a thread that computes.
class Helpers {
public:
    explicit Helpers(unsigned at_most) : outcomes(at_most), threads_(at_most) {}
    Helpers(const Helpers&) = delete;
    Helpers& operator=(const Helpers&) = delete;
    ~Helpers() { StopAndJoin(); }

    // sample_ns 0: all of them, however little the work.
    void Start(Blocks& blocks, double sample_ns) {
        cpus_ = SpareCpus();
        try {
            threads_[0] = PlacedThread(CpuFor(0), [this, &blocks, sample_ns] {
                const x87::ControlWordScope worker_control_word;
                StartOthers(blocks, sample_ns);
                Work(blocks, outcomes[0], stop_.get_token(), nullptr, 1);
            });
        } catch (const std::system_error&) {
            // No thread to be had: the caller does it all.
        }
    }

    // Every helper is joined: the first before the others, as only it
    // starts them.
    void StopAndJoin() {
        stop_.request_stop();
        if (threads_.empty() || !threads_[0].joinable()) return;
        threads_[0].join();
        for (unsigned k = 1; k < started_; ++k)
            if (threads_[k].joinable()) threads_[k].join();
        started_ = 0;
    }

    std::vector<Outcome> outcomes;

private:
    void StartOthers(Blocks& blocks, double sample_ns) {
        const unsigned planned = static_cast<unsigned>(threads_.size()) + 1;
        unsigned t = 1;
        try {
            for (; t + 1 < planned && !stop_.stop_requested(); ++t) {
                // Each start takes a while, in which the others go on: one
                // more only while what they left still pays for it.
                if (sample_ns > 0) {
                    const std::int64_t unclaimed = std::max<std::int64_t>(0, blocks.n - blocks.next.load());
                    if (t + 1 >= ThreadsFor(unclaimed, sample_ns, planned)) break;
                }
                threads_[t] = PlacedThread(CpuFor(t), [this, &blocks, &outcome = outcomes[t], t] {
                    const x87::ControlWordScope worker_control_word;
                    Work(blocks, outcome, stop_.get_token(), nullptr, t + 1);
                });
            }
        } catch (...) {
            // Fewer threads to be had: those that started share the work.
        }
        started_ = t;
        // The CPU quota, slow to read the first time, once the others are
        // going: those beyond it stop at their next block, so that they run
        // over it for no longer than the reading.
        if (sample_ns > 0) {
            const unsigned cpus = AvailableCpus();
            if (cpus < t + 1) blocks.allowed.store(cpus);
        }
    }

    int CpuFor(unsigned helper) const { return helper < cpus_.size() ? cpus_[helper] : -1; }

    std::stop_source stop_;
    std::vector<int> cpus_;
    std::vector<PlacedThread> threads_;
    // Of threads_, written by the first helper and read once it is joined.
    unsigned started_ = 1;
};

}  // namespace

unsigned ThreadsFor(std::int64_t n, double sample_ns, unsigned at_most) {
    // Only where they save a good part: the estimate is rough.
    const double work = static_cast<double>(n) * sample_ns;
    // Where two do not pay, more pay less: the CPUs, read from the system
    // once, are not even asked for.
    if (at_most == 1 || !(Elapsed(work, 2) < 0.75 * work)) return 1;
    const unsigned cpus = at_most ? at_most : AvailableCpus();
    double best = Elapsed(work, 2);
    for (unsigned t = 3; t <= cpus; ++t) best = std::min(best, Elapsed(work, t));
    // The fewest that come close: near the best the curve is flat, and each
    // thread more is one more that a busy machine may make the others wait
    // for, if only for its last block.
    unsigned t = 2;
    while (t < cpus && Elapsed(work, t) > 1.02 * best) ++t;
    return std::min(t, cpus);
}

// Per sample, as the computation reckons them: sharing, the follower takes
// its time from the computing threads and gets half of the CPU it shares
// with one of them, so takes twice its own; apart, one thread fewer computes;
// after, the computation has every thread and the follower none.
FollowerPlace PlaceFollower(double sample_ns, double follower_ns, unsigned threads, bool may_share) {
    const double t = threads;
    const double shared = std::max((sample_ns + follower_ns) / t, 2 * follower_ns);
    const double apart = threads >= 2 ? std::max(sample_ns / (t - 1), follower_ns) : HUGE_VAL;
    const double after = sample_ns / t + follower_ns;
    if (may_share && shared <= apart && shared <= after) return FollowerPlace::Sharing;
    return apart < after ? FollowerPlace::Apart : FollowerPlace::After;
}

BlockResult StoreBlock(const Extended* values, const BlockResult& computed, std::int32_t begin, const Fit& fit,
                       std::int16_t* out) {
    std::int64_t rounded[kProgressStep];
    const BlockResult converted = RoundBlock(values, computed.done, fit.rounding, rounded);
    BlockResult stored = FitSamples(rounded, converted.done, begin, fit, out);
    if (!stored.error) stored.error = converted.error ? converted.error : computed.error;
    return stored;
}

namespace {

// How a table is computed: on how many threads, at what a sample cost its
// probe, and whether its follower hears of each final prefix.
struct Placement {
    unsigned threads;
    double sample_ns = 0;
    bool probe_failed = false;
    bool followed;
    // Samples the probe left.
    std::int64_t left;
};

// Times the first piece where the count is the planner's to choose, and
// places the follower where it costs least.
Placement Place(Blocks& blocks, Outcome& mine, unsigned threads, ThreadCount count, bool followed,
                const std::function<double()>& follower_ns) {
    Placement p{threads, 0, false, followed, blocks.n};
    // A forced count holds the follower too, which formats what it follows.
    const bool forced = threads != 0 && count == ThreadCount::AtMost;
    if (threads == 0 || (forced && threads != 1)) {
        // Where the quota is not read yet, the affinity mask bounds the
        // count, and the first helper reads it.
        const unsigned ceiling = threads ? threads : KnownCpus();
        const Plan plan = Probe(blocks, mine, ceiling);
        p.left = std::max<std::int64_t>(0, blocks.n - blocks.next.load());
        p.sample_ns = plan.sample_ns;
        p.threads = std::max(plan.threads, 1u);
        p.probe_failed = plan.threads == 0;
        if (!p.probe_failed && p.followed && p.threads >= ceiling) {
            switch (PlaceFollower(p.sample_ns, follower_ns ? follower_ns() : 0, p.threads, !forced)) {
            case FollowerPlace::Sharing: break;
            case FollowerPlace::Apart: --p.threads; break;
            case FollowerPlace::After: p.followed = false; break;
            }
        }
    } else if (forced) {
        p.followed = false;  // one thread, which the computation takes
    }
    return p;
}

// Adds every thread's misfits to the table's, and throws the error of the
// lowest failing sample, as one thread would have met it first.
void Gather(SineTable& table, const Outcome& mine, const std::vector<Outcome>& others) {
    const Outcome* failed = mine.error ? &mine : nullptr;
    table.misfits += mine.misfits;
    for (const Outcome& o : others) {
        if (o.error && (!failed || o.failed_at < failed->failed_at)) failed = &o;
        table.misfits += o.misfits;
    }
    if (failed) std::rethrow_exception(failed->error);
}

}  // namespace

void FillSamples(SineTable& table, unsigned threads, const Progress& progress, const FillBlock& fill, ThreadCount count,
                 const std::function<double()>& follower_ns) {
    const x87::ControlWordScope control_word;
    // Whoever follows the table hears how it ended, on every way out.
    struct Ending {
        Readiness* ready;
        bool finished = false;
        ~Ending() {
            if (ready && !finished) ready->Abandon();
        }
    } ending{table.ready};
    Blocks blocks{table.values.data(), SlotsOf(table.fit.type), table.count(), kProgressStep, fill};
    Outcome mine;
    const Placement p = Place(blocks, mine, threads, count, table.ready != nullptr, follower_ns);
    blocks.size = BlockSize(p.left, p.threads);
    const std::int64_t block_count = (p.left + blocks.size - 1) / blocks.size;
    threads = static_cast<unsigned>(std::clamp<std::int64_t>(p.threads, 1, std::max<std::int64_t>(block_count, 1)));
    blocks.touch.Begin(table, threads);
    blocks.prefix.Begin(p.probe_failed || !p.followed ? nullptr : table.ready, blocks.next.load(), blocks.n,
                        blocks.size);

    Helpers helpers(threads - 1);
    try {
        if (threads > 1) helpers.Start(blocks, p.sample_ns);
        Work(blocks, mine, {}, &progress, 0);
    } catch (...) {
        helpers.StopAndJoin();
        throw;
    }
    helpers.StopAndJoin();

    Gather(table, mine, helpers.outcomes);
    if (table.ready) table.ready->Publish(blocks.n);
    ending.finished = true;
}

}  // namespace kestravo
