// Saving into a file system that fails: full, read-only, or reached through
// a symbolic link. Every failed save must report the system's error, leave an
// existing file byte for byte as it was, keep a link a link, and leave no
// temporary file behind.

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "evaluator/errors.h"
#include "table/errors.h"
#include "forms/binary.h"
#include "save_test_support.h"

namespace {

using namespace kestravo;
namespace fs = std::filesystem;
using kestravo::testing::Listing;
using kestravo::testing::ReadFile;
using kestravo::testing::ScratchFolder;
using kestravo::testing::WriteFile;

const std::pair<int, std::string> kDiskFull{101, "Zu wenig Speicherplatz"};
const std::pair<int, std::string> kDenied{5, "Dateizugriff verweigert"};
const std::pair<int, std::string> kBadName{3, "Ungültiger Dateiname"};

// An old table with every kind of byte a save could disturb.
const std::string kOldBytes("\x00\x01\x7F\x80\xFF\xFE old table \x00", 19);

// 64 KiB, more than the small file system below can hold.
const std::vector<std::int16_t> kBigTable(32768, 0x1234);

std::pair<int, std::string> SaveError(const std::string& path, const std::vector<std::int16_t>& values) {
    try {
        WriteTableFile(path, values);
    } catch (const InOutError& e) {
        return {e.code(), e.what()};
    }
    return {0, "saved"};
}

// A tmpfs of 16 KiB, and a plain folder beside it for links into it.
class SmallFileSystem : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::string why = kestravo::testing::PrivateMountsUnavailable(); !why.empty()) GTEST_SKIP() << why;
        outside_ = outside_folder_.path();
        ASSERT_FALSE(outside_.empty());
        mount_ = outside_ + "/mnt";
        ASSERT_EQ(mkdir(mount_.c_str(), 0755), 0);
        if (mount("tmpfs", mount_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=16k,mode=0755") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
        mounted_ = true;
        old_ = mount_ + "/old.bin";
        WriteFile(old_, kOldBytes);
        ASSERT_EQ(symlink(old_.c_str(), Outside("link-to-old").c_str()), 0);
        ASSERT_EQ(symlink((mount_ + "/new.bin").c_str(), Outside("link-to-new").c_str()), 0);
    }

    void TearDown() override {
        if (mounted_) umount2(mount_.c_str(), MNT_DETACH);
    }

    std::string Outside(const std::string& name) const { return outside_ + "/" + name; }

    void MakeReadOnly() {
        ASSERT_EQ(mount(nullptr, mount_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0) << std::strerror(errno);
    }

    // Every way of saving there fails with `expected`, and afterwards the
    // old file, the links and the folder are exactly as before.
    void ExpectEverySaveFails(const std::vector<std::int16_t>& values, const std::pair<int, std::string>& expected) {
        for (const std::string& path : {old_, mount_ + "/new.bin", Outside("link-to-old"), Outside("link-to-new")})
            EXPECT_EQ(SaveError(path, values), expected) << path;
        EXPECT_EQ(ReadFile(old_), kOldBytes);
        EXPECT_EQ(Listing(mount_), std::vector<std::string>{"old.bin"});
        EXPECT_EQ(fs::read_symlink(Outside("link-to-old")), old_);
        EXPECT_EQ(fs::read_symlink(Outside("link-to-new")), mount_ + "/new.bin");
    }

    ScratchFolder outside_folder_;
    std::string outside_;
    std::string mount_;
    std::string old_;
    bool mounted_ = false;
};

TEST_F(SmallFileSystem, FullDisk) {
    ExpectEverySaveFails(kBigTable, kDiskFull);
    // What fits is saved: the full disk was the only fault.
    EXPECT_EQ(SaveError(old_, {1, 2}), std::make_pair(0, std::string("saved")));
    EXPECT_EQ(ReadFile(old_), std::string("\x00\x01\x00\x02", 4));
}

// A file with a second name is written in place; the full disk must show
// before a byte of it changes.
TEST_F(SmallFileSystem, FullDiskInPlace) {
    ASSERT_EQ(link(old_.c_str(), (mount_ + "/twin.bin").c_str()), 0);
    EXPECT_EQ(SaveError(old_, kBigTable), kDiskFull);
    EXPECT_EQ(ReadFile(old_), kOldBytes);
    EXPECT_EQ(Listing(mount_), (std::vector<std::string>{"old.bin", "twin.bin"}));
}

// A file bind-mounted over another cannot be renamed over (EBUSY), as in a
// container; it is written in place, and its source sees the new table.
TEST_F(SmallFileSystem, BindMountedFile) {
    const std::string source = Outside("source.bin");
    const std::string bound = mount_ + "/bound.bin";
    WriteFile(source, kOldBytes);
    WriteFile(bound, "");
    ASSERT_EQ(mount(source.c_str(), bound.c_str(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
    EXPECT_EQ(SaveError(bound, {1, 2}), std::make_pair(0, std::string("saved")));
    umount2(bound.c_str(), MNT_DETACH);
    EXPECT_EQ(ReadFile(source), std::string("\x00\x01\x00\x02", 4));
    EXPECT_EQ(Listing(mount_), (std::vector<std::string>{"bound.bin", "old.bin"}));
}

TEST_F(SmallFileSystem, ReadOnly) {
    MakeReadOnly();
    // Even a table that would fit.
    ExpectEverySaveFails({1, 2}, kDenied);
    ExpectEverySaveFails(kBigTable, kDenied);
}

// Links that lead where no file can be written: the save fails and the link
// still points where it did.
TEST(SaveThroughLink, FailsAndKeepsTheLink) {
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.ok());
    const std::string& dir = scratch.path();
    fs::create_directory(dir + "/folder");
    WriteFile(dir + "/plain", kOldBytes);
    struct Case {
        std::string target;
        std::pair<int, std::string> error;
    } cases[] = {
        {"/dev/full", kDiskFull},
        {dir + "/missing/folder/table.bin", kBadName},
        {"folder", kDenied},
        {"plain/table.bin", kBadName},
    };
    for (const Case& c : cases) {
        const std::string link = dir + "/link";
        ASSERT_EQ(symlink(c.target.c_str(), link.c_str()), 0);
        EXPECT_EQ(SaveError(link, kBigTable), c.error) << c.target;
        EXPECT_EQ(fs::read_symlink(link), c.target);
        fs::remove(link);
    }
    EXPECT_EQ(ReadFile(dir + "/plain"), kOldBytes);
    EXPECT_TRUE(fs::is_empty(dir + "/folder"));
    EXPECT_EQ(Listing(dir), (std::vector<std::string>{"folder", "plain"}));
}

// Saving as a user who is not root, where permission is the point. The old
// file is root's unless a row says otherwise.
TEST(SaveAsAnotherUser, PermissionDecidesAndTheFileKeepsWhatItHad) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make files of other users and to become one";
    using kestravo::testing::kNobody;
    constexpr gid_t kShared = 4242;
    const std::string kNew("\x00\x01\x00\x02", 4);
    struct Case {
        const char* what;
        mode_t folder_mode;
        mode_t file_mode;
        uid_t owner;
        gid_t group;
        std::vector<gid_t> groups;
        std::string outcome;
        bool in_place;
    } cases[] = {
        {"write-protected file in a writable folder", 0777, 0444, kNobody, kNobody, {}, "5 Dateizugriff verweigert", false},
        {"another user's file it may not write", 0777, 0644, 0, 0, {}, "5 Dateizugriff verweigert", false},
        {"writable file in a read-only folder", 0555, 0666, 0, 0, {}, "saved", true},
        {"sticky folder of another owner", 01777, 0666, 0, 0, {}, "saved", true},
        // Replaced, it would become the saver's.
        {"another user's file of a group the user is in", 0777, 0664, 0, kShared, {kShared}, "saved", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kestravo::testing::ScratchFolder top;
        ASSERT_TRUE(top.ok());
        ASSERT_EQ(chmod(top.path().c_str(), 0755), 0);
        const std::string folder = top.In("place");
        const std::string file = folder + "/table.bin";
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        WriteFile(file, kOldBytes);
        ASSERT_EQ(chown(file.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(chmod(file.c_str(), c.file_mode), 0);
        ASSERT_EQ(chmod(folder.c_str(), c.folder_mode), 0);
        struct stat before, after;
        ASSERT_EQ(stat(file.c_str(), &before), 0);

        const std::string outcome = kestravo::testing::RunAs(kNobody, kNobody, c.groups, [&] {
            return kestravo::testing::Outcome([&] { WriteTableFile(file, std::vector<std::int16_t>{1, 2}); });
        });
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(ReadFile(file), c.outcome == "saved" ? kNew : kOldBytes);
        EXPECT_EQ(Listing(folder), std::vector<std::string>{"table.bin"});
        ASSERT_EQ(stat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & 07777, c.file_mode);
        EXPECT_EQ(after.st_gid, c.group);
        EXPECT_EQ(after.st_uid, c.owner);
        if (c.outcome == "saved") {
            EXPECT_EQ(after.st_ino == before.st_ino, c.in_place);
        }
    }
}

// Root gives a replaced file back to its owner and group.
TEST(SaveAsRoot, ReplacedFileKeepsItsOwner) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file away";
    kestravo::testing::ScratchFolder dir;
    ASSERT_TRUE(dir.ok());
    const std::string file = dir.In("table.bin");
    WriteFile(file, kOldBytes);
    ASSERT_EQ(chown(file.c_str(), kestravo::testing::kNobody, 4242), 0);
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    struct stat before, after;
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    EXPECT_EQ(SaveError(file, {1, 2}), std::make_pair(0, std::string("saved")));
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, kestravo::testing::kNobody);
    EXPECT_EQ(after.st_gid, 4242u);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
}

}  // namespace
