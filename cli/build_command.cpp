// The build verb: every table of a tables file computed, the small ones side
// by side, while every output whose bytes change is written aside as its
// tables become final; then all are put in place together. With --check the
// outputs are only compared, with --list only named.

#include <sys/resource.h>

#include <atomic>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "cli/build_outputs.h"
#include "cli/build_tables.h"
#include "cli/commands.h"
#include "cli/help.h"
#include "cli/options.h"
#include "cli/side_by_side.h"
#include "cli/table_options.h"
#include "cli/tables_file.h"
#include "cli/verbs.h"
#include "evaluator/errors.h"
#include "files/compare_file.h"
#include "files/replace_file.h"
#include "forms/tables.h"
#include "table/cpus.h"
#include "table/errors.h"
#include "table/generate.h"
#include "table/placed_thread.h"
#include "table/readiness.h"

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

// A build keeps a descriptor or two open for each output until all are in
// place: as many as the system lets it have.
void AllowManyFiles() {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

// The outputs written while their tables are computed, and what each came
// to: current, or stale and written aside, or with --check only found so.
struct Writing {
    std::vector<FileState> states;
    std::vector<std::optional<PendingSave>> pending;
    std::exception_ptr error;
};

// Compares each output with its file and, unless checking, writes each that
// differs aside, side by side; each follows its tables as they become final.
// A failure sets `failed`, which stops the computation.
void WriteOutputsAside(const TablesFile& file, const std::vector<Output>& outputs, const std::vector<Producer>& produce,
                       const BuildRequest& r, Writing& w, std::atomic<bool>& failed) {
    const std::size_t n = file.outputs.size();
    w.states.assign(n, FileState::Current);
    w.pending.resize(n);
    const unsigned threads = r.threads ? r.threads : KnownCpus();
    // Writing waits for the tables and the disk: more files at once than CPUs.
    const unsigned writers = threads == 1 ? 1 : 2 * threads;
    try {
        SideBySide(n, writers, [&](std::size_t k) {
            try {
                w.states[k] = StateOf(outputs[k].path, produce[k]);
                if (r.check || w.states[k] == FileState::Current) return;
                w.pending[k].emplace(PrepareSave(outputs[k].path, produce[k]));
            } catch (const TableAbandoned&) {
                // The computation ended unfinished: its error is the one told.
            } catch (const InOutError&) {
                failed.store(true);
                RaiseFileFailure(outputs[k].path);
            } catch (...) {
                // At once, while the others still wait for their tables.
                failed.store(true);
                throw;
            }
        });
    } catch (...) {
        w.error = std::current_exception();
    }
}

// Names each output that differs with --check, else puts every one in place
// together; the exit status.
int Finish(const std::vector<Output>& outputs, Writing& w, const BuildRequest& r) {
    bool all_current = true;
    std::vector<PendingSave> saves;
    std::vector<std::size_t> saved;
    for (std::size_t k = 0; k < outputs.size(); ++k) {
        if (w.states[k] == FileState::Current) continue;
        all_current = false;
        if (r.check) {
            std::cerr << "kestravo-cli: " << Shown(outputs[k].path)
                      << (w.states[k] == FileState::Missing ? ": missing" : ": stale") << std::endl;
            continue;
        }
        saves.push_back(std::move(*w.pending[k]));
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

// Whether the exception is a computation stopped, not failed.
bool StoppedBy(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const Cancelled&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Computes every table while the outputs are written aside, then checks
// what needed the tables' values; the exit status once all are in place.
int Build(const TablesFile& file, const std::vector<Output>& outputs, BuildTables& tables, const BuildRequest& r) {
    std::vector<Producer> produce;
    for (std::size_t k = 0; k < file.outputs.size(); ++k) {
        produce.push_back([&, k](ByteSink& sink) {
            // Records are made of whole tables. What the output's tables do
            // not fit is the file's fault, told at its place whichever
            // thread meets it first.
            tables.AwaitFor(k, file.outputs[k].interleaved);
            CheckOutput(file.outputs[k], tables.Of(k));
            std::vector<output::Member> members;
            output::Bundle bundle = BundleOf(file.outputs[k], tables.Of(k), members);
            bundle.made_by = outputs[k].made_by;
            bundle.options.threads = r.threads;
            output::WriteBundle(bundle, sink);
        });
    }
    if (!r.check) AllowManyFiles();
    Writing w;
    std::atomic<bool> failed{false};
    std::exception_ptr computing;
    {
        // The writers on a thread of their own, so that the computation
        // has this one among its threads.
        PlacedThread writer;
        const std::vector<int> cpus = SpareCpus();
        try {
            writer = PlacedThread(cpus.empty() ? -1 : cpus.back(),
                                  [&] { WriteOutputsAside(file, outputs, produce, r, w, failed); });
        } catch (const std::system_error&) {
            // No thread to be had: written once computed.
        }
        try {
            tables.Compute(r.threads, failed);
        } catch (...) {
            computing = std::current_exception();
        }
        if (writer.joinable())
            writer.join();
        else
            WriteOutputsAside(file, outputs, produce, r, w, failed);
    }
    // The computation's error goes on, unless it only stopped for a save
    // that failed.
    if (computing && !StoppedBy(computing)) std::rethrow_exception(computing);
    if (!computing) {
        for (std::size_t k = 0; k < file.outputs.size(); ++k) CheckOutput(file.outputs[k], tables.Of(k));
    }
    if (w.error) std::rethrow_exception(w.error);
    if (!r.check) tables.Warn(file);
    return Finish(outputs, w, r);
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
               "overflow, split, rounding and fold. An output may have format, radix, per_line, align, section and "
               "interleave, the "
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
    try {
        const TablesFile file = ParseTablesFile(source.text, r.file);
        if (r.list) return ListOutputs(file, r);
        const std::vector<Output> outputs = Locate(file, source, r.file, r.check);
        BuildTables tables(file, r.file);
        return Build(file, outputs, tables, r);
    } catch (const FileFault& e) {
        std::cerr << "kestravo-cli: " << Shown(r.file) << ':' << e.place().line << ':' << e.place().column << ": "
                  << Shown(e.what()) << std::endl;
        return 2;
    }
}

}  // namespace kestravo::cli
