#pragma once

// What the saving tests share beside the files of files.h: comparing a file,
// a folder's listing, what a save ended with, and running a piece of a test
// as another user.

#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "files.h"
#include "table/errors.h"

namespace kestravo::testing {

// The user the privilege tests drop to.
constexpr uid_t kNobody = 65534;

// The file a save replaces: every kind of byte, so that a lost or mixed byte
// shows.
inline const std::string kOld("\x00\x01\x7F\x80\xFF\xFE old table \x00", 19);

// Whether the file holds exactly `expected`; says where it differs rather
// than printing tables of a hundred thousand bytes.
inline ::testing::AssertionResult Holds(const std::string& path, const std::string& expected) {
    const std::string actual = ReadFile(path);
    if (actual == expected) return ::testing::AssertionSuccess();
    const auto [a, e] = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    return ::testing::AssertionFailure() << path << " holds " << actual.size() << " bytes, expected " << expected.size()
                                         << "; they differ from offset " << (a - actual.begin());
}

// Every name in the folder, so that a leftover temporary file shows.
inline std::vector<std::string> Listing(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// "saved", or the file error's code and message.
template <typename F>
std::string Outcome(F save) {
    try {
        save();
    } catch (const InOutError& e) {
        return std::to_string(e.code()) + " " + e.what();
    }
    return "saved";
}

// For a child that a test ends by a signal such as SIGQUIT: no core file.
inline void NoCoreDumps() {
    const struct rlimit none {};
    setrlimit(RLIMIT_CORE, &none);
}

// Mounts are made in a mount namespace of this process alone, so nothing
// outside it sees them and they vanish with it. Empty when that is possible.
inline std::string PrivateMountsUnavailable() {
    static const std::string why = []() -> std::string {
        if (unshare(CLONE_NEWNS) != 0) return std::string("no mount namespace: ") + std::strerror(errno);
        // Only after unsharing: stop our mounts from propagating back.
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return std::string("mounts cannot be made private: ") + std::strerror(errno);
        return "";
    }();
    return why;
}

// Runs `f` in a child process that has become `uid`:`gid` with only the
// given supplementary groups, and returns what `f` returned. Needs root.
inline std::string RunAs(uid_t uid, gid_t gid, const std::vector<gid_t>& groups,
                         const std::function<std::string()>& f) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return std::string("pipe: ") + std::strerror(errno);
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipe_fds[0]);
        std::string result;
        if (setgroups(groups.size(), groups.data()) != 0 || setresgid(gid, gid, gid) != 0 ||
            setresuid(uid, uid, uid) != 0)
            result = std::string("cannot drop privileges: ") + std::strerror(errno);
        else
            result = f();
        [[maybe_unused]] ssize_t n = write(pipe_fds[1], result.data(), result.size());
        _exit(0);
    }
    close(pipe_fds[1]);
    std::string result;
    char buffer[512];
    for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
        result.append(buffer, static_cast<std::size_t>(n));
    close(pipe_fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status)) return "the child ended by signal " + std::to_string(WTERMSIG(status));
    return result;
}

}  // namespace kestravo::testing
