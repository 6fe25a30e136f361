// The build verb: every table of a tables file computed, small ones side by
// side, then every output whose bytes changed written aside at once and all
// put in place together; or with --check only compared, with --list only
// named.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <iostream>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/help.h"
#include "cli/options.h"
#include "cli/side_by_side.h"
#include "cli/table_options.h"
#include "cli/tables_file.h"
#include "cli/unread.h"
#include "cli/verbs.h"
#include "evaluator/calc.h"
#include "evaluator/errors.h"
#include "evaluator/x87.h"
#include "files/compare_file.h"
#include "files/posix_file.h"
#include "files/replace_file.h"
#include "forms/shell_command.h"
#include "forms/tables.h"
#include "table/cpus.h"
#include "table/errors.h"
#include "table/fold.h"
#include "table/generate.h"
#include "table/integer_conversion.h"

namespace kestravo::cli {

namespace {

namespace fs = std::filesystem;

struct BuildRequest {
    std::string file = "kestravo.toml";
    bool check = false;
    bool list = false;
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
        {"list",
         0,
         "",
         {},
         [] {
             return Wrap(
                 "compute and write nothing: name every output, one absolute path a line, for a build "
                 "system to declare",
                 kHelpColumn, kHelpWidth);
         },
         {},
         [&r](const std::string&) { r.list = true; }},
        ThreadsOption(r.threads, {}),
    };
}

// The tables file as it was read, and which file it is.
struct Source {
    std::string text;
    SaveTarget identity;
    // Its path from a folder without links, which the outputs' header
    // comments name it by.
    fs::path real;
};

Source ReadSource(const std::string& path) {
    Source source;
    try {
        const UniqueFd fd(Calls().openat(AT_FDCWD, path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC, 0));
        if (fd.get() < 0) {
            const int error = errno;
            // Reading, a name that is not there is a file not found.
            RaiseInOut(error == ENOENT ? kFileNotFound : InOutCode(error), error);
        }
        struct stat st;
        if (Calls().fstat(fd.get(), &st) != 0) RaiseErrno(errno);
        if (S_ISDIR(st.st_mode)) throw Failure(Shown(path) + ": is a folder, not a tables file");
        source.identity.device = st.st_dev;
        source.identity.inode = st.st_ino;
        source.text = ReadAll(fd.get());
    } catch (const InOutError&) {
        RaiseFileFailure(path);
    }
    // The file's own name, in its folder without links: outputs are relative
    // to the folder it is named in, a link's folder for a link.
    std::error_code ignored;
    const fs::path given(path);
    const fs::path folder =
        fs::canonical(fs::absolute(given.parent_path().empty() ? "." : given.parent_path()), ignored);
    source.real = folder.empty() ? fs::absolute(given, ignored) : folder / given.filename();
    return source;
}

std::string OutputPath(const std::string& file, const std::string& output) {
    const fs::path folder = fs::path(file).parent_path();
    if (folder.empty() || fs::path(output).is_absolute()) return output;
    return (folder / output).string();
}

// The folder of `path` that is not there, links followed as a save follows
// them; empty where every folder is.
std::string MissingFolder(std::string path) {
    std::error_code error;
    for (int hops = 0; hops < 40; ++hops) {
        const fs::path p(path);
        const fs::path folder = p.parent_path().empty() ? fs::path(".") : p.parent_path();
        if (!fs::is_directory(folder, error)) return folder.string();
        if (!fs::is_symlink(p, error)) return {};
        const fs::path target = fs::read_symlink(p, error);
        if (error) return {};
        path = target.is_absolute() ? target.string() : (folder / target).lexically_normal().string();
    }
    return {};
}

// What each output is, for telling outputs apart and for the header comment.
struct Output {
    std::string path;  // as shown: the tables file's folder and the output's name
    std::optional<SaveTarget> target;
    std::string made_by;
};

// The outputs where their saves would write. Outputs that are one file, or
// the tables file itself, or a folder, are faults of the file; so is a
// folder that is not there, but for --check, where the output is missing.
// A save refused before it begins fails the build before anything is
// computed.
std::vector<Output> Locate(const TablesFile& file, const Source& source, const BuildRequest& r) {
    std::vector<Output> outputs;
    for (const OutputRecipe& o : file.outputs) {
        Output& out = outputs.emplace_back();
        out.path = OutputPath(r.file, o.path);
        try {
            out.target = WhereSaved(out.path);
        } catch (const InOutError& e) {
            if (r.check) continue;
            if (e.os_error() == ENOENT) {
                if (const std::string folder = MissingFolder(out.path); !folder.empty())
                    throw FileFault(o.at.table, "output " + o.path + ": the folder " + folder + " does not exist");
            }
            RaiseFileFailure(out.path);
        }
        const SaveTarget& t = *out.target;
        if (t.folder) throw FileFault(o.at.table, "output " + o.path + " is a folder");
        if (t.SameFile(source.identity)) throw FileFault(o.at.table, "output " + o.path + " is the tables file itself");
        for (std::size_t k = 0; k + 1 < outputs.size(); ++k)
            if (outputs[k].target && outputs[k].target->SameFile(t))
                throw FileFault(o.at.table, "output " + o.path + " is the same file as output " + file.outputs[k].path);
        if (t.refused != 0 && !r.check) {
            try {
                RaiseErrno(t.refused);
            } catch (const InOutError&) {
                RaiseFileFailure(out.path);
            }
        }
    }
    // The command that remakes an output, run in the output's folder, the
    // same wherever the build runs and however the file was named.
    for (std::size_t k = 0; k < outputs.size(); ++k) {
        Output& out = outputs[k];
        fs::path folder =
            out.target && !out.target->folder_path.empty() ? fs::path(out.target->folder_path) : fs::path();
        if (folder.empty()) {
            std::error_code ignored;
            folder = fs::weakly_canonical(source.real.parent_path() / file.outputs[k].path, ignored).parent_path();
        }
        const fs::path relative = source.real.lexically_relative(folder);
        out.made_by = "made by kestravo-cli build " +
                      output::ShellQuote(relative.empty() ? source.real.string() : relative.string());
    }
    return outputs;
}

// The place and the name of the field a table failed at, by the
// generator's order of its fields.
std::string_view FieldName(const TableRecipe& t, int field) {
    if (field < 0) return {};
    if (t.formula_mode) return field == 0 ? "values" : "formula";
    return kSineFields[field].name;
}

[[noreturn]] void RaiseTableError(const std::string& file, const TableRecipe& t, const FailedAt& failed,
                                  const Error& e) {
    // A sample outside its element is no field's fault, and names itself.
    const bool misfit = dynamic_cast<const MisfitError*>(&e) != nullptr;
    const std::string_view field = misfit ? std::string_view() : FieldName(t, failed.field);
    // A sample's error is the formula's, or in sine mode the whole table's.
    const Place at = !field.empty() ? t.at.Of(field) : t.formula_mode ? t.at.Of("formula") : t.at.table;
    std::string where = "table " + t.name;
    if (!field.empty()) where += ", " + std::string(field);
    if (failed.sample >= 0 && !misfit) where += ", sample " + std::to_string(failed.sample);
    throw Failure(file + ':' + std::to_string(at.line) + ':' + std::to_string(at.column) + ": " + where + ": " +
                  ErrorBoxText(e.what()));
}

// The table's count, as the generator takes it but refusing what it would
// wrap: a sine count beyond 32 bits, a count below 0.
std::int64_t CountOf(const TableRecipe& t, const std::string& file) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    std::int64_t n = 0;
    try {
        if (t.formula_mode) {
            n = StrToInt(t.count);
        } else {
            Tcalc calc;
            const x87::ControlWordScope control_word;
            calc.SetFormula(t.sine.values);
            n = x87::RoundToInt64(calc.Calculate());
        }
    } catch (const Error& e) {
        RaiseTableError(file, t, {0, -1}, e);
    }
    if (n < 0 || n > kMax)
        RaiseTableError(file, t, {0, -1},
                        Error("the count must be 0 to " + std::to_string(kMax) + ", not " + std::to_string(n)));
    return n;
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

// Samples below which a table is computed on one thread, side by side with
// the other small ones: threads would cost more than they save.
constexpr std::int64_t kSmallTable = 1 << 16;

// Every table the outputs hold, each distinct one computed once: the large
// ones one after another on every thread allowed, then the small ones side
// by side, one a thread. tables[k][m] is output k's table m.
std::vector<std::vector<const SineTable*>> ComputeAll(const TablesFile& file, std::vector<SineTable>& computed,
                                                      const BuildRequest& r) {
    std::map<std::string, std::size_t> index;
    std::vector<const TableRecipe*> recipes;
    std::vector<std::vector<std::size_t>> of(file.outputs.size());
    for (std::size_t k = 0; k < file.outputs.size(); ++k) {
        for (const TableRecipe& t : file.outputs[k].tables) {
            const auto [at, fresh] = index.try_emplace(RecipeKey(t), recipes.size());
            if (fresh) recipes.push_back(&t);
            of[k].push_back(at->second);
        }
    }
    std::vector<std::int64_t> counts;
    for (const TableRecipe* t : recipes) counts.push_back(CountOf(*t, r.file));
    computed.assign(recipes.size(), SineTable());
    // Each table, folded where the recipe asks: a count the fold cannot
    // divide is a fault of the file, a table that breaks the fold a failure.
    const auto compute = [&](std::size_t k, unsigned threads) {
        const TableRecipe& t = *recipes[k];
        const Engine engine{Backend::Native, threads};
        FailedAt failed;
        try {
            if (t.formula_mode) {
                GenerateFormulaInto(computed[k], t.count, t.formula, {}, engine, t.fit, nullptr, &failed);
            } else {
                Tcalc calc;
                GenerateSineInto(computed[k], calc, t.sine, {}, engine, t.fit, nullptr, &failed);
            }
        } catch (const Error& e) {
            RaiseTableError(r.file, t, failed, e);
        }
        try {
            FoldTable(computed[k], t.fold);
        } catch (const FoldCountError& e) {
            throw FileFault(t.at.Of("fold"), "table " + t.name + ": " + e.what());
        } catch (const FoldError& e) {
            const Place at = t.at.Of("fold");
            throw Failure(r.file + ':' + std::to_string(at.line) + ':' + std::to_string(at.column) + ": table " +
                          t.name + ", fold: " + ErrorBoxText(e.what()));
        }
    };
    std::vector<std::size_t> small;
    for (std::size_t k = 0; k < recipes.size(); ++k) {
        if (counts[k] < kSmallTable)
            small.push_back(k);
        else
            compute(k, r.threads);
    }
    const unsigned threads = r.threads ? r.threads : KnownCpus();
    SideBySide(small.size(), threads, [&](std::size_t k) { compute(small[k], 1); });

    std::vector<std::vector<const SineTable*>> tables(file.outputs.size());
    for (std::size_t k = 0; k < file.outputs.size(); ++k)
        for (const std::size_t at : of[k]) tables[k].push_back(&computed[at]);
    return tables;
}

// What the single verbs warn about, naming the table where they do not
// show the text.
void WarnAboutTables(const TablesFile& file, const std::vector<std::vector<const SineTable*>>& tables,
                     const std::string& name) {
    for (std::size_t k = 0; k < file.outputs.size(); ++k) {
        for (std::size_t m = 0; m < file.outputs[k].tables.size(); ++m) {
            const TableRecipe& t = file.outputs[k].tables[m];
            if (t.formula_mode) {
                if (!tables[k][m]->empty()) WarnUnread(t.formula, UnreadPartOfFormula(t.formula));
            } else {
                for (const SineField& f : kSineFields) WarnUnreadField(t.sine.*f.text);
            }
            WarnAboutMisfits(*tables[k][m], name + ": table " + t.name);
        }
    }
}

// A build keeps a descriptor or two open for each output until all are in
// place: as many as the system lets it have.
void AllowManyFiles() {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

// Writes every output whose bytes differ from its file's aside, side by
// side, and puts them all in place together; with --check names each
// instead. The exit status.
int WriteOutputs(const TablesFile& file, const std::vector<Output>& outputs,
                 const std::vector<std::vector<const SineTable*>>& tables, const BuildRequest& r) {
    const std::size_t n = file.outputs.size();
    std::vector<Producer> produce(n);
    for (std::size_t k = 0; k < n; ++k) {
        produce[k] = [&, k](ByteSink& sink) {
            std::vector<output::Member> members;
            output::Bundle bundle = BundleOf(file.outputs[k], tables[k], members);
            bundle.made_by = outputs[k].made_by;
            bundle.options.threads = r.threads;
            output::WriteBundle(bundle, sink);
        };
    }
    std::vector<FileState> states(n, FileState::Current);
    std::vector<std::optional<PendingSave>> pending(n);
    const unsigned threads = r.threads ? r.threads : KnownCpus();
    // Writing waits mostly for the disk: more files at once than CPUs.
    const unsigned writers = threads == 1 ? 1 : 2 * threads;
    if (!r.check) AllowManyFiles();
    SideBySide(n, writers, [&](std::size_t k) {
        states[k] = StateOf(outputs[k].path, produce[k]);
        if (r.check || states[k] == FileState::Current) return;
        try {
            pending[k].emplace(PrepareSave(outputs[k].path, produce[k]));
        } catch (const InOutError&) {
            RaiseFileFailure(outputs[k].path);
        }
    });
    bool all_current = true;
    std::vector<PendingSave> saves;
    std::vector<std::size_t> saved;
    for (std::size_t k = 0; k < n; ++k) {
        if (states[k] == FileState::Current) continue;
        all_current = false;
        if (r.check) {
            std::cerr << "kestravo-cli: " << Shown(outputs[k].path)
                      << (states[k] == FileState::Missing ? ": missing" : ": stale") << std::endl;
            continue;
        }
        saves.push_back(std::move(*pending[k]));
        saved.push_back(k);
    }
    std::size_t failing = 0;
    try {
        CommitSaves(saves, &failing);
    } catch (const InOutError&) {
        RaiseFileFailure(outputs[saved[failing]].path);
    }
    return r.check && !all_current ? 1 : 0;
}

// --list: each output's absolute path, one a line.
int ListOutputs(const TablesFile& file, const BuildRequest& r) {
    std::string listed;
    for (const OutputRecipe& o : file.outputs) {
        if (o.path.find('\n') != std::string::npos)
            throw FileFault(o.at.table, "output " + Quoted(o.path) + ": a name holding a line break cannot be listed");
        listed += fs::absolute(OutputPath(r.file, o.path)).lexically_normal().string() + "\n";
    }
    WriteStandardOutput(listed);
    return 0;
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
               "overflow and split. An output may have format, radix, per_line, align, section and interleave, the "
               "name of one table of records: element 0 of each table, then element 1, and so on. Every table is "
               "computed and every changed output written aside before any is replaced, so that a failure "
               "changes none; a fault of the file exits with 2 and names its line and column.",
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
    if (r.check && r.list) throw UsageError("--check and --list exclude each other");
    if (!parsed.operands.empty()) r.file = parsed.operands.front();
    const Source source = ReadSource(r.file);
    TablesFile file;
    std::vector<Output> outputs;
    std::vector<SineTable> computed;
    std::vector<std::vector<const SineTable*>> tables;
    try {
        file = ParseTablesFile(source.text, r.file);
        if (r.list) return ListOutputs(file, r);
        outputs = Locate(file, source, r);
        tables = ComputeAll(file, computed, r);
        for (std::size_t k = 0; k < file.outputs.size(); ++k) CheckOutput(file.outputs[k], tables[k]);
    } catch (const FileFault& e) {
        std::cerr << "kestravo-cli: " << Shown(r.file) << ':' << e.place().line << ':' << e.place().column << ": "
                  << Shown(e.what()) << std::endl;
        return 2;
    }
    if (!r.check) WarnAboutTables(file, tables, r.file);
    return WriteOutputs(file, outputs, tables, r);
}

}  // namespace kestravo::cli
