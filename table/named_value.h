#pragma once

// A value and the word that names it: the rows of the small enums that the
// command line, the tables file and the window all spell alike.

#include <span>
#include <string_view>

namespace kestravo {

template <class T>
struct NamedValue {
    std::string_view name;
    T value;
};

// The word of `value` among `rows`; empty if it has none.
template <class T>
constexpr std::string_view NameOf(std::span<const NamedValue<T>> rows, T value) {
    for (const NamedValue<T>& row : rows)
        if (row.value == value) return row.name;
    return {};
}

}  // namespace kestravo
