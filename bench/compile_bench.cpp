// Compiling a formula of many distinct constants that only an extended value
// holds: native code against the interpreter's postfix code alone, which is
// linear in the formula's length.

#include <benchmark/benchmark.h>

#include <string>

#include "bench/ratios.h"
#include "evaluator/program.h"

namespace kestravo::bench {

namespace {

// %X+1.1+2.1+...: each term one instruction with its own constant.
std::string ManyConstants(int terms) {
    std::string f = "%X";
    for (int k = 1; k <= terms; ++k) {
        f += '+';
        f += std::to_string(k);
        f += ".1";
    }
    return f;
}

void Compile(benchmark::State& state, int terms, Backend backend) {
    const std::string formula = ManyConstants(terms);
    for (auto _ : state) {
        FormulaProgram p = CompileFormula(formula, backend);
        benchmark::DoNotOptimize(&p);
        if (p.backend() != backend) state.SkipWithError("not compiled as asked");
    }
}

const bool registered = [] {
    for (int terms : {10000, 40000}) {
        const std::string native = "compile/native/" + Count(terms);
        const std::string interpreter = "compile/interpreter/" + Count(terms);
        for (auto [name, backend] : {std::pair{native, Backend::Native}, {interpreter, Backend::Interpreter}})
            benchmark::RegisterBenchmark(name.c_str(), Compile, terms, backend)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        Expect({"compile, " + Count(terms) + " extended constants: native / interpreter", native + "/real_time",
                interpreter + "/real_time", 5});
    }
    return true;
}();

}  // namespace

}  // namespace kestravo::bench
