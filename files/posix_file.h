#pragma once

// The system calls that saving a file makes, every one behind one seam so
// that a test can make any of them fail as a disk or a file system would.

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

namespace kestravo {

struct FileCalls {
    std::function<int(int dir, const char* name, int flags, mode_t mode)> openat;
    std::function<ssize_t(int fd, const void* data, std::size_t size)> write;
    std::function<ssize_t(int fd, void* data, std::size_t size)> read;
    std::function<int(int fd)> fsync;
    std::function<int(int fd)> close;
    std::function<int(int fd)> dup;
    std::function<int(int fd, int mode, off_t offset, off_t length)> fallocate;
    std::function<int(int fd, off_t length)> ftruncate;
    // Starts writing a range of an open file to the disk and returns at once
    // (sync_file_range with SYNC_FILE_RANGE_WRITE).
    std::function<int(int fd, off_t offset, off_t length)> start_writeback;
    std::function<int(int fd, uid_t owner, gid_t group)> fchown;
    std::function<int(int fd, mode_t mode)> fchmod;
    std::function<int(int from_dir, const char* from, int to_dir, const char* to, int flags)> linkat;
    std::function<int(int from_dir, const char* from, int to_dir, const char* to)> renameat;
    std::function<int(int dir, const char* name, int flags)> unlinkat;
    std::function<int(int dir, const char* name, struct stat* st, int flags)> fstatat;
    std::function<int(int fd, struct stat* st)> fstat;
    std::function<ssize_t(int dir, const char* name, char* text, std::size_t size)> readlinkat;
    std::function<int(int dir, const char* name, int mode, int flags)> faccessat;
    std::function<off_t(int fd, off_t offset, int whence)> lseek;
    // An exclusive lock on a whole open file, waiting for it (F_OFD_SETLKW).
    std::function<int(int fd, struct flock* lock)> lock;
    // The inode flags of an open file or folder (FS_IOC_GETFLAGS).
    std::function<int(int fd, int* flags)> getflags;
    std::function<int(int fd, struct statfs* fs)> fstatfs;
    // The status flags of an open file (F_SETFL).
    std::function<int(int fd, int flags)> setfl;
    std::function<int(int domain, int type, int protocol)> socket;
    std::function<int(int fd, const struct sockaddr* address, socklen_t size)> connect;
    // Extended attributes: by path, following a last link (the kernel's
    // link to a file held, /proc/self/fd/N), or of an open file.
    std::function<ssize_t(const char* path, char* names, std::size_t size)> listxattr;
    std::function<ssize_t(const char* path, const char* name, void* value, std::size_t size)> getxattr;
    std::function<ssize_t(int fd, char* names, std::size_t size)> flistxattr;
    std::function<ssize_t(int fd, const char* name, void* value, std::size_t size)> fgetxattr;
    std::function<int(int fd, const char* name, const void* value, std::size_t size, int flags)> fsetxattr;
    std::function<int(int fd, const char* name)> fremovexattr;
};

// The calls in use: the system's own unless a test has put others in.
const FileCalls& Calls();

// The system's own calls, for a test to start from and change one or two.
FileCalls SystemCalls();

// Puts other calls in for as long as it lives.
class FileCallsOverride {
public:
    explicit FileCallsOverride(FileCalls calls);
    FileCallsOverride(const FileCallsOverride&) = delete;
    FileCallsOverride& operator=(const FileCallsOverride&) = delete;
    ~FileCallsOverride();

private:
    const FileCalls* previous_;
    FileCalls calls_;
};

// An owned descriptor, closed on every path; Close reports what close
// reports, since on some file systems a failed write only shows there.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    ~UniqueFd();

    int get() const { return fd_; }
    int Release();
    // Throws InOutError when close fails.
    void Close();

private:
    int fd_ = -1;
};

// Writes every byte or throws InOutError: an errno with its code, a write
// that takes nothing as a full disk. The one write loop of the program.
void WriteAll(int fd, std::string_view bytes);

// Reads until `size` bytes are in or the file ends: how many came. Throws
// InOutError. With ReadAll, the one read loop of the program.
std::size_t ReadFull(int fd, char* into, std::size_t size);

// The rest of the file, whatever its size; throws InOutError.
std::string ReadAll(int fd);

// The file error code of InOutError for an errno value: a FileErrorCode
// where the platform has one for it, else kOtherFileErrors + the errno.
int InOutCode(int error_number);

// The file error for an errno from writing or flushing data, where EINVAL
// says nothing about a name.
[[noreturn]] void RaiseDataErrno(int error_number);

// The file error for an errno from a call on a name.
[[noreturn]] void RaiseErrno(int error_number);

}  // namespace kestravo
