#pragma once

// The two generators. Each computes its whole table aside and returns it; on
// any failure it throws and the caller's previous table stays as it was.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "evaluator/calc.h"
#include "evaluator/program.h"
#include "table/progress.h"
#include "table/sample_loop.h"
#include "table/sine_table.h"

namespace kestravo {

// The six field texts of sine mode, each a formula; defaults are the
// window's initial texts.
struct SineFields {
    std::string values = "320";
    std::string amplitude = "30";
    std::string frequency = "320/5";
    std::string angle = "0";
    std::string offset = "0";
    std::string soften = "0";
};

// The labels of the two count fields, which name them in the count's errors.
inline constexpr const char* kSineCountLabel = "Values:";
inline constexpr const char* kFormulaCountLabel = "Values (%x):";

// Sine mode's half turn: not the full pi. Tables made by the tool have
// always used this constant, and their waves drift by it.
inline constexpr Extended kSineHalfTurn = 3.141592653589L;

// The formula page's initial texts and its list of formulas; the first is
// the one the page starts with.
inline constexpr const char* kInitialCount = "320";
inline constexpr const char* kFormulaList[] = {
    "10*sin(PI/90*%x)+5*cos(PI/30*%x)+15",
    "30*sin(PI/(320/8)*%x)*exp(-%x/180)",
    "10*sin(PI/90*%x)+5*sin(PI/30*%x)+10*cos(PI/40*%x)",
    "5*sin(PI/(320/4)*%x)*4*sin(PI/(320/8)*%x)",
};
inline constexpr const char* kInitialFormula = kFormulaList[0];

// How a table is computed; it comes out the same either way. Sine mode runs
// its checks on every sample unless it is Backend::Native.
struct Engine {
    Backend backend = Backend::Native;
    // At most this many threads, started where the table's work pays for
    // them; 0: up to the CPUs this process may use.
    unsigned threads = 0;
    ThreadCount count = ThreadCount::AtMost;
    // What a writer that follows the table as it is computed spends on a
    // sample (FillSamples' follower_ns); empty where it does not say.
    std::function<double()> follower_ns = {};
};

// `fit` is how every sample becomes an element; the window's is s16 with
// wrap, rounded to nearest with ties to even. Sine mode reads its fields
// with `calc`; formula mode needs none of the caller's, as its blocks
// evaluate on whichever thread takes them.
SineTable GenerateSine(Tcalc& calc, const SineFields& fields, const Progress& progress = {}, const Engine& engine = {},
                       const Fit& fit = {});
SineTable GenerateFormula(std::string_view count, std::string_view formula, const Progress& progress = {},
                          const Engine& engine = {}, const Fit& fit = {});

// Each sample's value before it was rounded, sample i at [i].
using UnroundedValues = std::vector<Extended, TableAllocator<Extended>>;

// Where a generation failed, told beside the error it throws: the field
// whose text it was reading, by its place in the generator's order (sine
// mode's six as SineFields lists them; formula mode's count 0 and formula
// 1), and the sample it was computing; -1 for none.
struct FailedAt {
    int field = -1;
    std::int64_t sample = -1;
};

// The same into `table`, which a writer may follow as it is computed through
// table.ready: it hears once the table exists, of each final prefix, and
// whether the whole was finished or abandoned (on an error, also one before
// the table exists, the caller abandons it). Where `unrounded` is given, it
// is sized to the count and takes every sample's value as it is computed:
// on an error, those before the failing sample are there. On an error,
// `failed` (if any) says where.
void GenerateSineInto(SineTable& table, Tcalc& calc, const SineFields& fields, const Progress& progress,
                      const Engine& engine, const Fit& fit, UnroundedValues* unrounded = nullptr,
                      FailedAt* failed = nullptr);
void GenerateFormulaInto(SineTable& table, std::string_view count, std::string_view formula, const Progress& progress,
                         const Engine& engine, const Fit& fit, UnroundedValues* unrounded = nullptr,
                         FailedAt* failed = nullptr);

}  // namespace kestravo
