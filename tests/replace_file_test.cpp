// Saving with system calls that fail as a disk or a file system would: every
// failure reports its file error, leaves the old file byte for byte and
// leaves no temporary file; where a rename cannot serve, the file is written
// in place.

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/falloc.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "save_test_support.h"
#include "table/errors.h"
#include "files/compare_file.h"
#include "files/posix_file.h"
#include "files/replace_file.h"

namespace {

using namespace kestravo;
using kestravo::testing::Holds;
using kestravo::testing::kOld;
using kestravo::testing::Listing;
using kestravo::testing::Outcome;
using kestravo::testing::ReadFile;
using kestravo::testing::ScratchFolder;
using kestravo::testing::WriteFile;

// Larger than one piece of a write, so a fault can fall halfway.
const std::string kNew(200000, 'n');

// O_TMPFILE holds O_DIRECTORY, which opening a folder uses too.
bool Unnamed(int flags) { return (flags & O_TMPFILE) == O_TMPFILE; }

// A file system without unnamed files: O_TMPFILE is refused.
void WithoutUnnamedFiles(FileCalls& c) {
    c.openat = [open = c.openat](int dir, const char* name, int flags, mode_t mode) {
        if (Unnamed(flags)) {
            errno = EOPNOTSUPP;
            return -1;
        }
        return open(dir, name, flags, mode);
    };
}

// A system without /proc: the kernel's links to open files are not there.
void WithoutProc(FileCalls& c) {
    const auto proc = [](const char* path) { return std::string_view(path).starts_with("/proc/"); };
    c.openat = [open = c.openat, proc](int dir, const char* name, int flags, mode_t mode) {
        if (proc(name)) {
            errno = ENOENT;
            return -1;
        }
        return open(dir, name, flags, mode);
    };
    c.faccessat = [access = c.faccessat, proc](int dir, const char* name, int mode, int flags) {
        if (proc(name)) {
            errno = ENOENT;
            return -1;
        }
        return access(dir, name, mode, flags);
    };
    c.listxattr = [list = c.listxattr, proc](const char* path, char* names, std::size_t size) -> ssize_t {
        if (proc(path)) {
            errno = ENOENT;
            return -1;
        }
        return list(path, names, size);
    };
    c.linkat = [link = c.linkat, proc](int from_dir, const char* from, int to_dir, const char* to, int flags) {
        if (proc(from)) {
            errno = ENOENT;
            return -1;
        }
        return link(from_dir, from, to_dir, to, flags);
    };
}

// The first write is interrupted by a signal before it writes anything.
void InterruptedOnce(FileCalls& c) {
    c.write = [write = c.write, calls = 0](int fd, const void* data, std::size_t size) mutable -> ssize_t {
        if (calls++ == 0) {
            errno = EINTR;
            return -1;
        }
        return write(fd, data, size);
    };
}

// Every close fails after closing, as close reports a write that failed late.
void ClosingWith(FileCalls& c, int error_number) {
    c.close = [close = c.close, error_number](int fd) {
        close(fd);
        errno = error_number;
        return -1;
    };
}

// A reservation (fallocate keeping the size) made by `reserve`.
void Reserving(FileCalls& c, std::function<int(int, int, off_t, off_t)> reserve) {
    c.fallocate = [fallocate = c.fallocate, reserve](int fd, int mode, off_t offset, off_t length) {
        return (mode == FALLOC_FL_KEEP_SIZE ? reserve : fallocate)(fd, mode, offset, length);
    };
}

template <typename F>
std::function<F> Failing(int error_number, auto result) {
    return [error_number, result](auto...) {
        errno = error_number;
        return result;
    };
}

struct Fault {
    const char* what;
    std::function<void(FileCalls&)> inject;
    bool second_name;  // a hard link, which is written in place
    std::string outcome;
    int os_error;
};

class SaveFault : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.ok());
        WriteFile(Path(), kOld);
    }
    std::string Path() const { return dir_.In("table.bin"); }

    // The save under `inject`: its outcome and the errno it carried.
    std::pair<std::string, int> Save(const std::function<void(FileCalls&)>& inject) {
        FileCalls calls = SystemCalls();
        inject(calls);
        FileCallsOverride use(calls);
        int os_error = 0;
        std::string outcome = Outcome([&] {
            try {
                ReplaceFile(Path(), kNew);
            } catch (const InOutError& e) {
                os_error = e.os_error();
                throw;
            }
        });
        return {outcome, os_error};
    }

    ScratchFolder dir_;
};

TEST_F(SaveFault, EachFailureKeepsTheOldFileAndLeavesNothing) {
    const std::string io = "1005 E/A-Fehler 1005";
    const std::string full = "101 Zu wenig Speicherplatz";
    const std::string invalid = "1022 E/A-Fehler 1022";
    const Fault faults[] = {
        {"write EIO", [](FileCalls& c) { c.write = Failing<ssize_t(int, const void*, std::size_t)>(EIO, -1); }, false,
         io, EIO},
        {"write EIO, named temporary",
         [](FileCalls& c) {
             WithoutUnnamedFiles(c);
             c.write = Failing<ssize_t(int, const void*, std::size_t)>(EIO, -1);
         },
         false, io, EIO},
        {"write takes nothing",
         [](FileCalls& c) { c.write = [](int, const void*, std::size_t) -> ssize_t { return 0; }; }, false, full, 0},
        {"write halfway, then full",
         [](FileCalls& c) {
             c.write = [write = c.write, calls = 0](int fd, const void* data, std::size_t size) mutable -> ssize_t {
                 if (calls++ == 0) return write(fd, data, size / 2);
                 errno = ENOSPC;
                 return -1;
             };
         },
         false, full, ENOSPC},
        {"fsync EIO", [](FileCalls& c) { c.fsync = Failing<int(int)>(EIO, -1); }, false, io, EIO},
        // EINVAL from a call on data says nothing about the name.
        {"write EINVAL", [](FileCalls& c) { c.write = Failing<ssize_t(int, const void*, std::size_t)>(EINVAL, -1); },
         false, invalid, EINVAL},
        {"fsync EINVAL", [](FileCalls& c) { c.fsync = Failing<int(int)>(EINVAL, -1); }, false, invalid, EINVAL},
        {"close EINVAL", [](FileCalls& c) { ClosingWith(c, EINVAL); }, false, invalid, EINVAL},
        {"close EIO", [](FileCalls& c) { ClosingWith(c, EIO); }, false, io, EIO},
        {"unnamed file EIO",
         [](FileCalls& c) {
             c.openat = [open = c.openat](int dir, const char* name, int flags, mode_t mode) {
                 if (Unnamed(flags)) {
                     errno = EIO;
                     return -1;
                 }
                 return open(dir, name, flags, mode);
             };
         },
         false, io, EIO},
        {"link into the folder, folder full",
         [](FileCalls& c) { c.linkat = Failing<int(int, const char*, int, const char*, int)>(ENOSPC, -1); }, false,
         full, ENOSPC},
        {"rename EIO", [](FileCalls& c) { c.renameat = Failing<int(int, const char*, int, const char*)>(EIO, -1); },
         false, io, EIO},
        {"rename EIO, named temporary",
         [](FileCalls& c) {
             WithoutUnnamedFiles(c);
             c.renameat = Failing<int(int, const char*, int, const char*)>(EIO, -1);
         },
         false, io, EIO},
        {"in place, no space to reserve",
         [](FileCalls& c) { Reserving(c, Failing<int(int, int, off_t, off_t)>(ENOSPC, -1)); }, true, full, ENOSPC},
        {"in place, no space to make shared blocks its own",
         [](FileCalls& c) {
             c.fallocate = [fallocate = c.fallocate](int fd, int mode, off_t offset, off_t length) {
                 if (mode != FALLOC_FL_UNSHARE_RANGE) return fallocate(fd, mode, offset, length);
                 errno = ENOSPC;
                 return -1;
             };
         },
         true, full, ENOSPC},
        // A reservation that lengthened the file before it ran out.
        {"in place, reserved in part",
         [](FileCalls& c) {
             Reserving(c, [](int fd, int, off_t, off_t length) {
                 if (ftruncate(fd, length / 2) != 0) return -1;
                 errno = EDQUOT;
                 return -1;
             });
         },
         true, full, EDQUOT},
        {"in place, fsync EIO", [](FileCalls& c) { c.fsync = Failing<int(int)>(EIO, -1); }, true, io, EIO},
        // Without fallocate the part beyond the old end is written first.
        {"in place, no reservation, full beyond the old end",
         [](FileCalls& c) {
             c.fallocate = Failing<int(int, int, off_t, off_t)>(EOPNOTSUPP, -1);
             c.write = [write = c.write, calls = 0](int fd, const void* data, std::size_t size) mutable -> ssize_t {
                 if (calls++ == 1) {
                     errno = ENOSPC;
                     return -1;
                 }
                 return write(fd, data, size / 2);
             };
         },
         true, full, ENOSPC},
        {"in place, size before reserving EIO",
         [](FileCalls& c) { c.fstat = Failing<int(int, struct stat*)>(EIO, -1); }, true, io, EIO},
        {"looking up the name EIO",
         [](FileCalls& c) {
             c.openat = [open = c.openat](int dir, const char* name, int flags, mode_t mode) {
                 if ((flags & O_PATH) && std::string_view(name) == "table.bin") {
                     errno = EIO;
                     return -1;
                 }
                 return open(dir, name, flags, mode);
             };
         },
         false, io, EIO},
        {"access check EACCES",
         [](FileCalls& c) { c.faccessat = Failing<int(int, const char*, int, int)>(EACCES, -1); }, false,
         "5 Dateizugriff verweigert", EACCES},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.what);
        WriteFile(Path(), kOld);
        std::vector<std::string> names{"table.bin"};
        if (f.second_name) {
            ASSERT_EQ(link(Path().c_str(), dir_.In("twin.bin").c_str()), 0);
            names.push_back("twin.bin");
        }
        const auto [outcome, os_error] = Save(f.inject);
        EXPECT_EQ(outcome, f.outcome);
        EXPECT_EQ(os_error, f.os_error);
        // A failed fsync in place comes after the contents changed; only the
        // report matters there.
        if (f.os_error != EIO || !f.second_name) {
            EXPECT_TRUE(Holds(Path(), kOld));
        }
        EXPECT_EQ(Listing(dir_.path()), names);
        if (f.second_name) unlink(dir_.In("twin.bin").c_str());
    }
}

// A rename the system refuses, a folder that takes no new file, a file
// system that cannot reserve space: the file itself is rewritten, shorter or
// longer than it was.
TEST_F(SaveFault, WhereNoRenameServesTheFileIsWrittenInPlace) {
    const std::pair<const char*, std::function<void(FileCalls&)>> faults[] = {
        {"rename EBUSY (a bind-mounted file)",
         [](FileCalls& c) { c.renameat = Failing<int(int, const char*, int, const char*)>(EBUSY, -1); }},
        {"rename EXDEV",
         [](FileCalls& c) { c.renameat = Failing<int(int, const char*, int, const char*)>(EXDEV, -1); }},
        {"an attribute the new file cannot take",
         [](FileCalls& c) {
             c.listxattr = [](const char*, char* names, std::size_t size) -> ssize_t {
                 if (size >= 7) std::memcpy(names, "user.x", 7);
                 return 7;
             };
             c.getxattr = [](const char*, const char*, void*, std::size_t) -> ssize_t { return 0; };
             c.fsetxattr = Failing<int(int, const char*, const void*, std::size_t, int)>(EPERM, -1);
         }},
        {"rename EPERM (a sticky folder)",
         [](FileCalls& c) { c.renameat = Failing<int(int, const char*, int, const char*)>(EPERM, -1); }},
        {"no new file in the folder",
         [](FileCalls& c) {
             c.openat = [open = c.openat](int dir, const char* name, int flags, mode_t mode) {
                 if ((flags & O_CREAT) || Unnamed(flags)) {
                     errno = EACCES;
                     return -1;
                 }
                 return open(dir, name, flags, mode);
             };
             c.fallocate = Failing<int(int, int, off_t, off_t)>(EOPNOTSUPP, -1);
         }},
    };
    for (const auto& [what, inject] : faults) {
        for (const std::string& contents : {std::string("short"), kNew}) {
            SCOPED_TRACE(what);
            WriteFile(Path(), kOld);
            struct stat before, after;
            ASSERT_EQ(stat(Path().c_str(), &before), 0);
            FileCalls calls = SystemCalls();
            inject(calls);
            FileCallsOverride use(calls);
            EXPECT_EQ(Outcome([&] { ReplaceFile(Path(), contents); }), "saved");
            EXPECT_TRUE(Holds(Path(), contents));
            ASSERT_EQ(stat(Path().c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(Listing(dir_.path()), std::vector<std::string>{"table.bin"});
        }
    }
}

// Without unnamed files, or without a way to name one, a named temporary
// file takes their place, and the signals it set up are given back.
TEST_F(SaveFault, NamedTemporaryWhereUnnamedFilesCannotServe) {
    const std::pair<const char*, std::function<void(FileCalls&)>> ways[] = {
        {"no O_TMPFILE", WithoutUnnamedFiles},
        {"no /proc and no privilege to link a descriptor",
         [](FileCalls& c) { c.linkat = Failing<int(int, const char*, int, const char*, int)>(ENOENT, -1); }},
    };
    for (const auto& [what, inject] : ways) {
        SCOPED_TRACE(what);
        WriteFile(Path(), kOld);
        ASSERT_EQ(chmod(Path().c_str(), 0640), 0);
        std::vector<std::string> created;
        FileCalls calls = SystemCalls();
        inject(calls);
        calls.openat = [open = calls.openat, &created](int dir, const char* name, int flags, mode_t mode) {
            if (flags & O_CREAT) created.push_back(name);
            return open(dir, name, flags, mode);
        };
        FileCallsOverride use(calls);
        EXPECT_EQ(Outcome([&] { ReplaceFile(Path(), kNew); }), "saved");
        EXPECT_TRUE(Holds(Path(), kNew));
        ASSERT_EQ(created.size(), 1u);
        EXPECT_TRUE(created[0].starts_with(".kestravo-")) << created[0];
        struct stat st;
        ASSERT_EQ(stat(Path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_EQ(Listing(dir_.path()), std::vector<std::string>{"table.bin"});
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGUSR1, SIGALRM, SIGRTMAX}) {
            struct sigaction now;
            ASSERT_EQ(sigaction(s, nullptr, &now), 0);
            EXPECT_EQ(now.sa_handler, SIG_DFL) << s;
        }
    }
}

// Another file or a link put under the name after the save looked at it and
// before it rewrites it in place (here, as the access is checked): the file
// looked at is the one written, through the kernel's link to it; without
// /proc, through its name only while that still holds it, never following a
// link there.
TEST_F(SaveFault, TheFileLookedAtIsTheFileRewritten) {
    const std::string kReplaced = "1011 E/A-Fehler 1011: the file was replaced during the save";
    enum Put { kNothing, kFile, kLink };
    struct Case {
        const char* what;
        bool proc;
        Put put;
        std::string outcome;
    };
    const Case cases[] = {
        {"nothing put there", true, kNothing, "saved"},
        {"another file put there", true, kFile, "saved"},
        {"a link put there", true, kLink, "saved"},
        {"without /proc, nothing put there", false, kNothing, "saved"},
        {"without /proc, another file put there", false, kFile, kReplaced},
        {"without /proc, a link put there", false, kLink, kReplaced},
    };
    const std::string twin = dir_.In("twin.bin");
    const std::string other = dir_.In("other.bin");
    const std::string kOther = "another file";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unlink(Path().c_str());
        unlink(twin.c_str());
        WriteFile(Path(), kOld);
        ASSERT_EQ(link(Path().c_str(), twin.c_str()), 0);
        WriteFile(other, kOther);
        FileCalls calls = SystemCalls();
        if (!c.proc) WithoutProc(calls);
        calls.faccessat = [access = calls.faccessat, put = c.put, &other, this](int dir, const char* name, int mode,
                                                                               int flags) mutable {
            if (put == kFile) {
                EXPECT_EQ(rename(other.c_str(), Path().c_str()), 0);
            }
            if (put == kLink) {
                EXPECT_EQ(symlink(other.c_str(), dir_.In("link").c_str()), 0);
                EXPECT_EQ(rename(dir_.In("link").c_str(), Path().c_str()), 0);
            }
            put = kNothing;
            return access(dir, name, mode, flags);
        };
        FileCallsOverride use(calls);
        EXPECT_EQ(Outcome([&] { ReplaceFile(Path(), kNew); }), c.outcome);
        EXPECT_TRUE(Holds(twin, c.outcome == "saved" ? kNew : kOld));
        // What was put there is as it was, and so is what a link there leads to.
        EXPECT_TRUE(Holds(Path(), c.put == kNothing ? kNew : kOther));
    }
}

// A new file that cannot have the old one's owner and group would give the
// file away: it is rewritten in place instead. Permission bits refused (as
// FAT refuses them) are no error.
TEST_F(SaveFault, OwnerRefusedGoesInPlaceAndModesRefusedAreNoError) {
    struct stat st;
    ASSERT_EQ(stat(Path().c_str(), &st), 0);
    for (const bool owner_refused : {true, false}) {
        SCOPED_TRACE(owner_refused ? "another owner's file" : "modes refused");
        WriteFile(Path(), kOld);
        struct stat before, after;
        ASSERT_EQ(stat(Path().c_str(), &before), 0);
        std::vector<std::pair<uid_t, gid_t>> chowns;
        FileCalls calls = SystemCalls();
        calls.fchown = [&](int, uid_t uid, gid_t gid) {
            chowns.emplace_back(uid, gid);
            errno = EPERM;
            return -1;
        };
        // The file the save looks at is held as it is looked up.
        int held = -1;
        if (owner_refused) {
            calls.openat = [open = calls.openat, &held](int dir, const char* name, int flags, mode_t mode) {
                const int fd = open(dir, name, flags, mode);
                if ((flags & O_PATH) && std::string_view(name) == "table.bin") held = fd;
                return fd;
            };
            calls.fstat = [fstat = calls.fstat, &held](int fd, struct stat* s) {
                const int result = fstat(fd, s);
                if (result == 0 && fd == held) ++s->st_uid;
                return result;
            };
        } else {
            calls.fchmod = Failing<int(int, mode_t)>(EPERM, -1);
        }
        FileCallsOverride use(calls);
        EXPECT_EQ(Outcome([&] { ReplaceFile(Path(), kNew); }), "saved");
        EXPECT_TRUE(Holds(Path(), kNew));
        ASSERT_EQ(stat(Path().c_str(), &after), 0);
        EXPECT_EQ(after.st_ino == before.st_ino, owner_refused);
        using Chowns = std::vector<std::pair<uid_t, gid_t>>;
        EXPECT_EQ(chowns, (owner_refused ? Chowns{{st.st_uid + 1, st.st_gid}} : Chowns{}));
        EXPECT_EQ(Listing(dir_.path()), std::vector<std::string>{"table.bin"});
    }
}

// Without /proc the old file's attributes are read from the file itself, and
// the new file has them.
TEST_F(SaveFault, WithoutProcTheAttributesComeFromTheFile) {
    if (lsetxattr(Path().c_str(), "user.note", "kept", 4, 0) != 0)
        GTEST_SKIP() << "no user attributes in /tmp: " << std::strerror(errno);
    struct stat before, after;
    ASSERT_EQ(stat(Path().c_str(), &before), 0);
    FileCalls calls = SystemCalls();
    calls.listxattr = Failing<ssize_t(const char*, char*, std::size_t)>(ENOENT, -1);
    calls.getxattr = Failing<ssize_t(const char*, const char*, void*, std::size_t)>(ENOENT, -1);
    FileCallsOverride use(calls);
    EXPECT_EQ(Outcome([&] { ReplaceFile(Path(), kNew); }), "saved");
    EXPECT_TRUE(Holds(Path(), kNew));
    ASSERT_EQ(stat(Path().c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    char value[16];
    const ssize_t n = lgetxattr(Path().c_str(), "user.note", value, sizeof value);
    EXPECT_EQ(std::string(value, n > 0 ? static_cast<std::size_t>(n) : 0), "kept");
}

// Refusals and interruptions a save gets past: each still saves the new
// contents and leaves nothing else in the folder.
TEST_F(SaveFault, WhatASaveGetsPast) {
    const std::pair<const char*, std::function<void(FileCalls&)>> ways[] = {
        // A folder we may write but not read: its names can still be looked up.
        {"folder's read-only open EACCES",
         [](FileCalls& c) {
             c.openat = [open = c.openat](int dir, const char* name, int flags, mode_t mode) {
                 if ((flags & O_DIRECTORY) && !Unnamed(flags) && !(flags & O_PATH)) {
                     errno = EACCES;
                     return -1;
                 }
                 return open(dir, name, flags, mode);
             };
         }},
        // As a file system answers that links no descriptor.
        {"linkat EPERM",
         [](FileCalls& c) { c.linkat = Failing<int(int, const char*, int, const char*, int)>(EPERM, -1); }},
        {"no /proc", WithoutProc},
        {"write interrupted once", InterruptedOnce},
        {"write interrupted once, named temporary",
         [](FileCalls& c) {
             WithoutUnnamedFiles(c);
             InterruptedOnce(c);
         }},
    };
    for (const auto& [what, inject] : ways) {
        SCOPED_TRACE(what);
        WriteFile(Path(), kOld);
        EXPECT_EQ(Save(inject).first, "saved");
        EXPECT_TRUE(Holds(Path(), kNew));
        EXPECT_EQ(Listing(dir_.path()), std::vector<std::string>{"table.bin"});
    }
}

// Whoever made a file under the temporary name first keeps it: the save
// takes another name, made or linked.
TEST_F(SaveFault, AFilePlantedUnderTheTemporaryNameIsLeftAlone) {
    const std::string kPlanted = "someone else's";
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "linking the unnamed file" : "creating a named temporary");
        ScratchFolder folder;
        ASSERT_TRUE(folder.ok());
        const std::string path = folder.In("table.bin");
        WriteFile(path, kOld);
        std::string planted;
        const auto plant = [&](const char* name) {
            if (!planted.empty()) return;
            planted = name;
            WriteFile(folder.In(planted), kPlanted);
        };
        FileCalls calls = SystemCalls();
        if (unnamed) {
            calls.linkat = [link = calls.linkat, &plant](int from_dir, const char* from, int to_dir, const char* to,
                                                         int flags) {
                plant(to);
                return link(from_dir, from, to_dir, to, flags);
            };
        } else {
            WithoutUnnamedFiles(calls);
            calls.openat = [open = calls.openat, &plant](int dir, const char* name, int flags, mode_t mode) {
                if (flags & O_CREAT) plant(name);
                return open(dir, name, flags, mode);
            };
        }
        FileCallsOverride use(calls);
        EXPECT_EQ(Outcome([&] { ReplaceFile(path, kNew); }), "saved");
        ASSERT_TRUE(planted.starts_with(".kestravo-")) << planted;
        EXPECT_TRUE(Holds(path, kNew));
        EXPECT_TRUE(Holds(folder.In(planted), kPlanted));
        EXPECT_EQ(Listing(folder.path()), (std::vector<std::string>{planted, "table.bin"}));
    }
}

std::string Octal(mode_t mode) {
    char text[8];
    return std::string(text, std::to_chars(text, text + sizeof text, mode, 8).ptr);
}

// A capability set, as setcap would give an executable.
std::string Capabilities() {
    vfs_cap_data caps{};
    caps.magic_etc = VFS_CAP_REVISION_2 | VFS_CAP_FLAGS_EFFECTIVE;
    caps.data[0].permitted = 1u << CAP_NET_BIND_SERVICE;
    return std::string(reinterpret_cast<const char*>(&caps), XATTR_CAPS_SZ_2);
}

// A write by someone without the privilege to keep them clears the set-user
// and set-group bits, and any write clears capabilities, a reservation too.
// A replace gives them to the new file after its contents; a rewrite in
// place gives them back, also where it fails after a reservation took them.
// Capabilities only root may set, so only root's saves keep them.
TEST_F(SaveFault, WhatAWriteClearsSurvivesTheSave) {
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(dir_.path().c_str(), kestravo::testing::kNobody, kestravo::testing::kNobody), 0);
    }
    const std::string kFull = "101 Zu wenig Speicherplatz";
    const std::string twin = dir_.In("twin.bin");
    for (const bool in_place : {false, true}) {
        for (const bool failing : {false, true}) {
            if (failing && !in_place) continue;
            for (const mode_t mode : {04755, 02775, 01644, 07750}) {
                SCOPED_TRACE(std::string(in_place ? "in place" : "replaced") + (failing ? ", failing" : "") +
                             ", mode " + Octal(mode));
                // As the saver: the outcome, the mode and whether the file has its capabilities.
                const auto save = [&, in_place, failing, mode](bool with_capabilities) {
                    unlink(twin.c_str());
                    WriteFile(Path(), kOld);
                    if (in_place && link(Path().c_str(), twin.c_str()) != 0) return std::string("no second name");
                    const std::string caps = Capabilities();
                    if (with_capabilities && setxattr(Path().c_str(), "security.capability", caps.data(), caps.size(), 0) != 0)
                        return std::string("no capabilities: ") + std::strerror(errno);
                    if (chmod(Path().c_str(), mode) != 0) return std::string("no mode");
                    FileCalls calls = SystemCalls();
                    if (failing) {
                        Reserving(calls, [](int fd, int, off_t, off_t) {
                            struct stat st;
                            if (fstat(fd, &st) != 0 || ftruncate(fd, st.st_size) != 0) return -1;
                            errno = ENOSPC;
                            return -1;
                        });
                    }
                    FileCallsOverride use(calls);
                    std::string outcome = Outcome([&] { ReplaceFile(Path(), kNew); });
                    struct stat st;
                    if (stat(Path().c_str(), &st) != 0) return outcome + ", no file";
                    outcome += ", mode " + Octal(st.st_mode & 07777);
                    if (ReadFile(Path()) != (failing ? kOld : kNew)) outcome += ", other contents";
                    char now[64];
                    const ssize_t n = getxattr(Path().c_str(), "security.capability", now, sizeof now);
                    if (with_capabilities && std::string(now, n > 0 ? static_cast<std::size_t>(n) : 0) != caps)
                        outcome += ", capabilities lost";
                    return outcome;
                };
                const std::string expected = (failing ? kFull : "saved") + ", mode " + Octal(mode);
                EXPECT_EQ(save(root), expected);
                if (root) {
                    ASSERT_EQ(chown(Path().c_str(), kestravo::testing::kNobody, kestravo::testing::kNobody), 0);
                    EXPECT_EQ(kestravo::testing::RunAs(kestravo::testing::kNobody, kestravo::testing::kNobody, {},
                                                       [&] { return save(false); }),
                              expected)
                        << "as nobody";
                    ASSERT_EQ(chown(Path().c_str(), 0, 0), 0);
                }
            }
        }
    }
}

// The new file of an existing one holds the new contents before it has the
// old file's mode: until then only the saver may read it, whatever the umask.
TEST_F(SaveFault, TheNewFileIsTheSaversAloneUntilItHasTheOldMode) {
    const mode_t umask_was = umask(0);
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed file" : "named temporary");
        WriteFile(Path(), kOld);
        ASSERT_EQ(chmod(Path().c_str(), 0600), 0);
        std::vector<std::string> seen;
        FileCalls calls = SystemCalls();
        if (!unnamed) WithoutUnnamedFiles(calls);
        calls.write = [write = calls.write, &seen](int fd, const void* data, std::size_t size) {
            struct stat st;
            if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0)
                seen.push_back("written while mode " + Octal(st.st_mode & 07777));
            return write(fd, data, size);
        };
        FileCallsOverride use(calls);
        EXPECT_EQ(Outcome([&] { ReplaceFile(Path(), kNew); }), "saved");
        EXPECT_EQ(seen, std::vector<std::string>{});
    }
    umask(umask_was);
}

// A file system without locks (ENOLCK, as NFS without its lock service; or
// EINVAL, EOPNOTSUPP) is rewritten in place without one; a lock that fails
// otherwise fails the save before a byte changes.
TEST_F(SaveFault, WithoutLocksTheRewriteGoesOnWithoutOne) {
    const std::pair<int, std::string> locks[] = {
        {ENOLCK, "saved"},
        {EINVAL, "saved"},
        {EOPNOTSUPP, "saved"},
        {EIO, "1005 E/A-Fehler 1005"},
    };
    ASSERT_EQ(link(Path().c_str(), dir_.In("twin.bin").c_str()), 0);
    for (const auto& [error_number, outcome] : locks) {
        SCOPED_TRACE(std::strerror(error_number));
        WriteFile(Path(), kOld);
        FileCalls calls = SystemCalls();
        calls.lock = Failing<int(int, struct flock*)>(error_number, -1);
        FileCallsOverride use(calls);
        EXPECT_EQ(Outcome([&] { ReplaceFile(Path(), kNew); }), outcome);
        EXPECT_TRUE(Holds(Path(), outcome == "saved" ? kNew : kOld));
        EXPECT_EQ(Listing(dir_.path()), (std::vector<std::string>{"table.bin", "twin.bin"}));
    }
}

// The contents are on the disk before the rename, the rename after it, once.
// A large file is sent on to the disk as it is written, in order and whole
// up to the last few megabytes, which the flush takes; the advice failing
// fails nothing.
TEST_F(SaveFault, ALargeFileGoesToTheDiskAsItIsWritten) {
    const std::string contents(20 << 20, 'w');
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed file" : "named temporary");
        WriteFile(Path(), kOld);
        std::vector<std::pair<off_t, off_t>> sent;
        FileCalls calls = SystemCalls();
        if (!unnamed) WithoutUnnamedFiles(calls);
        calls.start_writeback = [&sent](int, off_t offset, off_t length) {
            sent.emplace_back(offset, length);
            errno = EIO;
            return -1;
        };
        FileCallsOverride use(calls);
        EXPECT_EQ(Outcome([&] { ReplaceFile(Path(), contents); }), "saved");
        EXPECT_TRUE(Holds(Path(), contents));
        ASSERT_FALSE(sent.empty());
        off_t end = 0;
        for (const auto& [offset, length] : sent) {
            EXPECT_EQ(offset, end);
            end = offset + length;
        }
        EXPECT_GE(end, 12 << 20);
        EXPECT_LE(end, 20 << 20);
    }
}

TEST_F(SaveFault, TheFolderIsFlushedOnceAfterTheRename) {
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed file" : "named temporary");
        WriteFile(Path(), kOld);
        std::vector<int> folders;
        std::vector<std::string> events;
        FileCalls calls = SystemCalls();
        if (!unnamed) WithoutUnnamedFiles(calls);
        calls.openat = [open = calls.openat, &folders](int dir, const char* name, int flags, mode_t mode) {
            const int fd = open(dir, name, flags, mode);
            if ((flags & O_DIRECTORY) && !Unnamed(flags)) folders.push_back(fd);
            return fd;
        };
        // A folder's descriptor number, once closed, may be the file's.
        calls.close = [close = calls.close, &folders](int fd) {
            std::erase(folders, fd);
            return close(fd);
        };
        calls.fsync = [fsync = calls.fsync, &folders, &events](int fd) {
            events.push_back(std::find(folders.begin(), folders.end(), fd) != folders.end() ? "flush folder"
                                                                                            : "flush file");
            return fsync(fd);
        };
        calls.renameat = [rename = calls.renameat, &events](int from_dir, const char* from, int to_dir,
                                                            const char* to) {
            events.push_back("rename");
            return rename(from_dir, from, to_dir, to);
        };
        FileCallsOverride use(calls);
        EXPECT_EQ(Outcome([&] { ReplaceFile(Path(), kNew); }), "saved");
        EXPECT_EQ(events, (std::vector<std::string>{"flush file", "rename", "flush folder"}));
    }
}

// The unnamed file is complete, closed and flushed before it has a name, and
// renamed the moment it has one: a SIGKILL can strand it only between the two.
TEST_F(SaveFault, NothingLiesBetweenNamingTheFileAndRenamingIt) {
    std::vector<std::string> events;
    FileCalls calls = SystemCalls();
    calls.close = [close = calls.close, &events](int fd) {
        events.push_back("close");
        return close(fd);
    };
    calls.fsync = [fsync = calls.fsync, &events](int fd) {
        events.push_back("flush");
        return fsync(fd);
    };
    calls.linkat = [link = calls.linkat, &events](int from_dir, const char* from, int to_dir, const char* to,
                                                  int flags) {
        events.push_back("link");
        return link(from_dir, from, to_dir, to, flags);
    };
    calls.renameat = [rename = calls.renameat, &events](int from_dir, const char* from, int to_dir, const char* to) {
        events.push_back("rename");
        return rename(from_dir, from, to_dir, to);
    };
    {
        FileCallsOverride use(calls);
        EXPECT_EQ(Outcome([&] { ReplaceFile(Path(), kNew); }), "saved");
    }
    const auto link = std::find(events.begin(), events.end(), "link");
    ASSERT_NE(link, events.end());
    ASSERT_GE(link - events.begin(), 2);
    EXPECT_EQ(std::vector<std::string>(link - 2, link + 2),
              (std::vector<std::string>{"flush", "close", "link", "rename"}));
}

// A signal that would end the program while a named temporary file exists
// removes it first, then ends the program as it would have.
TEST_F(SaveFault, EndingSignalsRemoveTheNamedTemporaryFile) {
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGRTMIN}) {
        SCOPED_TRACE(signal_number);
        const pid_t pid = fork();
        if (pid == 0) {
            kestravo::testing::NoCoreDumps();
            FileCalls calls = SystemCalls();
            WithoutUnnamedFiles(calls);
            calls.write = [write = calls.write, signal_number](int fd, const void* data, std::size_t size) {
                ssize_t n = write(fd, data, size / 2);
                kill(getpid(), signal_number);
                return n;
            };
            FileCallsOverride use(calls);
            Outcome([&] { ReplaceFile(Path(), kNew); });
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), signal_number);
        EXPECT_TRUE(Holds(Path(), kOld));
        EXPECT_EQ(Listing(dir_.path()), std::vector<std::string>{"table.bin"});
    }
}

TEST(InOutCode, EachErrnoHasItsFileErrorCode) {
    const std::pair<int, int> codes[] = {
        {ENOENT, 3},   {ENOTDIR, 3}, {ENAMETOOLONG, 3}, {ELOOP, 3},
        {EINVAL, 3},   {EMFILE, 4},  {ENFILE, 4},       {EACCES, 5},
        {EPERM, 5},    {EROFS, 5},   {ETXTBSY, 5},      {ENOSPC, 101},
        {EDQUOT, 101}, {EFBIG, 101}, {EIO, 1000 + EIO}, {EBADF, 1000 + EBADF},
    };
    for (const auto& [error_number, code] : codes) EXPECT_EQ(InOutCode(error_number), code) << error_number;
    EXPECT_EQ(InOutMessage(InOutCode(EIO)), "E/A-Fehler 1005");
}

}  // namespace

namespace {

// Two files saved together: prepared, then committed.
class SaveTogether : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.ok());
        for (const std::string& p : Paths()) WriteFile(p, kOld);
    }
    std::vector<std::string> Paths() const { return {dir_.In("a.bin"), dir_.In("b.bin")}; }

    // Both saved under `inject`: "saved" or the error's code and message,
    // with the index of the save it met.
    std::string Save(const std::function<void(FileCalls&)>& inject) {
        FileCalls calls = SystemCalls();
        inject(calls);
        FileCallsOverride use(calls);
        std::size_t failing = 99;
        const std::string outcome = Outcome([&] {
            std::vector<PendingSave> saves;
            for (const std::string& p : Paths()) saves.push_back(PrepareSave(p, [](ByteSink& s) { s.Write(kNew); }));
            CommitSaves(saves, &failing);
        });
        return failing == 99 ? outcome : outcome + " at " + std::to_string(failing);
    }
    bool BothOld() const { return Holds(Paths()[0], kOld) && Holds(Paths()[1], kOld); }
    std::vector<std::string> Names() const { return Listing(dir_.path()); }

    ScratchFolder dir_;
};

// The second file's write, the naming of either, or the second's rename
// fails: up to the first rename, both files stay as they were.
TEST_F(SaveTogether, AFailureBeforeTheFirstRenameLeavesBoth) {
    const std::string full = "101 Zu wenig Speicherplatz";
    struct Case {
        const char* what;
        std::function<void(FileCalls&)> inject;
        std::string outcome;
    } cases[] = {
        {"the second file's write",
         [](FileCalls& c) {
             c.write = [write = c.write, written = std::size_t{0}](int fd, const void* data,
                                                                  std::size_t size) mutable -> ssize_t {
                 // The first file is whole.
                 if (written >= kNew.size()) {
                     errno = ENOSPC;
                     return -1;
                 }
                 const ssize_t n = write(fd, data, size);
                 if (n > 0) written += static_cast<std::size_t>(n);
                 return n;
             };
         },
         full},
        {"the second file's name",
         [](FileCalls& c) {
             c.linkat = [link = c.linkat, calls = 0](int from_dir, const char* from, int to_dir, const char* to,
                                                     int flags) mutable {
                 if (++calls == 2) {
                     errno = ENOSPC;
                     return -1;
                 }
                 return link(from_dir, from, to_dir, to, flags);
             };
         },
         full + " at 1"},
        {"the first file's rename, named temporaries",
         [](FileCalls& c) {
             WithoutUnnamedFiles(c);
             c.renameat = Failing<int(int, const char*, int, const char*)>(EIO, -1);
         },
         "1005 E/A-Fehler 1005 at 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Save(c.inject), c.outcome);
        EXPECT_TRUE(BothOld());
        EXPECT_EQ(Names(), (std::vector<std::string>{"a.bin", "b.bin"}));
    }
}

// Every file is complete and named before the first rename, and the renames
// follow each other with nothing between them; the folder is flushed once.
TEST_F(SaveTogether, EveryFileIsNamedBeforeTheFirstRename) {
    std::vector<std::string> events;
    const std::string saved = Save([&](FileCalls& c) {
        c.linkat = [link = c.linkat, &events](int from_dir, const char* from, int to_dir, const char* to, int flags) {
            events.push_back("link");
            return link(from_dir, from, to_dir, to, flags);
        };
        c.renameat = [rename = c.renameat, &events](int from_dir, const char* from, int to_dir, const char* to) {
            events.push_back("rename");
            return rename(from_dir, from, to_dir, to);
        };
        c.fsync = [fsync = c.fsync, &events](int fd) {
            events.push_back("flush");
            return fsync(fd);
        };
    });
    EXPECT_EQ(saved, "saved");
    EXPECT_EQ(events, (std::vector<std::string>{"flush", "flush", "link", "link", "rename", "rename", "flush"}));
    EXPECT_TRUE(Holds(Paths()[0], kNew));
    EXPECT_TRUE(Holds(Paths()[1], kNew));
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.bin", "b.bin"}));
}

// A signal that would end the program removes every named temporary while
// the saves wait, and waits for the renames once they have begun.
TEST_F(SaveTogether, SignalsRemoveEveryTemporaryAndWaitForTheRenames) {
    for (const bool renaming : {false, true}) {
        SCOPED_TRACE(renaming ? "during the renames" : "before the commit");
        for (const std::string& p : Paths()) WriteFile(p, kOld);
        const pid_t pid = fork();
        if (pid == 0) {
            kestravo::testing::NoCoreDumps();
            FileCalls calls = SystemCalls();
            WithoutUnnamedFiles(calls);
            calls.renameat = [rename = calls.renameat](int from_dir, const char* from, int to_dir, const char* to) {
                kill(getpid(), SIGTERM);
                return rename(from_dir, from, to_dir, to);
            };
            FileCallsOverride use(calls);
            std::vector<PendingSave> saves;
            for (const std::string& p : Paths()) saves.push_back(PrepareSave(p, [](ByteSink& s) { s.Write(kNew); }));
            if (!renaming) kill(getpid(), SIGTERM);
            CommitSaves(saves);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), SIGTERM);
        // Both new, or both as they were.
        EXPECT_EQ(Holds(Paths()[0], kNew) && Holds(Paths()[1], kNew), renaming);
        EXPECT_EQ(BothOld(), !renaming);
        EXPECT_EQ(Names(), (std::vector<std::string>{"a.bin", "b.bin"}));
    }
}

}  // namespace

namespace {

// Reading goes through the same seam: a read interrupted or cut short reads
// on, one that fails is the file error, and a file that cannot be read to
// its end is stale for a build, which then says why when it saves.
TEST(Reading, FaultsOfReadAreTheFileErrorOrReadPast) {
    ScratchFolder dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = dir.In("t.bin");
    WriteFile(path, kOld);
    const Producer same = [](ByteSink& s) { s.Write(kOld); };
    struct Case {
        const char* what;
        std::function<void(FileCalls&)> inject;
        std::string outcome;  // of ReadAll
        FileState state;
    } cases[] = {
        {"none", [](FileCalls&) {}, "read", FileState::Current},
        {"interrupted once",
         [](FileCalls& c) {
             c.read = [read = c.read, calls = 0](int fd, void* data, std::size_t size) mutable -> ssize_t {
                 if (calls++ == 0) {
                     errno = EINTR;
                     return -1;
                 }
                 return read(fd, data, size);
             };
         },
         "read", FileState::Current},
        {"a byte at a time",
         [](FileCalls& c) {
             c.read = [read = c.read](int fd, void* data, std::size_t size) { return read(fd, data, size > 0 ? 1 : 0); };
         },
         "read", FileState::Current},
        {"EIO", [](FileCalls& c) { c.read = Failing<ssize_t(int, void*, std::size_t)>(EIO, -1); },
         "1005 E/A-Fehler 1005", FileState::Stale},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FileCalls calls = SystemCalls();
        c.inject(calls);
        FileCallsOverride use(calls);
        std::string text;
        const std::string outcome = Outcome([&] {
            const UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
            text = ReadAll(fd.get());
        });
        EXPECT_EQ(outcome == "saved" ? "read" : outcome, c.outcome);
        EXPECT_TRUE(outcome != "saved" || text == kOld);
        EXPECT_EQ(StateOf(path, same), c.state);
    }
    EXPECT_EQ(StateOf(dir.In("none.bin"), same), FileState::Missing);
    EXPECT_EQ(StateOf(path, [](ByteSink& s) { s.Write(kOld + "x"); }), FileState::Stale);
    EXPECT_EQ(StateOf(path, [](ByteSink& s) { s.Write(kOld.substr(1)); }), FileState::Stale);
}

}  // namespace
