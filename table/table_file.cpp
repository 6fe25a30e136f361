#include "table/table_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <new>
#include <stdexcept>

#include "table/errors.h"

namespace kestravo {

namespace {

// How many symbolic links a path may pass through, as the kernel allows.
constexpr int kMaxLinks = 40;

[[noreturn]] void RaiseErrno(int error_number) { RaiseInOut(InOutCode(error_number)); }

// Closes the descriptor and removes the temporary file unless released.
class TempFile {
public:
    TempFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    // Closes the descriptor, reporting what close reports: on some file
    // systems a failed write only shows here.
    void Close() {
        int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) RaiseErrno(errno);
    }
    void Keep() { path_.clear(); }

private:
    int fd_;
    std::string path_;
};

void WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            RaiseErrno(errno);
        }
        // Nothing written and no error: the device takes no more.
        if (n == 0) RaiseInOut(101);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::string FolderOf(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The file a path names once every symbolic link on its last component is
// followed; a dangling link gives the path it points to, which the save then
// creates.
std::string FollowLinks(const std::string& path) {
    std::string current = path;
    for (int hops = 0;; ++hops) {
        struct stat st;
        if (::lstat(current.c_str(), &st) != 0) {
            if (errno == ENOENT) return current;
            RaiseErrno(errno);
        }
        if (!S_ISLNK(st.st_mode)) return current;
        if (hops == kMaxLinks) RaiseErrno(ELOOP);
        char target[PATH_MAX];
        ssize_t len = ::readlink(current.c_str(), target, sizeof target);
        if (len < 0) RaiseErrno(errno);
        if (static_cast<std::size_t>(len) == sizeof target) RaiseErrno(ENAMETOOLONG);
        std::string next(target, static_cast<std::size_t>(len));
        current = next.front() == '/' ? next : FolderOf(current) + "/" + next;
    }
}

mode_t NewFileMode() {
    // umask can only be read by setting it; put it straight back.
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// A device or FIFO cannot be replaced by renaming: write to it as it is.
void WriteInPlace(const std::string& path, std::string_view bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) RaiseErrno(errno);
    TempFile file(fd, "");
    WriteAll(fd, bytes);
    file.Close();
}

void WriteAside(const std::string& path, const struct stat* existing, std::string_view bytes) {
    std::string temp = FolderOf(path) + "/.kestravo-XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) RaiseErrno(errno);
    TempFile file(fd, temp);
    if (existing) {
        // Keep the owner where the system lets us (it does for root only),
        // and the permission bits always: a replaced file is still the user's.
        if (::fchown(fd, existing->st_uid, existing->st_gid) != 0) {
            // A file of another owner becomes ours, as any editor's save would.
        }
        if (::fchmod(fd, existing->st_mode & 07777) != 0) RaiseErrno(errno);
    } else if (::fchmod(fd, NewFileMode()) != 0) {
        RaiseErrno(errno);
    }
    WriteAll(fd, bytes);
    if (::fsync(fd) != 0) RaiseErrno(errno);
    file.Close();
    if (::rename(temp.c_str(), path.c_str()) != 0) RaiseErrno(errno);
    file.Keep();
}

}  // namespace

int InOutCode(int error_number) {
    switch (error_number) {
    case ENOENT: case ENOTDIR: case ENAMETOOLONG: case EINVAL: return 3;
    case EMFILE: case ENFILE: return 4;
    case EACCES: case EPERM: case EROFS: case EISDIR: return 5;
    case ENOSPC: case EDQUOT: return 101;
    default: return error_number;
    }
}

std::string EncodeBigEndian(std::span<const std::int16_t> values) {
    std::string bytes;
    bytes.reserve(2 * values.size());
    for (std::int16_t v : values) {
        auto u = static_cast<std::uint16_t>(v);
        bytes += static_cast<char>(u >> 8);
        bytes += static_cast<char>(u & 0xFF);
    }
    return bytes;
}

void ReplaceFile(const std::string& path, std::string_view bytes) {
    if (path.empty()) RaiseErrno(ENOENT);
    const std::string target = FollowLinks(path);
    struct stat st;
    if (::stat(target.c_str(), &st) != 0) {
        if (errno != ENOENT) RaiseErrno(errno);
        WriteAside(target, nullptr, bytes);
        return;
    }
    if (S_ISDIR(st.st_mode)) RaiseErrno(EISDIR);
    if (S_ISREG(st.st_mode))
        WriteAside(target, &st, bytes);
    else
        WriteInPlace(target, bytes);
}

namespace {
class StringSink : public ByteSink {
public:
    void Write(std::string_view bytes) override { text.append(bytes); }
    std::string text;
};

class DescriptorSink : public ByteSink {
public:
    explicit DescriptorSink(int fd) : fd_(fd) {}
    void Write(std::string_view bytes) override { WriteAll(fd_, bytes); }

private:
    int fd_;
};
}  // namespace

void ReplaceFile(const std::string& path, const Producer& produce) {
    StringSink sink;
    OrOutOfMemory([&] { produce(sink); });
    ReplaceFile(path, sink.text);
}

void WriteToDescriptor(int fd, const Producer& produce) {
    DescriptorSink sink(fd);
    produce(sink);
}

void WriteTableFile(const std::string& path, std::span<const std::int16_t> values) {
    ReplaceFile(path, OrOutOfMemory([&] { return EncodeBigEndian(values); }));
}

}  // namespace kestravo
