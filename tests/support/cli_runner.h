/*
 * Spawns a program with its output streams redirected into two temporary files, waits for it to
 * end, and reads the files back into a CliResult. RunCli puts the path KESTRAVO_CLI in front of
 * the arguments and leaves the rest to RunProgram. Because files take the output instead of pipes,
 * the child can write at length without blocking while the parent only waits.
 */
#pragma once

// Runs kestravo-cli as a user's shell would and captures what it says.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "files.h"

namespace kestravo::testing {

struct CliResult {
    // Stays -1 when the program could not be started, a value that no exit status can take.
    int status = -1;
    std::string out;
    std::string err;
};

// Runs `program` with `args` (argv[0] included), standard input from
// /dev/null, and captures its standard output and error.
inline CliResult RunProgram(const char* program, std::vector<std::string> args) {
    char out_name[] = "/tmp/kestravo-cli-out-XXXXXX";
    char err_name[] = "/tmp/kestravo-cli-err-XXXXXX";
    int out_fd = mkstemp(out_name);
    int err_fd = mkstemp(err_name);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    CliResult r;
    if (posix_spawn(&pid, program, &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        // A death by signal becomes 128 plus its number, as in a shell: SIGKILL, 9, gives 137.
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    close(out_fd);
    close(err_fd);
    r.out = ReadFile(out_name);
    r.err = ReadFile(err_name);
    unlink(out_name);
    unlink(err_name);
    return r;
}

inline CliResult RunCli(const std::vector<std::string>& args) {
    std::vector<std::string> all = {KESTRAVO_CLI};
    all.insert(all.end(), args.begin(), args.end());
    return RunProgram(KESTRAVO_CLI, std::move(all));
}

}  // namespace kestravo::testing
