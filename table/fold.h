#pragma once

// A table kept as a half or a quarter of itself, with the rule that gives
// back the whole exactly. With N samples and an integer K:
//   half:    s[N/2 + i] = K - s[i] for 0 <= i < N/2; the first N/2 are kept.
//   quarter: the same, and the first half a mirror of itself, either about
//            half a sample, s[N/2 - 1 - i] = s[i] for 0 <= i < N/4 (a wave
//            sampled at i + 1/2; the first N/4 kept), or about a sample,
//            s[N/2 - i] = s[i] for 1 <= i <= N/4 (sampled at i; the first
//            N/4 + 1 kept, the peak among them). Where both hold, the first.
// The whole table is computed first, and folded only where every sample
// keeps to the rule.

#include <cstdint>

#include "table/named_value.h"

namespace kestravo {

enum class FoldKind : std::uint8_t { None, Half, Quarter };

inline constexpr NamedValue<FoldKind> kFoldNames[] = {
    {"none", FoldKind::None}, {"half", FoldKind::Half}, {"quarter", FoldKind::Quarter}};

// Where a quarter's first half is mirrored.
enum class Mirror : std::uint8_t { None, HalfSample, Sample };

struct Fold {
    FoldKind kind = FoldKind::None;
    Mirror mirror = Mirror::None;  // a quarter's
    std::int64_t k = 0;            // the second half is K less the first
    std::int32_t full = 0;         // N: the whole table's count
};

// How many samples of a whole table of `full` the fold keeps.
std::int32_t StoredCount(const Fold& fold);

struct SineTable;

// Folds the whole table in `table`: finds K and, for a quarter, the mirror,
// checks every sample and keeps only the part stored, with the fold in
// table.fold. Throws FoldCountError where the count cannot be folded so,
// and FoldError naming the first sample that breaks the rule and its
// partner. FoldKind::None leaves the table as it is.
void FoldTable(SineTable& table, FoldKind kind);

}  // namespace kestravo
