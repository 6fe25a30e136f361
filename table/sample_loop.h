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

// Where a thread that follows the computation, writing the table as it is
// computed, works when the computation would take every thread it may.
enum class FollowerPlace {
    Sharing,  // beside the computing threads, one more than their count
    Apart,    // on a CPU of its own, one thread fewer computing
    After,    // once the table is complete, where the computing threads were
};

// The place where a follower at `follower_ns` a sample ends soonest beside
// `threads` threads at `sample_ns`; never Sharing unless `may_share`.
FollowerPlace PlaceFollower(double sample_ns, double follower_ns, unsigned threads, bool may_share);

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
// is set for the computation and given back.
//
// A writer that follows the table (table.ready) hears of each final prefix,
// or, where the computation takes every thread and the follower is better
// placed after it, of the whole table only. `follower_ns` says what the
// follower spends on a sample, asked only then. A count given as AtMost
// holds the follower: the computation leaves it a thread, or has them all
// until it ends; an automatic count may leave it a CPU, or let it share.
void FillSamples(SineTable& table, unsigned threads, const Progress& progress, const FillBlock& fill,
                 ThreadCount count = ThreadCount::AtMost, const std::function<double()>& follower_ns = {});

// Rounds by fit.rounding and stores a block whose first computed.done
// samples were computed into values[]; the one after them failed with
// computed.error. A value that rounds beyond 64 bits, then a misfit, among
// them comes first.
BlockResult StoreBlock(const Extended* values, const BlockResult& computed, std::int32_t begin, const Fit& fit,
                       std::int16_t* out);

// A FillBlock from a kernel BlockResult(begin, count, Extended* values) that
// computes a block's samples, unrounded, into values[0 .. count - 1]. The
// values go to unrounded[begin ..] where the caller keeps them (sample i at
// unrounded[i]), else to a buffer of the block's.
template <class Kernel>
FillBlock Rounded(Kernel kernel, const Fit& fit, Extended* unrounded = nullptr) {
    return [kernel = std::move(kernel), fit, unrounded](std::int32_t begin, std::int32_t count, std::int16_t* out) {
        Extended block[kProgressStep];
        Extended* values = unrounded ? unrounded + begin : block;
        return StoreBlock(values, kernel(begin, count, values), begin, fit, out);
    };
}

// The same for a kernel BlockResult(begin, count, put) that hands each
// sample's value to put(k, value) and whose every value is known to round
// within 64 bits. Rounded to nearest with ties to even and with no unrounded
// values wanted, each is rounded as it is computed, as storing it costs.
template <class Kernel>
FillBlock RoundedInRange(Kernel kernel, const Fit& fit, Extended* unrounded = nullptr) {
    if (unrounded || fit.rounding != Rounding::Even) {
        return Rounded(
            [kernel = std::move(kernel)](std::int32_t begin, std::int32_t count, Extended* values) {
                return kernel(begin, count, [values](std::int32_t k, Extended x) { values[k] = x; });
            },
            fit, unrounded);
    }
    return [kernel = std::move(kernel), fit](std::int32_t begin, std::int32_t count, std::int16_t* out) {
        std::int64_t rounded[kProgressStep];
        kernel(begin, count, [&rounded](std::int32_t k, Extended x) { rounded[k] = x87::FIStP(x); });
        return FitSamples(rounded, count, begin, fit, out);
    };
}

// A FillBlock from a function Extended(std::int32_t index) of one sample.
template <class Sample>
FillBlock PerSample(Sample sample, const Fit& fit, Extended* unrounded = nullptr) {
    return Rounded(
        [sample = std::move(sample)](std::int32_t begin, std::int32_t count, Extended* values) {
            std::int32_t k = 0;
            try {
                for (; k < count; ++k) values[k] = sample(begin + k);
            } catch (...) {
                return BlockResult::FailedAt(k, std::current_exception());
            }
            return BlockResult::All(count);
        },
        fit, unrounded);
}

}  // namespace kestravo
