// The compiled path against the text path: for every formula whose
// placeholders stand alone, the same value bit for bit, or the same first
// error of the same kind with the same message, at every index tried. And
// the native code against the interpreter of the same program, block by
// block: the same rounded samples and the same first failure.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "evaluator/calc.h"
#include "evaluator/program.h"
#include "evaluator/x87.h"
#include "fuzz/fuzz_support.h"

namespace {

struct Outcome {
    kestravo::Extended value = 0;
    std::string error;
    const std::type_info* kind = nullptr;
};

template <class F>
Outcome Capture(F f) {
    Outcome o;
    try {
        o.value = f();
    } catch (const kestravo::Error& e) {
        o.error = e.what();
        o.kind = &typeid(e);
    }
    return o;
}

struct Block {
    std::vector<long double> values;
    std::string error;
    const std::type_info* kind = nullptr;
};

Block RunRange(const kestravo::FormulaProgram& p, std::int32_t begin, std::int32_t count) {
    Block b;
    b.values.assign(static_cast<std::size_t>(count), 0);
    const kestravo::BlockResult r = p.RunBlock(begin, count, b.values.data());
    b.values.resize(static_cast<std::size_t>(r.done));
    if (r.error) {
        try {
            std::rethrow_exception(r.error);
        } catch (const kestravo::Error& e) {
            b.error = e.what();
            b.kind = &typeid(e);
        }
    }
    return b;
}

void CompareBackends(const std::string& upper) {
    const kestravo::FormulaProgram native = kestravo::CompileFormula(upper, kestravo::Backend::Native);
    const kestravo::FormulaProgram interpreted = kestravo::CompileFormula(upper, kestravo::Backend::Interpreter);
    const std::pair<std::int32_t, std::int32_t> blocks[] = {{0, 64}, {1000, 16}, {65530, 8}, {2147483647 - 15, 16}};
    for (auto [begin, count] : blocks) {
        const Block got = RunRange(native, begin, count), want = RunRange(interpreted, begin, count);
        if (got.values.size() != want.values.size() || got.error != want.error || (got.kind && *got.kind != *want.kind))
            kestravo::fuzz::Fail("native and interpreted programs fail differently:", got.error + " / " + want.error);
        bool same = got.values.size() == want.values.size();
        for (std::size_t k = 0; same && k < got.values.size(); ++k)
            same = std::memcmp(&got.values[k], &want.values[k], 10) == 0;
        if (!same) kestravo::fuzz::Fail("native and interpreted programs differ from", std::to_string(begin));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string upper(reinterpret_cast<const char*>(data), size);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!kestravo::PlaceholdersStandAlone(upper)) return 0;

    kestravo::x87::SetControlWord();
    CompareBackends(upper);
    const kestravo::FormulaProgram program = kestravo::CompileFormula(upper);
    static kestravo::Tcalc calc;
    for (std::int32_t i : {0, 1, 2, 3, 7, 10, 99, 1000, 65535, 2147483647}) {
        std::string text = upper;
        const std::string index = std::to_string(i);
        for (std::size_t at = 0; (at = text.find("%X", at)) != std::string::npos; at += index.size())
            text.replace(at, 2, index);
        calc.SetFormula(text);
        Outcome want = Capture([&] { return calc.Calculate(); });
        Outcome got = Capture([&] { return program.Run(i); });
        if (got.error != want.error || (got.kind && *got.kind != *want.kind))
            kestravo::fuzz::Fail("compiled and text path fail differently:", got.error + " / " + want.error);
        if (want.error.empty() && std::memcmp(&got.value, &want.value, 10) != 0)
            kestravo::fuzz::Fail("compiled and text path differ at", index);
    }
    return 0;
}
