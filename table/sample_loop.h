#pragma once

// Fills a table block by block, on several threads when it is large enough
// to pay. Every sample is a pure function of its index, so the table comes out
// the same on any number of threads; the error reported is the one of the
// lowest failing index, as a single thread would have met it first.

#include <cstdint>
#include <functional>

#include "evaluator/block_result.h"
#include "evaluator/errors.h"
#include "evaluator/extended.h"
#include "evaluator/x87.h"
#include "table/progress.h"
#include "table/sine_table.h"

namespace kestravo {

// Samples a block at most: how many pass between two looks at the progress
// callback or the stop flag; rare enough to cost nothing, frequent enough to
// stop promptly.
inline constexpr std::int32_t kProgressStep = 4096;

// Computes samples begin .. begin + count - 1 (count <= kProgressStep) into
// the table's slots from out[0] on (SlotsOf the element a sample). Called on
// several threads at once, with the control word already set.
using FillBlock = std::function<BlockResult(std::int32_t begin, std::int32_t count, std::int16_t* out)>;

// Threads for n samples that cost about `sample_ns` each: as many as finish
// soonest, the cost of starting each counted, where that saves a good part
// of the time one thread takes; never more than `at_most`, 0 for the CPUs
// this process may use.
unsigned ThreadsFor(std::int64_t n, double sample_ns, unsigned at_most = 0);

// Whether a thread working beside a computation of `threads` threads, at
// `beside_ns` a sample against their `sample_ns`, ends sooner with a CPU of
// its own and one thread fewer computing.
bool BesideApart(double sample_ns, double beside_ns, unsigned threads);

// What a count of threads asks for.
enum class ThreadCount {
    // A ceiling: the caller times a first piece of the table, and further
    // threads start only where what is left pays for their starts, so that
    // no count is much slower than one thread.
    AtMost,
    // That many however little the work, never more than blocks: for tests
    // that need the threads to run at once.
    Exactly,
};

// Fills every slot of `table` (its size is the count) on up to `threads`
// threads, the caller's among them, and never more threads than blocks; 0:
// up to the CPUs this process may use. Blocks are kProgressStep samples on
// one thread, smaller on several where the table is not large. `progress` is
// called on the caller's thread only, after each of its full blocks; an
// exception it throws, like Cancelled when it returns false, stops the
// workers, which are joined before it propagates. The caller's control word
// is set for the computation and given back. Where a writer follows the
// table and needs much of a CPU, a count chosen for all of them leaves it
// one.
void FillSamples(SineTable& table, unsigned threads, const Progress& progress, const FillBlock& fill,
                 ThreadCount count = ThreadCount::AtMost);

// Stores a block whose first computed.done samples were rounded into
// rounded[]; the one after them failed with computed.error. A misfit among
// them comes first.
BlockResult StoreBlock(const std::int64_t* rounded, const BlockResult& computed, std::int32_t begin, const Fit& fit,
                       std::int16_t* out);

// x87::RoundToInt64 for the loop, which runs rounding to nearest. Below
// 2^63 the extended values are 0.5 apart, and 2^63 - 0.5 already rounds
// (to even) out of range.
inline std::int64_t RoundSample(Extended x) {
    if (!(x >= -0x1p63L && x < 0x1p63L - 0.5L)) RaiseInvalidOp();
    return x87::FIStP(x);
}

// A FillBlock from a function BlockResult(begin, count, std::int64_t*
// rounded) that rounds a block's samples into 64 bits.
template <class Round>
FillBlock Rounding(Round round, const Fit& fit) {
    return [round = std::move(round), fit](std::int32_t begin, std::int32_t count, std::int16_t* out) {
        std::int64_t rounded[kProgressStep];
        return StoreBlock(rounded, round(begin, count, rounded), begin, fit, out);
    };
}

// A FillBlock from a function Extended(std::int32_t index) of one sample.
template <class Sample>
FillBlock PerSample(Sample sample, const Fit& fit) {
    return Rounding(
        [sample = std::move(sample)](std::int32_t begin, std::int32_t count, std::int64_t* rounded) {
            std::int32_t k = 0;
            try {
                for (; k < count; ++k) rounded[k] = RoundSample(sample(begin + k));
            } catch (...) {
                return BlockResult::FailedAt(k, std::current_exception());
            }
            return BlockResult::All(count);
        },
        fit);
}

}  // namespace kestravo
