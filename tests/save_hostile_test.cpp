// Saving where users and attackers make it hard: links planted in shared
// folders, in-place rewrites under signals and concurrent saves, special
// files. Most cases need root; each says why it skips.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <linux/falloc.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "save_test_support.h"
#include "table/errors.h"
#include "files/posix_file.h"
#include "files/replace_file.h"

namespace {

using namespace kestravo;
using kestravo::testing::Holds;
using kestravo::testing::kOld;
using kestravo::testing::kNobody;
using kestravo::testing::Listing;
using kestravo::testing::Outcome;
using kestravo::testing::ReadFile;
using kestravo::testing::ScratchFolder;
using kestravo::testing::WriteFile;
namespace fs = std::filesystem;

const std::string kNew(200000, 'n');
const std::string kDenied = "5 Dateizugriff verweigert";
const std::string kDiskFull = "101 Zu wenig Speicherplatz";

// A table's worth of bytes that differs from any other seed's at every offset
// a piece can start, so a mix of two shows.
std::string Table(std::size_t size, char seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + (i % 251));
    return bytes;
}

// A file with a second name, which every save rewrites in place.
class InPlace : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.ok());
        WriteFile(Path(), kOld);
        ASSERT_EQ(link(Path().c_str(), dir_.In("twin.bin").c_str()), 0);
    }
    std::string Path() const { return dir_.In("table.bin"); }
    // The file is one of the two, byte for byte, and still one file.
    ::testing::AssertionResult HoldsOneOf(const std::string& a, const std::string& b) const {
        const std::string now = ReadFile(Path());
        if (now != a && now != b)
            return ::testing::AssertionFailure() << "the file holds " << now.size() << " bytes of neither table";
        if (ReadFile(dir_.In("twin.bin")) != now) return ::testing::AssertionFailure() << "the names differ";
        if (Listing(dir_.path()) != std::vector<std::string>{"table.bin", "twin.bin"})
            return ::testing::AssertionFailure() << "the folder holds other files";
        return ::testing::AssertionSuccess();
    }

    ScratchFolder dir_;
};

// How a child process ended: "exit N" or "signal N".
std::string Ending(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return "lost";
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "exit " + std::to_string(WEXITSTATUS(status));
}

// Saves the bytes in pieces of 64 KiB, as the table's forms hand them on.
void SaveInPieces(const std::string& path, const std::string& bytes) {
    ReplaceFile(path, [&](ByteSink& sink) {
        for (std::size_t at = 0; at < bytes.size(); at += 65536) sink.Write(std::string_view(bytes).substr(at, 65536));
    });
}

// Writes that take a while, as on a slow disk, so that the moments between
// them are many and wide enough for another process to come in.
FileCalls SlowWrites() {
    FileCalls calls = SystemCalls();
    calls.write = [write = calls.write](int fd, const void* data, std::size_t size) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        return write(fd, data, size);
    };
    return calls;
}

const int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU};

// A signal that lands halfway through a rewrite waits for its end, then
// ends the program as it would have.
TEST_F(InPlace, AnEndingSignalWaitsForTheRewrite) {
    std::vector<int> signals(std::begin(kEndingSignals), std::end(kEndingSignals));
    signals.push_back(SIGRTMIN);
    for (const int s : signals) {
        SCOPED_TRACE(strsignal(s));
        WriteFile(Path(), kOld);
        const pid_t pid = fork();
        if (pid == 0) {
            kestravo::testing::NoCoreDumps();
            FileCalls calls = SystemCalls();
            calls.write = [write = calls.write, s, sent = false](int fd, const void* data, std::size_t size) mutable {
                const ssize_t n = write(fd, data, std::max<std::size_t>(size / 2, 1));
                if (!std::exchange(sent, true)) kill(getpid(), s);
                return n;
            };
            FileCallsOverride use(calls);
            Outcome([&] { ReplaceFile(Path(), kNew); });
            _exit(0);
        }
        EXPECT_EQ(Ending(pid), "signal " + std::to_string(s));
        EXPECT_TRUE(Holds(Path(), kNew));
        EXPECT_TRUE(HoldsOneOf(kNew, kNew));
    }
}

// Signals at any moment of a save, from outside: the file is the old one or
// the new one, never a mix.
TEST_F(InPlace, SignalsAtRandomMomentsLeaveTheOldOrTheNewFile) {
    const std::string old_table = Table(1 << 21, 'a');
    const std::string new_table = Table(1 << 21, 'b');
    // The moments are spread over about as long as a whole save takes here.
    WriteFile(Path(), old_table);
    const auto begin = std::chrono::steady_clock::now();
    {
        FileCallsOverride slow(SlowWrites());
        SaveInPieces(Path(), new_table);
    }
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begin);
    std::mt19937 random(20261224);
    std::uniform_int_distribution<long> moment(0, took.count() * 3 / 2);
    for (int trial = 0; trial < 35; ++trial) {
        const int s = kEndingSignals[trial % std::size(kEndingSignals)];
        SCOPED_TRACE("trial " + std::to_string(trial) + ", " + strsignal(s));
        WriteFile(Path(), old_table);
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            kestravo::testing::NoCoreDumps();
            FileCallsOverride slow(SlowWrites());
            close(ready[0]);
            close(ready[1]);
            Outcome([&] { SaveInPieces(Path(), new_table); });
            _exit(0);
        }
        close(ready[1]);
        char byte;
        [[maybe_unused]] const ssize_t n = read(ready[0], &byte, 1);
        close(ready[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        kill(pid, s);
        const std::string ending = Ending(pid);
        EXPECT_TRUE(ending == "signal " + std::to_string(s) || ending == "exit 0") << ending;
        EXPECT_TRUE(HoldsOneOf(old_table, new_table));
    }
}

// Two saves of the same file at once: one waits for the other, both report
// success, and the file is one of their tables whole.
TEST_F(InPlace, ConcurrentSavesDoNotMix) {
    const std::string first = Table(1 << 21, 'a');
    const std::string second = Table(1 << 21, 'b');
    for (int trial = 0; trial < 30; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        WriteFile(Path(), kOld);
        int start[2];
        ASSERT_EQ(pipe(start), 0);
        pid_t savers[2];
        for (int i = 0; i < 2; ++i) {
            savers[i] = fork();
            if (savers[i] == 0) {
                FileCallsOverride slow(SlowWrites());
                close(start[1]);
                char byte;
                [[maybe_unused]] const ssize_t n = read(start[0], &byte, 1);
                const std::string outcome = Outcome([&] { SaveInPieces(Path(), i == 0 ? first : second); });
                _exit(outcome == "saved" ? 0 : 1);
            }
        }
        close(start[0]);
        close(start[1]);
        EXPECT_EQ(Ending(savers[0]), "exit 0");
        EXPECT_EQ(Ending(savers[1]), "exit 0");
        EXPECT_TRUE(HoldsOneOf(first, second));
    }
}

// A file system made in an image file and mounted in this process's own
// mount namespace; unmounted when it goes.
struct MountedImage {
    std::string at;
    ~MountedImage() {
        if (!at.empty()) umount2(at.c_str(), MNT_DETACH);
    }
};

// What a command printed, with its status: 0 where it succeeded.
std::pair<int, std::string> Run(const std::string& command) {
    std::string printed;
    FILE* out = popen((command + " 2>&1").c_str(), "r");
    if (!out) return {-1, "cannot run " + command};
    char piece[256];
    for (std::size_t n; (n = std::fread(piece, 1, sizeof piece, out)) > 0;) printed.append(piece, n);
    return {pclose(out), printed};
}

// Files named `prefix` and a number that take every free block, in pieces
// of 64 KiB and then of 4 KiB.
std::vector<std::string> Fill(const std::string& prefix) {
    std::vector<std::string> names;
    for (const std::size_t piece : {65536, 4096}) {
        const std::string block(piece, 'f');
        for (;;) {
            const std::string name = prefix + std::to_string(names.size());
            const int fd = open(name.c_str(), O_WRONLY | O_CREAT, 0600);
            if (fd < 0) break;
            const bool whole = write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size());
            close(fd);
            if (!whole) {
                unlink(name.c_str());
                break;
            }
            names.push_back(name);
        }
    }
    return names;
}

struct FullDisk {
    const char* what;
    const char* mkfs;     // makes the file system in the image named after the options
    const char* options;
    off_t image_size;
    std::size_t old_size;
    std::size_t new_size;
    bool shared;  // the file shares its blocks with a copy (a reflink)
    // Another program takes every block left once the save has reserved its
    // space, so that what was only seen to be free runs out.
    bool taken_after_reserving;
};

// Every free-space level from a full disk up to a few that hold the new
// table: the rewrite in place of a file with a second name saves it whole or
// fails with the old file, its second name and a copy sharing its blocks as
// they were. A filler of small files (whose blocks come back when one goes,
// even where the file system shares blocks between files) takes the space.
void ExpectTheOldOrTheNewAtEveryLevel(const FullDisk& d, const std::string& dir) {
    SCOPED_TRACE(d.what);
    const std::string image = dir + "/fs.img";
    MountedImage mounted;
    const std::string mnt = dir + "/mnt";
    ASSERT_EQ(mkdir(mnt.c_str(), 0755), 0);
    const int made = open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(made, 0);
    ASSERT_EQ(ftruncate(made, d.image_size), 0);
    close(made);
    const auto [mkfs_status, mkfs_said] = Run(std::string(d.mkfs) + " " + d.options + " " + image);
    ASSERT_EQ(mkfs_status, 0) << mkfs_said;
    const auto [mount_status, mount_said] = Run("mount -o loop " + image + " " + mnt);
    if (mount_status != 0) GTEST_SKIP() << "cannot mount the image: " << mount_said;
    mounted.at = mnt;
    const std::string file = mnt + "/table.bin";
    const std::string copy = mnt + "/copy.bin";
    const std::string old_table = Table(d.old_size, 'o');
    const std::string new_table = Table(d.new_size, 'n');
    WriteFile(d.shared ? copy : file, old_table);
    // The old table again, sharing the copy's blocks where it does.
    const auto restore = [&] {
        if (!d.shared) return WriteFile(file, old_table);
        const int from = open(copy.c_str(), O_RDONLY);
        const int to = open(file.c_str(), O_WRONLY | O_CREAT, 0644);
        EXPECT_EQ(ioctl(to, FICLONE, from), 0) << std::strerror(errno);
        close(from);
        close(to);
    };
    restore();
    ASSERT_EQ(link(file.c_str(), (mnt + "/twin.bin").c_str()), 0);
    const int root = open(mnt.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(root, 0);
    // Most of a large image goes at once, where the file system can reserve.
    struct statvfs fs;
    ASSERT_EQ(fstatvfs(root, &fs), 0);
    const off_t keep = static_cast<off_t>(d.new_size) + (8 << 20);
    const off_t most = static_cast<off_t>(fs.f_bavail * fs.f_frsize) - keep;
    if (most > 0) {
        const int fd = open((mnt + "/most").c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        [[maybe_unused]] const int ignored = fallocate(fd, 0, 0, most);
        close(fd);
    }
    std::vector<std::string> fillers = Fill(mnt + "/filler");
    int saved = 0;
    int full = 0;
    for (std::size_t level = 0; level <= fillers.size() && saved < 3; ++level) {
        if (level > 0) {
            ASSERT_EQ(unlink(fillers[fillers.size() - level].c_str()), 0);
        }
        // Blocks freed come back once the file system has committed.
        ASSERT_EQ(syncfs(root), 0);
        SCOPED_TRACE("level " + std::to_string(level));
        FileCalls calls = SystemCalls();
        std::vector<std::string> taken;
        if (d.taken_after_reserving) {
            calls.fallocate = [&, fallocate = calls.fallocate](int fd, int mode, off_t offset, off_t length) {
                const int result = fallocate(fd, mode, offset, length);
                if (result == 0 && mode == FALLOC_FL_KEEP_SIZE) taken = Fill(mnt + "/taken");
                return result;
            };
        }
        std::string outcome;
        {
            FileCallsOverride use(calls);
            outcome = Outcome([&] { ReplaceFile(file, new_table); });
        }
        for (const std::string& name : taken) unlink(name.c_str());
        if (outcome == "saved") {
            ++saved;
            EXPECT_TRUE(Holds(file, new_table));
        } else {
            ++full;
            EXPECT_EQ(outcome, kDiskFull);
            EXPECT_TRUE(Holds(file, old_table));
        }
        EXPECT_TRUE(Holds(mnt + "/twin.bin", ReadFile(file)));
        if (d.shared) {
            EXPECT_TRUE(Holds(copy, old_table));
        }
        if (outcome == "saved" || ReadFile(file) != old_table) restore();
    }
    close(root);
    EXPECT_GT(full, 0);
    // Where the rest was taken, what was reserved was held all the same.
    EXPECT_EQ(saved, 3);
}

// Each disk at every level, where this machine can make and mount images.
void ExpectTheOldOrTheNewOn(const char* package, const std::vector<FullDisk>& disks) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a file system image";
    if (std::string why = kestravo::testing::PrivateMountsUnavailable(); !why.empty()) GTEST_SKIP() << why;
    if (std::system(("command -v " + std::string(disks.front().mkfs) + " >/dev/null").c_str()) != 0)
        GTEST_SKIP() << "no " << disks.front().mkfs << " (" << package << ")";
    for (const FullDisk& d : disks) {
        ScratchFolder dir;
        ASSERT_TRUE(dir.ok());
        ExpectTheOldOrTheNewAtEveryLevel(d, dir.path());
    }
}

// A file system that cannot reserve space (ext2), where the part beyond the
// old end is written first.
TEST(FullDisk, Ext2KeepsTheOldFile) {
    ExpectTheOldOrTheNewOn("e2fsprogs", {{"ext2", "mkfs.ext2", "-q -F", 4 << 20, 2000, 786432, false, false}});
}

// A file system that writes every block anew (btrfs), where no reservation
// holds the overwritten blocks: small enough for its mixed block groups, and
// larger.
TEST(FullDisk, BtrfsKeepsTheOldOrTheNewFile) {
    // clang-format off
    ExpectTheOldOrTheNewOn("btrfs-progs", {
        {"btrfs, mixed block groups", "mkfs.btrfs", "-q -f --mixed", 16 << 20,  786432, 786432, false, false},
        {"btrfs",                     "mkfs.btrfs", "-q -f",         128 << 20, 786432, 786432, false, false},
    });
    // clang-format on
}

// xfs, where a reflink copy shares the file's blocks and a write to one of
// them takes a new block.
TEST(FullDisk, XfsWithSharedBlocksKeepsTheOldOrTheNewFile) {
    // clang-format off
    ExpectTheOldOrTheNewOn("xfsprogs", {
        {"xfs",                                            "mkfs.xfs", "-q -f -m reflink=1", 300 << 20, 786432, 786432,
         true, false},
        {"xfs, the rest taken once the space is reserved", "mkfs.xfs", "-q -f -m reflink=1", 300 << 20, 786432, 786432,
         true, true},
    });
    // clang-format on
}

// A link in a shared folder is followed only where the kernel's
// protected-symlink rule would follow it, whatever the system's setting:
// as the last name of the path, as a folder on the way, and where another
// link leads there.
TEST(PlantedLink, FollowedOnlyAsTheProtectedSymlinkRuleAllows) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make links of another user";
    enum Way { kLast, kFolder, kThroughLink };
    struct Case {
        const char* what;
        mode_t folder_mode;
        uid_t folder_owner;
        uid_t link_owner;
        bool dangling;
        Way way;
        bool followed;
    };
    // clang-format off
    const Case cases[] = {
        {"another user's link in a sticky shared folder",    01777, 0,       kNobody, false, kLast,        false},
        {"another user's dangling link there",                01777, 0,       kNobody, true,  kLast,        false},
        {"the saver's own link there",                        01777, 0,       0,       false, kLast,        true},
        {"the folder owner's link there",                     01777, kNobody, kNobody, false, kLast,        true},
        {"the folder owner's dangling link there",            01777, kNobody, kNobody, true,  kLast,        true},
        {"another user's link in a shared folder, no sticky", 0777,  0,       kNobody, false, kLast,        true},
        {"another user's link in a sticky group folder",      01770, 0,       kNobody, false, kLast,        true},
        {"another user's link to a folder, on the way",       01777, 0,       kNobody, false, kFolder,      false},
        {"the same, to a file not made yet",                  01777, 0,       kNobody, true,  kFolder,      false},
        {"the saver's own link to a folder, on the way",      01777, 0,       0,       false, kFolder,      true},
        {"the folder owner's link to a folder, on the way",   01777, kNobody, kNobody, false, kFolder,      true},
        {"another user's link to a folder, no sticky",        0777,  0,       kNobody, false, kFolder,      true},
        {"another user's link to a folder, reached by a link", 01777, 0,      kNobody, false, kThroughLink, false},
        {"the saver's own link to a folder, reached by a link", 01777, 0,     0,       false, kThroughLink, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder top;
        ASSERT_TRUE(top.ok());
        const std::string shared = top.In("shared");
        const std::string victims = top.In("victims");
        ASSERT_EQ(mkdir(shared.c_str(), 0755), 0);
        ASSERT_EQ(chown(shared.c_str(), c.folder_owner, c.folder_owner), 0);
        ASSERT_EQ(chmod(shared.c_str(), c.folder_mode), 0);
        ASSERT_EQ(mkdir(victims.c_str(), 0700), 0);
        const std::string victim_name = c.dangling ? "made.bin" : "secret";
        const std::string victim = victims + "/" + victim_name;
        if (!c.dangling) WriteFile(victim, kOld);
        const std::string link_name = c.way == kLast ? "out.bin" : "evil";
        const std::string link = shared + "/" + link_name;
        const std::string target = c.way == kLast ? victim : victims;
        ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
        ASSERT_EQ(lchown(link.c_str(), c.link_owner, c.link_owner), 0);
        std::string path = c.way == kLast ? link : link + "/" + victim_name;
        if (c.way == kThroughLink) {
            // The saver's own link, in a folder of the saver's, to the planted one.
            ASSERT_EQ(symlink(link.c_str(), top.In("via").c_str()), 0);
            path = top.In("via") + "/" + victim_name;
        }

        EXPECT_EQ(Outcome([&] { ReplaceFile(path, kNew); }), c.followed ? "saved" : kDenied);
        EXPECT_EQ(fs::read_symlink(link), target);
        EXPECT_EQ(Listing(shared), std::vector<std::string>{link_name});
        if (c.followed) {
            EXPECT_TRUE(Holds(victim, kNew));
        } else if (c.dangling) {
            EXPECT_FALSE(fs::exists(victim));
        } else {
            EXPECT_TRUE(Holds(victim, kOld));
        }
    }
}

// Nobody exchanges the name that root saves with a link of theirs
// (renameat2 with RENAME_EXCHANGE) as fast as it can, while root saves to it
// again and again: root's save sees the file or the link, never writes where
// the link leads, and the file it saw is the one it writes.
TEST(PlantedLink, ANameExchangedWithALinkDuringTheSavesSendsNothingThere) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to save against another user";
    const std::string kNothingReads = "1006 E/A-Fehler 1006: nothing reads from this pipe";
    const std::string kReplaced = "1011 E/A-Fehler 1011: the file was replaced during the save";
    struct Case {
        const char* what;
        bool fifo;            // else a file with a second name, rewritten in place
        std::string reached;  // the outcome of a save that sees nobody's file
    };
    const Case cases[] = {
        {"a file of nobody's with a second name", false, "saved"},
        {"a FIFO of nobody's that nobody reads", true, kNothingReads},
    };
    const std::string contents = Table(8192, 'n');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder top;
        ASSERT_TRUE(top.ok());
        ASSERT_EQ(chmod(top.path().c_str(), 0755), 0);
        const std::string shared = top.In("shared");
        ASSERT_EQ(mkdir(shared.c_str(), 01777), 0);
        ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
        const std::string victim = top.In("victim");
        WriteFile(victim, kOld);
        ASSERT_EQ(chmod(victim.c_str(), 0600), 0);
        const std::string name = shared + "/out.bin";
        const std::string evil = shared + "/evil";
        if (c.fifo) {
            ASSERT_EQ(mkfifo(name.c_str(), 0666), 0);
        } else {
            WriteFile(name, kOld);
            ASSERT_EQ(link(name.c_str(), (shared + "/twin.bin").c_str()), 0);
        }
        ASSERT_EQ(chown(name.c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(symlink(victim.c_str(), evil.c_str()), 0);
        ASSERT_EQ(lchown(evil.c_str(), kNobody, kNobody), 0);

        const pid_t swapper = fork();
        ASSERT_GE(swapper, 0);
        if (swapper == 0) {
            if (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
                setresuid(kNobody, kNobody, kNobody) != 0)
                _exit(1);
            // Gone with the test, however it ends.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            alarm(60);
            for (;;) renameat2(AT_FDCWD, name.c_str(), AT_FDCWD, evil.c_str(), RENAME_EXCHANGE);
        }
        int reached = 0;
        int refused = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (int save = 0; save < 300 || ((reached < 10 || refused < 10) && std::chrono::steady_clock::now() < until);
             ++save) {
            const std::string outcome = Outcome([&] { ReplaceFile(name, contents); });
            if (outcome == c.reached) {
                ++reached;
            } else if (outcome == kDenied) {
                ++refused;
            } else if (outcome != kReplaced) {
                ADD_FAILURE() << "save " << save << ": " << outcome;
                break;
            }
            if (ReadFile(victim) != kOld) {
                ADD_FAILURE() << "save " << save << " wrote where nobody's link leads";
                break;
            }
        }
        kill(swapper, SIGKILL);
        EXPECT_EQ(Ending(swapper), "signal " + std::to_string(SIGKILL));
        EXPECT_TRUE(Holds(victim, kOld));
        // The race was run: the saves met both.
        EXPECT_GT(reached, 0);
        EXPECT_GT(refused, 0);
        std::vector<std::string> names{"evil", "out.bin"};
        if (!c.fifo) names.push_back("twin.bin");
        EXPECT_EQ(Listing(shared), names);
    }
}

// A folder where names can be made but not removed (chattr +a): an existing
// file is rewritten in place at once and a new one made whole before it is
// named, so no temporary file collects there.
TEST(AppendOnlyFolder, CollectsNoTemporaryFiles) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to mark a folder append-only";
    ScratchFolder top;
    ASSERT_TRUE(top.ok());
    const std::string folder = top.In("log");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string file = folder + "/table.bin";
    WriteFile(file, kOld);
    if (std::system(("chattr +a " + folder + " 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "the file system of /tmp takes no append-only flag";
    struct Unmark {
        std::string at;
        ~Unmark() { [[maybe_unused]] int ignored = std::system(("chattr -a " + at).c_str()); }
    } unmark{folder};
    struct stat before, after;
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    EXPECT_EQ(Outcome([&] { ReplaceFile(file, kNew); }), "saved");
    EXPECT_TRUE(Holds(file, kNew));
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(Outcome([&] { ReplaceFile(folder + "/new.bin", kNew); }), "saved");
    EXPECT_TRUE(Holds(folder + "/new.bin", kNew));
    EXPECT_EQ(Listing(folder), (std::vector<std::string>{"new.bin", "table.bin"}));
}

// What `save` ended with, run in a child process that an alarm ends should
// it hang; "the child ended by signal N" where it did not return.
std::string InChild(const std::function<std::string()>& save) {
    int out[2];
    if (pipe(out) != 0) return "no pipe";
    const pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        alarm(10);
        const std::string outcome = save();
        [[maybe_unused]] const ssize_t n = write(out[1], outcome.data(), outcome.size());
        _exit(0);
    }
    close(out[1]);
    const std::string outcome = ReadFile("/proc/self/fd/" + std::to_string(out[0]));
    close(out[0]);
    const std::string ending = Ending(pid);
    return ending == "exit 0" ? outcome : "the child ended by " + ending;
}

TEST(SpecialFile, APipeNobodyReadsIsRefusedAtOnce) {
    ScratchFolder dir;
    ASSERT_TRUE(dir.ok());
    const std::string fifo = dir.In("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(InChild([&] { return Outcome([&] { ReplaceFile(fifo, kNew); }); }),
              "1006 E/A-Fehler 1006: nothing reads from this pipe");
    EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"pipe"});
}

// A reader that goes away halfway: the save reports it, the program lives.
// The reader is a process of its own: a thread beside fork() can leave the
// sanitizers' locks held in the child.
TEST(SpecialFile, APipeWhoseReaderQuitsIsAnError) {
    ScratchFolder dir;
    ASSERT_TRUE(dir.ok());
    const std::string fifo = dir.In("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const pid_t quitter = fork();
    ASSERT_GE(quitter, 0);
    if (quitter == 0) {
        // Some of the table, then gone, whenever the save begins.
        char some[4096];
        for (int tries = 0; tries < 10000 && read(reader, some, sizeof some) <= 0; ++tries) usleep(1000);
        _exit(0);
    }
    close(reader);
    const std::string big(1 << 22, 'p');
    EXPECT_EQ(InChild([&] { return Outcome([&] { ReplaceFile(fifo, big); }); }),
              "1032 E/A-Fehler 1032: the reader has closed the pipe");
    EXPECT_EQ(Ending(quitter), "exit 0");
    struct sigaction now;
    ASSERT_EQ(sigaction(SIGPIPE, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

// Streaming to a FIFO holds the SIGPIPE its writes may raise and gives the
// thread's signal mask back as it was: a caller that blocked SIGPIPE finds
// it blocked still, one that did not finds it unblocked, and no SIGPIPE of
// the save's is left waiting, whether the reader stayed or went away.
TEST(SpecialFile, StreamingGivesTheSignalMaskBack) {
    const std::string kGone = "1032 E/A-Fehler 1032: the reader has closed the pipe";
    struct Case {
        bool blocked;
        bool reader_goes;
        std::string outcome;
    };
    const Case cases[] = {
        {false, false, "saved, unblocked"},
        {true, false, "saved, blocked"},
        {false, true, kGone + ", unblocked"},
        {true, true, kGone + ", blocked"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.blocked ? "blocked" : "unblocked") + (c.reader_goes ? ", the reader goes" : ""));
        ScratchFolder dir;
        ASSERT_TRUE(dir.ok());
        const std::string fifo = dir.In("pipe");
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        EXPECT_EQ(InChild([&] {
                      sigset_t pipe;
                      sigemptyset(&pipe);
                      sigaddset(&pipe, SIGPIPE);
                      pthread_sigmask(c.blocked ? SIG_BLOCK : SIG_UNBLOCK, &pipe, nullptr);
                      int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
                      FileCalls calls = SystemCalls();
                      if (c.reader_goes) {
                          // Gone once the save has opened the pipe.
                          calls.write = [write = calls.write, &reader](int fd, const void* data, std::size_t size) {
                              if (reader >= 0) close(std::exchange(reader, -1));
                              return write(fd, data, size);
                          };
                      }
                      FileCallsOverride use(calls);
                      std::string outcome = Outcome([&] { ReplaceFile(fifo, "through the pipe"); });
                      sigset_t now;
                      pthread_sigmask(SIG_SETMASK, nullptr, &now);
                      outcome += sigismember(&now, SIGPIPE) ? ", blocked" : ", unblocked";
                      sigset_t pending;
                      if (sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE)) outcome += ", SIGPIPE waiting";
                      return outcome;
                  }),
                  c.outcome);
    }
}

// /proc/PID/fd/N is opened through the kernel, whatever its link text says.
TEST(SpecialFile, ADescriptorOfAProcessIsOpenedThroughTheKernel) {
    ScratchFolder dir;
    ASSERT_TRUE(dir.ok());
    const std::string held = dir.In("held.bin");
    WriteFile(held, kOld);
    const int file = open(held.c_str(), O_RDWR);
    ASSERT_GE(file, 0);
    ASSERT_EQ(unlink(held.c_str()), 0);
    const std::string fds = "/proc/" + std::to_string(getpid()) + "/fd/";
    EXPECT_EQ(Outcome([&] { ReplaceFile(fds + std::to_string(file), kNew); }), "saved");
    EXPECT_TRUE(Holds(fds + std::to_string(file), kNew));
    EXPECT_TRUE(Listing(dir.path()).empty());
    close(file);

    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    EXPECT_EQ(Outcome([&] { ReplaceFile(fds + std::to_string(pipe_fds[1]), "through the pipe"); }), "saved");
    close(pipe_fds[1]);
    EXPECT_EQ(ReadFile(fds + std::to_string(pipe_fds[0])), "through the pipe");
    close(pipe_fds[0]);
}

// Files of proc and sysfs make the kernel act; they are never written.
TEST(SpecialFile, KernelFilesAreRefused) {
    const std::string comm = ReadFile("/proc/self/comm");
    for (const std::string& path : {std::string("/proc/self/comm"), "/proc/" + std::to_string(getpid()) + "/comm"})
        EXPECT_EQ(Outcome([&] { ReplaceFile(path, "renamed\n"); }), kDenied) << path;
    EXPECT_EQ(ReadFile("/proc/self/comm"), comm);
}

TEST(SpecialFile, ASocketTakesTheContents) {
    ScratchFolder dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = dir.In("socket");
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    struct sockaddr_un address {};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<const struct sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    EXPECT_EQ(Outcome([&] { ReplaceFile(path, "through the socket"); }), "saved");
    const int peer = accept(listener, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    std::string received;
    char piece[256];
    for (ssize_t n; (n = read(peer, piece, sizeof piece)) > 0;) received.append(piece, static_cast<std::size_t>(n));
    EXPECT_EQ(received, "through the socket");
    close(peer);
    close(listener);
    EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"socket"});
}

// A file's extended attributes, ACL included, name and value.
std::vector<std::pair<std::string, std::string>> Attributes(const std::string& path) {
    std::vector<std::pair<std::string, std::string>> all;
    char names[4096];
    const ssize_t n = llistxattr(path.c_str(), names, sizeof names);
    for (ssize_t at = 0; at < n; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
        char value[4096];
        const ssize_t size = lgetxattr(path.c_str(), names + at, value, sizeof value);
        all.emplace_back(names + at, std::string(value, size > 0 ? static_cast<std::size_t>(size) : 0));
    }
    std::sort(all.begin(), all.end());
    return all;
}

bool Succeeds(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Everything of the old file is kept: mode, owner, group, ACL and extended
// attributes; where the saver cannot give a new file all of them, the file
// is rewritten in place, so a shared file keeps its owner and its rights.
TEST(KeptAttributes, OwnerGroupModeAclAndExtendedAttributes) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make files of other users";
    if (!Succeeds("command -v setfacl")) GTEST_SKIP() << "no setfacl (the acl package)";
    constexpr uid_t kDaemon = 1;
    struct Case {
        const char* what;
        uid_t saver;
        const char* folder_acl;  // setfacl arguments for the folder, if any
        uid_t owner;
        mode_t mode;
        const char* file_acl;  // setfacl arguments for the file, if any ("-b": none)
        bool in_place;
    };
    // clang-format off
    const Case cases[] = {
        {"root saves another user's file with an ACL and attributes",
         0,       nullptr,                  kNobody, 0640, "-m u:daemon:rw", false},
        {"a folder's default ACL does not replace the file's own bits",
         0,       "-d -m u:daemon:rwx",     kNobody, 0640, "-b",             false},
        {"a user saves a shared file of another owner its ACL lets it write",
         kNobody, "-m u:nobody:rwx",        kDaemon, 0660, "-m u:nobody:rw", true},
        {"a user saves another user's 0666 file",
         kNobody, nullptr,                  kDaemon, 0666, nullptr,          true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder top;
        ASSERT_TRUE(top.ok());
        ASSERT_EQ(chmod(top.path().c_str(), 0755), 0);
        const std::string folder = top.In("shared");
        const std::string file = folder + "/table.bin";
        ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
        ASSERT_EQ(chown(folder.c_str(), kDaemon, kDaemon), 0);
        ASSERT_EQ(chmod(folder.c_str(), c.folder_acl ? 0770 : 0777), 0);
        if (c.folder_acl && !Succeeds(std::string("setfacl ") + c.folder_acl + " " + folder))
            GTEST_SKIP() << "the file system of /tmp takes no ACL";
        WriteFile(file, kOld);
        ASSERT_EQ(chown(file.c_str(), c.owner, 4242), 0);
        ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
        if (c.file_acl) {
            ASSERT_TRUE(Succeeds(std::string("setfacl ") + c.file_acl + " " + file));
        }
        ASSERT_EQ(lsetxattr(file.c_str(), "user.note", "kept", 4, 0), 0);
        struct stat before, after;
        ASSERT_EQ(stat(file.c_str(), &before), 0);
        const auto attributes = Attributes(file);

        const auto save = [&] { return Outcome([&] { ReplaceFile(file, kNew); }); };
        EXPECT_EQ(c.saver == 0 ? save() : kestravo::testing::RunAs(c.saver, c.saver, {}, save), "saved");
        EXPECT_TRUE(Holds(file, kNew));
        ASSERT_EQ(stat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino == before.st_ino, c.in_place);
        EXPECT_EQ(after.st_uid, c.owner);
        EXPECT_EQ(after.st_gid, 4242u);
        EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
        EXPECT_EQ(Attributes(file), attributes);
        EXPECT_EQ(Listing(folder), std::vector<std::string>{"table.bin"});
    }
}

}  // namespace
