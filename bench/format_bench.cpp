// Formatting a source form's values in the process, against a plain
// std::to_chars loop that writes the same bytes: on one thread, and spread
// over the threads as the writers run it.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bench/ratios.h"
#include "evaluator/calc.h"
#include "forms/output.h"
#include "forms/value_lines.h"
#include "table/generate.h"

namespace kestravo::bench {

namespace {

using namespace kestravo::output;

constexpr std::size_t kValues = 1000000;

class NullSink final : public ByteSink {
public:
    void Write(std::string_view bytes) override { benchmark::DoNotOptimize(bytes.data()); }
};

// A wave of every digit count and both signs, as a sine table's values are.
const SineTable& Table() {
    static const SineTable table = [] {
        Tcalc calc;
        SineFields fields;
        fields.values = std::to_string(kValues);
        fields.amplitude = "30000";
        fields.frequency = "1000";
        return GenerateSine(calc, fields);
    }();
    return table;
}

// The loop one would write: std::to_chars into a block, the line's fixed
// pieces written as literals around it.
template <class PutLine>
void ToChars(benchmark::State& state, std::size_t per_line, PutLine put_line) {
    const Samples& values = Table().values;
    NullSink sink;
    std::vector<char> block(64 * 1024);
    for (auto _ : state) {
        char* p = block.data();
        char* const end = block.data() + block.size() - 256;
        for (std::size_t first = 0; first < values.size(); first += per_line) {
            if (p > end) {
                sink.Write(std::string_view(block.data(), static_cast<std::size_t>(p - block.data())));
                p = block.data();
            }
            p = put_line(p, values.data() + first, std::min(per_line, values.size() - first));
        }
        sink.Write(std::string_view(block.data(), static_cast<std::size_t>(p - block.data())));
    }
    state.counters["samples"] = static_cast<double>(kValues);
}

void ToCharsText(benchmark::State& state) {
    ToChars(state, 1, [](char* p, const std::int16_t* v, std::size_t) {
        p = std::to_chars(p, p + 8, *v).ptr;
        *p = '\n';
        return p + 1;
    });
}

void ToCharsC(benchmark::State& state) {
    ToChars(state, 12, [](char* p, const std::int16_t* v, std::size_t count) {
        std::memcpy(p, "\n    ", 5);
        p += 5;
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0) {
                std::memcpy(p, ", ", 2);
                p += 2;
            }
            p = std::to_chars(p, p + 8, v[i]).ptr;
        }
        *p = ',';
        return p + 1;
    });
}

struct Form {
    const char* name;
    LineStyle line;
    void (*to_chars)(benchmark::State&);
};
const Form kForms[] = {{"text", {"", "", "\n", 1}, ToCharsText}, {"c", {"\n    ", ", ", ",", 12}, ToCharsC}};

void Lines(benchmark::State& state, const Form& form, unsigned threads) {
    const Part part{"t", Part::Take::Element, ElementType::S16};
    NullSink sink;
    for (auto _ : state) {
        BufferedSink out(sink);
        PutValueLines(out, Table(), part, {}, form.line, {threads});
        out.Flush();
    }
    state.counters["samples"] = static_cast<double>(kValues);
}

const bool registered = [] {
    for (const Form& f : kForms) {
        const std::string at = std::string("format/") + f.name + "/";
        benchmark::RegisterBenchmark((at + "to_chars").c_str(), f.to_chars)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((at + "one-thread").c_str(), Lines, f, 1u)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((at + "threads").c_str(), Lines, f, 0u)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        Expect({std::string("formatting ") + f.name + ", a value, one thread / a std::to_chars loop", at + "one-thread",
                at + "to_chars", 1.5});
        Expect({std::string("formatting ") + f.name + ", a value, all threads / a std::to_chars loop",
                at + "threads/real_time", at + "to_chars"});
    }
    return true;
}();

}  // namespace

}  // namespace kestravo::bench
