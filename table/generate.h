#pragma once

// The two generators. Each computes its whole table aside and returns it; on
// any failure it throws and the caller's previous table stays as it was.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "evaluator/calc.h"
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

inline constexpr const char* kInitialCount = "320";
inline constexpr const char* kInitialFormula = "10*sin(PI/90*%x)+5*cos(PI/30*%x)+15";

// Called on the thread that called the generator, now and then during a long
// generation, with the samples done so far and the total; returning false
// cancels it, which throws Cancelled.
using Progress = std::function<bool(std::int64_t done, std::int64_t total)>;

// How a table is computed; it comes out the same either way.
struct Engine {
    enum class Path {
        Compiled,  // formula mode compiled once where that is exact, else as Text
        Text,      // the formula text with the index written in, read per sample
    };
    Path path = Path::Compiled;
    // 0: as many threads as pay for the table's size.
    unsigned threads = 0;
};

SineTable GenerateSine(Tcalc& calc, const SineFields& fields, const Progress& progress = {},
                       const Engine& engine = {});
SineTable GenerateFormula(Tcalc& calc, std::string_view count, std::string_view formula,
                          const Progress& progress = {}, const Engine& engine = {});

}  // namespace kestravo
