// The table verbs: the window's two generators from the shell, writing the
// table in any of the output layer's forms.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <initializer_list>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "cli/commands.h"
#include "cli/help.h"
#include "cli/unread.h"
#include "evaluator/ascii.h"
#include "evaluator/calc.h"
#include "table/errors.h"
#include "table/generate.h"
#include "table/output/dialects.h"
#include "table/output/output.h"
#include "table/output/shell_command.h"
#include "table/replace_file.h"
#include "table/sine_table.h"

namespace kestravo::cli {

namespace {

struct Request {
    std::optional<std::string> path;
    std::optional<std::string> format;
    output::Options out;
    Fit fit;
    unsigned threads = 0;
    bool help = false;
};

struct Field {
    std::string_view name;  // without the leading "--"
    std::string* value;
};

constexpr unsigned kMaxThreads = 1024;

template <class T>
T Choose(std::string_view option, std::string_view value, std::initializer_list<std::pair<std::string_view, T>> choices) {
    std::string names;
    for (const auto& [name, choice] : choices) {
        if (name == value) return choice;
        names += names.empty() ? "" : ", ";
        names += name;
    }
    throw UsageError("unknown --" + std::string(option) + " " + Shown(value) + " (" + names + ")");
}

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

using Setter = void (*)(Request&, const std::string&);

struct OutputOption {
    std::string_view name;
    Setter set;
};

const OutputOption kOutputOptions[] = {
    {"output", [](Request& r, const std::string& v) { r.path = v; }},
    {"format", [](Request& r, const std::string& v) { r.format = v; }},
    {"type",
     [](Request& r, const std::string& v) {
         r.fit.type = Choose<ElementType>("type", v,
                                          {{"s8", ElementType::S8},
                                           {"u8", ElementType::U8},
                                           {"s16", ElementType::S16},
                                           {"u16", ElementType::U16}});
     }},
    {"overflow",
     [](Request& r, const std::string& v) {
         r.fit.overflow = Choose<Overflow>(
             "overflow", v, {{"wrap", Overflow::Wrap}, {"clamp", Overflow::Clamp}, {"error", Overflow::Error}});
     }},
    {"radix",
     [](Request& r, const std::string& v) {
         r.out.radix = Choose<output::Radix>("radix", v, {{"dec", output::Radix::Dec}, {"hex", output::Radix::Hex}});
     }},
    {"name", [](Request& r, const std::string& v) { r.out.name = v; }},
    {"per-line",
     [](Request& r, const std::string& v) {
         auto n = WholeNumber(v, output::kMaxPerLine);
         if (!n || *n < 1)
             throw UsageError("--per-line needs a number from 1 to " + std::to_string(output::kMaxPerLine) + ", not " + Shown(v));
         r.out.per_line = static_cast<int>(*n);
     }},
    {"split",
     [](Request& r, const std::string& v) {
         r.out.split = Choose<output::Split>("split", v, {{"lohi", output::Split::LoHi}, {"none", output::Split::None}});
     }},
    {"threads",
     [](Request& r, const std::string& v) {
         auto n = WholeNumber(v, kMaxThreads);
         if (!n)
             throw UsageError("--threads needs a number from 1 to " + std::to_string(kMaxThreads) +
                              " (0: automatic), not " + Shown(v));
         r.threads = static_cast<unsigned>(*n);
     }},
};

// "--name VALUE", "--name=VALUE", "-o FILE" and "-oFILE". A value is taken as
// it is, so "--offset -5" works.
void ParseOptions(const Args& args, std::initializer_list<Field> fields, Request& r) {
    for (std::size_t k = 0; k < args.size(); ++k) {
        const std::string& a = args[k];
        if (a == "--") {
            if (k + 1 < args.size()) throw UsageError("unexpected argument " + Shown(args[k + 1]));
            return;
        }
        if (a == "--help" || a == "-h") {
            r.help = true;
            return;
        }
        std::string name;
        std::optional<std::string> inline_value;
        if (a == "-o") {
            name = "output";
        } else if (a.size() > 2 && a.starts_with("-o")) {
            name = "output";
            inline_value = a.substr(2);
        } else if (a.size() > 2 && a.starts_with("--")) {
            std::size_t eq = a.find('=');
            name = a.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
            if (eq != std::string::npos) inline_value = a.substr(eq + 1);
        } else {
            throw UsageError("unexpected argument " + Shown(a));
        }
        auto value = [&]() -> std::string {
            if (inline_value) return *inline_value;
            if (k + 1 == args.size()) throw UsageError("option " + Shown(a) + " needs a value");
            return args[++k];
        };
        bool known = false;
        for (const OutputOption& o : kOutputOptions) {
            if (o.name == name) {
                o.set(r, value());
                known = true;
                break;
            }
        }
        for (const Field& f : fields) {
            if (!known && f.name == name) {
                *f.value = value();
                known = true;
            }
        }
        if (!known) throw UsageError("unknown option " + Shown(a));
    }
}

constexpr std::string_view kAssemblerExtensions[] = {".s", ".asm", ".inc", ".i", ".a65", ".z80"};

std::string DialectNames() {
    std::string names;
    for (const output::Dialect& d : output::Dialects()) {
        names += names.empty() ? "" : ", ";
        names += d.format;
    }
    return names;
}

// Without --format: text on standard output; for a file, its extension
// where it says one form, else the table file.
std::string FormatFor(const Request& r) {
    if (r.format) return *r.format;
    if (!r.path) return "text";
    const std::string& path = *r.path;
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "be";
    const std::string ext = LowerAscii(std::string_view(path).substr(dot));
    if (ext == ".c") return "c";
    if (ext == ".h") return "h";
    if (ext == ".txt") return "text";
    for (std::string_view a : kAssemblerExtensions)
        if (ext == a) throw UsageError(Shown(path) + " is an assembler source: --format names its dialect (" + DialectNames() + ")");
    return "be";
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

void WarnAboutMisfits(const SineTable& table) {
    const std::int64_t n = table.misfits;
    if (n == 0) return;
    const ElementRange range = RangeOf(table.fit.type);
    std::cerr << "kestravo-cli: warning: " << n << (n == 1 ? " sample lay" : " samples lay") << " outside "
              << range.min << ".." << range.max;
    if (table.fit.overflow == Overflow::Clamp)
        std::cerr << (n == 1 ? " and was" : " and were") << " clamped to its limits";
    else
        std::cerr << "; only the low " << 8 * BytesOf(table.fit.type) << " bits were stored";
    std::cerr << std::endl;
}

// Parses the verb's options; false when it only printed its help.
bool Prepare(std::string_view verb, const Args& args, std::initializer_list<Field> fields, Request& r) {
    ParseOptions(args, fields, r);
    if (r.help) {
        WriteStandardOutput(verb == "sine" ? SineHelp() : FormulaHelp());
        return false;
    }
    r.out.format = FormatFor(r);
    Args words = {"kestravo-cli", std::string(verb)};
    words.insert(words.end(), args.begin(), args.end());
    r.out.command = output::ShellCommand(words);
    SineTable probe;
    probe.fit = r.fit;
    try {
        output::Check(probe, r.out);
    } catch (const output::OptionError& e) {
        throw UsageError(e.what());
    }
    return true;
}

int Emit(const SineTable& table, const Request& r) {
    const Producer produce = [&](ByteSink& sink) { output::Write(table, r.out, sink); };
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
    WarnAboutMisfits(table);
    return 0;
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

}  // namespace

int RunSine(const Args& args) {
    SineFields fields;
    Request r;
    if (!Prepare("sine", args,
                 {{"values", &fields.values},
                  {"amplitude", &fields.amplitude},
                  {"frequency", &fields.frequency},
                  {"angle", &fields.angle},
                  {"offset", &fields.offset},
                  {"soften", &fields.soften}},
                 r))
        return 0;
    Tcalc calc;
    SineTable table;
    {
        ProgressLine line;
        table = GenerateSine(calc, fields, line.Callback(), Engine{Engine::Path::Compiled, r.threads}, r.fit);
    }
    for (const std::string* text :
         {&fields.values, &fields.amplitude, &fields.frequency, &fields.angle, &fields.offset, &fields.soften})
        WarnUnreadField(*text);
    return Emit(table, r);
}

int RunFormula(const Args& args) {
    std::string count = kInitialCount;
    std::string formula = kInitialFormula;
    Request r;
    if (!Prepare("formula", args, {{"values", &count}, {"formula", &formula}}, r)) return 0;
    Tcalc calc;
    SineTable table;
    {
        ProgressLine line;
        table = GenerateFormula(calc, count, formula, line.Callback(), Engine{Engine::Path::Compiled, r.threads}, r.fit);
    }
    if (!table.empty()) WarnUnread(formula, UnreadPartOfFormula(formula));
    return Emit(table, r);
}

}  // namespace kestravo::cli
