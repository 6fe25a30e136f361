#include "table/generate.h"

#include <atomic>
#include <exception>
#include <limits>
#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

#include "evaluator/ascii.h"
#include "evaluator/errors.h"
#include "evaluator/functions.h"
#include "evaluator/program.h"
#include "evaluator/symbols.h"
#include "evaluator/x87.h"
#include "table/errors.h"
#include "table/integer_conversion.h"
#include "table/sample_loop.h"

namespace kestravo {

namespace {

using namespace x87;

Extended Evaluate(Tcalc& calc, std::string_view text) {
    calc.SetFormula(text);
    return calc.Calculate();
}

// A table of n slots, not yet written: the threads that compute them touch
// them first. n is never negative here.
Samples Allocate(std::int32_t n, ElementType type) {
    // 2 * n bytes a slot: vector's own size arithmetic checks it against
    // max_size() and throws length_error instead of wrapping around.
    const std::size_t slots = static_cast<std::size_t>(n) * static_cast<std::size_t>(SlotsOf(type));
    return OrOutOfMemory([slots] { return Samples(slots); });
}

// Where the kernels write the unrounded values: the caller's, sized to n, or
// nowhere but the blocks' own buffers.
Extended* UnroundedFor(UnroundedValues* unrounded, std::int32_t n) {
    if (!unrounded) return nullptr;
    OrOutOfMemory([&] { unrounded->resize(static_cast<std::size_t>(n)); });
    return unrounded->data();
}

// The formula split at its placeholders, so that each sample only joins the
// pieces around its index.
class Substitution {
public:
    explicit Substitution(const std::string& upper) {
        for (std::string_view piece : SplitAtPlaceholders(upper)) pieces_.emplace_back(piece);
    }

    const std::string& For(std::int32_t i) {
        const std::string index = std::to_string(i);
        text_ = pieces_.front();
        for (std::size_t p = 1; p < pieces_.size(); ++p) {
            text_ += index;
            text_ += pieces_[p];
        }
        return text_;
    }

private:
    std::vector<std::string> pieces_;
    std::string text_;
};

// Whether no sample of sine mode, 0 <= i < n, can overflow, reach the end of
// the sine's range or round beyond 64 bits, so that its checks change
// nothing; `amp` is the amplitude times the largest damping. Rounding is
// monotonic, so each bound holds every sample: |k * i + angle| <= |k| *
// (n - 1) + |angle|, and with |sin| <= 1, |d * sin * amp + offset| <=
// |amp| + |offset|, with a factor 2 to 2^63 for the rounding of the bounds.
bool SineCannotFail(Extended k_freq, Extended angle, Extended amp, Extended offset, std::int32_t n) {
    const Extended argument = FAbs(k_freq) * (n - 1) + FAbs(angle);
    const Extended sample = FAbs(amp) + FAbs(offset);
    return argument < kTrigRange && sample < 0x1p62L;
}

// The largest factor exp(-i * soften / 1000) takes for 0 <= i < n, or
// infinity where it, or the product before it, may overflow: 1 for
// soften >= 0, where the exponent is never positive; else the exponential of
// the largest exponent.
Extended LargestDamping(Extended soften, std::int32_t n) {
    constexpr Extended kUnknown = std::numeric_limits<Extended>::infinity();
    const Extended exponent = FAbs(soften) * (n - 1) / 1000;
    if (IsInf(exponent)) return kUnknown;
    if (soften >= 0) return 1;
    if (!(exponent < 11000)) return kUnknown;  // e^11000 is some 10^4777
    return Exp(exponent);
}

// The kernel of sine mode for these parameters. Where the bounds known now
// prove that no sample can fail (the argument of the sine below 2^63, the
// products finite, the rounded value within 64 bits), the loop runs the same
// operations in the same order without their checks.
FillBlock SineSamples(Extended k_freq, Extended amp, Extended angle, Extended offset, Extended soften, std::int32_t n,
                      Backend backend, const Fit& fit, Extended* unrounded) {
    // |d * s + offset| <= D * |amp| + |offset| for the largest damping D.
    const bool unchecked =
        backend == Backend::Native && SineCannotFail(k_freq, angle, LargestDamping(soften, n) * amp, offset, n);
    if (soften == 0) {
        // exp(-x * 0 / 1000) is exactly 1 and cannot fail, and the product
        // with it changes nothing: the rest, in its order, is the sample.
        if (unchecked) {
            return RoundedInRange(
                [=](std::int32_t begin, std::int32_t count, auto put) {
                    // Copies that no store of a value can alias, so that
                    // they stay in registers.
                    const Extended kf = k_freq, a = angle, m = amp, o = offset;
                    for (std::int32_t k = 0; k < count; ++k) {
                        const Extended x = begin + k;
                        put(k, FSin(kf * x + a) * m + o);
                    }
                    return BlockResult::All(count);
                },
                fit, unrounded);
        }
        return PerSample(
            [=](std::int32_t i) {
                const Extended x = i;
                return Add(Mul(Sine(Add(Mul(k_freq, x), angle)), amp), offset);
            },
            fit, unrounded);
    }
    if (unchecked) {
        const Extended log2e = LdL2E();
        return RoundedInRange(
            [=](std::int32_t begin, std::int32_t count, auto put) {
                const Extended kf = k_freq, a = angle, m = amp, o = offset, soft = soften, l2e = log2e;
                for (std::int32_t k = 0; k < count; ++k) {
                    const Extended x = begin + k;
                    const Extended s = FSin(kf * x + a) * m;
                    const Extended d = Exp2Unchecked(-x * soft / 1000 * l2e);
                    put(k, d * s + o);
                }
                return BlockResult::All(count);
            },
            fit, unrounded);
    }
    return PerSample(
        [=](std::int32_t i) {
            const Extended x = i;
            const Extended s = Mul(Sine(Add(Mul(k_freq, x), angle)), amp);
            const Extended d = Exp(Div(Mul(-x, soften), 1000));
            return Add(Mul(d, s), offset);
        },
        fit, unrounded);
}

// Notes where a generation is, for FailedAt: the field it reads, and through
// the fill the lowest sample a block failed at, which is the one whose error
// the sample loop reports. Told when the generation leaves by an exception.
class Noting {
public:
    explicit Noting(FailedAt* failed) : failed_(failed), unwinding_(std::uncaught_exceptions()) {
        if (failed_) *failed_ = {};
    }
    Noting(const Noting&) = delete;
    Noting& operator=(const Noting&) = delete;
    ~Noting() {
        if (failed_ && std::uncaught_exceptions() > unwinding_ && lowest_.load() != kNone)
            failed_->sample = lowest_.load();
    }

    void Field(int field) {
        if (failed_) failed_->field = field;
    }
    void Sample(std::int64_t sample) {
        std::int64_t seen = lowest_.load();
        while (sample < seen && !lowest_.compare_exchange_weak(seen, sample)) {}
    }
    // What f returns, f being part of computing `sample`.
    template <class F>
    auto OfSample(std::int64_t sample, F f) {
        try {
            return f();
        } catch (...) {
            Sample(sample);
            throw;
        }
    }
    FillBlock Fill(FillBlock fill) {
        if (!failed_) return fill;
        return [this, fill = std::move(fill)](std::int32_t begin, std::int32_t count, std::int16_t* out) {
            BlockResult r;
            try {
                r = fill(begin, count, out);
            } catch (...) {
                Sample(begin);
                throw;
            }
            if (r.error) Sample(begin + r.done);
            return r;
        };
    }

private:
    static constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::max();
    FailedAt* failed_;
    int unwinding_;
    std::atomic<std::int64_t> lowest_{kNone};
};

}  // namespace

void GenerateSineInto(SineTable& table, Tcalc& calc, const SineFields& fields, const Progress& progress,
                      const Engine& engine, const Fit& fit, UnroundedValues* unrounded, FailedAt* failed) {
    Noting noting(failed);
    const ControlWordScope control_word;
    noting.Field(0);
    const Extended count = Evaluate(calc, fields.values);
    noting.Field(1);
    const Extended amp = Evaluate(calc, fields.amplitude);
    noting.Field(2);
    const Extended freq = Evaluate(calc, fields.frequency);
    noting.Field(3);
    const Extended angle = Evaluate(calc, fields.angle);
    noting.Field(4);
    const Extended offset = Evaluate(calc, fields.offset);
    noting.Field(5);
    const Extended soften = Evaluate(calc, fields.soften);

    noting.Field(0);
    const auto n = static_cast<std::int32_t>(static_cast<std::uint32_t>(RoundToInt64(count)));
    if (n < 0) RaiseNegativeCount(kSineCountLabel);

    table.fit = fit;
    table.values = Allocate(n, fit.type);
    Extended* values = UnroundedFor(unrounded, n);
    if (table.ready) table.ready->Publish(0);
    if (n == 0) return;
    // The first operation of every sample, and the same in each: its error,
    // if any, is the first sample's.
    noting.Field(-1);
    const Extended k_freq = noting.OfSample(0, [&] { return Div(kSineHalfTurn, freq); });
    FillSamples(table, engine.threads, progress,
                noting.Fill(SineSamples(k_freq, amp, angle, offset, soften, n, engine.backend, fit, values)),
                engine.count, engine.follower_ns);
}

SineTable GenerateSine(Tcalc& calc, const SineFields& fields, const Progress& progress, const Engine& engine,
                       const Fit& fit) {
    SineTable table;
    GenerateSineInto(table, calc, fields, progress, engine, fit);
    return table;
}

void GenerateFormulaInto(SineTable& table, std::string_view count, std::string_view formula, const Progress& progress,
                         const Engine& engine, const Fit& fit, UnroundedValues* unrounded, FailedAt* failed) {
    Noting noting(failed);
    const ControlWordScope control_word;
    noting.Field(0);
    const std::int32_t n = StrToInt(count);
    if (n < 0) RaiseNegativeCount(kFormulaCountLabel);

    table.fit = fit;
    table.values = Allocate(n, fit.type);
    Extended* values = UnroundedFor(unrounded, n);
    if (table.ready) table.ready->Publish(0);
    if (n == 0) return;  // evaluates nothing, so a malformed formula is no error
    noting.Field(1);
    const std::string upper = UpperAscii(formula);

    std::optional<FormulaProgram> program;
    FillBlock fill;
    if (engine.backend != Backend::Text && PlaceholdersStandAlone(upper)) {
        program.emplace(CompileFormula(upper, engine.backend));
        FillBlock computed =
            Rounded([&program = *program](std::int32_t begin, std::int32_t count,
                                          Extended* block) { return program.RunBlock(begin, count, block); },
                    fit, values);
        if (values || fit.rounding != Rounding::Even || program->backend() != Backend::Native) {
            fill = std::move(computed);
        } else {
            // Rounded by the native code as it computes, as storing each
            // value and loading it again to round costs as much as a cheap
            // formula; a block it cannot round goes the way of every mode.
            fill = [&program = *program, computed = std::move(computed), fit](std::int32_t begin, std::int32_t count,
                                                                              std::int16_t* out) {
                std::int64_t rounded[kProgressStep];
                if (program.RunBlockRounded(begin, count, rounded)) return FitSamples(rounded, count, begin, fit, out);
                return computed(begin, count, out);
            };
        }
    } else {
        // An evaluator a block, as blocks run on several threads at once.
        fill = [&upper, fit, values](std::int32_t begin, std::int32_t count, std::int16_t* out) {
            Tcalc evaluator;
            Substitution substitution(upper);
            return PerSample([&](std::int32_t i) { return Evaluate(evaluator, substitution.For(i)); }, fit, values)(
                begin, count, out);
        };
    }
    // A formula that does not parse fails alike at every sample: which one
    // says nothing.
    if (!program || !program->unparsed()) fill = noting.Fill(std::move(fill));
    FillSamples(table, engine.threads, progress, fill, engine.count, engine.follower_ns);
}

SineTable GenerateFormula(std::string_view count, std::string_view formula, const Progress& progress,
                          const Engine& engine, const Fit& fit) {
    SineTable table;
    GenerateFormulaInto(table, count, formula, progress, engine, fit);
    return table;
}

}  // namespace kestravo
