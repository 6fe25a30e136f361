// The table verbs: the window's two generators from the shell, writing the
// table file or one of the forms a build pipeline reads.

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <initializer_list>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "cli/commands.h"
#include "evaluator/calc.h"
#include "table/errors.h"
#include "table/generate.h"
#include "table/sine_table.h"
#include "table/table_file.h"

namespace kestravo::cli {

namespace {

enum class Format { kBe16, kLe16, kText, kC, kAsm };

struct Output {
    std::optional<std::string> path;
    std::optional<Format> format;
};

struct Field {
    std::string_view name;  // without the leading "--"
    std::string* value;
};

Format ParseFormat(std::string_view name) {
    if (name == "be16") return Format::kBe16;
    if (name == "le16") return Format::kLe16;
    if (name == "text") return Format::kText;
    if (name == "c") return Format::kC;
    if (name == "asm") return Format::kAsm;
    throw UsageError("unknown format " + std::string(name) + " (be16, le16, text, c or asm)");
}

// "--name VALUE", "--name=VALUE" and "-o FILE". A value is taken as it is,
// so "--offset -5" works.
void ParseOptions(const Args& args, std::initializer_list<Field> fields, Output& out) {
    for (std::size_t k = 0; k < args.size(); ++k) {
        const std::string& a = args[k];
        std::string name;
        std::optional<std::string> inline_value;
        if (a == "-o") {
            name = "output";
        } else if (a.size() > 2 && a.starts_with("--")) {
            std::size_t eq = a.find('=');
            name = a.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
            if (eq != std::string::npos) inline_value = a.substr(eq + 1);
        } else {
            throw UsageError("unexpected argument " + a);
        }
        auto value = [&]() -> std::string {
            if (inline_value) return *inline_value;
            if (k + 1 == args.size()) throw UsageError("option " + a + " needs a value");
            return args[++k];
        };
        if (name == "output") {
            out.path = value();
            continue;
        }
        if (name == "format") {
            out.format = ParseFormat(value());
            continue;
        }
        bool known = false;
        for (const Field& f : fields) {
            if (f.name == name) {
                *f.value = value();
                known = true;
                break;
            }
        }
        if (!known) throw UsageError("unknown option " + a);
    }
}

// One argument as a POSIX shell reads it back. Inside the quotes "*/" and
// "/*" are split by an empty quoted pair, so the text can stand in a C
// comment and still mean the same to the shell.
std::string ShellQuote(std::string_view arg) {
    constexpr std::string_view kPlain =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_@%+=:,./-";
    if (!arg.empty() && arg.find_first_not_of(kPlain) == std::string_view::npos) return std::string(arg);
    std::string q = "'";
    for (std::size_t p = 0; p < arg.size(); ++p) {
        char c = arg[p];
        if (c == '\'') {
            q += "'\\''";
            continue;
        }
        q += c;
        char next = p + 1 < arg.size() ? arg[p + 1] : '\0';
        if ((c == '*' && next == '/') || (c == '/' && next == '*')) q += "''";
    }
    q += '\'';
    return q;
}

std::string CommandLine(std::string_view verb, const Args& args) {
    std::string line = "kestravo-cli ";
    line += verb;
    for (const std::string& a : args) {
        line += ' ';
        line += ShellQuote(a);
    }
    return line;
}

std::string RenderC(const SineTable& table, const std::string& command) {
    std::string s = "/* Made by kestravo-cli; remake with:\n   " + command + "\n */\n#include <stdint.h>\n\n";
    if (table.empty()) return s + "/* The table is empty: no samples. */\n";
    s += "const int16_t sine_table[" + std::to_string(table.values.size()) + "] = {";
    for (std::size_t i = 0; i < table.values.size(); ++i) {
        s += i % 12 == 0 ? "\n    " : " ";
        s += std::to_string(table.values[i]);
        s += ',';
    }
    return s + "\n};\n";
}

std::string RenderAsm(const SineTable& table, const std::string& command) {
    std::string s = "; Made by kestravo-cli; remake with:\n; ";
    for (char c : command) s += c == '\n' ? std::string("\n; ") : std::string(1, c);
    s += '\n';
    for (std::size_t i = 0; i < table.values.size(); ++i) {
        s += i % 16 == 0 ? "\tdc.w\t" : ",";
        s += std::to_string(table.values[i]);
        if (i % 16 == 15 || i + 1 == table.values.size()) s += '\n';
    }
    return s;
}

std::string Render(const SineTable& table, Format format, const std::string& command) {
    switch (format) {
    case Format::kBe16: return EncodeBigEndian(table.values);
    case Format::kLe16: {
        std::string bytes;
        bytes.reserve(2 * table.values.size());
        for (std::int16_t v : table.values) {
            auto u = static_cast<std::uint16_t>(v);
            bytes += static_cast<char>(u & 0xFF);
            bytes += static_cast<char>(u >> 8);
        }
        return bytes;
    }
    case Format::kText: {
        std::string s;
        for (std::int16_t v : table.values) {
            s += std::to_string(v);
            s += '\n';
        }
        return s;
    }
    case Format::kC: return RenderC(table, command);
    case Format::kAsm: return RenderAsm(table, command);
    }
    return {};
}

void WriteStandardOutput(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            RaiseInOut(InOutCode(errno));
        }
        if (n == 0) RaiseInOut(101);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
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

void WarnAboutWrapped(const SineTable& table) {
    if (table.misfits == 0) return;
    std::cerr << "kestravo-cli: warning: " << table.misfits << (table.misfits == 1 ? " sample lay" : " samples lay")
              << " outside -32768..32767; only the low 16 bits were stored" << std::endl;
}

int Emit(std::string_view verb, const Args& args, const SineTable& table, const Output& out) {
    const Format format = out.format.value_or(out.path ? Format::kBe16 : Format::kText);
    std::string bytes;
    try {
        bytes = Render(table, format, CommandLine(verb, args));
    } catch (const std::bad_alloc&) {
        RaiseOutOfMemory();
    }
    if (out.path)
        ReplaceFile(*out.path, bytes);
    else
        WriteStandardOutput(bytes);
    WarnAboutWrapped(table);
    return 0;
}

}  // namespace

int RunSine(const Args& args) {
    SineFields fields;
    Output out;
    ParseOptions(args,
                 {{"values", &fields.values},
                  {"amplitude", &fields.amplitude},
                  {"frequency", &fields.frequency},
                  {"angle", &fields.angle},
                  {"offset", &fields.offset},
                  {"soften", &fields.soften}},
                 out);
    Tcalc calc;
    SineTable table;
    {
        ProgressLine line;
        table = GenerateSine(calc, fields, line.Callback());
    }
    return Emit("sine", args, table, out);
}

int RunFormula(const Args& args) {
    std::string count = kInitialCount;
    std::string formula = kInitialFormula;
    Output out;
    ParseOptions(args, {{"values", &count}, {"formula", &formula}}, out);
    Tcalc calc;
    SineTable table;
    {
        ProgressLine line;
        table = GenerateFormula(calc, count, formula, line.Callback());
    }
    return Emit("formula", args, table, out);
}

}  // namespace kestravo::cli
