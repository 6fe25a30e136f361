// kestravo-cli -o as a user's shell runs it: descriptor names, permission,
// a file size limit, and signals in the middle of a long write.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "save_test_support.h"

namespace {

using kestravo::testing::CliResult;
using kestravo::testing::Holds;
using kestravo::testing::kOld;
using kestravo::testing::Listing;
using kestravo::testing::ReadFile;
using kestravo::testing::ScratchFolder;
using kestravo::testing::WriteFile;

// What "formula --values 3 --formula %x+256" saves.
const std::string kTable("\x01\x00\x01\x01\x01\x02", 6);

// Runs `script` with /bin/sh, the tool as $1 and the folder as $2.
CliResult RunShell(const std::string& script, const std::string& folder) {
    return kestravo::testing::RunProgram("/bin/sh", {"sh", "-c", script, "sh", KESTRAVO_CLI, folder});
}

const char* const kSmallTable = "formula --values 3 --formula '%x+256'";

TEST(CliSave, DescriptorNamesWriteWhereTheShellPointsThem) {
    const std::string table = std::string("\"$1\" ") + kSmallTable;
    const struct {
        const char* what;
        std::string script;
        std::string out;
    } cases[] = {
        {"/dev/stdout into a pipe", table + " -o /dev/stdout | cat > \"$2/out\"", kTable},
        // "-" is standard output as no -o is: text unless --format says otherwise.
        {"- into a pipe", table + " -o - | cat > \"$2/out\"", "256\n257\n258\n"},
        {"- into a pipe as be", table + " --format be -o - | cat > \"$2/out\"", kTable},
        {"/dev/stdout appended to a log",
         "echo earlier > \"$2/out\" && " + table + " -o /dev/stdout >> \"$2/out\"", "earlier\n" + kTable},
        {"/dev/stdout between its neighbours' lines",
         "{ echo before; " + table + " -o /dev/stdout; echo after; } > \"$2/out\"", "before\n" + kTable + "after\n"},
        {"/dev/fd/3 of a deleted file",
         "exec 3> \"$2/gone\" && rm \"$2/gone\" && " + table + " -o /dev/fd/3 && cat /proc/self/fd/3 > \"$2/out\"",
         kTable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder dir;
        ASSERT_TRUE(dir.ok());
        const CliResult r = RunShell(c.script, dir.path());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(ReadFile(dir.In("out")), c.out);
        EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"out"});
    }
}

TEST(CliSave, WriteProtectedFileIsRefusedAndKept) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
    if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv";
    ScratchFolder dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    WriteFile(dir.In("table.bin"), kOld);
    ASSERT_EQ(chown(dir.In("table.bin").c_str(), kestravo::testing::kNobody, kestravo::testing::kNobody), 0);
    ASSERT_EQ(chmod(dir.In("table.bin").c_str(), 0444), 0);
    const CliResult r = RunShell(
        "exec setpriv --reuid=65534 --regid=65534 --clear-groups \"$1\" sine -o \"$2/table.bin\"", dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kestravo-cli: " + dir.In("table.bin") + ": Dateizugriff verweigert (Permission denied).\n");
    EXPECT_TRUE(Holds(dir.In("table.bin"), kOld));
    EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"table.bin"});
}

// Beyond the file size limit the write fails with a message instead of the
// limit's signal ending the program without one.
TEST(CliSave, FileSizeLimitIsAFullDisk) {
    ScratchFolder dir;
    ASSERT_TRUE(dir.ok());
    WriteFile(dir.In("table.bin"), kOld);
    const CliResult r =
        RunShell("ulimit -f 8 && exec \"$1\" formula --values 100000 -o \"$2/table.bin\"", dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kestravo-cli: " + dir.In("table.bin") + ": Zu wenig Speicherplatz (File too large).\n");
    EXPECT_TRUE(Holds(dir.In("table.bin"), kOld));
    EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"table.bin"});
}

// A file is written while its table is computed. A table that fails late
// leaves the old file as it was and nothing beside it, in every form, on one
// thread or several, also where a second name has it written in place; the
// reader of a pipe gets nothing of it.
TEST(CliSave, ATableThatFailsLateLeavesTheOldFile) {
    const std::string fails = "\"$1\" formula --values 4000000 --formula '1/(%x-3000000)' ";
    const std::string error = "kestravo-cli: Gleitkommadivision durch Null.\n";
    for (const char* form : {"be", "c", "ca65 --radix hex"}) {
        for (const char* threads : {"1", "4"}) {
            const std::string command = fails + "--format " + form + " --threads " + threads + " ";
            for (const bool second_name : {false, true}) {
                SCOPED_TRACE(command + (second_name ? ", a second name" : ""));
                ScratchFolder dir;
                ASSERT_TRUE(dir.ok());
                WriteFile(dir.In("table.bin"), kOld);
                if (second_name) {
                    ASSERT_EQ(link(dir.In("table.bin").c_str(), dir.In("link").c_str()), 0);
                }
                const CliResult r = RunShell(command + "-o \"$2/table.bin\"", dir.path());
                EXPECT_EQ(r.status, 1);
                EXPECT_EQ(r.err, error);
                EXPECT_TRUE(Holds(dir.In("table.bin"), kOld));
                const std::vector<std::string> names =
                    second_name ? std::vector<std::string>{"link", "table.bin"} : std::vector<std::string>{"table.bin"};
                EXPECT_EQ(Listing(dir.path()), names);
            }
            SCOPED_TRACE(command + "into a pipe");
            ScratchFolder dir;
            ASSERT_TRUE(dir.ok());
            const CliResult r =
                RunShell("cd \"$2\" && ln -s /dev/stdout x && " + command + "-o x | cat > got",
                         dir.path());
            EXPECT_EQ(r.err, error);
            EXPECT_EQ(ReadFile(dir.In("got")), "");
        }
    }
}

// A save that fails at once ends the computation there: its error is the
// one told, not that of a table that would fail at its last sample, on one
// thread or several.
TEST(CliSave, ASaveThatFailsEndsTheComputation) {
    for (const char* threads : {"1", "4"}) {
        SCOPED_TRACE(threads);
        ScratchFolder dir;
        ASSERT_TRUE(dir.ok());
        const CliResult r =
            RunShell(std::string("\"$1\" formula --values 20000000 --formula 'sin(%x)/(%x-19999999)' ") + "--threads " +
                         threads + " -o \"$2/none/table.bin\"",
                     dir.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "kestravo-cli: " + dir.In("none/table.bin") +
                             ": Ungültiger Dateiname (No such file or directory).\n");
        EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{});
    }
}

// A file gets as its table is computed what a pipe, written once the table
// is complete, gets from the same command: in every kind of form, on one
// thread or several.
TEST(CliSave, AFileWrittenAsItsTableIsComputedHoldsTheWholeTable) {
    for (const char* form : {"be", "le --type s32", "be --split lohi", "c", "ca65 --radix hex", "mif"}) {
        for (const char* threads : {"1", "5"}) {
            // The same words each time, for the source forms' remake command.
            const std::string command = std::string("\"$1\" formula --values 700000 --formula '%x*3-40000' --format ") +
                                        form + " --threads " + threads + " -o x";
            SCOPED_TRACE(command);
            ScratchFolder dir;
            ASSERT_TRUE(dir.ok());
            const CliResult r = RunShell("cd \"$2\" && mkdir file piped && cd file && " + command +
                                             " && cd ../piped && ln -s /dev/stdout x && " + command + " | cat > out",
                                         dir.path());
            EXPECT_EQ(r.status, 0) << r.err;
            const std::string file = ReadFile(dir.In("file/x")), piped = ReadFile(dir.In("piped/out"));
            EXPECT_GT(file.size(), 700000u);
            EXPECT_TRUE(file == piped) << file.size() << " bytes against " << piped.size();
        }
    }
}

// Whether the process holds a descriptor of a file in the folder: the
// temporary file it writes the table into.
bool WritesInto(pid_t pid, const std::string& folder) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    DIR* d = opendir(fds.c_str());
    if (!d) return false;
    bool found = false;
    while (dirent* e = readdir(d)) {
        char target[PATH_MAX];
        const std::string link = fds + "/" + e->d_name;
        ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, static_cast<std::size_t>(n)).starts_with(folder + "/")) found = true;
    }
    closedir(d);
    return found;
}

void Pause() {
    const timespec millisecond{0, 1000000};
    nanosleep(&millisecond, nullptr);
}

// Starts a long save and stops the tool while it holds its temporary file;
// false when the save got past that before it could be stopped.
bool StartAndStopMidWrite(const std::string& folder, pid_t& pid) {
    std::vector<std::string> all = {KESTRAVO_CLI, "formula", "--values", "10000000", "-o", folder + "/table.bin"};
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawn(&pid, KESTRAVO_CLI, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    int status = 0;
    while (!WritesInto(pid, folder)) {
        if (waitpid(pid, &status, WNOHANG) == pid || std::chrono::steady_clock::now() > deadline) return false;
        Pause();
    }
    kill(pid, SIGSTOP);
    waitpid(pid, &status, WUNTRACED);
    if (WIFSTOPPED(status) && WritesInto(pid, folder)) return true;
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return false;
}

class CliSaveSignal : public ::testing::TestWithParam<int> {};

TEST_P(CliSaveSignal, MidWriteKeepsTheOldFileAndLeavesNothing) {
    const int signal_number = GetParam();
    ScratchFolder dir;
    ASSERT_TRUE(dir.ok());
    WriteFile(dir.In("table.bin"), kOld);
    pid_t pid = -1;
    bool stopped = false;
    for (int attempt = 0; attempt < 3 && !stopped; ++attempt) stopped = StartAndStopMidWrite(dir.path(), pid);
    ASSERT_TRUE(stopped) << "never caught the tool writing";
    kill(pid, signal_number);
    kill(pid, SIGCONT);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), signal_number);
    EXPECT_TRUE(Holds(dir.In("table.bin"), kOld));
    EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"table.bin"});
}

INSTANTIATE_TEST_SUITE_P(Signals, CliSaveSignal, ::testing::Values(SIGINT, SIGTERM, SIGKILL),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(sigabbrev_np(info.param)); });

}  // namespace
