// Counts whose table cannot be had: a negative count is refused, and under a
// limited address space a large one fails with the memory error, and the
// process can generate again. The window's tests show the table kept.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "evaluator/calc.h"
#include "evaluator/errors.h"
#include "table/generate.h"

namespace {

using namespace kestravo;

#ifdef KESTRAVO_SANITIZED
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

// Address space the process has mapped now, in bytes.
std::size_t MappedBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Runs `body` in a child allowed `headroom` bytes of address space beyond what
// it has mapped, so the limit cannot hurt other tests; returns the body's
// report, or how the child died.
std::string InLimitedChild(std::size_t headroom, const std::function<std::string()>& body) {
    int fds[2];
    if (pipe(fds) != 0) return "no pipe";
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) return "no fork";
    if (pid == 0) {
        close(fds[0]);
        alarm(120);  // a table that was allocated after all would take hours
        const rlim_t limit = MappedBytes() + headroom;
        rlimit rl{limit, limit};
        std::string report;
        if (setrlimit(RLIMIT_AS, &rl) != 0) {
            report = "setrlimit failed";
        } else {
            try {
                report = body();
            } catch (...) {
                report = "an exception that is not the tool's";
            }
        }
        for (std::size_t at = 0; at < report.size();) {
            ssize_t n = write(fds[1], report.data() + at, report.size() - at);
            if (n <= 0) break;
            at += static_cast<std::size_t>(n);
        }
        _exit(0);
    }
    close(fds[1]);
    std::string report;
    char buf[256];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) report.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) return "child killed by signal " + std::to_string(WTERMSIG(status));
    return report;
}

// Cancels at the first report: reached only if the table was allocated.
bool StopAtOnce(std::int64_t, std::int64_t) { return false; }

using Generation = std::function<SineTable(Tcalc&)>;

// The failure's message and the count of the initial generation run right
// after it, with the same evaluator, in what memory is left.
std::string FailAndRecover(const Generation& generate) {
    Tcalc calc;
    std::string report = "no error";
    try {
        generate(calc);
    } catch (const OutOfMemoryError& e) {
        report = e.what();
    } catch (const Error& e) {
        report = "not the memory error: " + std::string(e.what());
    } catch (const Cancelled&) {
        report = "allocated after all";
    }
    report += "; then " + std::to_string(GenerateFormula(kInitialCount, kInitialFormula).count());
    return report;
}

Generation Formula(const char* count) {
    return [count](Tcalc&) { return GenerateFormula(count, "%x", StopAtOnce); };
}

Generation Sine(const char* values) {
    return [values](Tcalc& calc) {
        SineFields f;
        f.values = values;
        return GenerateSine(calc, f, StopAtOnce);
    };
}

TEST(NegativeCount, IsRefusedNamingItsField) {
    struct Case {
        Generation generate;
        const char* message;
    } cases[] = {
        {Formula("-1"), "Values (%x): the count must not be negative"},
        {Formula("-2147483648"), "Values (%x): the count must not be negative"},
        {Formula("$FFFFFFFF"), "Values (%x): the count must not be negative"},
        {Sine("-0.6"), "Values: the count must not be negative"},
        {Sine("4294967295"), "Values: the count must not be negative"},  // low 32 bits: -1
        {Sine("-2147483648"), "Values: the count must not be negative"},
    };
    Tcalc calc;
    for (const Case& c : cases) {
        std::string message = "no error";
        try {
            c.generate(calc);
        } catch (const Error& e) {
            message = e.what();
        }
        EXPECT_EQ(message, c.message);
    }
}

TEST(CountBeyondMemory, FailsWithTheMemoryErrorAndLeavesRoomToGoOn) {
    if (kAddressSanitizer)
        GTEST_SKIP() << "the address sanitizer's allocator aborts on a failed allocation instead of throwing";
    constexpr std::size_t kMiB = 1u << 20;
    struct Case {
        const char* name;
        std::size_t headroom;
        Generation generate;
    } cases[] = {
        {"formula mode, 2^31 - 1", 256 * kMiB, Formula("2147483647")},
        {"formula mode, 2^31 - 1 in hexadecimal", 256 * kMiB, Formula("$7FFFFFFF")},
        {"sine mode, 2^31 - 1", 256 * kMiB, Sine("2147483647")},
        // 200 MB: nothing unusual, but more than this process may have.
        {"formula mode, 10^8 under 64 MiB", 64 * kMiB, Formula("100000000")},
        {"sine mode, 10^8 under 64 MiB", 64 * kMiB, Sine("10^8")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(InLimitedChild(c.headroom, [&] { return FailAndRecover(c.generate); }),
                  "Zu wenig Arbeitsspeicher; then 320")
            << c.name;
    }
}

}  // namespace
