// The report verb: a table of the sine or the formula verb, computed as that
// verb computes it, told by its figures instead of its values.

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "cli/help.h"
#include "cli/progress_line.h"
#include "cli/table_options.h"
#include "cli/table_request.h"
#include "cli/unread.h"
#include "cli/verbs.h"
#include "evaluator/calc.h"
#include "files/replace_file.h"
#include "forms/shell_command.h"
#include "report/figures.h"
#include "report/memory.h"
#include "report/report_svg.h"
#include "report/report_text.h"
#include "table/generate.h"

namespace kestravo::cli {

namespace {

// The verbs whose tables a report is of, which name it.
constexpr std::string_view kTableVerbs[] = {"sine", "formula"};

// The options of a table's form: a report writes no table.
constexpr std::string_view kFormOptions[] = {"format", "radix", "name", "per-line", "split", "section", "align"};

bool IsFormOption(std::string_view name) {
    for (std::string_view f : kFormOptions)
        if (f == name) return true;
    return false;
}

struct ReportRequest {
    TableRequest table;
    SineFields fields;
    std::string count = kInitialCount;
    std::string formula = kInitialFormula;
    // Where the report goes, standard output where none; the picture's file.
    std::optional<std::string> path;
    std::optional<std::string> plot;
    bool json = false;
    // The table verbs' options given, in their order, for the table's own
    // command and for the check that they are the named verb's.
    struct Given {
        std::string_view name;
        std::string value;
    };
    std::vector<Given> given;
    std::map<std::string_view, std::vector<std::string_view>> owners;
};

OptionTable OwnOptions(ReportRequest& r) {
    return {
        {"output",
         'o',
         "FILE",
         {},
         [] {
             return Wrap(
                 "write the report to FILE, replacing it only once it is complete; FILE - is standard output, where "
                 "the report also goes without -o",
                 kHelpColumn, kHelpWidth);
         },
         {},
         [&r](const std::string& v) { r.path = v; }},
        {"json",
         0,
         {},
         {},
         [] {
             return Wrap(
                 "the report as one JSON object: every figure under its name, null where it is missing or "
                 "infinite, and \"notes\" saying of each such figure which it is and why",
                 kHelpColumn, kHelpWidth);
         },
         {},
         [&r](const std::string&) { r.json = true; }},
        {"plot",
         0,
         "FILE",
         {},
         [] {
             return Wrap(
                 "also draw the report into FILE as an SVG picture: every sample as the window plots it (positive "
                 "values down), the rounding error below, and the spectrum in dBc with the fundamental and the "
                 "largest spur marked",
                 kHelpColumn, kHelpWidth);
         },
         {},
         [&r](const std::string& v) { r.plot = v; }},
    };
}

// The report's options, then the sine verb's and the formula verb's in one
// table: an option both have sets both, and each records that it was given.
// The options of the table's form are refused.
OptionTable ReportTableOf(ReportRequest& r) {
    OptionTable table = OwnOptions(r);
    const std::size_t own = table.size();
    const auto take = [&](OptionTable options, std::string_view verb) {
        for (Option& o : options) {
            if (o.name == "output") continue;  // the report's own -o
            r.owners[o.name].push_back(verb);
            auto same = std::find_if(table.begin() + static_cast<std::ptrdiff_t>(own), table.end(),
                                     [&](const Option& t) { return t.name == o.name; });
            if (same == table.end()) {
                table.push_back(std::move(o));
                continue;
            }
            same->set = [first = std::move(same->set), second = std::move(o.set)](const std::string& v) {
                first(v);
                second(v);
            };
        }
    };
    take(SineTableOf(r.table, r.fields), kTableVerbs[0]);
    take(FormulaTableOf(r.table, r.count, r.formula), kTableVerbs[1]);
    for (auto o = table.begin() + static_cast<std::ptrdiff_t>(own); o != table.end(); ++o) {
        const std::string_view name = o->name;
        if (IsFormOption(name)) {
            o->set = [name](const std::string&) {
                throw UsageError("report writes no table, so it takes no --" + std::string(name) +
                                 ": the report is text, JSON with --json, or a picture with --plot FILE");
            };
            continue;
        }
        o->set = [&r, name, set = std::move(o->set)](const std::string& v) {
            set(v);
            r.given.push_back({name, v});
        };
    }
    return table;
}

// The one table verb among the operands.
std::string_view TableVerb(const Args& operands) {
    if (operands.size() == 1)
        for (std::string_view v : kTableVerbs)
            if (operands.front() == v) return v;
    if (operands.empty()) throw UsageError("report needs the verb of its table: sine or formula");
    if (operands.size() > 1) throw UsageError("report takes one table verb, not " + Shown(operands[1]) + " too");
    throw UsageError("unknown table verb " + Shown(operands.front()) + " (sine, formula)");
}

// Whether two names are one file: spelt alike once made absolute and
// normal, or, where both exist, the same file under two names.
bool SameFile(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path left = fs::absolute(a, error).lexically_normal();
    const fs::path right = fs::absolute(b, error).lexically_normal();
    return a == b || (!left.empty() && left == right) || fs::equivalent(a, b, error);
}

void CheckRequest(const ReportRequest& r, std::string_view verb) {
    for (const ReportRequest::Given& g : r.given) {
        const std::vector<std::string_view>& owners = r.owners.at(g.name);
        if (std::find(owners.begin(), owners.end(), verb) == owners.end())
            throw UsageError("--" + std::string(g.name) + " is an option of " + std::string(owners.front()) +
                             ", not of " + std::string(verb));
    }
    if (!r.plot) return;
    const auto standard = [](const std::optional<std::string>& p) {
        return !p || DescriptorNamed(*p) == STDOUT_FILENO;
    };
    if (standard(r.path) && standard(r.plot))
        throw UsageError("the report and its picture would both go to standard output: give -o FILE");
    if (r.path && SameFile(*r.path, *r.plot))
        throw UsageError("the report and its picture cannot both be written to " + Shown(*r.plot));
}

// The table's own command: its verb and its options as given.
std::string TableCommand(const ReportRequest& r, std::string_view verb) {
    Args words = {"kestravo-cli", std::string(verb)};
    for (const ReportRequest::Given& g : r.given) {
        words.push_back("--" + std::string(g.name));
        words.push_back(g.value);
    }
    return output::ShellCommand(words);
}

}  // namespace

OptionTable ReportOptions() {
    ReportRequest r;
    OptionTable table = ReportTableOf(r);
    std::erase_if(table, [](const Option& o) { return IsFormOption(o.name); });
    return Unbound(std::move(table));
}

std::string ReportHelpText() {
    std::string forms;
    for (std::string_view f : kFormOptions) forms += (forms.empty() ? "--" : ", --") + std::string(f);
    return "    " +
           Wrap(
               "The report of a table of the sine or the formula verb, computed as that verb computes it from its "
               "options (all but those of a table's form: " +
                   forms +
                   "), and told by its figures, one a line with its unit, instead of its values. A sample as stored "
                   "is rounded by --rounding and fitted to --type by --overflow; a folded table is told whole, "
                   "its fold checked as the verb checks it.\n"
                   "count, min, max and distinct: the number of samples, the least and the largest as stored, and "
                   "the number of distinct values.\n"
                   "error_max and error_rms, in units of the table's integer step (LSB): with e[i] the sample as "
                   "stored less its unrounded 80-bit value, max |e[i]| and sqrt(mean e[i]^2).\n"
                   "The spectrum of the table taken as one period of a periodic signal, its mean removed: with "
                   "X[k] = sum of (x[n] - mean) exp(-2 pi i k n / N) over the N samples, computed by FFTW in double "
                   "precision, the power P[k] = |X[k]|^2 of bins 1 to N/2 (N/2 rounded down), unweighted, the "
                   "Nyquist bin included.\n"
                   "fundamental_bin f: the bin of the largest P[k], the lowest on a tie (within a part in 10^9). "
                   "sfdr_dbc: 10 log10(P[f] / "
                   "the largest P[k] of the other bins). thd_db: 10 log10(sum of P[b] / P[f]) over the distinct "
                   "bins b that harmonics h = 2 to 10 fold onto (h f mod N, or N less that where it is above N/2), "
                   "bins 0 and f left out. sinad_db: 10 log10(P[f] / the sum of every other P[k]). enob: "
                   "(sinad_db - 1.76) / 6.02.\n"
                   "A table of fewer than 4 samples, or of equal samples, has no spectrum. Where no power lies "
                   "outside the fundamental (decided exactly on the integers: only a tone at bin N/2, N/3, N/4 or "
                   "N/6 can be so pure), sfdr_dbc, sinad_db and enob are infinite and thd_db is -infinite. The "
                   "text says \"missing\" or \"infinite\" and why; JSON gives null and says so in \"notes\". "
                   "Decibels and bits are written to two decimals, the errors to six.",
               4, kHelpWidth) +
           "\n";
}

int RunReport(const Args& args) {
    ReportRequest r;
    const Parsed parsed = ParseArgs(args, ReportTableOf(r), true);
    if (parsed.help) {
        WriteStandardOutput(VerbHelp(*FindVerb("report")));
        return 0;
    }
    const std::string_view verb = TableVerb(parsed.operands);
    CheckRequest(r, verb);

    SineTable table;
    UnroundedValues unrounded;
    const Engine engine{Backend::Native, r.table.threads};
    {
        ProgressLine line;
        if (verb == kTableVerbs[0]) {
            Tcalc calc;
            GenerateSineInto(table, calc, r.fields, report::MindingMemory(line.Callback()), engine, r.table.fit,
                             &unrounded);
        } else {
            GenerateFormulaInto(table, r.count, r.formula, report::MindingMemory(line.Callback()), engine, r.table.fit,
                                &unrounded);
        }
    }
    // A fold is checked as the verb checks it, and refused alike; the report
    // is of the whole table it gives back.
    if (r.table.fold != FoldKind::None) {
        SineTable folded = table;
        FoldAsAsked(folded, r.table);
    }
    if (verb == kTableVerbs[0]) {
        for (const SineField& f : kSineFields) WarnUnreadField(r.fields.*f.text);
    } else if (!table.empty()) {
        WarnUnread(r.formula, UnreadPartOfFormula(r.formula));
    }
    WarnAboutMisfits(table);

    const report::StoredSamples stored = report::StoredValues(table);
    const std::span<const Extended> values(unrounded.data(), unrounded.size());
    const report::Figures figures = report::Measure(stored, values);
    if (r.plot) {
        const std::string title = TableCommand(r, verb);
        SaveOutput(*r.plot, [&](ByteSink& sink) { report::WriteSvg(figures, stored, values, title, sink); });
    }
    SaveOutput(r.path, [&](ByteSink& sink) {
        if (r.json)
            report::WriteJson(figures, sink);
        else
            report::WriteText(figures, sink);
    });
    return 0;
}

}  // namespace kestravo::cli
