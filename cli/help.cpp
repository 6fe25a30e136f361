#include "cli/help.h"

#include <algorithm>
#include <set>
#include <vector>

#include "evaluator/ascii.h"

namespace kestravo::cli {

namespace {

constexpr std::string_view kExit =
    "\n"
    "Errors print \"kestravo-cli: \" and the message on standard error (a file's\n"
    "error also names the file) and exit with 1; bad usage exits with 2.\n";

// "kestravo-cli sine [--values T] ... [OUTPUT OPTIONS]", broken under the
// first option.
std::string VerbSynopsis(const Verb& verb, std::string_view prefix) {
    const std::string head = std::string(prefix) + "kestravo-cli " + std::string(verb.name);
    std::string parts;
    std::vector<std::string_view> groups;
    for (const Option& o : verb.options()) {
        if (!o.group.empty()) {
            if (std::find(groups.begin(), groups.end(), o.group) == groups.end()) groups.push_back(o.group);
            continue;
        }
        parts += " [--" + std::string(o.name) + (o.value.empty() ? "" : " " + o.value) + "]";
    }
    for (std::string_view g : groups) parts += " [" + std::string(g) + "]";
    if (!verb.operands.empty()) parts += " [--] " + std::string(verb.operands);
    // Options stay whole on a line: their blanks become no-break marks while
    // wrapping.
    std::string marked;
    bool in_brackets = false;
    for (char c : parts) {
        if (c == '[') in_brackets = true;
        if (c == ']') in_brackets = false;
        marked += c == ' ' && in_brackets ? '\x01' : c;
    }
    std::string line = head + " " + Wrap(marked, head.size() + 1, kHelpWidth);
    for (char& c : line)
        if (c == '\x01') c = ' ';
    return line + "\n";
}

std::string Capitalised(std::string_view group) {
    if (group.empty()) return {};
    return std::string(1, group.front()) + LowerAscii(group.substr(1));
}

// An option's synopsis and its help, which begins at kHelpColumn.
std::string OptionLines(const Option& o) {
    std::string line = "  " + Synopsis(o);
    if (line.size() < kHelpColumn) {
        line.append(kHelpColumn - line.size(), ' ');
    } else {
        line += '\n';
        line.append(kHelpColumn, ' ');
    }
    return line + o.help() + "\n";
}

// The groups of options the verbs share, each with the verbs that take it.
struct Group {
    std::string_view name;
    std::vector<std::string_view> verbs;
    OptionTable options;
};

std::vector<Group> GroupsOf(std::span<const Verb> verbs) {
    std::vector<Group> groups;
    for (const Verb& v : verbs) {
        for (Option& o : v.options()) {
            if (o.group.empty()) continue;
            auto g = std::find_if(groups.begin(), groups.end(), [&](const Group& x) { return x.name == o.group; });
            if (g == groups.end()) {
                groups.push_back({o.group, {}, {}});
                g = groups.end() - 1;
            }
            if (g->verbs.empty() || g->verbs.back() != v.name) g->verbs.push_back(v.name);
            if (std::none_of(g->options.begin(), g->options.end(), [&](const Option& x) { return x.name == o.name; }))
                g->options.push_back(std::move(o));
        }
    }
    return groups;
}

std::string GroupHelp(const Group& g) {
    std::string s = "\n";
    s += Capitalised(g.name) + " of " + Listed(g.verbs, " and ") + " (\"--opt V\" or \"--opt=V\"):\n";
    for (const Option& o : g.options) s += OptionLines(o);
    return s;
}

// Its synopsis, its help, and its own options that have a help of their own.
std::string VerbText(const Verb& verb) {
    std::string s = VerbSynopsis(verb, "") + verb.help();
    for (const Option& o : verb.options())
        if (o.group.empty() && o.help) s += OptionLines(o);
    return s;
}

}  // namespace

std::string UsageOf(std::string_view verb) {
    if (const Verb* v = FindVerb(verb)) return VerbSynopsis(*v, "usage: ");
    std::string all;
    for (const Verb& v : Verbs()) all += VerbSynopsis(v, "usage: ");
    return all;
}

std::string VerbHelp(const Verb& verb) {
    std::string s = VerbText(verb);
    for (const Group& g : GroupsOf(std::span(&verb, 1))) s += GroupHelp(g);
    return s + std::string(kExit);
}

std::string WholeHelp() {
    std::vector<std::string_view> names;
    for (const Verb& v : Verbs()) names.push_back(v.name);
    std::string s =
        "kestravo-cli: wave tables computed in 80-bit extended precision, written as\n"
        "binary, text, C or assembler source, or memory images for FPGA tools\n"
        "\n"
        "  kestravo-cli VERB [OPTIONS]     VERB is " +
        Listed(names, " or ") +
        "\n"
        "  kestravo-cli VERB --help        that verb's help\n"
        "  kestravo-cli --help | --version\n";
    for (const Verb& v : Verbs()) s.append("\n").append(VerbText(v));
    for (const Group& g : GroupsOf(Verbs())) s += GroupHelp(g);
    return s + std::string(kExit);
}

std::string CompletionLists() {
    std::string choices, free, files, verbs, operands, operand_files, operand_words;
    std::set<std::string_view> seen;
    for (const Verb& v : Verbs()) {
        std::string words;
        for (const Option& o : v.options()) {
            if (o.letter != 0) words += std::string("-") + o.letter + " ";
            words += "--" + std::string(o.name) + " ";
            if (o.value.empty() || !seen.insert(o.name).second) continue;
            const std::string name = "--" + std::string(o.name);
            if (o.value == "FILE") {
                if (o.letter != 0) files += std::string(" -") + o.letter;
                files += " " + name;
            } else if (!o.choices.empty()) {
                std::string list;
                for (const std::string& c : o.choices) list += (list.empty() ? "" : " ") + c;
                choices += "        [" + name + "]=\"" + list + "\"\n";
            } else {
                free += " " + name;
            }
        }
        verbs += "        [" + std::string(v.name) + "]=\"" + words + "--help\"\n";
        if (!v.operands.empty()) operands.append(" ").append(v.name);
        if (!v.operand_extension.empty())
            operand_files.append("        [").append(v.name).append("]=\"").append(v.operand_extension).append("\"\n");
        if (!v.operand_words.empty())
            operand_words.append("        [").append(v.name).append("]=\"").append(v.operand_words).append("\"\n");
    }
    return "    local -A choices=(\n" + choices + "    )\n" + "    local free=\"" + free + " \"\n" +
           "    local files=\"" + files + " \"\n" + "    local -A verbs=(\n" + verbs + "    )\n" +
           "    local operands=\"" + operands + " \"\n" + "    local -A operand_files=(\n" + operand_files + "    )\n" +
           "    local -A operand_words=(\n" + operand_words + "    )\n";
}

}  // namespace kestravo::cli
