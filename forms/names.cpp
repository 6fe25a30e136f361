// The names of tables as each form's reader takes them, and the names a
// table writes beside its own.

#include <algorithm>

#include "evaluator/ascii.h"
#include "forms/c_reserved_names.h"
#include "forms/output.h"

namespace kestravo::output {

namespace {

// The reader's syntax and length; empty where the name keeps to them.
std::string SyntaxProblem(const FormatInfo& form, std::string_view name) {
    const bool underscore = form.dialect.names.leading_underscore;
    const std::size_t limit = NameLimit(form);
    bool ok = !name.empty() && name.size() <= limit && (IsAsciiLetter(name[0]) || (underscore && name[0] == '_'));
    for (char c : name) ok = ok && IsNameChar(c);
    if (ok) return {};
    return std::string("a name of ") + std::string(form.name) + " begins with a letter" +
           (underscore ? " or \"_\"" : "") + ", holds only letters, digits and \"_\" and has at most " +
           std::to_string(limit) + " characters";
}

std::string ReservedProblem(const FormatInfo& form, std::string_view name) {
    const NameRules& rules = form.dialect.names;
    for (const ReservedWords& list : rules.reserved)
        for (std::string_view word : list.words)
            if (IsWord(word, name, rules.case_sensitive_words)) return std::string(list.what);
    if (form.c() && name.find("__") != std::string_view::npos)
        return "reserved to the C implementation, holding \"__\"";
    return {};
}

bool Writes(DerivedName::When when, const SineTable& table, const Options& options) {
    switch (when) {
    case DerivedName::When::Whole: return options.split == Split::None;
    case DerivedName::When::Halves: return options.split == Split::LoHi;
    case DerivedName::When::Always: return true;
    case DerivedName::When::Folded: return table.fold.kind != FoldKind::None;
    }
    return false;
}

}  // namespace

std::size_t NameLimit(const FormatInfo& form) {
    const std::size_t longest = form.dialect.names.longest;
    return longest == 0 ? kMaxNameLength : std::min(longest, kMaxNameLength);
}

std::string NameProblem(const FormatInfo& form, std::string_view name) {
    if (!form.named() && form.kind != Kind::Text) return {};
    if (std::string problem = SyntaxProblem(form, name); !problem.empty()) return problem;
    return ReservedProblem(form, name);
}

bool IsValidName(std::string_view name) {
    return std::all_of(Formats().begin(), Formats().end(),
                       [name](const FormatInfo& f) { return !f.named() || NameProblem(f, name).empty(); });
}

std::string MemberNameProblem(std::string_view name) {
    if (std::string problem = SyntaxProblem(*FindFormat("c"), name); !problem.empty()) return problem;
    const bool keyword = std::any_of(std::begin(reserved::kCKeywords), std::end(reserved::kCKeywords),
                                     [name](std::string_view word) { return word == name; });
    return keyword ? "a C keyword" : "";
}

std::vector<WrittenName> WrittenNames(const SineTable& table, const Options& options) {
    std::vector<WrittenName> names;
    for (const DerivedName& row : kDerivedNames)
        if (Writes(row.when, table, options)) names.push_back({options.name + std::string(row.suffix), &row});
    return names;
}

}  // namespace kestravo::output
