// A progress callback runs the caller's code between blocks (the window
// processes its events there), and that code may load an x87 control word
// of its own. The samples after it must still be computed under the table's.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "evaluator/calc.h"
#include "evaluator/x87.h"
#include "table/generate.h"
#include "table/rounding.h"

namespace {

using namespace kestravo;

// Rounding up, 53-bit precision, every exception masked.
constexpr std::uint16_t kForeign = 0x0A7F;

struct Kernel {
    const char* what;
    // Computes the table with the progress callback given.
    std::function<SineTable(const Progress&, const Engine&, const Fit&)> generate;
    Backend backend;
};

// How many samples of the two tables differ, rather than both tables printed.
std::size_t Differing(const Samples& a, const Samples& b) {
    if (a.size() != b.size()) return std::max(a.size(), b.size());
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
}

std::vector<Kernel> Kernels() {
    const auto sine = [](const char* soften) {
        return [soften](const Progress& progress, const Engine& engine, const Fit& fit) {
            Tcalc calc;
            SineFields fields;
            fields.values = "10000";
            fields.amplitude = "30000";
            fields.frequency = "997/7";
            fields.angle = "0.3";
            fields.offset = "0.25";
            fields.soften = soften;
            return GenerateSine(calc, fields, progress, engine, fit);
        };
    };
    const auto formula = [](const char* text) {
        return [text](const Progress& progress, const Engine& engine, const Fit& fit) {
            return GenerateFormula("10000", text, progress, engine, fit);
        };
    };
    const char* waves = "3000*sin(PI/90*%x)+500*cos(%x/7)+0,5";
    return {
        {"sine, unchecked", sine("0"), Backend::Native},
        {"sine, checked", sine("0"), Backend::Interpreter},
        {"damped sine, unchecked", sine("0.01"), Backend::Native},
        {"damped sine, checked", sine("0.01"), Backend::Interpreter},
        {"formula, native code", formula(waves), Backend::Native},
        {"formula, postfix code", formula(waves), Backend::Interpreter},
        {"formula, its text read per sample", formula(waves), Backend::Text},
    };
}

// Each kernel, and each rounding of the samples to integers, whose own
// control word the conversion loads.
TEST(ProgressControlWord, ACallbackLoadingAnotherControlWordChangesNoSample) {
    for (const Kernel& k : Kernels()) {
        for (const Rounding rounding : {Rounding::Even, Rounding::Away, Rounding::Trunc}) {
            const Fit fit{ElementType::S16, Overflow::Wrap, rounding};
            const SineTable expected = k.generate({}, Engine{k.backend, 1}, fit);
            for (const unsigned threads : {1u, 7u}) {
                SCOPED_TRACE(std::string(k.what) + ", rounding " + std::to_string(static_cast<int>(rounding)) +
                             ", on " + std::to_string(threads) + " threads");
                // On several threads the caller may finish no block of its
                // own while a busy machine keeps it waiting: the table is
                // made again until the callback has run.
                int calls = 0;
                for (int attempt = 0; attempt < 50 && calls == 0; ++attempt) {
                    const Progress foreign = [&calls](std::int64_t, std::int64_t) {
                        ++calls;
                        x87::LoadControlWord(kForeign);
                        return true;
                    };
                    const std::uint16_t before = x87::ControlWord();
                    const SineTable table =
                        k.generate(foreign, Engine{k.backend, threads, ThreadCount::Exactly}, fit);
                    // The caller gets its own control word back, not the callback's.
                    EXPECT_EQ(x87::ControlWord(), before);
                    EXPECT_EQ(Differing(table.values, expected.values), 0u);
                }
                EXPECT_GT(calls, 0);
            }
        }
    }
}

}  // namespace
