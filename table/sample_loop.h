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
        auto sample = make_worker();
        for (std::int32_t i = 0; i < n; ++i) {
            out[i] = StoreSample(sample(i), table.wrapped);
            if (progress && (i + 1) % kProgressStep == 0 && !progress(i + 1, n)) throw Cancelled();
        }
        return;
    }

    struct Part {
        std::int32_t begin = 0, end = 0;
        std::int64_t wrapped = 0;
        std::int32_t failed_at = -1;
        std::exception_ptr error;
    };
    std::vector<Part> parts;
    for (unsigned k = 0; k < threads; ++k) {
        Part& part = parts.emplace_back();
        part.begin = static_cast<std::int32_t>(std::int64_t(n) * k / threads);
        part.end = static_cast<std::int32_t>(std::int64_t(n) * (k + 1) / threads);
    }

    std::atomic<std::int64_t> done{0};
    std::atomic<std::int32_t> first_failure{n};
    std::atomic<bool> cancelled{false};
    std::mutex m;
    std::condition_variable finished_cv;
    unsigned finished = 0;

    auto work = [&](Part& part) {
        x87::SetControlWord();
        try {
            auto sample = make_worker();
            for (std::int32_t i = part.begin; i < part.end; ++i) {
                if ((i - part.begin) % kProgressStep == kProgressStep - 1) {
                    done.fetch_add(kProgressStep, std::memory_order_relaxed);
                    // Samples past a known failure will never be reported.
                    if (cancelled.load(std::memory_order_relaxed) ||
                        i > first_failure.load(std::memory_order_relaxed))
                        break;
                }
                try {
                    out[i] = StoreSample(sample(i), part.wrapped);
                } catch (...) {
                    part.failed_at = i;
                    part.error = std::current_exception();
                    std::int32_t seen = first_failure.load();
                    while (i < seen && !first_failure.compare_exchange_weak(seen, i)) {
                    }
                    break;
                }
            }
        } catch (...) {  // the worker could not be made
            part.failed_at = part.begin;
            part.error = std::current_exception();
        }
        std::lock_guard lock(m);
        ++finished;
        finished_cv.notify_one();
    };

    std::vector<std::thread> pool;
    try {
        for (Part& part : parts) pool.emplace_back(work, std::ref(part));
    } catch (const std::system_error&) {
        // No threads to be had: stop those that started and do it all here.
        cancelled = true;
        for (std::thread& t : pool) t.join();
        table.wrapped = 0;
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
    const Part* failed = nullptr;
    for (const Part& part : parts) {
        if (part.error && (!failed || part.failed_at < failed->failed_at)) failed = &part;
        table.wrapped += part.wrapped;
    }
    if (failed) std::rethrow_exception(failed->error);
}

}  // namespace kestravo
