#include "table/generate.h"

#include <memory>
#include <new>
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

// What a sample costs, roughly, for deciding how many threads pay.
constexpr double kSineSampleNs = 100;
constexpr double kCompiledSampleNs = 120;
constexpr double kTextSampleNs = 800;

unsigned Threads(const Engine& engine, std::int32_t n, double sample_ns) {
    return engine.threads ? engine.threads : ThreadsFor(n, sample_ns);
}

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

// Whether no sample of unsoftened sine mode, 0 <= i < n, can overflow, reach
// the end of the sine's range or round beyond 64 bits, so that its checks
// change nothing. Rounding is monotonic, so each bound holds every sample:
// |k * i + angle| <= |k| * (n - 1) + |angle|, and with |sin| <= 1,
// |sin * amp + offset| <= |amp| + |offset|.
bool SineCannotFail(Extended k_freq, Extended angle, Extended amp, Extended offset, std::int32_t n) {
    const Extended argument = FAbs(k_freq) * (n - 1) + FAbs(angle);
    const Extended sample = FAbs(amp) + FAbs(offset);
    return argument < kTrigRange && sample < 0x1p62L;
}

}  // namespace

SineTable GenerateSine(Tcalc& calc, const SineFields& fields, const Progress& progress, const Engine& engine,
                       const Fit& fit) {
    const ControlWordScope control_word;
    const Extended count = Evaluate(calc, fields.values);
    const Extended amp = Evaluate(calc, fields.amplitude);
    const Extended freq = Evaluate(calc, fields.frequency);
    const Extended angle = Evaluate(calc, fields.angle);
    const Extended offset = Evaluate(calc, fields.offset);
    const Extended soften = Evaluate(calc, fields.soften);

    const auto n = static_cast<std::int32_t>(static_cast<std::uint32_t>(RoundToInt64(count)));
    if (n < 0) RaiseNegativeCount("Values:");

    SineTable table;
    table.fit = fit;
    table.values = Allocate(n, fit.type);
    if (n == 0) return table;
    // The first operation of every sample, and the same in each: its error,
    // if any, is the first sample's.
    const Extended k_freq = Div(kSineHalfTurn, freq);
    const unsigned threads = Threads(engine, n, kSineSampleNs);
    if (soften == 0) {
        // exp(-x * 0 / 1000) is exactly 1 and cannot fail, and the product
        // with it changes nothing: the rest, in its order, is the sample.
        if (SineCannotFail(k_freq, angle, amp, offset, n)) {
            FillSamples(table, threads, progress, [&] {
                return [=](std::int32_t begin, std::int32_t count, std::int16_t* out, std::int64_t& misfits,
                           std::exception_ptr& error) {
                    std::int64_t rounded[kProgressStep];
                    for (std::int32_t k = 0; k < count; ++k) {
                        const Extended x = begin + k;
                        rounded[k] = FIStP(FSin(k_freq * x + angle) * amp + offset);
                    }
                    return StoreBlock(rounded, count, count, {}, begin, fit, out, misfits, error);
                };
            });
            return table;
        }
        FillSamples(table, threads, progress, [&] {
            return PerSample(
                [=](std::int32_t i) {
                    const Extended x = i;
                    return Add(Mul(Sine(Add(Mul(k_freq, x), angle)), amp), offset);
                },
                fit);
        });
        return table;
    }
    FillSamples(table, threads, progress, [&] {
        return PerSample(
            [=](std::int32_t i) {
                const Extended x = i;
                const Extended s = Mul(Sine(Add(Mul(k_freq, x), angle)), amp);
                const Extended d = Exp(Div(Mul(-x, soften), 1000));
                return Add(Mul(d, s), offset);
            },
            fit);
    });
    return table;
}

SineTable GenerateFormula(Tcalc& calc, std::string_view count, std::string_view formula, const Progress& progress,
                          const Engine& engine, const Fit& fit) {
    const ControlWordScope control_word;
    const std::int32_t n = StrToInt(count);
    if (n < 0) RaiseNegativeCount("Values (%x):");

    SineTable table;
    table.fit = fit;
    table.values = Allocate(n, fit.type);
    if (n == 0) return table;  // evaluates nothing, so a malformed formula is no error
    const std::string upper = UpperAscii(formula);

    if (engine.path != Engine::Path::Text && PlaceholdersStandAlone(upper)) {
        const FormulaProgram program =
            CompileFormula(upper, engine.path == Engine::Path::Interpreted ? Backend::Interpreter : Backend::Native);
        FillSamples(table, Threads(engine, n, kCompiledSampleNs), progress, [&] {
            return [&program, fit](std::int32_t begin, std::int32_t count, std::int16_t* out, std::int64_t& misfits,
                                   std::exception_ptr& error) {
                std::int64_t rounded[kProgressStep];
                std::exception_ptr sample_error;
                const std::int32_t done = program.RunBlock(begin, count, rounded, sample_error);
                return StoreBlock(rounded, done, count, sample_error, begin, fit, out, misfits, error);
            };
        });
        return table;
    }

    const unsigned threads = Threads(engine, n, kTextSampleNs);
    FillSamples(table, threads, progress, [&] {
        // One thread evaluates with the caller's evaluator; several have one each.
        auto own = threads > 1 ? std::make_unique<Tcalc>() : nullptr;
        Tcalc* evaluator = own ? own.get() : &calc;
        return PerSample([own = std::shared_ptr<Tcalc>(std::move(own)), evaluator, substitution = Substitution(upper)](
                             std::int32_t i) mutable { return Evaluate(*evaluator, substitution.For(i)); },
                         fit);
    });
    return table;
}

}  // namespace kestravo
