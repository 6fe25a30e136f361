#include "cli/form_help.h"

#include <algorithm>
#include <span>
#include <string_view>

#include "cli/options.h"
#include "forms/output.h"

namespace kestravo::cli {

namespace {

constexpr std::size_t kFormNameColumn = 31;

std::string Words(std::span<const std::string_view> words) {
    std::string s;
    for (std::string_view w : words) s.append(s.empty() ? "" : " ").append(w);
    return s;
}

}  // namespace

std::vector<std::string> FormatNames() {
    std::vector<std::string> names;
    for (const output::FormatInfo& f : output::Formats()) {
        names.emplace_back(f.name);
        for (std::string_view a : f.aliases) names.emplace_back(a);
    }
    return names;
}

std::string FormatHelp() {
    std::string chosen;
    for (const output::FormatInfo& f : output::Formats()) {
        if (f.extensions.empty()) continue;
        chosen += (chosen.empty() ? "" : "; ") + Words(f.extensions) + " " + std::string(f.name);
    }
    std::string s = Wrap(
        "the form written. Without --format, and with -o -: text on standard output; with -o "
        "FILE, FILE's extension decides (" +
            chosen + "); an assembler source (" + Words(output::AssemblerExtensions()) +
            ") needs --format with its dialect; any other name gets be. Forms, with their other "
            "names:",
        kHelpColumn, kHelpWidth);
    for (const output::FormatInfo& f : output::Formats()) {
        std::string names = std::string(kHelpColumn + 2, ' ') + std::string(f.name);
        for (std::string_view a : f.aliases) names += ", " + std::string(a);
        names.append(names.size() + 2 < kFormNameColumn ? kFormNameColumn - names.size() : 2, ' ');
        s += "\n" + names + std::string(f.description);
    }
    return s + "\n" + std::string(kHelpColumn, ' ') +
           Wrap(
               "The source forms begin with a comment holding the command that remakes them, in lines of at "
               "most 100 columns of printable ASCII: a long command goes on after a backslash, and any other "
               "byte is written $'\\xhh'. Without the comment marks the lines run in bash as they stand.",
               kHelpColumn, kHelpWidth);
}

std::string PerLineDefaults() {
    std::string s;
    std::vector<output::Kind> kinds;
    for (const output::FormatInfo& f : output::Formats()) {
        if (f.per_line == 0 || std::find(kinds.begin(), kinds.end(), f.kind) != kinds.end()) continue;
        kinds.push_back(f.kind);
        s += (s.empty() ? "" : ", ") + std::to_string(f.per_line) + " for " +
             (f.kind == output::Kind::Assembler ? "assembler" : "C");
    }
    return s;
}

std::string WithoutLongWords() {
    std::vector<std::string_view> names;
    for (const output::FormatInfo& f : output::Formats())
        if (f.kind == output::Kind::Assembler && f.dialect.long_word.empty()) names.push_back(f.name);
    return Listed(names, " and ") + (names.size() == 1 ? " has" : " have");
}

std::string SectionDefaults() {
    std::string s;
    for (const output::FormatInfo& f : output::Formats())
        if (!f.dialect.section.empty())
            s += (s.empty() ? "" : ", ") + std::string(f.name) + " " + std::string(f.dialect.section);
    return s;
}

std::string WordAligners() {
    std::vector<std::string_view> names;
    for (const output::FormatInfo& f : output::Formats())
        if (f.dialect.align_words) names.push_back(f.name);
    return Listed(names, " and ");
}

}  // namespace kestravo::cli
