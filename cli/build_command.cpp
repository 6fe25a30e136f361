// The build verb: every table of a tables file computed, then each output
// written where its bytes changed, or only compared with --check.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/help.h"
#include "cli/options.h"
#include "cli/table_options.h"
#include "cli/tables_file.h"
#include "cli/unread.h"
#include "cli/verbs.h"
#include "evaluator/calc.h"
#include "evaluator/errors.h"
#include "files/posix_file.h"
#include "files/replace_file.h"
#include "forms/shell_command.h"
#include "forms/tables.h"
#include "table/errors.h"
#include "table/generate.h"
#include "table/integer_conversion.h"

namespace kestravo::cli {

namespace {

// The file as it stands, read whole: a tables file is small.
std::string ReadTextFile(const std::string& path) {
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    std::string text;
    int error = fd.get() < 0 ? errno : 0;
    if (fd.get() >= 0) {
        char block[16 * 1024];
        for (;;) {
            const ssize_t n = ::read(fd.get(), block, sizeof block);
            if (n > 0) {
                text.append(block, static_cast<std::size_t>(n));
            } else if (n == 0) {
                break;
            } else if (errno != EINTR) {
                error = errno;
                break;
            }
        }
    }
    if (error != 0) {
        try {
            // Reading, a name that is not there is a file not found.
            RaiseInOut(error == ENOENT ? kFileNotFound : InOutCode(error), error);
        } catch (const InOutError&) {
            RaiseFileFailure(path);
        }
    }
    return text;
}

// Compares what a producer writes with a file's bytes as they come, so
// neither is ever held whole.
class ComparingSink final : public ByteSink {
public:
    explicit ComparingSink(int fd) : fd_(fd), block_(new char[kBlock]) {}

    void Write(std::string_view bytes) override {
        while (same_ && !bytes.empty()) {
            const std::size_t n = Read(std::min(bytes.size(), kBlock));
            if (n == 0 || std::memcmp(block_.get(), bytes.data(), n) != 0) same_ = false;
            bytes.remove_prefix(n);
        }
    }
    // Whether the file held those bytes and nothing more.
    bool Same() { return same_ && Read(1) == 0; }

private:
    static constexpr std::size_t kBlock = 64 * 1024;

    std::size_t Read(std::size_t want) {
        std::size_t got = 0;
        while (got < want) {
            const ssize_t n = ::read(fd_, block_.get() + got, want - got);
            if (n > 0) {
                got += static_cast<std::size_t>(n);
            } else if (n == 0) {
                break;
            } else if (errno != EINTR) {
                same_ = false;
                break;
            }
        }
        return got;
    }

    int fd_;
    std::unique_ptr<char[]> block_;
    bool same_ = true;
};

enum class State { Current, Stale, Missing };

// A file we cannot read is stale: build then tries it, and says why it fails.
State StateOf(const std::string& path, const Producer& produce) {
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return errno == ENOENT ? State::Missing : State::Stale;
    ComparingSink sink(fd.get());
    produce(sink);
    return sink.Same() ? State::Current : State::Stale;
}

struct BuildRequest {
    std::string file = "kestravo.toml";
    bool check = false;
    unsigned threads = Engine{}.threads;
};

OptionTable BuildTableOf(BuildRequest& r) {
    return {
        {"check",
         0,
         "",
         {},
         [] {
             return Wrap(
                 "write nothing: exit with 0 when every output is current, else with 1, naming each stale or "
                 "missing output",
                 kHelpColumn, kHelpWidth);
         },
         {},
         [&r](const std::string&) { r.check = true; }},
        ThreadsOption(r.threads, {}),
    };
}

// The fields in the order the generator evaluates them: the first that
// fails names the field of an error.
std::string FailingField(const TableRecipe& t) {
    if (t.formula_mode) {
        try {
            if (StrToInt(t.count) < 0) return "values";
        } catch (const Error&) {
            return "values";
        }
        return "formula";
    }
    Tcalc calc;
    for (const SineField& f : kSineFields) {
        try {
            calc.SetFormula(t.sine.*f.text);
            calc.Calculate();
        } catch (const Error&) {
            return std::string(f.name);
        }
    }
    return "";
}

// The table, folded where the recipe asks: a count the fold cannot divide
// is a fault of the file, a table that breaks the fold a failure.
SineTable Compute(const TableRecipe& t, const BuildRequest& r) {
    Tcalc calc;
    const Engine engine{Backend::Native, r.threads};
    SineTable table;
    try {
        table = t.formula_mode ? GenerateFormula(t.count, t.formula, {}, engine, t.fit)
                               : GenerateSine(calc, t.sine, {}, engine, t.fit);
        FoldTable(table, t.fold);
        return table;
    } catch (const FoldCountError& e) {
        throw FileFault(t.at.Of("fold"), "table " + t.name + ": " + e.what());
    } catch (const FoldError& e) {
        throw Failure(r.file + ": table " + t.name + ", fold: " + ErrorBoxText(e.what()));
    } catch (const MisfitError& e) {
        throw Failure(r.file + ": table " + t.name + ": " + ErrorBoxText(e.what()));
    } catch (const Error& e) {
        const std::string field = FailingField(t);
        throw Failure(r.file + ": table " + t.name + (field.empty() ? "" : ", " + field) + ": " +
                      ErrorBoxText(e.what()));
    }
}

// What decides a table's values: its mode, its fields, its fit and its fold.
std::string RecipeKey(const TableRecipe& t) {
    std::string key(1, t.formula_mode ? 'f' : 's');
    const auto add = [&key](std::string_view text) {
        key += '\0';
        key += text;
    };
    if (t.formula_mode) {
        add(t.count);
        add(t.formula);
    } else {
        for (const SineField& f : kSineFields) add(t.sine.*f.text);
    }
    add(NameOf(t.fit.type));
    key += static_cast<char>(t.fit.overflow);
    key += static_cast<char>(t.fit.rounding);
    key += static_cast<char>(t.fold);
    return key;
}

std::string OutputPath(const std::string& file, const std::string& output) {
    const std::filesystem::path folder = std::filesystem::path(file).parent_path();
    if (folder.empty() || std::filesystem::path(output).is_absolute()) return output;
    return (folder / output).string();
}

// The file a path names, as far as it can be told; a path that cannot be
// resolved stands for itself.
std::filesystem::path Resolved(const std::string& path) {
    std::error_code ignored;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ignored);
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, ignored);
    return resolved.empty() ? std::filesystem::path(path) : resolved;
}

// No output may overwrite the tables file or another output.
void CheckPaths(const TablesFile& file, const std::string& name) {
    std::vector<std::filesystem::path> seen = {Resolved(name)};
    for (const OutputRecipe& o : file.outputs) {
        const std::filesystem::path path = Resolved(OutputPath(name, o.path));
        const auto same = std::find(seen.begin(), seen.end(), path);
        if (same == seen.begin()) throw FileFault(o.at.table, "output " + o.path + " is the tables file itself");
        if (same != seen.end())
            throw FileFault(o.at.table, "output " + o.path + " is the same file as output " +
                                            file.outputs[static_cast<std::size_t>(same - seen.begin()) - 1].path);
        seen.push_back(path);
    }
}

// What the single verbs warn about, naming the table where they do not
// show the text.
void WarnAboutTables(const TablesFile& file, const std::vector<std::vector<SineTable>>& tables,
                     const std::string& name) {
    for (std::size_t k = 0; k < file.outputs.size(); ++k) {
        for (std::size_t m = 0; m < file.outputs[k].tables.size(); ++m) {
            const TableRecipe& t = file.outputs[k].tables[m];
            if (t.formula_mode) {
                if (!tables[k][m].empty()) WarnUnread(t.formula, UnreadPartOfFormula(t.formula));
            } else {
                for (const SineField& f : kSineFields) WarnUnreadField(t.sine.*f.text);
            }
            WarnAboutMisfits(tables[k][m], name + ": table " + t.name);
        }
    }
}

// Writes each output whose bytes differ from its file's, in the file's
// order, or with --check names it; the exit status.
int WriteOutputs(const TablesFile& file, const std::vector<std::vector<SineTable>>& tables, const BuildRequest& r) {
    const std::string made_by = "made by kestravo-cli build " + output::ShellQuote(r.file);
    bool all_current = true;
    for (std::size_t k = 0; k < file.outputs.size(); ++k) {
        const OutputRecipe& o = file.outputs[k];
        std::vector<output::Member> members;
        output::Bundle bundle = BundleOf(o, tables[k], members);
        bundle.made_by = made_by;
        bundle.options.threads = r.threads;
        const Producer produce = [&bundle](ByteSink& sink) { output::WriteBundle(bundle, sink); };
        const std::string path = OutputPath(r.file, o.path);
        const State state = StateOf(path, produce);
        if (state == State::Current) continue;
        all_current = false;
        if (r.check) {
            std::cerr << "kestravo-cli: " << Shown(path) << (state == State::Missing ? ": missing" : ": stale")
                      << std::endl;
            continue;
        }
        SaveOutput(path, produce);
    }
    return r.check && !all_current ? 1 : 0;
}

}  // namespace

OptionTable BuildOptions() {
    BuildRequest r;
    return Unbound(BuildTableOf(r));
}

std::string BuildHelpText() {
    return "    " +
           Wrap(
               "Compute every table of the tables file FILE (default kestravo.toml), then write each output whose "
               "bytes changed. FILE is a TOML file of outputs, each a file of one or more tables; the paths in it "
               "are relative to its folder. A table is a sine table (values, amplitude, frequency, angle, offset, "
               "soften) or, with formula, a formula table (values, formula); each has a name and may have type, "
               "overflow, split, rounding and fold. An output may have format, radix, per_line, align, section and "
               "interleave, the "
               "name of one table of records: element 0 of each table, then element 1, and so on. Every table is "
               "computed before any file is written; a fault of the file exits with 2 and names its line and "
               "column.",
               4, kHelpWidth) +
           "\n";
}

int RunBuild(const Args& args) {
    BuildRequest r;
    const Parsed parsed = ParseArgs(args, BuildTableOf(r), true);
    if (parsed.help) {
        WriteStandardOutput(VerbHelp(*FindVerb("build")));
        return 0;
    }
    if (parsed.operands.size() > 1) throw UsageError("unexpected argument " + Shown(parsed.operands[1]));
    if (!parsed.operands.empty()) r.file = parsed.operands.front();
    const std::string text = ReadTextFile(r.file);
    TablesFile file;
    std::vector<std::vector<SineTable>> tables;
    try {
        file = ParseTablesFile(text, r.file);
        CheckPaths(file, r.file);
        // Every table before any output, so that a failing one leaves every
        // file as it was.
        // A table that several outputs hold (a C source and its header) is
        // computed once.
        std::map<std::string, const SineTable*> done;
        tables.reserve(file.outputs.size());
        for (const OutputRecipe& o : file.outputs) {
            std::vector<SineTable>& computed = tables.emplace_back();
            computed.reserve(o.tables.size());
            for (const TableRecipe& t : o.tables) {
                const auto [at, fresh] = done.try_emplace(RecipeKey(t), nullptr);
                computed.push_back(fresh ? Compute(t, r) : *at->second);
                if (fresh) at->second = &computed.back();
            }
            CheckOutput(o, computed);
        }
    } catch (const FileFault& e) {
        std::cerr << "kestravo-cli: " << Shown(r.file) << ':' << e.place().line << ':' << e.place().column << ": "
                  << Shown(e.what()) << std::endl;
        return 2;
    }
    if (!r.check) WarnAboutTables(file, tables, r.file);
    return WriteOutputs(file, tables, r);
}

}  // namespace kestravo::cli
