// Whether a form can meet the options exactly, as its reader takes them:
// the one place where the options are judged and their messages worded.

#include <algorithm>
#include <string>

#include "evaluator/ascii.h"
#include "forms/forms.h"
#include "forms/source_text.h"

namespace kestravo::output {

namespace {

bool IsPowerOfTwo(std::int64_t n) { return n > 0 && (n & (n - 1)) == 0; }

std::string FormatNames() {
    std::string names;
    for (const FormatInfo& form : Formats()) names += (names.empty() ? "" : ", ") + std::string(form.name);
    return names;
}

// A name that the form takes, made from one it does not; empty if none is.
std::string SuggestedName(const FormatInfo& form, std::string_view name) {
    for (std::string candidate : {std::string(name) + "_table", std::string(name) + "_tab", "my_" + std::string(name)})
        if (NameProblem(form, candidate).empty()) return candidate;
    return {};
}

// The one wording of a name refused, with a name that would do.
[[noreturn]] void RefuseName(std::string_view what, std::string_view name, const std::string& problem,
                             const std::string& other) {
    std::string message = std::string(what) + " " + Quoted(name) + ": " + problem;
    if (!other.empty()) message += "; choose another, such as " + Quoted(other);
    throw OptionError(message);
}

void CheckName(const FormatInfo& form, const Options& options) {
    if (const std::string problem = NameProblem(form, options.name); !problem.empty())
        RefuseName("name", options.name, problem, SuggestedName(form, options.name));
}

void CheckAlignment(const FormatInfo& form, const Options& options) {
    if (!options.align) return;
    const std::int64_t align = *options.align;
    if (!IsPowerOfTwo(align) || align > kMaxAlign)
        throw OptionError("an alignment is a power of two from 1 to " + std::to_string(kMaxAlign) + ", not " +
                          std::to_string(align));
    if (align > 1 && !form.takes_align())
        throw OptionError(form.kind == Kind::Assembler
                              ? std::string(form.name) + " has no alignment directive"
                              : "an alignment is for the assembler and C forms, not " + std::string(form.name));
}

// Whether `name` is `section` or one of its dotted subsections.
bool IsSectionOf(std::string_view name, std::string_view section) {
    if (section.find('*') != std::string_view::npos) return IsWord(section, name, true);
    return name == section ||
           (name.size() > section.size() && name.substr(0, section.size()) == section && name[section.size()] == '.');
}

void CheckSection(const FormatInfo& form, const Options& options) {
    const std::string& section = options.section;
    if (section.empty() || section == kNoSection) return;
    const std::string name(form.name);
    if (!form.takes_section())
        throw OptionError(form.kind == Kind::Assembler ? name + " has no sections: --section none or no --section"
                                                       : "a section is for the assembler and C forms, not " + name);
    const Dialect& d = form.dialect;
    const auto allowed = [&d](char c) { return IsNameChar(c) || d.section_chars.find(c) != std::string_view::npos; };
    const bool ok = section.size() <= kMaxNameLength && !IsAsciiDigit(section[0]) &&
                    std::all_of(section.begin(), section.end(), allowed) &&
                    std::any_of(section.begin(), section.end(), [](char c) { return IsAsciiLetter(c) || c == '_'; });
    if (!ok)
        throw OptionError("invalid section " + Quoted(section) + " for " + name + ": letters, digits, \"_\"" +
                          (d.section_chars.empty() ? "" : " and \"" + std::string(d.section_chars) + "\"") +
                          ", not beginning with a digit");
    for (const ReservedWords& list : d.dataless_sections)
        for (std::string_view dataless : list.words)
            if (IsSectionOf(section, dataless))
                throw OptionError("section " + Quoted(section) + " " + std::string(list.what) +
                                  ": the table cannot go there");
}

// The widest a value of the part's element comes to in the form, as its
// lines write it.
std::size_t WidestValue(const Dialect& d, ElementType type, Radix radix, bool pattern) {
    std::size_t widest = 0;
    const ElementRange range = RangeOf(type);
    for (std::int64_t value : {range.min, range.max}) {
        CountingSink text;
        BufferedSink out(text);
        PutNumber(out, value, BytesOf(type), radix, d.hex, pattern);
        out.Flush();
        widest = std::max(widest, static_cast<std::size_t>(text.size));
    }
    return widest;
}

// The values per line, and the label and constant lines, within what the
// assembler reads.
void CheckLines(const FormatInfo& form, const Options& options, ElementType type) {
    const Dialect& d = form.dialect;
    if (d.max_line == 0) return;
    const ElementType element = options.split == Split::LoHi ? ElementType::U8 : type;
    const Radix radix = RadixOf(form, options);
    const ValueDirective v = DirectiveOf(d, element, radix);
    const std::size_t prefix = 2 + v.directive.size(), widest = WidestValue(d, element, radix, !v.keep_sign);
    const auto per_line = static_cast<std::size_t>(PerLineOf(form, options));
    const std::size_t longest = prefix + per_line * widest + per_line - 1;
    if (longest > d.max_line)
        throw OptionError(std::string(form.name) + " reads lines of at most " + std::to_string(d.max_line) +
                          " characters: " + std::to_string(per_line) + " values of " + std::string(NameOf(element)) +
                          " a line come to " + std::to_string(longest) + "; at most " +
                          std::to_string((d.max_line - prefix + 1) / (widest + 1)) + " fit");
    // The label's line, and the length's with the widest count.
    const std::size_t named = options.name.size() + LongestDerivedSuffix() + d.constant.size() + 10;
    if (named > d.max_line)
        throw OptionError(std::string(form.name) + " reads lines of at most " + std::to_string(d.max_line) +
                          " characters, which the name " + Quoted(options.name) + " would not leave");
}

void CheckRadix(const FormatInfo& form, const Options& options) {
    if (form.kind == Kind::Memory && !form.takes_radix() && RadixOf(form, options) == Radix::Dec)
        throw OptionError(std::string(form.name) + " holds hexadecimal words only: --radix hex, or no --radix");
}

}  // namespace

void CheckSize(const FormatInfo& form, std::int64_t bytes) {
    if (form.kind == Kind::Memory && bytes == 0)
        throw OptionError("a memory image (" + std::string(form.name) +
                          ") needs at least one word: the table is empty");
    const std::int64_t space = form.dialect.address_space;
    if (form.kind == Kind::Assembler && space > 0 && bytes > space)
        throw OptionError(std::string(form.name) + " assembles for an address space of " +
                          std::to_string(space / 1024) + " KiB: a table of " + std::to_string(bytes) +
                          " bytes cannot be held in it");
}

void CheckMemberName(std::string_view name) {
    if (const std::string problem = MemberNameProblem(name); !problem.empty()) {
        const std::string other = std::string(name) + "_value";
        RefuseName("member name", name, problem, MemberNameProblem(other).empty() ? other : std::string());
    }
}

void Check(const Options& options, ElementType type, std::optional<std::int64_t> count) {
    const FormatInfo* form = FindFormat(options.format);
    if (!form) throw OptionError("unknown format " + Quoted(options.format) + " (" + FormatNames() + ")");
    Check(*form, options, type, count);
}

void Check(const FormatInfo& form, const Options& options, ElementType type, std::optional<std::int64_t> count) {
    // Binary forms write no name; text, which names nothing either, takes
    // a name of the syntax any form has.
    if (form.named() || form.kind == Kind::Text) CheckName(form, options);
    if (form.kind == Kind::Assembler && BytesOf(type) == 4 && form.dialect.long_word.empty())
        throw OptionError(std::string(form.name) + " has no 32-bit directive for " + std::string(NameOf(type)));
    if (options.split == Split::LoHi && form.kind == Kind::Verilog)
        throw OptionError("a Verilog ROM holds whole elements: no split");
    if (options.split == Split::LoHi && BytesOf(type) != 2)
        throw OptionError("a split into low and high bytes needs a 16-bit type, not " + std::string(NameOf(type)));
    if (options.per_line && (*options.per_line < 1 || *options.per_line > kMaxPerLine))
        throw OptionError("values per line must be 1 to " + std::to_string(kMaxPerLine) + ", not " +
                          std::to_string(*options.per_line));
    CheckRadix(form, options);
    CheckAlignment(form, options);
    CheckSection(form, options);
    CheckLines(form, options, type);
    if (count) CheckSize(form, *count * BytesOf(type));
}

}  // namespace kestravo::output
