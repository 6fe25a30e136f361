// The build's outputs as files: all put in place or none, told apart by what
// they are rather than how they are spelt, with header comments that do not
// depend on where the build runs, and listed for a build system.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "cli_runner.h"
#include "save_test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace kestravo::testing;
using Args = std::vector<std::string>;

// An output "NAME" in FORMAT with one small table.
std::string Output(const std::string& name, const std::string& format, const std::string& table = "name = \"t\"\n") {
    return "[outputs.\"" + name + "\"]\nformat = \"" + format + "\"\n[[outputs.\"" + name + "\".tables]]\n" + table;
}

// Every file below the folder, with its folders, sorted: a stray temporary
// shows wherever it is.
std::vector<std::string> Tree(const std::string& folder = ".") {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(folder)) names.push_back(e.path().lexically_relative(folder));
    std::sort(names.begin(), names.end());
    return names;
}

class BuildFiles : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = fs::current_path();
        ASSERT_TRUE(scratch_.ok());
        fs::current_path(scratch_.path());
    }
    void TearDown() override {
        fs::current_path(home_);
        for (const std::string& at : mounts_) umount2(at.c_str(), MNT_DETACH);
    }

    // A tmpfs of `options` at the folder, gone with the test; false with the
    // reason where none can be made.
    bool Mount(const std::string& folder, const std::string& options, std::string& why) {
        why = PrivateMountsUnavailable();
        if (!why.empty()) return false;
        fs::create_directory(folder);
        if (mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
            why = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
            return false;
        }
        mounts_.push_back(fs::absolute(folder));
        return true;
    }

    ScratchFolder scratch_;
    fs::path home_;
    std::vector<std::string> mounts_;
};

// The first output, a.s, is stale; the second cannot be saved. Nothing
// changes, nothing is left beside the outputs, and the fault is told.
struct Unsaveable {
    const char* what;
    std::function<void()> setup;
    std::string second;  // the tables file's second output
    int status;
    const char* err;
};

void ExpectNothingChanges(const Unsaveable& c) {
    SCOPED_TRACE(c.what);
    WriteFile("a.s", "old");
    WriteFile("kestravo.toml", Output("a.s", "ca65") + c.second);
    c.setup();
    const std::vector<std::string> before = Tree();
    const CliResult r = RunCli({"build"});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(ReadFile("a.s"), "old");
    EXPECT_EQ(Tree(), before);
}

TEST_F(BuildFiles, AnOutputThatCannotBeSavedChangesNoOther) {
    const Unsaveable cases[] = {
        {"a folder that is not there", [] {}, Output("gen/b.s", "ca65"), 2,
         "kestravo-cli: kestravo.toml:5:1: output gen/b.s: the folder gen does not exist\n"},
        {"a link into a folder that is not there", [] { fs::create_symlink("gen/b.s", "b.s"); },
         Output("b.s", "ca65"), 2, "kestravo-cli: kestravo.toml:5:1: output b.s: the folder gen does not exist\n"},
        {"a folder in the output's place", [] { fs::create_directory("b.s"); }, Output("b.s", "ca65"), 2,
         "kestravo-cli: kestravo.toml:5:1: output b.s is a folder\n"},
        {"a FIFO that nobody reads", [] { ASSERT_EQ(mkfifo("b.fifo", 0644), 0); }, Output("b.fifo", "be"), 1,
         "kestravo-cli: b.fifo: E/A-Fehler 1006: nothing reads from this pipe (No such device or address).\n"},
        {"a formula that fails at a sample", [] {},
         Output("b.s", "ca65", "name = \"t\"\nvalues = \"9\"\nformula = \"1/(%x-8)\"\n"), 1,
         "kestravo-cli: kestravo.toml:10:11: table t, formula, sample 8: Gleitkommadivision durch Null.\n"},
    };
    for (const Unsaveable& c : cases) {
        fs::remove_all("b.s");
        fs::remove("b.fifo");
        ExpectNothingChanges(c);
    }
}

// The outputs are written as their tables are computed: a large table that
// fails, with another large one not computed yet and a small one done,
// stops every writer and changes nothing; so does a failed write, which
// stops the computation.
TEST_F(BuildFiles, AFailureWhileTheTablesAreComputedStopsEveryWriter) {
    const std::string large = "name = \"t\"\nvalues = \"300000\"\nformula = \"%x\"\n";
    const Unsaveable cases[] = {
        {"the first large table", [] {},
         Output("b.bin", "be", "name = \"t\"\nvalues = \"300000\"\nformula = \"1/(%x-200000)\"\n") +
             Output("c.bin", "be", large) + Output("d.txt", "text", "name = \"t\"\nvalues = \"5\"\n"),
         1, "kestravo-cli: kestravo.toml:10:11: table t, formula, sample 200000: Gleitkommadivision durch Null.\n"},
        {"a small table among large ones", [] {},
         Output("b.bin", "be", large) + Output("c.txt", "text", "name = \"t\"\nvalues = \"5\"\nformula = \"1/(%x-3)\"\n") +
             Output("d.bin", "be", "name = \"t\"\nvalues = \"400000\"\nformula = \"%x\"\n"),
         1, "kestravo-cli: kestravo.toml:16:11: table t, formula, sample 3: Gleitkommadivision durch Null.\n"},
    };
    for (const Unsaveable& c : cases) ExpectNothingChanges(c);
}

TEST_F(BuildFiles, AFullDiskOrAReadOnlyFolderChangesNoOutput) {
    std::string why;
    if (!Mount("small", "size=16k,mode=0755", why) || !Mount("ro", "size=16k,mode=0755,ro", why)) GTEST_SKIP() << why;
    const Unsaveable cases[] = {
        {"a full disk", [] {}, Output("small/b.bin", "be", "name = \"t\"\nvalues = \"100000\"\n"), 1,
         "kestravo-cli: small/b.bin: Zu wenig Speicherplatz (No space left on device).\n"},
        // Told as the write's failure, though the computation is stopped.
        {"a full disk while a large table is computed", [] {},
         Output("small/b.bin", "be", "name = \"t\"\nvalues = \"3000000\"\nformula = \"%x\"\n"), 1,
         "kestravo-cli: small/b.bin: Zu wenig Speicherplatz (No space left on device).\n"},
        // Found before anything is computed.
        {"a read-only folder", [] {}, Output("ro/b.s", "ca65", "name = \"t\"\nvalues = \"2\"\nformula = \"1/0\"\n"), 1,
         "kestravo-cli: ro/b.s: Dateizugriff verweigert (Read-only file system).\n"},
    };
    for (const Unsaveable& c : cases) ExpectNothingChanges(c);
}

// A signal that ends the build before the renames, here while it streams a
// table into a FIFO whose reader takes nothing, leaves the other outputs as
// they were: their new files were unnamed.
TEST_F(BuildFiles, ASignalBeforeTheRenamesChangesNoOutput) {
    for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal_number);
        WriteFile("a.s", "old");
        fs::remove("b.fifo");
        ASSERT_EQ(mkfifo("b.fifo", 0644), 0);
        WriteFile("kestravo.toml",
                  Output("a.s", "ca65") + Output("b.fifo", "be", "name = \"t\"\nvalues = \"100000\"\n"));
        const int reader = open("b.fifo", O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        std::string cli = KESTRAVO_CLI, verb = "build";
        char* argv[] = {cli.data(), verb.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        ASSERT_EQ(posix_spawn(&pid, KESTRAVO_CLI, &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // Until the pipe is full: the build waits for its reader.
        int queued = 0;
        for (int tries = 0; tries < 500 && queued < 65536; ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ioctl(reader, FIONREAD, &queued);
        }
        EXPECT_GE(queued, 65536);
        kill(pid, signal_number);
        // At once: a signal held until the pipe is read would hold it forever.
        int status = 0;
        pid_t ended = 0;
        for (int tries = 0; tries < 500 && (ended = waitpid(pid, &status, WNOHANG)) == 0; ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (ended != pid) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            close(reader);
            FAIL() << "the signal did not end the build";
        }
        close(reader);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), signal_number);
        EXPECT_EQ(ReadFile("a.s"), "old");
        EXPECT_EQ(Tree(), (std::vector<std::string>{"a.s", "b.fifo", "kestravo.toml"}));
    }
}

TEST_F(BuildFiles, OutputsAreToldApartByWhatTheyAre) {
    const std::string c = Output("a.c", "c");
    struct Case {
        const char* what;
        std::function<void()> setup;
        std::string toml;
        const char* err;
    } cases[] = {
        {"a hard link of the tables file", [] { fs::create_hard_link("kestravo.toml", "other.c"); },
         Output("other.c", "c"), "1:1: output other.c is the tables file itself"},
        {"a link to the tables file", [] { fs::create_symlink("kestravo.toml", "other.c"); }, Output("other.c", "c"),
         "1:1: output other.c is the tables file itself"},
        {"two hard links of one file",
         [] {
             WriteFile("a.c", "");
             fs::create_hard_link("a.c", "b.c");
         },
         c + Output("b.c", "c"), "5:1: output b.c is the same file as output a.c"},
        // A clean tree: the link's file is not made yet.
        {"a link to another output that is not there yet",
         [] {
             fs::create_directory("gen");
             fs::create_symlink("gen/a.c", "b.c");
         },
         Output("gen/a.c", "c") + Output("b.c", "c"), "5:1: output b.c is the same file as output gen/a.c"},
        {"the same file through a linked folder",
         [] {
             fs::create_directory("gen");
             fs::create_directory_symlink("gen", "link");
         },
         Output("gen/a.c", "c") + Output("link/a.c", "c"), "5:1: output link/a.c is the same file as output gen/a.c"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        for (const auto& e : fs::directory_iterator(".")) fs::remove_all(e.path());
        WriteFile("kestravo.toml", k.toml);
        k.setup();
        const std::vector<std::string> before = Tree();
        for (const Args& args : {Args{"build"}, Args{"build", "--check"}}) {
            const CliResult r = RunCli(args);
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.err, "kestravo-cli: kestravo.toml:" + std::string(k.err) + "\n");
            EXPECT_EQ(Tree(), before);
        }
    }
}

// The first line of each output of the tables file p1/u.toml.
std::vector<std::string> Comments() {
    std::vector<std::string> lines;
    for (const char* f : {"p1/a.s", "p1/sub/b.c", "p1/sub/m.mem", "p1/sub/d.coe", "out/e.mif", "real/f.h"}) {
        const std::string text = ReadFile(f);
        lines.push_back(text.substr(0, text.find('\n')));
    }
    return lines;
}

TEST_F(BuildFiles, HeaderCommentsAreTheSameWhereverTheBuildRuns) {
    fs::create_directories("p1/sub");
    fs::create_directories("out");
    fs::create_directories("real");
    fs::create_directory_symlink("../real", "p1/linked");
    WriteFile("p1/u.toml", Output("a.s", "ca65") + Output("sub/b.c", "c") + Output("sub/m.mem", "mem") +
                               Output("sub/d.coe", "coe") + Output("../out/e.mif", "mif") +
                               Output("linked/f.h", "h"));
    const std::vector<std::string> expected = {
        "; made by kestravo-cli build u.toml",
        "/* made by kestravo-cli build ../u.toml */",
        "// made by kestravo-cli build ../u.toml",
        "; made by kestravo-cli build ../u.toml",
        "-- made by kestravo-cli build ../p1/u.toml",
        // From the folder the file is in, which the link leads to.
        "/* made by kestravo-cli build ../p1/u.toml */",
    };
    const std::string scratch = fs::current_path();
    struct Run {
        const char* folder;
        std::string file;
    } runs[] = {
        {".", "p1/u.toml"}, {"p1", "u.toml"}, {"p1/sub", "../u.toml"}, {"out", scratch + "/p1/u.toml"},
        {".", "./p1//u.toml"}, {"real", "../p1/sub/../u.toml"},
    };
    for (const Run& r : runs) {
        SCOPED_TRACE(std::string(r.folder) + ": " + r.file);
        fs::current_path(scratch + "/" + r.folder);
        const CliResult built = RunCli({"build", r.file});
        ASSERT_EQ(built.status, 0) << built.err;
        fs::current_path(scratch);
        EXPECT_EQ(Comments(), expected);
        // Each of the others finds every output current.
        for (const Run& other : runs) {
            fs::current_path(scratch + "/" + other.folder);
            const CliResult check = RunCli({"build", "--check", other.file});
            EXPECT_EQ(check.status, 0) << other.folder << ": " << other.file << ": " << check.err;
        }
        fs::current_path(scratch);
    }
    // The comment's command remakes the output where it stands.
    fs::remove("p1/sub/b.c");
    fs::current_path(scratch + "/p1/sub");
    EXPECT_EQ(RunCli({"build", "../u.toml"}).status, 0);
    fs::current_path(scratch);
    EXPECT_EQ(Comments(), expected);
}

TEST_F(BuildFiles, ListNamesEveryOutputAbsolutely) {
    fs::create_directories("p1");
    const std::string scratch = fs::current_path();
    WriteFile("p1/u.toml",
              Output("a.s", "ca65") + Output("sub/../b.c", "c") + Output("../e.mif", "mif") + Output(scratch + "/f.h", "h"));
    const std::string listed = scratch + "/p1/a.s\n" + scratch + "/p1/b.c\n" + scratch + "/e.mif\n" + scratch + "/f.h\n";
    for (const char* folder : {".", "p1"}) {
        fs::current_path(scratch + "/" + folder);
        const CliResult r = RunCli({"build", "--list", folder == std::string(".") ? "p1/u.toml" : "u.toml"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, listed);
        EXPECT_EQ(r.err, "");
    }
    fs::current_path(scratch);
    EXPECT_EQ(Tree(), (std::vector<std::string>{"p1", "p1/u.toml"}));
    // A fault of the file is told as by build; a line break would split a name.
    WriteFile("p1/u.toml", Output("a.s", "ca65", "name = 5\n"));
    CliResult r = RunCli({"build", "--list", "p1/u.toml"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "kestravo-cli: p1/u.toml:4:8: name must be a string, not an integer\n");
    WriteFile("p1/u.toml", Output("a\\nb.c", "c"));
    r = RunCli({"build", "--list", "p1/u.toml"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "kestravo-cli: p1/u.toml:1:1: output \"a\\nb.c\": a name holding a line break cannot be listed\n");
    EXPECT_EQ(r.out, "");
}

// Tables that differ in their overflow alone are two tables, not one.
TEST_F(BuildFiles, TablesDifferingOnlyInOverflowAreComputedApart) {
    const std::string table = "name = \"t\"\nvalues = \"3\"\nformula = \"%x*100\"\ntype = \"s8\"\n";
    WriteFile("kestravo.toml", Output("w.txt", "text", table + "overflow = \"wrap\"\n") +
                                   Output("c.txt", "text", table + "overflow = \"clamp\"\n") +
                                   Output("d.txt", "text", table));
    const CliResult r = RunCli({"build"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile("w.txt"), "0\n100\n-56\n");
    EXPECT_EQ(ReadFile("c.txt"), "0\n100\n127\n");
    EXPECT_EQ(ReadFile("d.txt"), "0\n100\n-56\n");
}

}  // namespace
