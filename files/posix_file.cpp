#include "files/posix_file.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <utility>

#include "evaluator/errors.h"
#include "table/errors.h"

namespace kestravo {

namespace {

// Null while the system's own calls are in use.
const FileCalls* g_calls = nullptr;

// The platform's file error codes for the errno values that have one.
struct CodeOf {
    int error_number;
    FileErrorCode code;
};
// clang-format off
constexpr CodeOf kCodes[] = {
    {ENOENT, kInvalidFileName},   {ENOTDIR, kInvalidFileName},  {ENAMETOOLONG, kInvalidFileName},
    {ELOOP, kInvalidFileName},    {EINVAL, kInvalidFileName},
    {EMFILE, kTooManyOpenFiles},  {ENFILE, kTooManyOpenFiles},
    {EACCES, kFileAccessDenied},  {EPERM, kFileAccessDenied},   {EROFS, kFileAccessDenied},
    {ETXTBSY, kFileAccessDenied}, {EISDIR, kFileAccessDenied},
    {ENOSPC, kDiskFull},          {EDQUOT, kDiskFull},          {EFBIG, kDiskFull},
};
// clang-format on

}  // namespace

int InOutCode(int error_number) {
    for (const CodeOf& c : kCodes)
        if (c.error_number == error_number) return c.code;
    return kOtherFileErrors + error_number;
}

void RaiseErrno(int error_number) { RaiseInOut(InOutCode(error_number), error_number); }

void RaiseDataErrno(int error_number) {
    if (error_number == EINVAL) RaiseInOut(kOtherFileErrors + error_number, error_number);
    RaiseErrno(error_number);
}

FileCalls SystemCalls() {
    FileCalls c;
    c.openat = [](int dir, const char* name, int flags, mode_t mode) { return ::openat(dir, name, flags, mode); };
    c.write = [](int fd, const void* data, std::size_t size) { return ::write(fd, data, size); };
    c.read = [](int fd, void* data, std::size_t size) { return ::read(fd, data, size); };
    c.fsync = [](int fd) { return ::fsync(fd); };
    c.close = [](int fd) { return ::close(fd); };
    c.dup = [](int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); };
    c.fallocate = [](int fd, int mode, off_t offset, off_t length) { return ::fallocate(fd, mode, offset, length); };
    c.ftruncate = [](int fd, off_t length) { return ::ftruncate(fd, length); };
    c.start_writeback = [](int fd, off_t offset, off_t length) {
        return ::sync_file_range(fd, offset, length, SYNC_FILE_RANGE_WRITE);
    };
    c.fchown = [](int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group); };
    c.fchmod = [](int fd, mode_t mode) { return ::fchmod(fd, mode); };
    c.linkat = [](int from_dir, const char* from, int to_dir, const char* to, int flags) {
        return ::linkat(from_dir, from, to_dir, to, flags);
    };
    c.renameat = [](int from_dir, const char* from, int to_dir, const char* to) {
        return ::renameat(from_dir, from, to_dir, to);
    };
    c.unlinkat = [](int dir, const char* name, int flags) { return ::unlinkat(dir, name, flags); };
    c.fstatat = [](int dir, const char* name, struct stat* st, int flags) { return ::fstatat(dir, name, st, flags); };
    c.fstat = [](int fd, struct stat* st) { return ::fstat(fd, st); };
    c.readlinkat = [](int dir, const char* name, char* text, std::size_t size) {
        return ::readlinkat(dir, name, text, size);
    };
    c.faccessat = [](int dir, const char* name, int mode, int flags) { return ::faccessat(dir, name, mode, flags); };
    c.lseek = [](int fd, off_t offset, int whence) { return ::lseek(fd, offset, whence); };
    c.lock = [](int fd, struct flock* lock) { return ::fcntl(fd, F_OFD_SETLKW, lock); };
    c.getflags = [](int fd, int* flags) { return ::ioctl(fd, FS_IOC_GETFLAGS, flags); };
    c.fstatfs = [](int fd, struct statfs* fs) { return ::fstatfs(fd, fs); };
    c.setfl = [](int fd, int flags) { return ::fcntl(fd, F_SETFL, flags); };
    c.socket = [](int domain, int type, int protocol) { return ::socket(domain, type, protocol); };
    c.connect = [](int fd, const struct sockaddr* address, socklen_t size) { return ::connect(fd, address, size); };
    c.listxattr = [](const char* path, char* names, std::size_t size) { return ::listxattr(path, names, size); };
    c.getxattr = [](const char* path, const char* name, void* value, std::size_t size) {
        return ::getxattr(path, name, value, size);
    };
    c.flistxattr = [](int fd, char* names, std::size_t size) { return ::flistxattr(fd, names, size); };
    c.fgetxattr = [](int fd, const char* name, void* value, std::size_t size) {
        return ::fgetxattr(fd, name, value, size);
    };
    c.fsetxattr = [](int fd, const char* name, const void* value, std::size_t size, int flags) {
        return ::fsetxattr(fd, name, value, size, flags);
    };
    c.fremovexattr = [](int fd, const char* name) { return ::fremovexattr(fd, name); };
    return c;
}

const FileCalls& Calls() {
    static const FileCalls system = SystemCalls();
    return g_calls ? *g_calls : system;
}

FileCallsOverride::FileCallsOverride(FileCalls calls) : previous_(g_calls), calls_(std::move(calls)) {
    g_calls = &calls_;
}

FileCallsOverride::~FileCallsOverride() { g_calls = previous_; }

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) Calls().close(fd_);
        fd_ = other.Release();
    }
    return *this;
}

UniqueFd::~UniqueFd() {
    if (fd_ >= 0) Calls().close(fd_);
}

int UniqueFd::Release() { return std::exchange(fd_, -1); }

void UniqueFd::Close() {
    if (Calls().close(Release()) != 0) RaiseDataErrno(errno);
}

void WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = Calls().write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            RaiseDataErrno(errno);
        }
        // Nothing written and no error: the device takes no more.
        if (n == 0) RaiseInOut(kDiskFull);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::size_t ReadFull(int fd, char* into, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = Calls().read(fd, into + got, size - got);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            RaiseDataErrno(errno);
        }
    }
    return got;
}

std::string ReadAll(int fd) {
    constexpr std::size_t kBlock = 64 * 1024;
    std::string text;
    for (;;) {
        const std::size_t had = text.size();
        OrOutOfMemory([&] { text.resize(had + kBlock); });
        const std::size_t got = ReadFull(fd, text.data() + had, kBlock);
        text.resize(had + got);
        if (got < kBlock) return text;
    }
}

}  // namespace kestravo
