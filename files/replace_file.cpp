#include "files/replace_file.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "evaluator/errors.h"
#include "files/posix_file.h"
#include "files/save_signals.h"
#include "table/errors.h"

namespace kestravo {

namespace {

// How many symbolic links a path may pass through, as the kernel allows.
constexpr int kMaxLinks = 40;

// Tries at a fresh temporary name before giving up on the folder.
constexpr int kNameTries = 100;

// Hands every piece to the descriptor, whole.
class DescriptorSink final : public ByteSink {
public:
    explicit DescriptorSink(int fd) : fd_(fd) {}
    void Write(std::string_view bytes) override { WriteAll(fd_, bytes); }

private:
    int fd_;
};

// The same for a file that is flushed when complete: every few megabytes
// written are sent on to the disk at once, so that the flush waits for the
// last of them only rather than for the whole file.
class FlushedFileSink final : public ByteSink {
public:
    FlushedFileSink(int fd, bool discardable) : fd_(fd), discardable_(discardable) {}
    bool Discardable() const override { return discardable_; }
    void Write(std::string_view bytes) override {
        WriteAll(fd_, bytes);
        written_ += static_cast<off_t>(bytes.size());
        if (written_ - sent_ < kStep) return;
        // Advice only: where it fails, the flush does it all.
        Calls().start_writeback(fd_, sent_, written_ - sent_);
        sent_ = written_;
    }

private:
    static constexpr off_t kStep = 8 << 20;
    int fd_;
    bool discardable_;
    off_t written_ = 0;
    off_t sent_ = 0;
};

// Where a path leads once every symbolic link on the way is followed: an
// open descriptor, or a name in an open folder.
struct Target {
    int descriptor = -1;
    UniqueFd folder;
    std::string name;
    std::optional<struct stat> existing;
    // What a link of the kernel's own (/proc/PID/fd/N) leads to, opened
    // through it: its text may name no file ("pipe:[12]", "a (deleted)").
    UniqueFd opened;
};

std::string_view FolderOf(std::string_view path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string_view::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string_view BaseOf(std::string_view path) {
    std::size_t slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The folder opened for reading where allowed, so that it can be flushed
// after a rename; only for looking up names in it where it cannot be read.
UniqueFd OpenFolder(int base, const std::string& folder) {
    int fd = Calls().openat(base, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0 && errno == EACCES) fd = Calls().openat(base, folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) RaiseErrno(errno);
    return UniqueFd(fd);
}

// A name ending in "/" names a folder, which is no file to write.
[[noreturn]] void RaiseForFolderName(int base, const std::string& path) {
    struct stat st;
    if (Calls().fstatat(base, path.c_str(), &st, 0) != 0) RaiseErrno(errno);
    RaiseErrno(S_ISDIR(st.st_mode) ? EISDIR : ENOTDIR);
}

// A file or folder of proc or sysfs, where writing asks the kernel to do
// something rather than keeps a table.
bool OnKernelFiles(int fd) {
    struct statfs fs;
    if (Calls().fstatfs(fd, &fs) != 0) return false;
    return fs.f_type == PROC_SUPER_MAGIC || fs.f_type == SYSFS_MAGIC;
}

// Opens for writing without waiting: a FIFO that nobody reads is refused at
// once rather than hanging the program. The descriptor then blocks again,
// so that a slow reader slows the writes instead of failing them.
UniqueFd OpenSpecial(int dir, const char* name) {
    UniqueFd file(Calls().openat(dir, name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0));
    if (file.get() < 0) {
        const int error_number = errno;
        struct stat st;
        if (error_number == ENXIO && Calls().fstatat(dir, name, &st, 0) == 0 && S_ISFIFO(st.st_mode))
            RaiseInOut(InOutCode(ENXIO), ENXIO, "nothing reads from this pipe");
        RaiseErrno(error_number);
    }
    if (Calls().setfl(file.get(), O_WRONLY) != 0) RaiseErrno(errno);
    return file;
}

// The kernel's protected-symlink rule, kept whatever the system's setting:
// in a sticky folder that anyone may write, a link is followed only when
// its owner is the saver or the folder's owner, so that nobody can plant a
// link there that sends someone else's save to a file of theirs.
bool MayFollow(int folder, const struct stat& link) {
    struct stat st;
    if (Calls().fstat(folder, &st) != 0) RaiseErrno(errno);
    const bool shared = (st.st_mode & S_ISVTX) && (st.st_mode & S_IWOTH);
    return !shared || link.st_uid == geteuid() || link.st_uid == st.st_uid;
}

// Follows links folder by folder, so that no path grows longer than the
// ones the user and the links gave.
Target Resolve(const std::string& path) {
    if (path.empty()) RaiseErrno(ENOENT);
    // As the kernel judges a whole path, though it is opened folder by folder.
    if (path.size() >= PATH_MAX) RaiseErrno(ENAMETOOLONG);
    Target t;
    std::string current = path;
    int base = AT_FDCWD;
    for (int hops = 0;; ++hops) {
        if (hops == 0 || current.front() == '/') {
            t.descriptor = DescriptorNamed(current);
            if (t.descriptor >= 0) return t;
        }
        if (current.back() == '/') RaiseForFolderName(base, current);
        t.folder = OpenFolder(base, std::string(FolderOf(current)));
        base = t.folder.get();
        t.name = BaseOf(current);
        struct stat st;
        if (Calls().fstatat(base, t.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) return t;
            RaiseErrno(errno);
        }
        if (!S_ISLNK(st.st_mode)) {
            t.existing = st;
            return t;
        }
        if (hops == kMaxLinks) RaiseErrno(ELOOP);
        if (!MayFollow(base, st)) RaiseErrno(EACCES);
        if (OnKernelFiles(base)) {
            t.opened = OpenSpecial(base, t.name.c_str());
            return t;
        }
        char text[PATH_MAX];
        ssize_t len = Calls().readlinkat(base, t.name.c_str(), text, sizeof text);
        if (len < 0) RaiseErrno(errno);
        if (static_cast<std::size_t>(len) == sizeof text) RaiseErrno(ENAMETOOLONG);
        current.assign(text, static_cast<std::size_t>(len));
        if (current.empty()) RaiseErrno(ENOENT);
    }
}

void Produce(const Producer& produce, ByteSink& sink) {
    OrOutOfMemory([&] { produce(sink); });
}

// The contents into `file` in whole blocks.
void ProduceBuffered(const Producer& produce, ByteSink& file) {
    BufferedSink sink(file);
    Produce(produce, sink);
    sink.Flush();
}

std::string TemporaryName() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::string name = ".kestravo-XXXXXX";
    for (std::size_t i = name.size() - 6; i < name.size(); ++i) name[i] = kLetters[random() % (sizeof kLetters - 1)];
    return name;
}

// A named temporary file in the folder, removed unless forgotten: on every
// failure, and on a signal that would end the program while it exists.
class NamedTemporary {
public:
    explicit NamedTemporary(int folder) : folder_(folder) {}
    NamedTemporary(const NamedTemporary&) = delete;
    NamedTemporary& operator=(const NamedTemporary&) = delete;
    ~NamedTemporary() {
        // Removed before the guard lets go, so no signal finds it stranded.
        if (!name_.empty()) Calls().unlinkat(folder_, name_.c_str(), 0);
    }

    // Makes a fresh name with `make` (a create or a link that fails with
    // EEXIST when the name is taken): true once made, false with errno set.
    template <typename F>
    bool Make(F make) {
        if (!guard_) guard_.emplace();
        for (int tries = 0; tries < kNameTries; ++tries) {
            std::string name = TemporaryName();
            if (make(name.c_str())) {
                name_ = std::move(name);
                guard_->Arm(folder_, name_.c_str());
                return true;
            }
            if (errno != EEXIST) return false;
        }
        return false;
    }
    const std::string& name() const { return name_; }
    // The name is gone: renamed over the target.
    void Forget() {
        name_.clear();
        guard_->Disarm();
    }

private:
    int folder_;
    std::optional<TemporaryFileGuard> guard_;
    std::string name_;
};

// errno of a file that cannot be made in the folder, where an existing file
// can still be written in place.
bool FolderRefuses(int error_number) {
    return error_number == EACCES || error_number == EPERM || error_number == EROFS;
}

// errno of a file system or kernel without unnamed files.
bool NoUnnamedFiles(int error_number) {
    return error_number == EOPNOTSUPP || error_number == EISDIR || error_number == EINVAL;
}

// errno of a rename that will not replace this file, though writing it may.
bool RenameRefuses(int error_number) { return error_number == EBUSY || error_number == EXDEV || error_number == EPERM; }

// The ACL that a file's permission bits are part of, kept as an attribute.
constexpr char kAccessAcl[] = "system.posix_acl_access";

struct Attribute {
    std::string name;
    std::string value;
};

// A size-then-contents call, repeated while the contents outgrow the size.
template <typename Call>
bool ReadSized(Call call, std::string& into) {
    for (;;) {
        const ssize_t size = call(nullptr, 0);
        if (size < 0) return false;
        // Nothing to read, and usually so: no second call.
        if (size == 0) {
            into.clear();
            return true;
        }
        into.resize(static_cast<std::size_t>(size));
        const ssize_t got = call(into.data(), into.size());
        if (got >= 0) {
            into.resize(static_cast<std::size_t>(got));
            return true;
        }
        if (errno != ERANGE) return false;
    }
}

// Every extended attribute of the old file, its ACL among them; nullopt
// where they cannot be read (no read permission), so that nothing of them
// could be kept. Looked up through the open folder, or where there is no
// /proc through the file opened for reading.
std::optional<std::vector<Attribute>> AttributesOf(const Target& t) {
    const std::string path = "/proc/self/fd/" + std::to_string(t.folder.get()) + "/" + t.name;
    std::function<ssize_t(char*, std::size_t)> list = [&](char* names, std::size_t size) {
        return Calls().listxattr(path.c_str(), names, size);
    };
    std::function<ssize_t(const char*, char*, std::size_t)> get = [&](const char* name, char* value, std::size_t size) {
        return Calls().getxattr(path.c_str(), name, value, size);
    };
    std::string names;
    UniqueFd old;
    if (!ReadSized(list, names)) {
        if (errno == ENOTSUP) return std::vector<Attribute>{};
        if (errno != ENOENT) return std::nullopt;
        old = UniqueFd(Calls().openat(t.folder.get(), t.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0));
        if (old.get() < 0) return std::nullopt;
        list = [&](char* into, std::size_t size) { return Calls().flistxattr(old.get(), into, size); };
        get = [&](const char* name, char* value, std::size_t size) {
            return Calls().fgetxattr(old.get(), name, value, size);
        };
        if (!ReadSized(list, names)) {
            if (errno == ENOTSUP) return std::vector<Attribute>{};
            return std::nullopt;
        }
    }
    std::vector<Attribute> attributes;
    for (std::size_t at = 0; at < names.size();) {
        const std::size_t end = names.find('\0', at);
        Attribute a{names.substr(at, end == std::string::npos ? std::string::npos : end - at), {}};
        if (!ReadSized([&](char* value, std::size_t size) { return get(a.name.c_str(), value, size); }, a.value))
            return std::nullopt;
        attributes.push_back(std::move(a));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return attributes;
}

// The new file gets the old one's owner and group: true once it has them.
bool KeepOwner(int fd, const struct stat& old) {
    struct stat now;
    if (Calls().fstat(fd, &now) != 0) RaiseErrno(errno);
    if (now.st_uid == old.st_uid && now.st_gid == old.st_gid) return true;
    return Calls().fchown(fd, old.st_uid, old.st_gid) == 0;
}

// The new file gets every extended attribute of the old one, and no ACL the
// old one lacked (a folder's default ACL gives new files one): true once it
// has them all.
bool KeepExtended(int fd, const std::vector<Attribute>& old) {
    bool had_acl = false;
    for (const Attribute& a : old) {
        had_acl = had_acl || a.name == kAccessAcl;
        // One the new file has already (a security label) needs no right to set.
        std::string now(a.value.size(), '\0');
        const ssize_t size = Calls().fgetxattr(fd, a.name.c_str(), now.data(), now.size());
        if (size == static_cast<ssize_t>(a.value.size()) && now == a.value) continue;
        if (Calls().fsetxattr(fd, a.name.c_str(), a.value.data(), a.value.size(), 0) != 0) return false;
    }
    if (had_acl) return true;
    // Asked first: a removal where there is none still changes the file.
    const bool none = Calls().fgetxattr(fd, kAccessAcl, nullptr, 0) < 0 && (errno == ENODATA || errno == ENOTSUP);
    if (!none && Calls().fremovexattr(fd, kAccessAcl) != 0 && errno != ENODATA && errno != ENOTSUP) return false;
    return true;
}

// The permission bits, after the contents (a write clears set-user and
// set-group bits) and after the ACL, whose mask they set.
void KeepMode(int fd, const struct stat& old) {
    // A file system without permission bits (FAT) refuses them.
    if (Calls().fchmod(fd, old.st_mode & 07777) != 0 && errno != EPERM && errno != EOPNOTSUPP) RaiseErrno(errno);
}

// Writes a new file that is flushed when complete; `discardable` where a
// failure leaves nothing of it.
void WriteFlushed(int fd, const Producer& produce, bool discardable) {
    FlushedFileSink file(fd, discardable);
    ProduceBuffered(produce, file);
}

void Flush(int fd) {
    if (Calls().fsync(fd) != 0) RaiseDataErrno(errno);
}

enum class Aside { kDone, kRefused, kUnnamable };

// A new file written aside, complete and flushed: unnamed, with a second
// descriptor kept only to name it by, or under its temporary name.
struct Written {
    explicit Written(int folder) : temp(std::make_unique<NamedTemporary>(folder)) {}
    UniqueFd name_by;
    std::unique_ptr<NamedTemporary> temp;
};

// Writes the new contents into a file of their own in the folder, unnamed
// where the file system allows; kRefused where the new file cannot have all
// the old one had, which a rewrite in place keeps.
Aside WriteNewFile(const Target& t, const Producer& produce, bool unnamed, Written& w) {
    const int folder = t.folder.get();
    const mode_t mode = t.existing ? 0600 : 0666;
    UniqueFd file;
    if (unnamed) {
        file = UniqueFd(Calls().openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
        if (file.get() < 0 && NoUnnamedFiles(errno)) unnamed = false;
    }
    if (!unnamed) {
        w.temp->Make([&](const char* name) {
            file = UniqueFd(Calls().openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
            return file.get() >= 0;
        });
    }
    if (file.get() < 0) {
        if (t.existing && FolderRefuses(errno)) return Aside::kRefused;
        RaiseErrno(errno);
    }
    // What the new file cannot keep of the old one, a rewrite in place keeps.
    std::vector<Attribute> attributes;
    if (t.existing) {
        if (!KeepOwner(file.get(), *t.existing)) return Aside::kRefused;
        auto read = AttributesOf(t);
        if (!read) return Aside::kRefused;
        attributes = std::move(*read);
    }
    WriteFlushed(file.get(), produce, true);
    if (t.existing) {
        if (!KeepExtended(file.get(), attributes)) return Aside::kRefused;
        KeepMode(file.get(), *t.existing);
    }
    Flush(file.get());
    // The close has the last word on the contents: it comes before the file
    // has a name.
    if (unnamed) {
        w.name_by = UniqueFd(Calls().dup(file.get()));
        if (w.name_by.get() < 0) RaiseErrno(errno);
    }
    file.Close();
    return Aside::kDone;
}

// Gives an unnamed file its temporary name, which it needs to be renamed: a
// SIGKILL or a power cut from here to the rename leaves it under that name.
Aside NameAside(int folder, Written& w) {
    if (w.name_by.get() < 0) return Aside::kDone;
    const std::string self = "/proc/self/fd/" + std::to_string(w.name_by.get());
    const bool named = w.temp->Make([&](const char* name) {
        if (Calls().linkat(AT_FDCWD, self.c_str(), folder, name, AT_SYMLINK_FOLLOW) == 0) return true;
        // Without /proc, linking a descriptor takes a privilege.
        return errno == ENOENT && Calls().linkat(w.name_by.get(), "", folder, name, AT_EMPTY_PATH) == 0;
    });
    if (!named) {
        if (errno == ENOENT || errno == EPERM) return Aside::kUnnamable;
        RaiseErrno(errno);
    }
    return Aside::kDone;
}

// Renames the named file over the target.
Aside RenameAside(const Target& t, Written& w) {
    if (Calls().renameat(t.folder.get(), w.temp->name().c_str(), t.folder.get(), t.name.c_str()) != 0) {
        if (t.existing && RenameRefuses(errno)) return Aside::kRefused;
        RaiseErrno(errno);
    }
    w.temp->Forget();
    return Aside::kDone;
}

// Writes the new contents into a file of their own in the folder and renames
// it over the target. Unnamed until complete where the file system allows,
// so that nothing but the last step can leave it behind: it needs a name to
// be renamed, and a SIGKILL or a power cut between the link and the rename,
// which follow each other with nothing between, leaves it under that name.
Aside WriteAside(const Target& t, const Producer& produce, bool unnamed) {
    Written w(t.folder.get());
    Aside a = WriteNewFile(t, produce, unnamed, w);
    if (a == Aside::kDone) a = NameAside(t.folder.get(), w);
    if (a == Aside::kDone) a = RenameAside(t, w);
    if (a != Aside::kDone) return a;
    // The rename is made durable where the folder can be flushed; where it
    // cannot, a power cut leaves the old file or the new one all the same.
    Calls().fsync(t.folder.get());
    return Aside::kDone;
}

// Reserves the space the new contents need without changing a byte or the
// size, so a full disk fails here rather than halfway through the old
// contents: true once reserved, false where the file system cannot reserve.
bool Reserve(int fd, std::uint64_t size) {
    if (size == 0) return true;
    if (size > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) RaiseErrno(EFBIG);
    struct stat before;
    if (Calls().fstat(fd, &before) != 0) RaiseErrno(errno);
    int result;
    do {
        result = Calls().fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size));
    } while (result != 0 && errno == EINTR);
    if (result == 0) return true;
    if (errno == EOPNOTSUPP || errno == ENOSYS) return false;
    const int error_number = errno;
    // A part may have been reserved, lengthening the file: give it back.
    struct stat after;
    if (Calls().fstat(fd, &after) == 0 && after.st_size != before.st_size) Calls().ftruncate(fd, before.st_size);
    RaiseDataErrno(error_number);
}

// Passes on only the bytes at offsets [from, to) of what is written into it.
class RangeSink final : public ByteSink {
public:
    RangeSink(ByteSink& next, std::uint64_t from, std::uint64_t to) : next_(next), from_(from), to_(to) {}
    void Write(std::string_view bytes) override {
        const std::uint64_t start = at_;
        at_ += bytes.size();
        if (at_ <= from_ || start >= to_) return;
        const std::uint64_t first = std::max(start, from_) - start;
        next_.Write(bytes.substr(first, std::min(at_, to_) - start - first));
    }

private:
    ByteSink& next_;
    std::uint64_t from_;
    std::uint64_t to_;
    std::uint64_t at_ = 0;
};

// Writes the bytes [from, to) of the contents at their own offsets.
void WriteRange(int fd, const Producer& produce, std::uint64_t from, std::uint64_t to) {
    if (from >= to) return;
    if (Calls().lseek(fd, static_cast<off_t>(from), SEEK_SET) < 0) RaiseDataErrno(errno);
    DescriptorSink descriptor(fd);
    BufferedSink buffered(descriptor);
    RangeSink range(buffered, from, to);
    Produce(produce, range);
    buffered.Flush();
}

// Waits for any other save of ours that rewrites the same file, and keeps it
// waiting until this one is done. A file system without such locks is
// written without.
void LockWhole(int fd) {
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    int result;
    do {
        result = Calls().lock(fd, &whole);
    } while (result != 0 && errno == EINTR);
    if (result != 0 && errno != EINVAL && errno != ENOLCK && errno != EOPNOTSUPP) RaiseErrno(errno);
}

// The file itself is rewritten, for a folder that takes no new file, a
// rename that is refused, or a file with more than one name. No old byte is
// touched before the new size is held, and no signal cuts the rewrite short.
void WriteOver(UniqueFd file, const Producer& produce) {
    const int fd = file.get();
    LockWhole(fd);
    CountingSink count;
    Produce(produce, count);
    const std::uint64_t size = count.size;
    EndingSignalsHeld held;
    struct stat st;
    if (Calls().fstat(fd, &st) != 0) RaiseErrno(errno);
    const auto old_size = static_cast<std::uint64_t>(st.st_size);
    std::uint64_t head = size;
    // Without a reservation the space is held by writing the part beyond the
    // old end first; a full disk there costs nothing of the old contents.
    if (!Reserve(fd, size) && size > old_size) {
        try {
            WriteRange(fd, produce, old_size, size);
        } catch (const InOutError&) {
            Calls().ftruncate(fd, st.st_size);
            throw;
        }
        head = old_size;
    }
    WriteRange(fd, produce, 0, head);
    if (Calls().ftruncate(fd, static_cast<off_t>(size)) != 0) RaiseDataErrno(errno);
    Flush(fd);
    file.Close();
}

// A folder marked append-only or immutable, where no name can be removed.
// A folder only looked up (opened for no reading) cannot say, and is
// taken for an ordinary one.
bool KeepsEveryName(int folder) {
    int flags = 0;
    if (Calls().getflags(folder, &flags) != 0) return false;
    return (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
}

// A new file in a folder that keeps every name: complete before it is given
// its name where the file system allows unnamed files; made under its name
// otherwise, where a failure leaves what was written, as nothing there can
// be removed.
void WriteNew(const Target& t, const Producer& produce) {
    const int folder = t.folder.get();
    UniqueFd file(Calls().openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    const bool unnamed = file.get() >= 0;
    if (!unnamed) {
        if (!NoUnnamedFiles(errno)) RaiseErrno(errno);
        file = UniqueFd(Calls().openat(folder, t.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (file.get() < 0) RaiseErrno(errno);
    }
    WriteFlushed(file.get(), produce, unnamed);
    Flush(file.get());
    if (unnamed) {
        const std::string self = "/proc/self/fd/" + std::to_string(file.get());
        if (Calls().linkat(AT_FDCWD, self.c_str(), folder, t.name.c_str(), AT_SYMLINK_FOLLOW) != 0 &&
            (errno != ENOENT || Calls().linkat(file.get(), "", folder, t.name.c_str(), AT_EMPTY_PATH) != 0))
            RaiseErrno(errno);
    }
    file.Close();
    Calls().fsync(folder);
}

UniqueFd OpenExisting(const Target& t) {
    UniqueFd file(Calls().openat(t.folder.get(), t.name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC, 0));
    if (file.get() < 0) RaiseErrno(errno);
    return file;
}

// A FIFO, a device or a socket cannot be replaced by renaming, nor reserved,
// truncated or flushed: what is written streams to its reader. A reader that
// goes away ends the save with an error, not the program with SIGPIPE.
void Stream(UniqueFd file, const Producer& produce) {
    {
        PipeSignalHeld broken_pipe_reported;
        try {
            WriteToDescriptor(file.get(), produce);
        } catch (const InOutError& e) {
            if (e.os_error() == EPIPE) RaiseInOut(e.code(), EPIPE, "the reader has closed the pipe");
            throw;
        }
    }
    file.Close();
}

// A socket in the file system takes a connection, not an open.
UniqueFd ConnectTo(const Target& t) {
    UniqueFd file(Calls().socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (file.get() < 0) RaiseErrno(errno);
    // Through the open folder, so the address is short whatever the path.
    struct sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const std::string name = "/proc/self/fd/" + std::to_string(t.folder.get()) + "/" + t.name;
    if (name.size() >= sizeof address.sun_path) RaiseErrno(ENAMETOOLONG);
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    if (Calls().connect(file.get(), reinterpret_cast<const struct sockaddr*>(&address), sizeof address) != 0)
        RaiseErrno(errno);
    return file;
}

// What a link of the kernel's own leads to, opened through it.
void WriteOpened(UniqueFd file, const Producer& produce) {
    struct stat st;
    if (Calls().fstat(file.get(), &st) != 0) RaiseErrno(errno);
    if (OnKernelFiles(file.get())) RaiseErrno(EACCES);
    if (S_ISREG(st.st_mode)) return WriteOver(std::move(file), produce);
    Stream(std::move(file), produce);
}

// The folder as the system names it, where /proc tells.
std::string PathOfFolder(int folder) {
    char text[PATH_MAX];
    const std::string self = "/proc/self/fd/" + std::to_string(folder);
    const ssize_t len = Calls().readlinkat(AT_FDCWD, self.c_str(), text, sizeof text);
    if (len <= 0 || static_cast<std::size_t>(len) == sizeof text || text[0] != '/') return {};
    return std::string(text, static_cast<std::size_t>(len));
}

// Whether an unnamed file can be named later through /proc; without it a
// file aside is named from the start.
bool ProcDescriptorsSeen() {
    struct stat st;
    return Calls().fstatat(AT_FDCWD, "/proc/self/fd", &st, 0) == 0;
}

// A sticky folder refuses to rename over another's file unless the folder
// is the saver's (or the saver may pass over ownership, as root may).
bool StickyRefusesRename(const Target& t) {
    struct stat st;
    if (Calls().fstat(t.folder.get(), &st) != 0) return false;
    const uid_t saver = geteuid();
    return (st.st_mode & S_ISVTX) && t.existing->st_uid != saver && st.st_uid != saver && saver != 0;
}

}  // namespace

struct PendingSave::State {
    std::string path;
    Producer produce;
    Target target;
    // The new file beside the old one; none where the commit writes the save
    // whole, as ReplaceFile does.
    std::optional<Written> written;
};

PendingSave::PendingSave(std::unique_ptr<State> state) : state_(std::move(state)) {}
PendingSave::PendingSave(PendingSave&&) noexcept = default;
PendingSave& PendingSave::operator=(PendingSave&&) noexcept = default;
PendingSave::~PendingSave() = default;

int DescriptorNamed(std::string_view path) {
    if (path == "-" || path == "/dev/stdout") return STDOUT_FILENO;
    if (path == "/dev/stderr") return STDERR_FILENO;
    for (std::string_view folder : {"/dev/fd/", "/proc/self/fd/"}) {
        if (!path.starts_with(folder)) continue;
        const std::string_view digits = path.substr(folder.size());
        int fd = -1;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), fd);
        if (!digits.empty() && digits.front() != '-' && error == std::errc() && end == digits.data() + digits.size())
            return fd;
    }
    return -1;
}

void WriteToDescriptor(int fd, const Producer& produce) {
    DescriptorSink descriptor(fd);
    ProduceBuffered(produce, descriptor);
}

void ReplaceFile(const std::string& path, std::string_view bytes) {
    ReplaceFile(path, [bytes](ByteSink& sink) { sink.Write(bytes); });
}

void ReplaceFile(const std::string& path, const Producer& produce) {
    FileSizeSignalIgnored size_limit_reported;
    Target t = Resolve(path);
    if (t.descriptor >= 0) return WriteToDescriptor(t.descriptor, produce);
    if (t.opened.get() >= 0) return WriteOpened(std::move(t.opened), produce);
    // Writing there asks the kernel to do something: access denied, as
    // nothing of a table belongs there.
    if (OnKernelFiles(t.folder.get())) RaiseErrno(EACCES);
    auto aside = [&] {
        const Aside a = WriteAside(t, produce, true);
        return a == Aside::kUnnamable ? WriteAside(t, produce, false) : a;
    };
    // Names there can be made but never removed: a temporary would stay.
    const bool keeps_names = KeepsEveryName(t.folder.get());
    if (!t.existing) {
        if (keeps_names) return WriteNew(t, produce);
        aside();
        return;
    }
    if (S_ISDIR(t.existing->st_mode)) RaiseErrno(EISDIR);
    if (S_ISSOCK(t.existing->st_mode)) return Stream(ConnectTo(t), produce);
    if (!S_ISREG(t.existing->st_mode)) return Stream(OpenSpecial(t.folder.get(), t.name.c_str()), produce);
    // As the kernel would judge an open for writing, before anything is made.
    if (Calls().faccessat(t.folder.get(), t.name.c_str(), W_OK, AT_EACCESS) != 0) RaiseErrno(errno);
    // A second name would be split from the new contents by a rename.
    if (t.existing->st_nlink > 1 || keeps_names || aside() != Aside::kDone) WriteOver(OpenExisting(t), produce);
}

}  // namespace kestravo

namespace kestravo {

SaveTarget WhereSaved(const std::string& path) {
    const Target t = Resolve(path);
    SaveTarget where;
    struct stat st;
    const int fd = t.descriptor >= 0 ? t.descriptor : t.opened.get();
    if (fd >= 0) {
        if (Calls().fstat(fd, &st) != 0) RaiseErrno(errno);
        where.device = st.st_dev;
        where.inode = st.st_ino;
        return where;
    }
    where.folder_path = PathOfFolder(t.folder.get());
    if (t.existing) {
        where.device = t.existing->st_dev;
        where.inode = t.existing->st_ino;
        where.folder = S_ISDIR(t.existing->st_mode);
        if (where.folder)
            where.refused = EISDIR;
        else if (S_ISREG(t.existing->st_mode) &&
                 Calls().faccessat(t.folder.get(), t.name.c_str(), W_OK, AT_EACCESS) != 0)
            where.refused = errno;
        return where;
    }
    if (Calls().fstat(t.folder.get(), &st) != 0) RaiseErrno(errno);
    where.device = st.st_dev;
    where.inode = st.st_ino;
    where.name = t.name;
    if (OnKernelFiles(t.folder.get()))
        where.refused = EACCES;
    else if (Calls().faccessat(t.folder.get(), ".", W_OK | X_OK, AT_EACCESS) != 0)
        where.refused = errno;
    return where;
}

PendingSave PrepareSave(const std::string& path, const Producer& produce) {
    FileSizeSignalIgnored size_limit_reported;
    auto state = std::make_unique<PendingSave::State>();
    state->path = path;
    state->produce = produce;
    state->target = Resolve(path);
    const Target& t = state->target;
    const auto whole = [&state] { return PendingSave(std::move(state)); };
    if (t.descriptor >= 0 || t.opened.get() >= 0) return whole();
    if (OnKernelFiles(t.folder.get())) RaiseErrno(EACCES);
    // As ReplaceFile decides it: what a rename cannot replace is rewritten
    // in place, or streamed to, at the commit.
    const bool keeps_names = KeepsEveryName(t.folder.get());
    if (!t.existing && keeps_names) return whole();
    if (t.existing) {
        if (S_ISDIR(t.existing->st_mode)) RaiseErrno(EISDIR);
        if (!S_ISREG(t.existing->st_mode)) return whole();
        if (Calls().faccessat(t.folder.get(), t.name.c_str(), W_OK, AT_EACCESS) != 0) RaiseErrno(errno);
        if (t.existing->st_nlink > 1 || keeps_names || StickyRefusesRename(t)) return whole();
    }
    Written written(t.folder.get());
    if (WriteNewFile(t, produce, ProcDescriptorsSeen(), written) == Aside::kRefused) return whole();
    state->written.emplace(std::move(written));
    return whole();
}

void CommitSaves(std::span<PendingSave> saves, std::size_t* failing) {
    FileSizeSignalIgnored size_limit_reported;
    std::size_t at = 0;
    // Each save in turn that is not committed yet.
    const auto each = [&](auto step) {
        for (at = 0; at < saves.size(); ++at)
            if (saves[at].state_) step(*saves[at].state_);
    };
    try {
        // Those written whole first, so that a failure among them leaves
        // every rename undone.
        each([](PendingSave::State& s) {
            if (!s.written) ReplaceFile(s.path, s.produce);
        });
        EndingSignalsHeld held;
        each([](PendingSave::State& s) {
            if (!s.written) return;
            const int folder = s.target.folder.get();
            if (NameAside(folder, *s.written) != Aside::kUnnamable) return;
            // Named from the start, as ReplaceFile falls back to.
            Written fresh(folder);
            if (WriteNewFile(s.target, s.produce, false, fresh) == Aside::kDone) {
                *s.written = std::move(fresh);
                return;
            }
            ReplaceFile(s.path, s.produce);
            s.written.reset();
        });
        std::vector<int> renamed;
        each([&renamed](PendingSave::State& s) {
            if (!s.written) return;
            if (RenameAside(s.target, *s.written) == Aside::kRefused)
                ReplaceFile(s.path, s.produce);
            else
                renamed.push_back(s.target.folder.get());
        });
        // The renames made durable, each folder once.
        std::vector<std::pair<dev_t, ino_t>> flushed;
        for (const int folder : renamed) {
            struct stat st;
            if (Calls().fstat(folder, &st) != 0) continue;
            const std::pair<dev_t, ino_t> id{st.st_dev, st.st_ino};
            if (std::find(flushed.begin(), flushed.end(), id) != flushed.end()) continue;
            flushed.push_back(id);
            Calls().fsync(folder);
        }
    } catch (...) {
        if (failing) *failing = at;
        throw;
    }
    for (PendingSave& save : saves) save.state_.reset();
}

}  // namespace kestravo
