#pragma once

// Fills a table block by block, on several threads when it is large enough
// to pay. Every sample is a pure function of its index, so the table comes out
// the same on any number of threads; the error reported is the one of the
// lowest failing index, as a single thread would have met it first.

#include <cstdint>
#include <exception>
#include <functional>

#include "evaluator/errors.h"
#include "evaluator/extended.h"
#include "evaluator/x87.h"
#include "table/generate.h"
#include "table/sine_table.h"

namespace kestravo {

// Samples a block: how many pass between two looks at the progress callback
// or the stop flag; rare enough to cost nothing, frequent enough to stop
// promptly.
inline constexpr std::int32_t kProgressStep = 4096;

// Computes samples begin .. begin + count - 1 (count <= kProgressStep) into
// the table's slots from out[0] on (SlotsOf the element a sample), adding the misfits it meets. Returns
// how many it stored before the first that failed, whose error is then in
// `error`; count when none failed.
using FillBlock = std::function<std::int32_t(std::int32_t begin, std::int32_t count, std::int16_t* out,
                                             std::int64_t& misfits, std::exception_ptr& error)>;

// Gives one thread its FillBlock; called once on each thread that computes,
// with the control word already set.
using MakeFill = std::function<FillBlock()>;

// Threads for n samples that cost about `sample_ns` each: one unless the work
// is worth far more than starting a thread (some tens of microseconds), and
// never more than the CPUs this process may use.
unsigned ThreadsFor(std::int64_t n, double sample_ns);

// Fills every slot of `table` (its size is the count) on `threads` threads
// (1: on the caller's). `progress` is called on the caller's thread only; an
// exception it throws, like Cancelled when it returns false, stops the
// workers, which are joined before it propagates. The caller's control word
// is set for the computation and given back.
void FillSamples(SineTable& table, unsigned threads, const Progress& progress, const MakeFill& make_fill);

// Stores a block whose samples were rounded into rounded[0 .. done - 1]; the
// sample after them failed with `sample_error` when done < count. The
// result is FillBlock's.
std::int32_t StoreBlock(const std::int64_t* rounded, std::int32_t done, std::int32_t count,
                        const std::exception_ptr& sample_error, std::int32_t begin, const Fit& fit, std::int16_t* out,
                        std::int64_t& misfits, std::exception_ptr& error);

// x87::RoundToInt64 for the loop, which runs rounding to nearest. Below
// 2^63 the extended values are 0.5 apart, and 2^63 - 0.5 already rounds
// (to even) out of range.
inline std::int64_t RoundSample(Extended x) {
    if (!(x >= -0x1p63L && x < 0x1p63L - 0.5L)) RaiseInvalidOp();
    return x87::FIStP(x);
}

// A FillBlock from a function Extended(std::int32_t index) of one sample.
template <class Sample>
FillBlock PerSample(Sample sample, const Fit& fit) {
    return [sample = std::move(sample), fit](std::int32_t begin, std::int32_t count, std::int16_t* out,
                                             std::int64_t& misfits, std::exception_ptr& error) mutable {
        std::int64_t rounded[kProgressStep];
        std::exception_ptr sample_error;
        std::int32_t done = 0;
        try {
            for (; done < count; ++done) rounded[done] = RoundSample(sample(begin + done));
        } catch (...) {
            sample_error = std::current_exception();
        }
        return StoreBlock(rounded, done, count, sample_error, begin, fit, out, misfits, error);
    };
}

}  // namespace kestravo
