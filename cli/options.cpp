/*
 * Matches command-line words against a table of options and lays out the same table's help text.
 * ParseArgs calls an option's setter as soon as its value is known, so values land in the caller's
 * variables in command-line order, and those before a faulty word are already stored when
 * UsageError is thrown. Only the help request and the operands come back in Parsed. Synopsis, Wrap
 * and Listed build strings and touch no state.
 */
#include "cli/options.h"

#include <optional>

namespace kestravo::cli {

namespace {

// Whole names only: a shortened name is not found. The pointer returned points into the caller's
// table.
const Option* Long(std::span<const Option> options, std::string_view name) {
    for (const Option& o : options)
        if (o.name == name) return &o;
    return nullptr;
}

const Option* Short(std::span<const Option> options, char letter) {
    for (const Option& o : options)
        if (o.letter != 0 && o.letter == letter) return &o;
    return nullptr;
}

}  // namespace

Parsed ParseArgs(const Args& args, std::span<const Option> options, bool takes_operands) {
    Parsed parsed;
    bool options_done = false;
    for (std::size_t k = 0; k < args.size(); ++k) {
        const std::string& a = args[k];
        const Option* option = nullptr;
        std::optional<std::string> inline_value;
        // Only the first "--" is dropped; a second one is an operand.
        if (!options_done && a == "--") {
            options_done = true;
            continue;
        }
        // Returns at once, so later words go unchecked, though earlier options have been set. A
        // "--help" that stands as an option's value was already consumed and does not get here.
        if (!options_done && (a == "--help" || a == "-h")) {
            parsed.help = true;
            return parsed;
        }
        if (!options_done && a.size() > 2 && a.starts_with("--")) {
            // The first "=" splits the word. In "--offset=-5" it is at 8, so the name is the 6
            // characters from 2 and the value is "-5". "--name=" gives an empty value, which
            // counts as given.
            const std::size_t eq = a.find('=');
            option = Long(options, std::string_view(a).substr(2, eq == std::string::npos ? std::string::npos : eq - 2));
            if (!option) throw UsageError("unknown option " + Shown(a));
            if (eq != std::string::npos) inline_value = a.substr(eq + 1);
        } else if (!options_done && a.size() >= 2 && a[0] == '-' && (option = Short(options, a[1]))) {
            // A flag's letter stands alone; a value may follow the letter.
            if (a.size() > 2 && option->value.empty())
                option = nullptr;
            else if (a.size() > 2)
                inline_value = a.substr(2);
        }
        // Also reached by "-" alone, by an unknown letter and by a flag's letter with more text
        // after it.
        if (!option) {
            if (!takes_operands) throw UsageError("unexpected argument " + Shown(a));
            parsed.operands.push_back(a);
            continue;
        }
        if (option->value.empty()) {
            if (inline_value) throw UsageError("option --" + std::string(option->name) + " takes no value");
            option->set("");
            continue;
        }
        if (!inline_value) {
            if (k + 1 == args.size()) throw UsageError("option " + Shown(a) + " needs a value");
            // Takes the next word unseen, even one that looks like an option, and steps past it.
            inline_value = args[++k];
        }
        option->set(*inline_value);
    }
    return parsed;
}

std::string Synopsis(const Option& option) {
    // (Appending, not "x" + string: GCC 12 warns of a false overlap at -O2.)
    const std::string value = option.value.empty() ? "" : std::string(" ").append(option.value);
    std::string s;
    if (option.letter != 0) {
        const std::string letter = std::string("-") + option.letter;
        s = letter + value + ", " + letter + std::string(option.value) + ", ";
    }
    return s + "--" + std::string(option.name) + value;
}

// Blanks in a row collapse into one, so aligned text must not pass through here. With indent 4 and
// width 10, "ab cde fgh" puts "ab" up to column 6 and "cde" up to exactly 10, which still fits;
// "fgh" would reach 14 and goes to a new line. A word too long for a line is kept whole and
// overruns.
std::string Wrap(std::string_view text, std::size_t indent, std::size_t width) {
    std::string out;
    std::size_t column = indent;
    bool line_empty = true;
    auto new_line = [&] {
        out += '\n';
        out.append(indent, ' ');
        column = indent;
        line_empty = true;
    };
    for (std::size_t from = 0; from < text.size();) {
        if (text[from] == '\n' || text[from] == ' ') {
            if (text[from] == '\n') new_line();
            ++from;
            continue;
        }
        std::size_t end = text.find_first_of(" \n", from);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view word = text.substr(from, end - from);
        if (!line_empty && column + 1 + word.size() > width) new_line();
        if (!line_empty) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        line_empty = false;
        from = end;
    }
    return out;
}

std::string Listed(const std::vector<std::string_view>& words, std::string_view last_joint) {
    std::string s;
    for (std::size_t k = 0; k < words.size(); ++k) {
        // One word gets no joint and two get just the last one: "a and b".
        if (k > 0) s += k + 1 == words.size() ? last_joint : ", ";
        s += words[k];
    }
    return s;
}

}  // namespace kestravo::cli
