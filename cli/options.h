#pragma once

// One option parser for every verb, fed by the verb's table of options; the
// same table makes the verb's usage line, its help and the shell completion.

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "evaluator/errors.h"
#include "table/named_value.h"

namespace kestravo::cli {

struct Option {
    std::string_view name;  // the long form, without its "--"
    char letter = 0;        // a short form "-X", or 0
    std::string value;      // what the value is called in the help, "FILE"; empty for a flag
    // Every value there is, for the completion; empty where any will do.
    std::vector<std::string> choices;
    // The help's text after the option's synopsis, for a first line that
    // begins at kHelpColumn: every further line holds its indentation. Made
    // only when the help is shown, as every run builds its table; none where
    // the verb's own text explains the option.
    std::function<std::string()> help;
    // The options several verbs share are listed together, under this name
    // ("OUTPUT OPTIONS"); empty for a verb's own.
    std::string_view group;
    std::function<void(const std::string& value)> set;  // a flag's value is ""
};

using OptionTable = std::vector<Option>;

// "--name VALUE", "--name=VALUE", "-X VALUE" and "-XVALUE"; a value is taken
// as it is, so "--offset -5" works. "--" ends the options; "--help" and "-h"
// end parsing and ask for the help. Any other word is an operand, also one
// such as "-5" that begins with one dash. Throws UsageError for an unknown
// option, a missing value, a flag given one, and an operand where
// `takes_operands` is false.
struct Parsed {
    bool help = false;
    Args operands;
};
Parsed ParseArgs(const Args& args, std::span<const Option> options, bool takes_operands);

// "--name VALUE" or "-o FILE, -oFILE, --output FILE", as the help shows it.
std::string Synopsis(const Option& option);

// The help's lines are at most kHelpWidth columns; an option's help begins
// at kHelpColumn.
inline constexpr std::size_t kHelpWidth = 80;
inline constexpr std::size_t kHelpColumn = 14;

// `text`'s words in lines of at most `width` columns for text that begins at
// column `indent`: each line after the first begins with `indent` blanks,
// and the last has no line break. A line break in `text` breaks the line.
std::string Wrap(std::string_view text, std::size_t indent, std::size_t width);

// "a, b and c": the words with commas between, and `last_joint` before the
// last.
std::string Listed(const std::vector<std::string_view>& words, std::string_view last_joint);

// A value option of a verb's own whose text is taken as it is, a formula or
// a count, into `*text`.
inline Option TextOption(std::string_view name, std::string_view value, std::string* text) {
    return {name, 0, std::string(value), {}, {}, {}, [text](const std::string& v) { *text = v; }};
}

// A verb's table for its usage, help and completion, made with setters bound
// to values that are gone: the setters are dropped with them.
inline OptionTable Unbound(OptionTable table) {
    for (Option& o : table) o.set = nullptr;
    return table;
}

// A table of named values: a row table of the core's.
template <class T>
using Named = NamedValue<T>;

// The names of a table of named values, in its order.
template <class T>
std::vector<std::string> NamesOf(std::span<const Named<T>> table) {
    std::vector<std::string> names;
    for (const Named<T>& n : table) names.emplace_back(n.name);
    return names;
}

// The value named `value`; a UsageError listing the names otherwise.
template <class T>
T Choose(std::string_view option, std::string_view value, std::span<const Named<T>> table) {
    std::string names;
    for (const Named<T>& n : table) {
        if (n.name == value) return n.value;
        names += names.empty() ? "" : ", ";
        names += n.name;
    }
    throw UsageError("unknown --" + std::string(option) + " " + Shown(value) + " (" + names + ")");
}

}  // namespace kestravo::cli
