// The command line as a whole process, what a user waits for from the
// command to the file: against the tight loop's own small program, which
// computes the same table on every core and writes it. The command's peak
// memory is measured too: its table and a few megabytes, nothing more.
// Paths have no quotes in them: they are the build's own.

#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "bench/ratios.h"
#include "forms/output.h"

namespace kestravo::bench {

namespace {

struct Child {
    bool ok = false;
    double seconds = 0;
    double peak_bytes = 0;
    double cpu_seconds = 0;  // on all its threads
};

// Runs the program through the measuring one; its wall time, peak resident
// memory and CPU time.
Child Run(const std::vector<std::string>& args) {
    std::string command = KESTRAVO_MEASURE;
    for (const std::string& a : args) command += " '" + a + "'";
    Child child;
    FILE* out = popen(command.c_str(), "r");
    if (!out) return child;
    double seconds = 0, cpu = 0;
    long peak_kb = 0;
    int status = -1;
    const int read = std::fscanf(out, "%lf %ld %d %lf", &seconds, &peak_kb, &status, &cpu);
    pclose(out);
    child.ok = read == 4 && status == 0;
    child.seconds = seconds;
    child.peak_bytes = static_cast<double>(peak_kb) * 1024;
    child.cpu_seconds = cpu;
    return child;
}

std::string Scratch(const std::string& name) {
    mkdir(KESTRAVO_BENCH_SCRATCH, 0755);
    return std::string(KESTRAVO_BENCH_SCRATCH) + "/" + name;
}

std::vector<std::string> Command(std::int32_t n, const std::string& file) {
    return {KESTRAVO_CLI, "formula", "--values", std::to_string(n), "-o", file};
}

// The command's own memory, with a table of one sample.
double BaselineBytes() {
    static const double bytes = Run(Command(1, Scratch("baseline.bin"))).peak_bytes;
    return bytes;
}

// Runs the program once an iteration, timing each whole; its peak memory,
// or -1 where it failed. Its CPU time over its wall time is the counter
// cpu_per_wall.
double Timed(benchmark::State& state, const std::vector<std::string>& args, double n) {
    double peak = 0, cpu = 0, wall = 0;
    for (auto _ : state) {
        const Child c = Run(args);
        if (!c.ok) {
            state.SkipWithError("the program failed");
            return -1;
        }
        state.SetIterationTime(c.seconds);
        peak = std::max(peak, c.peak_bytes);
        cpu += c.cpu_seconds;
        wall += c.seconds;
    }
    state.counters["samples"] = n;
    state.counters["cpu_per_wall"] = wall > 0 ? cpu / wall : 0;
    state.counters["cpu_seconds"] = cpu / static_cast<double>(state.iterations());
    return peak;
}

void Process(benchmark::State& state, bool command, std::int32_t n) {
    const std::string file = Scratch((command ? "command-" : "tight-") + std::to_string(n) + ".bin");
    const std::vector<std::string> args =
        command ? Command(n, file) : std::vector<std::string>{KESTRAVO_TIGHT_TABLE, std::to_string(n), file};
    const double peak = Timed(state, args, n);
    if (peak < 0) return;
    state.counters["peak_MB"] = peak / 1e6;
    // What the table may take: its 2 bytes a sample and a few megabytes.
    if (command) state.counters["memory_budget"] = (peak - BaselineBytes()) / (2.0 * n + 4.0 * (1 << 20));
}

// A program with its arguments, writing a table of n samples (or doing n of
// whatever the benchmark counts).
void Whole(benchmark::State& state, const std::vector<std::string>& args, double n) { Timed(state, args, n); }

// A tables file of one formula table of `samples` samples summing `terms`
// terms %x*1.xxxx, each constant one that only an extended value holds:
// longer than a command line may be.
std::string TermsFile(int terms, std::int32_t samples) {
    const std::string path = Scratch("terms-" + std::to_string(terms) + ".toml");
    std::string formula;
    for (int k = 1; k <= terms; ++k) {
        const std::string digits = std::to_string(10000 + k % 10000).substr(1);
        formula += (k > 1 ? "+%x*1." : "%x*1.") + digits;
    }
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return path;
    std::fprintf(f, "[outputs.\"terms-%d.bin\"]\nformat = \"be\"\n", terms);
    std::fprintf(f, "[[outputs.\"terms-%d.bin\".tables]]\nname = \"t\"\nvalues = \"%d\"\n", terms, samples);
    std::fprintf(f, "formula = \"%s\"\n", formula.c_str());
    std::fclose(f);
    return path;
}

// The command writing the table in another form, to a file.
void Form(benchmark::State& state, const std::string& format, const std::string& radix, std::int32_t n) {
    const std::string file = Scratch("form-" + format + "-" + radix + ".out");
    std::vector<std::string> args = Command(n, file);
    args.insert(args.end(), {"--format", format, "--radix", radix});
    Whole(state, args, n);
}

const bool registered = [] {
    for (std::int32_t n : {10000, 65536, 10000000, 100000000}) {
        for (bool command : {true, false}) {
            const std::string name = std::string("process/") + (command ? "command" : "tight") + "/" + Count(n);
            benchmark::RegisterBenchmark(name.c_str(), Process, command, n)
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime();
        }
        const std::string at = Count(n) + "/manual_time";
        Expect({"whole process at " + Count(n) + ": command / tight program", "process/command/" + at,
                "process/tight/" + at, n >= 10000000 ? 1.25 : 1.1});
    }
    // --threads counts every thread that computes or formats: one thread
    // is one CPU, four at most four. Automatic threads that wait for a
    // costly formula's table, to write it to a file as it is computed, burn
    // nothing meanwhile: they take what the same text takes written to
    // standard output (a device here), which gets it once it is complete.
    for (unsigned threads : {1u, 4u}) {
        const std::string name = "process/text-threads-" + std::to_string(threads) + "/1e7";
        std::vector<std::string> args = Command(10000000, Scratch("text-threads.txt"));
        args.insert(args.end(), {"--format", "text", "--threads", std::to_string(threads)});
        benchmark::RegisterBenchmark(name.c_str(), Whole, args, 10000000)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime();
        Expect({"--threads " + std::to_string(threads) + ", text at 1e7: CPU time / wall time", name + "/manual_time",
                "", 1.15 * threads, "cpu_per_wall"});
    }
    const char* costly = "30*sin(PI/(320/8)*%x)*exp(-%x/180)+%x";
    for (const bool file : {true, false}) {
        const std::string name = std::string("process/costly-text-") + (file ? "file" : "output") + "/1e7";
        std::vector<std::string> args = Command(10000000, file ? Scratch("costly.txt") : "-");
        args.insert(args.end(), {"--formula", costly, "--format", "text"});
        benchmark::RegisterBenchmark(name.c_str(), Whole, args, 10000000)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime();
    }
    Expect({"automatic threads, a costly formula at 1e7 as text: CPU time to a file / to output",
            "process/costly-text-file/1e7/manual_time", "process/costly-text-output/1e7/manual_time", 1.1,
            "cpu_seconds"});
    // A formula of many terms goes on as native code: the cost of a term the
    // same at every length.
    for (int terms : {10000, 32800, 100000}) {
        const std::string name = "process/terms/" + Count(terms);
        benchmark::RegisterBenchmark(
            name.c_str(), Whole,
            std::vector<std::string>{KESTRAVO_CLI, "build", TermsFile(terms, 20000), "--threads", "1"}, terms)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(1);
        if (terms > 10000)
            Expect({"a formula of " + Count(terms) + " terms / of 1e4, a term's time",
                    name + "/iterations:1/manual_time", "process/terms/1e4/iterations:1/manual_time", 1.2});
    }
    // Every other form against be, in each radix where its numbers have one.
    for (const output::FormatInfo& f : output::Formats()) {
        if (f.name == "be") continue;
        for (const char* radix : {"dec", "hex"}) {
            if (radix == std::string_view("hex") && (f.binary() || f.kind == output::Kind::Header)) continue;
            const std::string name = "process/form/" + std::string(f.name) + "/" + radix + "/1e7";
            benchmark::RegisterBenchmark(name.c_str(), Form, std::string(f.name), std::string(radix), 10000000)
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime();
            Expect({"whole process at 1e7: --format " + std::string(f.name) + " --radix " + radix + " / be",
                    name + "/manual_time", "process/command/1e7/manual_time", 1.25});
        }
    }
    // Sine mode softened, against the tight program's same table.
    for (const char* soften : {"0.01", "5"}) {
        const std::string file = Scratch(std::string("sine-") + soften + ".bin");
        const std::string command = std::string("process/sine-softened-") + soften + "/1e7",
                          tight = std::string("process/tight-sine-softened-") + soften + "/1e7";
        const std::vector<std::string> args[] = {
            {KESTRAVO_CLI, "sine", "--values", "10000000", "--soften", soften, "-o", file},
            {KESTRAVO_TIGHT_TABLE, "10000000", file, soften}};
        for (int i = 0; i < 2; ++i)
            benchmark::RegisterBenchmark((i ? tight : command).c_str(), Whole, args[i], 10000000)
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime();
        Expect({std::string("whole process, sine softened ") + soften + " at 1e7: command / tight",
                command + "/manual_time", tight + "/manual_time", 1.1});
    }
    Expect({"whole process at 1e7: peak memory over the command's own / (2n + 4 MiB)",
            "process/command/1e7/manual_time", "", 1.0, "memory_budget"});
    return true;
}();

}  // namespace

}  // namespace kestravo::bench
