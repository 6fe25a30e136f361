#pragma once

// The names a table writes beside its data, each its name and a suffix: one
// row each, read by the checks of names (a name leaves room for the longest
// it adds) and of files of many tables (no name written twice).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kestravo::output {

struct DerivedName {
    // When a table writes it.
    enum class When : std::uint8_t {
        Whole,   // unsplit: the table under its own name
        Halves,  // split into low and high bytes
        Always,
        Folded,  // stored folded, to be read whole
    };
    std::string_view suffix;  // after the table's name
    std::string_view what;    // what it is of the table
    When when;
};

// clang-format off
inline constexpr DerivedName kDerivedNames[] = {
    {"",             "the table",               DerivedName::When::Whole},
    {"_lo",          "its low bytes",           DerivedName::When::Halves},
    {"_hi",          "its high bytes",          DerivedName::When::Halves},
    {"_LENGTH",      "its length",              DerivedName::When::Always},
    {"_FULL_LENGTH", "its unfolded length",     DerivedName::When::Folded},
    {"_at",          "its C accessor",          DerivedName::When::Folded},
    {"_at_used",     "its C accessor's use",    DerivedName::When::Folded},
};
// clang-format on

inline constexpr std::size_t LongestDerivedSuffix() {
    std::size_t longest = 0;
    for (const DerivedName& d : kDerivedNames) longest = std::max(longest, d.suffix.size());
    return longest;
}

}  // namespace kestravo::output
