#include "table/sample_loop.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <stop_token>
#include <system_error>
#include <thread>
#include <vector>

#include "evaluator/errors.h"
#include "table/cpus.h"

namespace kestravo {

namespace {

// What the threads share. They take blocks in order from one counter, so that
// none waits on another whose samples happen to be slower; every block below
// a failure has been taken by the time it is found, and is finished.
struct Blocks {
    std::int16_t* out;
    std::int64_t n;
    std::int32_t size;
    const FillBlock& fill;
    std::atomic<std::int64_t> next{0};
    std::atomic<std::int64_t> done{0};
    std::atomic<std::int64_t> first_failure{std::numeric_limits<std::int64_t>::max()};
};

// What one thread met.
struct Outcome {
    std::int64_t misfits = 0;
    std::int64_t failed_at = std::numeric_limits<std::int64_t>::max();
    std::exception_ptr error;
};

// Fills blocks until none is left, a failure below them is known or a stop
// is asked for; on the caller's thread `progress` hears of each full block.
void Work(Blocks& blocks, Outcome& outcome, const std::stop_token& stop, const Progress* progress) {
    for (;;) {
        const std::int64_t begin = blocks.next.fetch_add(blocks.size);
        // Samples past a known failure will never be reported.
        if (begin >= blocks.n || begin > blocks.first_failure.load() || stop.stop_requested()) return;
        const auto count = static_cast<std::int32_t>(std::min<std::int64_t>(blocks.size, blocks.n - begin));
        BlockResult r;
        try {
            r = blocks.fill(static_cast<std::int32_t>(begin), count, blocks.out + begin);
        } catch (...) {
            r = BlockResult::FailedAt(0, std::current_exception());
        }
        outcome.misfits += r.misfits;
        if (r.error) {
            outcome.failed_at = begin + r.done;
            outcome.error = r.error;
            std::int64_t seen = blocks.first_failure.load();
            while (outcome.failed_at < seen && !blocks.first_failure.compare_exchange_weak(seen, outcome.failed_at)) {}
            return;
        }
        const std::int64_t done = blocks.done.fetch_add(count) + count;
        if (progress && *progress && count == blocks.size && !(*progress)(done, blocks.n)) throw Cancelled();
    }
}

}  // namespace

unsigned ThreadsFor(std::int64_t n, double sample_ns) {
    // Starting a thread costs some 50 us here: give each at least ten times that.
    constexpr double kMinWorkNs = 0.5e6;
    const double worth = static_cast<double>(n) * sample_ns / kMinWorkNs;
    if (worth < 2) return 1;
    return static_cast<unsigned>(std::min<double>(AvailableCpus(), worth));
}

BlockResult StoreBlock(const std::int64_t* rounded, const BlockResult& computed, std::int32_t begin, const Fit& fit,
                       std::int16_t* out) {
    BlockResult stored = FitSamples(rounded, computed.done, begin, fit, out);
    if (!stored.error) stored.error = computed.error;
    return stored;
}

void FillSamples(SineTable& table, unsigned threads, const Progress& progress, const FillBlock& fill) {
    const x87::ControlWordScope control_word;
    Blocks blocks{table.values.data(), table.count(), kProgressStep, fill};
    const std::int64_t count = (blocks.n + blocks.size - 1) / blocks.size;
    threads = static_cast<unsigned>(std::clamp<std::int64_t>(threads, 1, std::max<std::int64_t>(count, 1)));

    std::vector<Outcome> outcomes(threads);
    {
        // Declared last, so that on every way out, an exception from
        // `progress` included, the workers are asked to stop and joined
        // before what they use goes.
        std::vector<std::jthread> workers;
        try {
            workers.reserve(threads - 1);
            for (unsigned t = 1; t < threads; ++t)
                workers.emplace_back([&blocks, &outcome = outcomes[t]](const std::stop_token& stop) {
                    const x87::ControlWordScope worker_control_word;
                    Work(blocks, outcome, stop, nullptr);
                });
        } catch (const std::system_error&) {
            // Fewer threads to be had: those that started share the work.
        }
        Work(blocks, outcomes[0], {}, &progress);
    }

    const Outcome* failed = nullptr;
    for (const Outcome& o : outcomes) {
        if (o.error && (!failed || o.failed_at < failed->failed_at)) failed = &o;
        table.misfits += o.misfits;
    }
    if (failed) std::rethrow_exception(failed->error);
}

}  // namespace kestravo
