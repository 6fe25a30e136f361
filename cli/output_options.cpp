// The options every table verb shares, one function an option, and the
// parsing that settles a table verb's request.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cli/form_help.h"
#include "cli/help.h"
#include "cli/table_options.h"
#include "cli/table_request.h"
#include "cli/verbs.h"
#include "forms/shell_command.h"
#include "table/errors.h"
#include "table/fold.h"

namespace kestravo::cli {

namespace {

constexpr std::string_view kGroup = "OUTPUT OPTIONS";

// Digits only, at most `max`.
std::optional<long> WholeNumber(std::string_view text, long max) {
    if (text.empty() || text.size() > 9) return std::nullopt;
    long n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    if (n > max) return std::nullopt;
    return n;
}

template <class T>
std::string Alternatives(std::span<const Named<T>> table) {
    std::string s;
    for (const Named<T>& n : table) s += (s.empty() ? "" : "|") + std::string(n.name);
    return s;
}

// An option's help, wrapped for its column, made only when shown.
std::function<std::string()> Help(std::string (*text)()) {
    return [text] { return Wrap(text(), kHelpColumn, kHelpWidth); };
}

// An option whose value is one of the names of `table`, stored in `*into`.
template <class T>
Option ChoiceOption(std::string_view name, std::span<const Named<T>> table, T* into, std::string (*text)()) {
    return {name,
            0,
            Alternatives<T>(table),
            NamesOf<T>(table),
            Help(text),
            kGroup,
            [name, table, into](const std::string& v) { *into = Choose<T>(name, v, table); }};
}

Option OutputOption(TableRequest& r) {
    return {"output",
            'o',
            "FILE",
            {},
            Help([] {
                return std::string(
                    "write the table to FILE, replacing it only once it is complete; FILE - is standard output, "
                    "where the table also goes without -o");
            }),
            kGroup,
            [&r](const std::string& v) { r.path = v; }};
}

Option FormatOption(TableRequest& r) {
    return {"format", 0, "F", FormatNames(), FormatHelp, kGroup, [&r](const std::string& v) { r.format = v; }};
}

Option TypeOption(TableRequest& r) {
    return ChoiceOption<ElementType>("type", kTypes, &r.fit.type, [] {
        return "the element written (default " + std::string(NameOf<ElementType>(kTypes, Fit{}.type)) +
               "); s32 and u32, for 16.16 fixed point or Q31, are 4 bytes each and have no --split; " +
               WithoutLongWords() + " no 32-bit directive";
    });
}

Option OverflowOption(TableRequest& r) {
    return ChoiceOption<Overflow>("overflow", kOverflows, &r.fit.overflow, [] {
        return "a rounded sample outside the element's range: wrap keeps its low bits, clamp saturates at the "
               "range's ends, each with a warning saying how many; error fails naming the first such sample and "
               "writes nothing (default " +
               std::string(NameOf<Overflow>(kOverflows, Fit{}.overflow)) + ")";
    });
}

Option RoundingOption(TableRequest& r) {
    return ChoiceOption<Rounding>("rounding", kRoundings, &r.fit.rounding, [] {
        return "how a sample becomes an integer, before --overflow: even to nearest with ties to even (2.5 to 2, "
               "3.5 to 4), away to nearest with ties away from zero (2.5 to 3, -2.5 to -3), floor down, ceil up, "
               "trunc toward zero; the samples are computed alike in every mode (default " +
               std::string(NameOf<Rounding>(kRoundings, Fit{}.rounding)) + ")";
    });
}

Option FoldOption(TableRequest& r) {
    return ChoiceOption<FoldKind>("fold", kFolds, &r.fold, [] {
        return std::string(
            "keep only the part that gives back the whole table: half, the first N/2 samples, the second half "
            "being K less the first; quarter, the first N/4 (or N/4 + 1, the peak among them), the first half "
            "also a mirror of itself. The whole table is computed and every sample checked: one that breaks the "
            "fold fails naming it and its mirror, and writes nothing. NAME_LENGTH is the count stored; the forms "
            "with names also get NAME_FULL_LENGTH, the source forms the rule in a comment, the C header "
            "NAME_at(i) and the verilog form the unfolding logic (default none)");
    });
}

Option RadixOption(TableRequest& r) {
    return ChoiceOption<output::Radix>("radix", kRadixes, &r.out.radix, [] {
        return "numbers in the target's own style ($FF, 0xFF, 0FFh); assemblers write hexadecimal as the "
               "element's bits (default " +
               std::string(NameOf<output::Radix>(kRadixes, output::Options{}.radix)) + ")";
    });
}

Option NameOption(TableRequest& r) {
    return {"name",
            0,
            "NAME",
            {},
            Help([] {
                return "the C array's or the assembler label's name (default " + output::Options{}.name +
                       "): a letter, then letters, digits and _, and no word that the form's compiler or assembler "
                       "keeps for itself (a keyword, register, instruction, directive or operator); binary forms "
                       "take any name";
            }),
            kGroup,
            [&r](const std::string& v) { r.out.name = v; }};
}

Option PerLineOption(TableRequest& r) {
    return {"per-line",
            0,
            "N",
            {},
            Help([] {
                return "values per line of a source form, 1 to " + std::to_string(output::kMaxPerLine) + " (default " +
                       PerLineDefaults() + ")";
            }),
            kGroup,
            [&r](const std::string& v) {
                auto n = WholeNumber(v, output::kMaxPerLine);
                if (!n || *n < 1)
                    throw UsageError("--per-line needs a number from 1 to " + std::to_string(output::kMaxPerLine) +
                                     ", not " + Shown(v));
                r.out.per_line = static_cast<int>(*n);
            }};
}

Option SplitOption(TableRequest& r) {
    return ChoiceOption<output::Split>("split", kSplits, &r.out.split, [] {
        return "lohi: a 16-bit table as two byte tables, NAME_lo and NAME_hi; in binary all low bytes, then all "
               "high bytes (default " +
               std::string(NameOf<output::Split>(kSplits, output::Options{}.split)) + ")";
    });
}

Option SectionOption(TableRequest& r) {
    return {"section",
            0,
            "NAME",
            {},
            Help([] {
                return "the section or segment of the forms whose assembler links objects (" + SectionDefaults() +
                       "); none: no section of its own, for a file to include where the includer's is wanted";
            }),
            kGroup,
            [&r](const std::string& v) { r.out.section = v; }};
}

Option AlignOption(TableRequest& r) {
    return {"align",
            0,
            "N",
            {},
            Help([] {
                return "the table's start aligned to N bytes, a power of two up to " +
                       std::to_string(output::kMaxAlign) +
                       " (256: a page); by default word tables are aligned to 2 for " + WordAligners() +
                       ", and nothing else is aligned";
            }),
            kGroup,
            [&r](const std::string& v) {
                auto n = WholeNumber(v, output::kMaxAlign);
                if (!n || *n < 1 || (*n & (*n - 1)) != 0)
                    throw UsageError("--align needs a power of two from 1 to " + std::to_string(output::kMaxAlign) +
                                     ", not " + Shown(v));
                r.out.align = static_cast<int>(*n);
            }};
}

// Without --format: text on standard output, and for a file what its name
// asks for.
std::string FormatFor(const TableRequest& r) {
    if (r.format) return *r.format;
    if (!r.path || *r.path == "-") return "text";
    return std::string(output::FormatForPath(*r.path));
}

}  // namespace

OptionTable OutputOptions(TableRequest& r) {
    return {OutputOption(r),
            FormatOption(r),
            TypeOption(r),
            OverflowOption(r),
            RoundingOption(r),
            FoldOption(r),
            RadixOption(r),
            NameOption(r),
            PerLineOption(r),
            SplitOption(r),
            SectionOption(r),
            AlignOption(r),
            ThreadsOption(r.threads, kGroup)};
}

Option ThreadsOption(unsigned& threads, std::string_view group) {
    return {"threads",
            0,
            "N",
            {},
            [] {
                return Wrap("at most N threads that compute or format, 1 to " + std::to_string(kMaxThreads) +
                                ", started only where the table's work pays for them, so that no count is much "
                                "slower than one; a file written as its table is computed has one of them, or is "
                                "written after; 0 or none: up to the CPUs (the default)",
                            kHelpColumn, kHelpWidth);
            },
            group,
            [&threads](const std::string& v) {
                auto n = v == "none" ? std::optional<long>(0) : WholeNumber(v, kMaxThreads);
                if (!n)
                    throw UsageError("--threads needs a number from 1 to " + std::to_string(kMaxThreads) +
                                     " (0: automatic), not " + Shown(v));
                threads = static_cast<unsigned>(*n);
            }};
}

bool PrepareTable(std::string_view verb, const Args& args, const OptionTable& options, TableRequest& r) {
    if (ParseArgs(args, options, false).help) {
        WriteStandardOutput(VerbHelp(*FindVerb(verb)));
        return false;
    }
    Args words = {"kestravo-cli", std::string(verb)};
    words.insert(words.end(), args.begin(), args.end());
    r.out.command = output::ShellCommand(words);
    r.out.threads = r.threads;
    try {
        r.out.format = FormatFor(r);
        output::Check(r.out, r.fit.type);
    } catch (const output::OptionError& e) {
        throw UsageError(e.what());
    }
    return true;
}

void FoldAsAsked(SineTable& table, const TableRequest& r) {
    try {
        FoldTable(table, r.fold);
    } catch (const FoldCountError& e) {
        throw UsageError(e.what());
    }
}

}  // namespace kestravo::cli
