#pragma once

// Signals during a save. A signal that ends the program must not strand a
// named temporary file, and a file size limit must end the save with a
// message rather than end the program without one.

#include <mutex>

namespace kestravo {

// While it lives, SIGXFSZ is ignored (where nobody handles it) so that a
// write beyond the file size limit fails with EFBIG instead.
class FileSizeSignalIgnored {
public:
    FileSizeSignalIgnored();
    FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
    FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;
    ~FileSizeSignalIgnored();

private:
    bool changed_ = false;
};

// While it lives, SIGINT, SIGTERM, SIGHUP and SIGPIPE, where they would end
// the program, first remove the file named by Arm, then end it as they
// would have. Signals the program handles or ignores are left alone: they
// do not end it, and the save cleans up after itself. One at a time.
class TemporaryFileGuard {
public:
    TemporaryFileGuard();
    TemporaryFileGuard(const TemporaryFileGuard&) = delete;
    TemporaryFileGuard& operator=(const TemporaryFileGuard&) = delete;
    ~TemporaryFileGuard();

    // The file `name` in the open folder `dir` is to be removed; `name` is a
    // temporary file's short name.
    void Arm(int dir, const char* name);
    // Nothing to remove any more.
    void Disarm();

private:
    std::unique_lock<std::mutex> lock_;
    unsigned installed_ = 0;
};

}  // namespace kestravo
