#include "table/sample_loop.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "evaluator/errors.h"
#include "table/cpus.h"

namespace kestravo {

namespace {

void FillOnCaller(SineTable& table, const Progress& progress, const MakeFill& make_fill) {
    const std::int32_t n = table.count();
    const std::ptrdiff_t slots = SlotsOf(table.fit.type);
    FillBlock fill = make_fill();
    for (std::int32_t begin = 0; begin < n; begin += kProgressStep) {
        const std::int32_t count = std::min(kProgressStep, n - begin);
        std::exception_ptr error;
        if (fill(begin, count, table.values.data() + slots * begin, table.misfits, error) < count)
            std::rethrow_exception(error);
        if (progress && count == kProgressStep && !progress(begin + count, n)) throw Cancelled();
    }
}

struct Worker {
    std::int64_t misfits = 0;
    std::int64_t failed_at = std::numeric_limits<std::int64_t>::max();
    std::exception_ptr error;
};

// Raises the stop flag and joins every thread on each way out of the caller,
// an exception from the progress callback included.
class JoinGuard {
public:
    JoinGuard(std::vector<std::thread>& threads, std::atomic<bool>& stop) : threads_(threads), stop_(stop) {}
    ~JoinGuard() { JoinAll(); }
    JoinGuard(const JoinGuard&) = delete;
    JoinGuard& operator=(const JoinGuard&) = delete;

    void JoinAll() {
        stop_ = true;
        for (std::thread& t : threads_)
            if (t.joinable()) t.join();
    }

private:
    std::vector<std::thread>& threads_;
    std::atomic<bool>& stop_;
};

}  // namespace

unsigned ThreadsFor(std::int64_t n, double sample_ns) {
    // Starting a thread costs some 50 us here: give each at least ten times that.
    constexpr double kMinWorkNs = 0.5e6;
    const double worth = static_cast<double>(n) * sample_ns / kMinWorkNs;
    if (worth < 2) return 1;
    return static_cast<unsigned>(std::min<double>(AvailableCpus(), worth));
}

std::int32_t StoreBlock(const std::int64_t* rounded, std::int32_t done, std::int32_t count,
                        const std::exception_ptr& sample_error, std::int32_t begin, const Fit& fit, std::int16_t* out,
                        std::int64_t& misfits, std::exception_ptr& error) {
    // A misfit among the computed samples comes before the failing one.
    const std::int32_t stored = FitSamples(rounded, done, begin, fit, out, misfits, error);
    if (stored < done) return stored;
    if (done < count) error = sample_error;
    return done;
}

void FillSamples(SineTable& table, unsigned threads, const Progress& progress, const MakeFill& make_fill) {
    const x87::ControlWordScope control_word;
    const std::int32_t n = table.count();
    if (threads <= 1 || n <= kProgressStep) return FillOnCaller(table, progress, make_fill);

    // Threads take blocks in order from a shared counter, so that none waits
    // on another whose samples happen to be slower. Every block below a
    // failure has been taken by the time it is found, and is finished.
    std::int16_t* const out = table.values.data();
    const std::int64_t slots = SlotsOf(table.fit.type);
    std::vector<Worker> workers(threads);
    std::atomic<std::int64_t> next_block{0};
    std::atomic<std::int64_t> done{0};
    std::atomic<std::int64_t> first_failure{n};
    std::atomic<bool> stop{false};
    std::mutex m;
    std::condition_variable finished_cv;
    unsigned finished = 0;

    auto fail = [&](Worker& w, std::int64_t at, std::exception_ptr error) {
        w.failed_at = at;
        w.error = std::move(error);
        std::int64_t seen = first_failure.load();
        while (at < seen && !first_failure.compare_exchange_weak(seen, at)) {}
    };

    auto work = [&](Worker& w) {
        x87::SetControlWord();
        std::int64_t begin = -1;  // before the first block: the worker could not be made
        try {
            FillBlock fill = make_fill();
            for (;;) {
                begin = next_block.fetch_add(kProgressStep);
                // Samples past a known failure will never be reported.
                if (begin >= n || begin > first_failure.load() || stop.load()) break;
                const auto count = static_cast<std::int32_t>(std::min<std::int64_t>(kProgressStep, n - begin));
                std::exception_ptr error;
                const std::int32_t k =
                    fill(static_cast<std::int32_t>(begin), count, out + slots * begin, w.misfits, error);
                if (k < count) {
                    fail(w, begin + k, std::move(error));
                    break;
                }
                done.fetch_add(count, std::memory_order_relaxed);
            }
        } catch (...) {
            fail(w, begin, std::current_exception());
        }
        std::lock_guard lock(m);
        ++finished;
        finished_cv.notify_one();
    };

    std::vector<std::thread> pool;
    pool.reserve(threads);
    JoinGuard guard(pool, stop);
    try {
        for (Worker& w : workers) pool.emplace_back(work, std::ref(w));
    } catch (const std::system_error&) {
        // Fewer threads to be had: those that started share the work.
        if (pool.empty()) return FillOnCaller(table, progress, make_fill);
    }
    const auto started = static_cast<unsigned>(pool.size());

    bool cancelled = false;
    {
        std::unique_lock lock(m);
        while (!finished_cv.wait_for(lock, std::chrono::milliseconds(40), [&] { return finished == started; })) {
            if (!progress || cancelled) continue;
            lock.unlock();
            const bool go_on = progress(std::min<std::int64_t>(done.load(), n), n);
            lock.lock();
            if (!go_on) {
                cancelled = true;
                stop = true;
            }
        }
    }
    guard.JoinAll();

    if (cancelled) throw Cancelled();
    const Worker* failed = nullptr;
    for (const Worker& w : workers) {
        if (w.error && (!failed || w.failed_at < failed->failed_at)) failed = &w;
        table.misfits += w.misfits;
    }
    if (failed) std::rethrow_exception(failed->error);
}

}  // namespace kestravo
