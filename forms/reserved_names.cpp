#include "forms/reserved_names.h"

#include "evaluator/ascii.h"

namespace kestravo::output {

namespace {

bool SameLetters(std::string_view a, std::string_view b, bool case_sensitive) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (case_sensitive ? a[k] != b[k] : LowerAscii(a[k]) != LowerAscii(b[k])) return false;
    return true;
}

// "123" as a number without leading zeros, or -1.
int Number(std::string_view digits) {
    if (digits.empty() || digits.size() > 4 || (digits.size() > 1 && digits[0] == '0')) return -1;
    int n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

}  // namespace

bool IsWord(std::string_view word, std::string_view name, bool case_sensitive) {
    // prefix*suffix: any name that begins and ends so, and holds both.
    if (const std::size_t star = word.find('*'); star != std::string_view::npos) {
        const std::string_view prefix = word.substr(0, star), suffix = word.substr(star + 1);
        return name.size() >= prefix.size() + suffix.size() &&
               SameLetters(prefix, name.substr(0, prefix.size()), case_sensitive) &&
               SameLetters(suffix, name.substr(name.size() - suffix.size()), case_sensitive);
    }
    const std::size_t open = word.find('{');
    if (open == std::string_view::npos) return SameLetters(word, name, case_sensitive);
    // prefix{lo-hi}suffix
    const std::size_t dash = word.find('-', open);
    const std::size_t close = word.find('}', open);
    const std::string_view prefix = word.substr(0, open), suffix = word.substr(close + 1);
    if (name.size() <= prefix.size() + suffix.size()) return false;
    if (!SameLetters(prefix, name.substr(0, prefix.size()), case_sensitive) ||
        !SameLetters(suffix, name.substr(name.size() - suffix.size()), case_sensitive))
        return false;
    const int n = Number(name.substr(prefix.size(), name.size() - prefix.size() - suffix.size()));
    return n >= Number(word.substr(open + 1, dash - open - 1)) && n <= Number(word.substr(dash + 1, close - dash - 1));
}

}  // namespace kestravo::output
