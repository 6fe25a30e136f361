// The build verb as a whole process against its single verbs run side by
// side, one a table, as a shell's "&" and "wait" run them: the same tables
// written to the same files, made anew each time.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/ratios.h"

namespace kestravo::bench {

namespace {

namespace fs = std::filesystem;

// Runs every command at once and waits for all: the seconds from the first
// start to the last end, or -1 where one failed.
double Together(const std::vector<std::vector<std::string>>& commands) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    std::vector<pid_t> children;
    bool ok = true;
    for (std::vector<std::string> args : commands) {
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
            children.push_back(pid);
        else
            ok = false;
    }
    for (const pid_t pid : children) {
        int status = 0;
        ok = waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 && ok;
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    posix_spawn_file_actions_destroy(&actions);
    return ok ? took.count() : -1;
}

// `tables` tables of `n` cheap samples, %x*2+k for table k, each an output
// of its own in a folder of the benchmark's.
struct Tables {
    int tables;
    std::int32_t n;

    std::string Folder() const {
        return std::string(KESTRAVO_BENCH_SCRATCH) + "/build-" + std::to_string(tables) + "x" + Count(n);
    }
    std::string Output(int k) const { return Folder() + "/t" + std::to_string(k) + ".bin"; }
    std::string Formula(int k) const { return "%x*2+" + std::to_string(k); }

    // The outputs gone, so that each run writes every one anew.
    void Clear() const {
        for (int k = 0; k < tables; ++k) fs::remove(Output(k));
    }
    std::string TablesFile() const {
        fs::create_directories(Folder());
        const std::string path = Folder() + "/kestravo.toml";
        std::ofstream out(path);
        for (int k = 0; k < tables; ++k) {
            const std::string name = "t" + std::to_string(k) + ".bin";
            out << "[outputs.\"" << name << "\"]\n[[outputs.\"" << name << "\".tables]]\nname = \"t" << k
                << "\"\nvalues = \"" << n << "\"\nformula = \"" << Formula(k) << "\"\n";
        }
        return path;
    }
};

void Run(benchmark::State& state, const Tables& t, bool build) {
    std::vector<std::vector<std::string>> commands;
    if (build) {
        commands.push_back({KESTRAVO_CLI, "build", t.TablesFile()});
    } else {
        fs::create_directories(t.Folder());
        for (int k = 0; k < t.tables; ++k)
            commands.push_back({KESTRAVO_CLI, "formula", "--values", std::to_string(t.n), "--formula", t.Formula(k),
                                "-o", t.Output(k)});
    }
    for (auto _ : state) {
        t.Clear();
        const double seconds = Together(commands);
        if (seconds < 0) {
            state.SkipWithError("a command failed");
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["samples"] = static_cast<double>(t.tables) * t.n;
}

const bool registered = [] {
    struct Row {
        Tables tables;
        double at_most;
    } rows[] = {
        {{4, 10000000}, 1.15},
        // Small tables, where a build saves each process's start.
        {{50, 1000}, 0.9},
    };
    for (const Row& row : rows) {
        const std::string shape = std::to_string(row.tables.tables) + "x" + Count(row.tables.n);
        for (const bool build : {true, false}) {
            const std::string name = std::string("build/") + (build ? "build" : "verbs") + "/" + shape;
            benchmark::RegisterBenchmark(name.c_str(), Run, row.tables, build)
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime();
        }
        Expect({"build of " + shape + " outputs / their formula verbs at once", "build/build/" + shape + "/manual_time",
                "build/verbs/" + shape + "/manual_time", row.at_most});
    }
    return true;
}();

}  // namespace

}  // namespace kestravo::bench
