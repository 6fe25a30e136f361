// The table verbs: the window's two generators from the shell, writing the
// table in any of the output layer's forms.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "cli/commands.h"
#include "cli/help.h"
#include "cli/options.h"
#include "cli/table_options.h"
#include "cli/unread.h"
#include "cli/verbs.h"
#include "evaluator/ascii.h"
#include "evaluator/calc.h"
#include "files/replace_file.h"
#include "forms/output.h"
#include "forms/shell_command.h"
#include "table/errors.h"
#include "table/generate.h"
#include "table/placed_thread.h"
#include "table/readiness.h"
#include "table/sine_table.h"

namespace kestravo::cli {

namespace {

struct Request {
    std::optional<std::string> path;
    std::optional<std::string> format;
    output::Options out;
    Fit fit;
    unsigned threads = Engine{}.threads;
};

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

std::string Words(std::span<const std::string_view> words) {
    std::string s;
    for (std::string_view w : words) s.append(s.empty() ? "" : " ").append(w);
    return s;
}

constexpr std::size_t kFormNameColumn = 31;

// --format's names and aliases.
std::vector<std::string> FormatNames() {
    std::vector<std::string> names;
    for (const output::FormatInfo& f : output::Formats()) {
        names.emplace_back(f.name);
        for (std::string_view a : f.aliases) names.emplace_back(a);
    }
    return names;
}

// --format's help: how a file's name chooses a form, and every form.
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

// "xa and z80 have": the assembler forms without a 32-bit directive.
std::string WithoutLongWords() {
    std::vector<std::string_view> names;
    for (const output::FormatInfo& f : output::Formats())
        if (f.kind == output::Kind::Assembler && f.dialect.long_word.empty()) names.push_back(f.name);
    return Listed(names, " and ") + (names.size() == 1 ? " has" : " have");
}

// "ca65 RODATA, gas .rodata, ...": each default section.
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

// The options of both table verbs: where the table goes and in what form.
OptionTable OutputOptions(Request& r) {
    auto help = [](std::string (*text)()) { return [text] { return Wrap(text(), kHelpColumn, kHelpWidth); }; };
    constexpr std::string_view kGroup = "OUTPUT OPTIONS";
    return {
        {"output",
         'o',
         "FILE",
         {},
         help([] {
             return std::string(
                 "write the table to FILE, replacing it only once it is complete; FILE - is standard output, "
                 "where the table also goes without -o");
         }),
         kGroup,
         [&r](const std::string& v) { r.path = v; }},
        {"format", 0, "F", FormatNames(), FormatHelp, kGroup, [&r](const std::string& v) { r.format = v; }},
        {"type", 0, Alternatives<ElementType>(kTypes), NamesOf<ElementType>(kTypes), help([] {
             return std::string("the element written (default " + std::string(NameOf<ElementType>(kTypes, Fit{}.type)) +
                                "); s32 and u32, for 16.16 fixed point or Q31, are 4 bytes each and have no --split; " +
                                WithoutLongWords() + " no 32-bit directive");
         }),
         kGroup, [&r](const std::string& v) { r.fit.type = Choose<ElementType>("type", v, kTypes); }},
        {"overflow", 0, Alternatives<Overflow>(kOverflows), NamesOf<Overflow>(kOverflows), help([] {
             return std::string(
                 "a rounded sample outside the element's range: wrap keeps its low bits, clamp saturates at the "
                 "range's ends, each with a warning saying how many; error fails naming the first such sample and "
                 "writes nothing (default " +
                 std::string(NameOf<Overflow>(kOverflows, Fit{}.overflow)) + ")");
         }),
         kGroup, [&r](const std::string& v) { r.fit.overflow = Choose<Overflow>("overflow", v, kOverflows); }},
        {"radix", 0, Alternatives<output::Radix>(kRadixes), NamesOf<output::Radix>(kRadixes), help([] {
             return std::string(
                 "numbers in the target's own style ($FF, 0xFF, 0FFh); assemblers write hexadecimal as the "
                 "element's bits (default " +
                 std::string(NameOf<output::Radix>(kRadixes, output::Options{}.radix)) + ")");
         }),
         kGroup, [&r](const std::string& v) { r.out.radix = Choose<output::Radix>("radix", v, kRadixes); }},
        {"name",
         0,
         "NAME",
         {},
         help([] {
             return std::string(
                 "the C array's or the assembler label's name (default " + output::Options{}.name +
                 "): a letter, then letters, digits and _, and no word that the form's compiler or assembler "
                 "keeps for itself (a keyword, register, instruction, directive or operator); binary forms take "
                 "any name");
         }),
         kGroup,
         [&r](const std::string& v) { r.out.name = v; }},
        {"per-line",
         0,
         "N",
         {},
         help([] {
             return std::string("values per line of a source form, 1 to " + std::to_string(output::kMaxPerLine) +
                                " (default " + PerLineDefaults() + ")");
         }),
         kGroup,
         [&r](const std::string& v) {
             auto n = WholeNumber(v, output::kMaxPerLine);
             if (!n || *n < 1)
                 throw UsageError("--per-line needs a number from 1 to " + std::to_string(output::kMaxPerLine) +
                                  ", not " + Shown(v));
             r.out.per_line = static_cast<int>(*n);
         }},
        {"split", 0, Alternatives<output::Split>(kSplits), NamesOf<output::Split>(kSplits), help([] {
             return std::string(
                 "lohi: a 16-bit table as two byte tables, NAME_lo and NAME_hi; in binary all low bytes, then all "
                 "high bytes (default " +
                 std::string(NameOf<output::Split>(kSplits, output::Options{}.split)) + ")");
         }),
         kGroup, [&r](const std::string& v) { r.out.split = Choose<output::Split>("split", v, kSplits); }},
        {"section",
         0,
         "NAME",
         {},
         help([] {
             return std::string("the section or segment of the forms whose assembler links objects (" +
                                SectionDefaults() +
                                "); none: no section of its own, for a file to include where the includer's is wanted");
         }),
         kGroup,
         [&r](const std::string& v) { r.out.section = v; }},
        {"align",
         0,
         "N",
         {},
         help([] {
             return std::string("the table's start aligned to N bytes, a power of two up to " +
                                std::to_string(output::kMaxAlign) +
                                " (256: a page); by default word tables are aligned to 2 for " + WordAligners() +
                                ", and nothing else is aligned");
         }),
         kGroup,
         [&r](const std::string& v) {
             auto n = WholeNumber(v, output::kMaxAlign);
             if (!n || *n < 1 || (*n & (*n - 1)) != 0)
                 throw UsageError("--align needs a power of two from 1 to " + std::to_string(output::kMaxAlign) +
                                  ", not " + Shown(v));
             r.out.align = static_cast<int>(*n);
         }},
        ThreadsOption(r.threads, kGroup),
    };
}

// A value option of a verb's own whose text is a formula or a count.
Option TextOption(std::string_view name, std::string_view value, std::string* text) {
    return {name, 0, std::string(value), {}, {}, {}, [text](const std::string& v) { *text = v; }};
}

OptionTable SineTableOf(Request& r, SineFields& fields) {
    OptionTable table;
    for (const SineField& f : kSineFields) table.push_back(TextOption(f.name, "T", &(fields.*f.text)));
    for (Option& o : OutputOptions(r)) table.push_back(std::move(o));
    return table;
}

OptionTable FormulaTableOf(Request& r, std::string& count, std::string& formula) {
    OptionTable table = {TextOption("values", "N", &count), TextOption("formula", "T", &formula)};
    for (Option& o : OutputOptions(r)) table.push_back(std::move(o));
    return table;
}

// Without --format: text on standard output, and for a file what its name
// asks for.
std::string FormatFor(const Request& r) {
    if (r.format) return *r.format;
    if (!r.path || *r.path == "-") return "text";
    return std::string(output::FormatForPath(*r.path));
}

// "generating: 42% (420000 of 1000000 samples)" on a terminal's standard
// error, once a generation has taken long enough to make one wonder; gone
// again when the generation ends, however it ends.
class ProgressLine {
public:
    ProgressLine() : enabled_(::isatty(STDERR_FILENO) == 1), start_(Clock::now()) {}
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;
    ~ProgressLine() {
        if (shown_) std::fputs("\r\033[K", stderr);
    }

    Progress Callback() {
        if (!enabled_) return {};
        return [this](std::int64_t done, std::int64_t total) {
            Show(done, total);
            return true;
        };
    }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr auto kDelay = std::chrono::milliseconds(500);
    static constexpr auto kInterval = std::chrono::milliseconds(100);

    void Show(std::int64_t done, std::int64_t total) {
        const auto now = Clock::now();
        if (now - start_ < kDelay || (shown_ && now - last_ < kInterval)) return;
        std::fprintf(stderr, "\rkestravo-cli: generating: %lld%% (%lld of %lld samples)\033[K",
                     static_cast<long long>(done * 100 / total), static_cast<long long>(done),
                     static_cast<long long>(total));
        std::fflush(stderr);
        shown_ = true;
        last_ = now;
    }

    bool enabled_;
    bool shown_ = false;
    Clock::time_point start_;
    Clock::time_point last_;
};

// Parses the verb's options; false when it only printed its help.
bool Prepare(std::string_view verb, const Args& args, const OptionTable& options, Request& r) {
    if (ParseArgs(args, options, false).help) {
        WriteStandardOutput(VerbHelp(*FindVerb(verb)));
        return false;
    }
    Args words = {"kestravo-cli", std::string(verb)};
    words.insert(words.end(), args.begin(), args.end());
    r.out.command = output::ShellCommand(words);
    try {
        r.out.format = FormatFor(r);
        output::Check(r.out, r.fit.type);
    } catch (const output::OptionError& e) {
        throw UsageError(e.what());
    }
    return true;
}

// Writes the table where the request says. Of a table being computed, a
// file that is thrown away if the computation fails is written as it is
// computed; anything else, once it is complete.
void Save(const SineTable& table, const Request& r) {
    const Producer produce = [&](ByteSink& sink) {
        if (table.ready && !sink.Discardable()) table.ready->Await(table.count());
        output::Write(table, r.out, sink);
    };
    if (r.path) {
        try {
            ReplaceFile(*r.path, produce);
        } catch (const InOutError&) {
            RaiseFileFailure(*r.path);
        }
    } else {
        try {
            WriteToDescriptor(STDOUT_FILENO, produce);
        } catch (const InOutError&) {
            RaiseFileFailure("standard output");
        }
    }
}

// The bytes a table of `count` values alternating between the element's
// extremes, the widest values, comes to in the requested form.
std::uint64_t BytesOfExtremes(const Request& r, std::int32_t count) {
    const ElementRange range = RangeOf(r.fit.type);
    std::vector<std::int64_t> rounded(static_cast<std::size_t>(count));
    // Not the minimum itself, which C writes as an expression.
    for (std::size_t i = 0; i < rounded.size(); ++i) rounded[i] = i % 2 || range.min == 0 ? range.max : range.min + 1;
    SineTable extremes;
    extremes.fit = r.fit;
    extremes.values.resize(rounded.size() * static_cast<std::size_t>(SlotsOf(r.fit.type)));
    FitSamples(rounded.data(), count, 0, r.fit, extremes.values.data());
    CountingSink counted;
    output::Write(extremes, r.out, counted);
    return counted.size;
}

// What writing a table in the requested form costs a value beyond its
// header and end: what another 256 of the widest values add, at what a byte
// costs to format and write into the page cache (measured on the
// development machine).
double WritingNsPerValue(const Request& r) {
    constexpr std::int32_t kValues = 256;
    constexpr double kNsPerByte = 0.5;
    const std::uint64_t more = BytesOfExtremes(r, 2 * kValues) - BytesOfExtremes(r, kValues);
    return static_cast<double>(more) * kNsPerByte / kValues;
}

// Saves a table to a file on a thread of its own while the table is
// computed, so that the writing hides behind the computing; to standard
// output once the table is complete.
class Saving {
public:
    Saving(SineTable& table, const Request& r) : table_(table), r_(r) {
        if (!r.path || *r.path == "-") return;
        const std::vector<int> cpus = SpareCpus();
        table.ready = &ready_;
        try {
            writer_ = PlacedThread(cpus.empty() ? -1 : cpus.back(), [this] {
                try {
                    if (ready_.WaitFor(0)) Save(table_, r_);
                } catch (const TableAbandoned&) {
                    // The computation failed: its error is the one told.
                } catch (...) {
                    error_ = std::current_exception();
                    failed_.store(true, std::memory_order_release);
                }
            });
        } catch (const std::system_error&) {
            table.ready = nullptr;  // no thread to be had: saved once complete
        }
    }
    Saving(const Saving&) = delete;
    Saving& operator=(const Saving&) = delete;
    // A computation that failed: the writer stops, and its file goes.
    ~Saving() { Stop(); }

    // The computation's progress, shown by `shown`; it stops the computation
    // once the save has failed, as no file will take the table.
    Progress Watch(Progress shown) {
        if (!writer_.joinable()) return shown;
        return [this, shown = std::move(shown)](std::int64_t done, std::int64_t total) {
            if (failed_.load(std::memory_order_acquire)) return false;
            return !shown || shown(done, total);
        };
    }

    // Runs the computation into the table; its error, if any, is the one
    // that goes on, unless the save failed first.
    template <class Compute>
    void Run(Compute compute) {
        try {
            compute();
        } catch (...) {
            Stop();
            if (failed_.load(std::memory_order_acquire)) std::rethrow_exception(error_);
            throw;
        }
    }

    // The save's outcome once the table is complete, then the warnings of
    // a table that did not fit its element.
    int Finish() {
        if (writer_.joinable()) {
            writer_.join();
            table_.ready = nullptr;
            if (error_) std::rethrow_exception(error_);
        } else {
            Save(table_, r_);
        }
        WarnAboutMisfits(table_);
        return 0;
    }

private:
    void Stop() {
        if (!writer_.joinable()) return;
        ready_.Abandon();
        writer_.join();
        table_.ready = nullptr;
    }

    SineTable& table_;
    const Request& r_;
    Readiness ready_{[this] { return WritingNsPerValue(r_); }};
    std::exception_ptr error_;
    std::atomic<bool> failed_{false};
    PlacedThread writer_;
};

}  // namespace

void WarnAboutMisfits(const SineTable& table, std::string_view what) {
    const std::int64_t n = table.misfits;
    if (n == 0) return;
    const ElementRange range = RangeOf(table.fit.type);
    std::cerr << "kestravo-cli: warning: " << what << (what.empty() ? "" : ": ") << n
              << (n == 1 ? " sample lay" : " samples lay") << " outside " << range.min << ".." << range.max;
    if (table.fit.overflow == Overflow::Clamp)
        std::cerr << (n == 1 ? " and was" : " and were") << " clamped to its limits";
    else
        std::cerr << "; only the low " << 8 * BytesOf(table.fit.type) << " bits were stored";
    std::cerr << std::endl;
}

void WarnUnreadField(std::string_view text) {
    Tcalc calc;
    try {
        calc.SetFormula(text);
        calc.Calculate();
    } catch (const Error&) {
        return;
    }
    WarnUnread(text, UnreadPart(calc));
}

Option ThreadsOption(unsigned& threads, std::string_view group) {
    return {"threads",
            0,
            "N",
            {},
            [] {
                return Wrap("at most N threads to compute with, 1 to " + std::to_string(kMaxThreads) +
                                ", started only where the table's work pays for them, so that no count is much "
                                "slower than one; 0 or none: up to the CPUs (the default)",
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

OptionTable SineOptions() {
    static Request r;
    static SineFields fields;
    return SineTableOf(r, fields);
}

std::string SineHelpText() {
    const SineFields defaults;
    std::string listed;
    for (const SineField& f : kSineFields)
        listed += (listed.empty() ? "" : ", ") + std::string(f.name) + " " + defaults.*f.text;
    return "    The table of the sine page: value i is\n"
           "      round(exp(-i*soften/1000) * sin(" +
           FormatExtended(kSineHalfTurn, false) +
           "/frequency*i + angle)\n"
           "            * amplitude + offset)\n    " +
           Wrap("for i from 0 to values-1; each option is a formula. Defaults: " + listed + ".", 4, kHelpWidth) + "\n";
}

int RunSine(const Args& args) {
    SineFields fields;
    Request r;
    if (!Prepare("sine", args, SineTableOf(r, fields), r)) return 0;
    Tcalc calc;
    SineTable table;
    Saving saving(table, r);
    {
        ProgressLine line;
        saving.Run([&] {
            GenerateSineInto(table, calc, fields, saving.Watch(line.Callback()), Engine{Backend::Native, r.threads},
                             r.fit);
        });
    }
    for (const SineField& f : kSineFields) WarnUnreadField(fields.*f.text);
    return saving.Finish();
}

OptionTable FormulaOptions() {
    static Request r;
    static std::string count, formula;
    return FormulaTableOf(r, count, formula);
}

std::string FormulaHelpText() {
    return "    " +
           Wrap(
               "The table of the formula page: the formula evaluated once per sample, with %x standing for the "
               "sample index. N is an integer (decimal, or hexadecimal after $ or 0x). Defaults: " +
                   std::string(kInitialCount) + " and " + kInitialFormula + ".",
               4, kHelpWidth) +
           "\n";
}

int RunFormula(const Args& args) {
    std::string count = kInitialCount;
    std::string formula = kInitialFormula;
    Request r;
    if (!Prepare("formula", args, FormulaTableOf(r, count, formula), r)) return 0;
    SineTable table;
    Saving saving(table, r);
    {
        ProgressLine line;
        saving.Run([&] {
            GenerateFormulaInto(table, count, formula, saving.Watch(line.Callback()),
                                Engine{Backend::Native, r.threads}, r.fit);
        });
    }
    if (!table.empty()) WarnUnread(formula, UnreadPartOfFormula(formula));
    return saving.Finish();
}

}  // namespace kestravo::cli
