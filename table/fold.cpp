#include "table/fold.h"

#include "table/errors.h"
#include "table/sine_table.h"

namespace kestravo {

namespace {

// What a fold is called in its messages.
std::string_view KindWords(FoldKind kind) { return kind == FoldKind::Half ? "half" : "quarters"; }

// The first i of first <= i < end where sample i and its mirror differ, or
// end where none does.
template <class Read, class Partner>
std::int64_t FirstBreak(const Read& at, std::int64_t first, std::int64_t end, Partner partner) {
    for (std::int64_t i = first; i < end; ++i)
        if (at(i) != at(partner(i))) return i;
    return end;
}

// The fold of the whole table that `at` reads, n samples, n divisible by
// the fold.
template <class Read>
Fold Find(const Read& at, std::int64_t n, FoldKind kind) {
    Fold fold{kind, kind == FoldKind::Quarter ? Mirror::HalfSample : Mirror::None, 0, static_cast<std::int32_t>(n)};
    if (n == 0) return fold;
    const std::int64_t half = n / 2;
    fold.k = at(0) + at(half);
    for (std::int64_t i = 1; i < half; ++i)
        if (at(i) + at(half + i) != fold.k) RaiseFoldBreak(KindWords(kind), i, at(i), half + i, at(half + i), fold.k);
    if (kind == FoldKind::Half) return fold;
    const std::int64_t quarter = n / 4;
    const std::int64_t about_half = FirstBreak(at, 0, quarter, [half](std::int64_t i) { return half - 1 - i; });
    if (about_half == quarter) return fold;
    const std::int64_t about_one = FirstBreak(at, 1, quarter + 1, [half](std::int64_t i) { return half - i; });
    if (about_one == quarter + 1) {
        fold.mirror = Mirror::Sample;
        return fold;
    }
    // Neither holds: the one that holds longer is the one meant.
    if (about_one > about_half)
        RaiseFoldBreak(KindWords(kind), about_one, at(about_one), half - about_one, at(half - about_one));
    RaiseFoldBreak(KindWords(kind), about_half, at(about_half), half - 1 - about_half, at(half - 1 - about_half));
}

// Calls f with a reader of the table's element values, one for each type so
// that the loops need no switch a sample.
template <class F>
Fold WithReader(const SineTable& table, F f) {
    const std::int16_t* slots = table.values.data();
    switch (table.fit.type) {
    case ElementType::S8:
        return f([slots](std::int64_t i) -> std::int64_t { return static_cast<std::int8_t>(slots[i]); });
    case ElementType::U8:
        return f([slots](std::int64_t i) -> std::int64_t { return static_cast<std::uint8_t>(slots[i]); });
    case ElementType::S16: return f([slots](std::int64_t i) -> std::int64_t { return slots[i]; });
    case ElementType::U16:
        return f([slots](std::int64_t i) -> std::int64_t { return static_cast<std::uint16_t>(slots[i]); });
    case ElementType::S32:
    case ElementType::U32: break;
    }
    return f([&table](std::int64_t i) { return ValueAt(table, static_cast<std::size_t>(i)); });
}

}  // namespace

std::int32_t StoredCount(const Fold& fold) {
    switch (fold.kind) {
    case FoldKind::None: return fold.full;
    case FoldKind::Half: return fold.full / 2;
    case FoldKind::Quarter: return fold.full / 4 + (fold.mirror == Mirror::Sample ? 1 : 0);
    }
    return fold.full;
}

void FoldTable(SineTable& table, FoldKind kind) {
    if (kind == FoldKind::None) return;
    const std::int32_t n = table.count();
    if (n % (kind == FoldKind::Half ? 2 : 4) != 0) RaiseFoldCount(KindWords(kind), n);
    const Fold fold = WithReader(table, [&](const auto& at) { return Find(at, n, kind); });
    table.values.resize(static_cast<std::size_t>(StoredCount(fold)) *
                        static_cast<std::size_t>(SlotsOf(table.fit.type)));
    table.fold = fold;
}

}  // namespace kestravo
