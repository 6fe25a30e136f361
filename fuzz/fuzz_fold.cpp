// Arbitrary tables folded: a table made to keep to a fold's rule, or close
// to it, from the input's values, judged against the rule checked pair by
// pair. A finding, besides crashes and sanitizer reports: a fold taken that
// does not give the table back, one refused that holds, one taken that does
// not, or a folded table that a named form cannot write.

#include <cstdint>
#include <string>
#include <vector>

#include "files/sinks.h"
#include "forms/output.h"
#include "fuzz/fuzz_support.h"
#include "table/errors.h"
#include "table/fold.h"
#include "table/sine_table.h"

namespace {

using namespace kestravo;

struct Input {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;

    std::uint8_t Byte() { return at < size ? data[at++] : 0; }
    std::int64_t Value() {
        std::uint64_t v = 0;
        for (int k = 0; k < 5; ++k) v = v << 8 | Byte();
        return static_cast<std::int64_t>(v) - (std::int64_t{1} << 39);
    }
};

std::int64_t At(const SineTable& t, std::int64_t i) { return ValueAt(t, static_cast<std::size_t>(i)); }

// Whether the rule holds of the whole table, checked pair by pair.
bool HalfHolds(const SineTable& t, std::int64_t n) {
    for (std::int64_t i = 0; i < n / 2; ++i)
        if (At(t, i) + At(t, n / 2 + i) != At(t, 0) + At(t, n / 2)) return false;
    return true;
}
bool MirrorHolds(const SineTable& t, std::int64_t n, Mirror mirror) {
    for (std::int64_t i = 0; i <= n / 4; ++i) {
        if (mirror == Mirror::HalfSample && i < n / 4 && At(t, n / 2 - 1 - i) != At(t, i)) return false;
        if (mirror == Mirror::Sample && i >= 1 && At(t, n / 2 - i) != At(t, i)) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in{data, size};
    const auto type = static_cast<ElementType>(in.Byte() % 6);
    const std::uint8_t how = in.Byte();
    const FoldKind kind = how & 1 ? FoldKind::Quarter : FoldKind::Half;
    const bool about_a_sample = how & 2;
    const bool break_it = how & 4;
    std::int64_t n = in.Byte();
    if (!(how & 8)) n -= n % 4;  // mostly counts the fold can divide
    const std::int64_t k = in.Value();
    // A first quarter, or half, from the input; the rest by the rule.
    std::vector<std::int64_t> whole(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n / 2; ++i) {
        if (kind == FoldKind::Quarter && i > n / 4)
            whole[i] = whole[n / 2 - i];
        else if (kind == FoldKind::Quarter && !about_a_sample && i >= n / 4)
            whole[i] = whole[n / 2 - 1 - i];
        else
            whole[i] = in.Value();
    }
    for (std::int64_t i = 0; i < n / 2; ++i) whole[n / 2 + i] = k - whole[i];
    if (break_it && n > 0) whole[in.Byte() % n] += 1 + in.Byte();
    SineTable t;
    t.fit = {type, Overflow::Wrap};
    t.values.resize(whole.size() * static_cast<std::size_t>(SlotsOf(type)));
    FitSamples(whole.data(), static_cast<std::int32_t>(n), 0, t.fit, t.values.data());
    const SineTable original = t;

    std::string refusal;
    bool count_refused = false;
    try {
        FoldTable(t, kind);
    } catch (const FoldError& e) {
        refusal = e.what();
    } catch (const FoldCountError&) {
        count_refused = true;
    }
    if (count_refused != (n % (kind == FoldKind::Half ? 2 : 4) != 0))
        fuzz::Fail("a count judged wrongly:", std::to_string(n));
    if (count_refused) return 0;
    const bool half = HalfHolds(original, n);
    const bool mirrored = kind == FoldKind::Half || MirrorHolds(original, n, Mirror::HalfSample) ||
                          MirrorHolds(original, n, Mirror::Sample);
    if (refusal.empty() != (half && mirrored)) fuzz::Fail("a fold judged wrongly:", refusal);
    if (!refusal.empty()) {
        if (t.values != original.values || t.fold.kind != FoldKind::None)
            fuzz::Fail("a refused fold changed the table");
        return 0;
    }
    // The part stored, and the whole again from it by the rule.
    const Fold& f = t.fold;
    if (kind == FoldKind::Quarter && MirrorHolds(original, n, Mirror::HalfSample) != (f.mirror == Mirror::HalfSample))
        fuzz::Fail("the second mirror taken where the first holds");
    if (f.full != n || f.k != (n ? At(original, 0) + At(original, n / 2) : 0)) fuzz::Fail("a fold's count or K");
    std::vector<std::int64_t> back(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < t.count(); ++i) back[i] = At(t, i);
    if (f.mirror == Mirror::HalfSample)
        for (std::int64_t i = 0; i < n / 4; ++i) back[n / 2 - 1 - i] = back[i];
    if (f.mirror == Mirror::Sample)
        for (std::int64_t i = 1; i <= n / 4; ++i) back[n / 2 - i] = back[i];
    for (std::int64_t i = 0; i < n / 2; ++i) back[n / 2 + i] = f.k - back[i];
    for (std::int64_t i = 0; i < n; ++i)
        if (back[i] != At(original, i)) fuzz::Fail("a fold that does not give the table back at", std::to_string(i));
    // Every named form writes it.
    for (const char* format : {"h", "c", "ca65", "gas", "verilog", "mif"}) {
        output::Options o;
        o.format = format;
        CountingSink sink;
        if (auto error = fuzz::ErrorOf([&] { output::Write(t, o, sink); }))
            fuzz::Fail("a folded table refused by", format + (": " + *error));
    }
    return 0;
}
