#pragma once

// Fills a table sample by sample, on several threads when it is large enough
// to pay. Every sample is a pure function of its index, so the table comes out
// the same on any number of threads; the error reported is the one of the
// lowest failing index, as a single thread would have met it first.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "evaluator/errors.h"
#include "evaluator/x87.h"
#include "table/generate.h"
#include "table/sine_table.h"

namespace kestravo {

// How many samples pass between two looks at the progress callback or the
// stop flag: rare enough to cost nothing, frequent enough to stop promptly.
inline constexpr std::int32_t kProgressStep = 4096;

// Threads for n samples that cost about `sample_ns` each: one unless the work
// is worth far more than starting a thread (some tens of microseconds).
unsigned ThreadsFor(std::int64_t n, double sample_ns);

// make_worker() gives a callable Extended(std::int32_t index) for one thread;
// it is called once on each thread that computes samples.
template <class MakeWorker>
void FillSamples(SineTable& table, unsigned threads, const Progress& progress, MakeWorker make_worker) {
    const std::int32_t n = table.count();
    std::int16_t* out = table.values.data();
    if (threads <= 1) {
        x87::SetControlWord();
        auto sample = make_worker();
        for (std::int32_t i = 0; i < n; ++i) {
            out[i] = StoreSample(sample(i), i, table.fit, table.misfits);
            if (progress && (i + 1) % kProgressStep == 0 && !progress(i + 1, n)) throw Cancelled();
        }
        return;
    }

    // Threads take blocks of samples in order from a shared counter, so that
    // none waits on another whose samples happen to be slower. Every block
    // below a failure has been taken by the time it is found, and is finished.
    struct Worker {
        std::int64_t misfits = 0;
        std::int64_t failed_at = 0;
        std::exception_ptr error;
    };
    std::vector<Worker> workers(threads);
    std::atomic<std::int64_t> next_block{0};
    std::atomic<std::int64_t> done{0};
    std::atomic<std::int64_t> first_failure{n};
    std::atomic<bool> cancelled{false};
    std::mutex m;
    std::condition_variable finished_cv;
    unsigned finished = 0;

    auto fail = [&](Worker& w, std::int64_t at) {
        w.failed_at = at;
        w.error = std::current_exception();
        std::int64_t seen = first_failure.load();
        while (at < seen && !first_failure.compare_exchange_weak(seen, at)) {
        }
    };

    auto run_blocks = [&](Worker& w, auto& sample) {
        for (;;) {
            const std::int64_t begin = next_block.fetch_add(kProgressStep);
            // Samples past a known failure will never be reported.
            if (begin >= n || begin > first_failure.load() || cancelled.load()) return;
            const auto end = static_cast<std::int32_t>(std::min<std::int64_t>(begin + kProgressStep, n));
            for (auto i = static_cast<std::int32_t>(begin); i < end; ++i) {
                try {
                    out[i] = StoreSample(sample(i), i, table.fit, w.misfits);
                } catch (...) {
                    fail(w, i);
                    return;
                }
            }
            done.fetch_add(end - begin, std::memory_order_relaxed);
        }
    };

    auto work = [&](Worker& w) {
        x87::SetControlWord();
        try {
            auto sample = make_worker();
            run_blocks(w, sample);
        } catch (...) {  // the worker could not be made: nothing can be computed
            fail(w, -1);
        }
        std::lock_guard lock(m);
        ++finished;
        finished_cv.notify_one();
    };

    std::vector<std::thread> pool;
    try {
        for (Worker& w : workers) pool.emplace_back(work, std::ref(w));
    } catch (const std::system_error&) {
        // No threads to be had: stop those that started and do it all here.
        cancelled = true;
        for (std::thread& t : pool) t.join();
        table.misfits = 0;
        FillSamples(table, 1, progress, make_worker);
        return;
    }

    {
        std::unique_lock lock(m);
        while (!finished_cv.wait_for(lock, std::chrono::milliseconds(40), [&] { return finished == threads; })) {
            if (!progress || cancelled) continue;
            lock.unlock();
            bool go_on = progress(std::min<std::int64_t>(done.load(), n), n);
            lock.lock();
            if (!go_on) cancelled = true;
        }
    }
    for (std::thread& t : pool) t.join();

    if (cancelled) throw Cancelled();
    const Worker* failed = nullptr;
    for (const Worker& w : workers) {
        if (w.error && (!failed || w.failed_at < failed->failed_at)) failed = &w;
        table.misfits += w.misfits;
    }
    if (failed) std::rethrow_exception(failed->error);
}

}  // namespace kestravo
