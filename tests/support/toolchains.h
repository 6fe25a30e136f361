#pragma once

// What the tests of the real toolchains share: a work folder to run them in,
// and whether a tool is there. ./dev test installs every tool they name, so
// a missing one is a failure, not a skip.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "files.h"

namespace kestravo::testing {

inline bool Installed(const std::string& tool) {
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

class Toolchains : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(scratch_.ok()); }

    // Runs `command` in the work folder; its output is the failure's text.
    ::testing::AssertionResult Run(const std::string& command) const {
        const std::string log = dir_ + "/log";
        const std::string line = "cd '" + dir_ + "' && { " + command + "; } >'" + log + "' 2>&1";
        if (std::system(line.c_str()) == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << command << ":\n" << ReadFile(log);
    }
    // What `command` says on its standard output and error, run as Run runs it.
    std::string Said(const std::string& command) const {
        const std::string log = dir_ + "/said";
        std::system(("cd '" + dir_ + "' && { " + command + "; } >'" + log + "' 2>&1").c_str());
        return ReadFile(log);
    }
    void Save(const std::string& name, const std::string& text) const {
        std::ofstream(dir_ + "/" + name, std::ios::binary) << text;
    }
    std::string Read(const std::string& name) const { return ReadFile(dir_ + "/" + name); }

    ScratchFolder scratch_;
    const std::string dir_ = scratch_.path();
};

// Runs `job(k)` for k = 0 .. count - 1 on several threads.
template <class Job>
void OnThreads(std::size_t count, Job job) {
    std::atomic<std::size_t> next = 0;
    std::vector<std::thread> workers;
    for (int t = 0; t < 6; ++t)
        workers.emplace_back([&] {
            for (std::size_t k; (k = next++) < count;) job(k);
        });
    for (std::thread& w : workers) w.join();
}

// Runs `command` in a folder of its own under `dir`, named for `k`, after
// writing `files` there; true where it succeeds. The folder goes again.
inline bool RunAlone(const std::string& dir, std::size_t k, const std::vector<std::pair<std::string, std::string>>& files,
                     const std::string& command) {
    const std::string own = dir + "/" + std::to_string(k);
    std::filesystem::create_directory(own);
    for (const auto& [name, text] : files) std::ofstream(own + "/" + name, std::ios::binary) << text;
    const bool ok = std::system(("cd '" + own + "' && { " + command + "; } >/dev/null 2>&1").c_str()) == 0;
    std::filesystem::remove_all(own);
    return ok;
}

}  // namespace kestravo::testing
