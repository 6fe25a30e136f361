#include "files/replace_file.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "evaluator/errors.h"
#include "files/posix_file.h"
#include "files/rewrite_in_place.h"
#include "files/save_signals.h"
#include "files/save_target.h"
#include "table/errors.h"

namespace kestravo {

namespace {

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
// could be kept. Read through the file held, or where there is no /proc
// from the file opened for reading.
std::optional<std::vector<Attribute>> AttributesOf(const Target& t) {
    const std::string path = Through(t.file.get());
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
        old = OpenLookedAt(t, O_RDONLY);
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

// A new file in the folder: unnamed where the file system allows (`unnamed`
// stays true), else under a fresh temporary name. Where it is to replace a
// file, only the saver may read it until it has that file's mode. -1 with
// errno set where the folder takes no new file.
UniqueFd CreateAside(const Target& t, NamedTemporary& temp, bool& unnamed) {
    const int folder = t.folder.get();
    const mode_t mode = t.existing ? 0600 : 0666;
    UniqueFd file;
    if (unnamed) {
        file = UniqueFd(Calls().openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
        if (file.get() < 0 && NoUnnamedFiles(errno)) unnamed = false;
    }
    if (!unnamed) {
        temp.Make([&](const char* name) {
            file = UniqueFd(Calls().openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
            return file.get() >= 0;
        });
    }
    return file;
}

// The contents into the new file, flushed, with everything the old file had;
// refused where the new file cannot have it all, which a rewrite in place
// keeps.
Aside FillAside(const Target& t, int fd, const Producer& produce) {
    std::vector<Attribute> attributes;
    if (t.existing) {
        if (!KeepOwner(fd, *t.existing)) return Aside::kRefused;
        auto read = AttributesOf(t);
        if (!read) return Aside::kRefused;
        attributes = std::move(*read);
    }
    WriteFlushed(fd, produce, true);
    if (t.existing) {
        if (!KeepExtended(fd, attributes)) return Aside::kRefused;
        KeepMode(fd, *t.existing);
    }
    Flush(fd);
    return Aside::kDone;
}

// A new file written aside, complete, flushed and closed: unnamed, with a
// second descriptor kept only to name it by, or under its temporary name.
struct Written {
    explicit Written(int folder) : temp(std::make_unique<NamedTemporary>(folder)) {}
    UniqueFd name_by;
    std::unique_ptr<NamedTemporary> temp;
};

// The new file made, filled and closed beside the target; refused where the
// folder takes no new file or the new file cannot have all the old one had.
// The close has the last word on the contents: it comes before the file has
// a name, through the second descriptor.
Aside MakeAside(const Target& t, const Producer& produce, bool unnamed, Written& w) {
    UniqueFd file = CreateAside(t, *w.temp, unnamed);
    if (file.get() < 0) {
        if (t.existing && FolderRefuses(errno)) return Aside::kRefused;
        RaiseErrno(errno);
    }
    if (FillAside(t, file.get(), produce) != Aside::kDone) return Aside::kRefused;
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
    const std::string self = Through(w.name_by.get());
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
    Aside a = MakeAside(t, produce, unnamed, w);
    if (a == Aside::kDone) a = NameAside(t.folder.get(), w);
    if (a == Aside::kDone) a = RenameAside(t, w);
    if (a != Aside::kDone) return a;
    // The rename is made durable where the folder can be flushed; where it
    // cannot, a power cut leaves the old file or the new one all the same.
    Calls().fsync(t.folder.get());
    return Aside::kDone;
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
        const std::string self = Through(file.get());
        if (Calls().linkat(AT_FDCWD, self.c_str(), folder, t.name.c_str(), AT_SYMLINK_FOLLOW) != 0 &&
            (errno != ENOENT || Calls().linkat(file.get(), "", folder, t.name.c_str(), AT_EMPTY_PATH) != 0))
            RaiseErrno(errno);
    }
    file.Close();
    Calls().fsync(folder);
}

// The existing file for its rewrite: the one that was looked at.
UniqueFd OpenToRewrite(const Target& t) {
    UniqueFd file = OpenLookedAt(t, O_WRONLY);
    if (file.get() < 0) RaiseErrno(errno);
    return file;
}

// Whether the saver may write the existing file, as the kernel would judge
// an open for writing; judged by the file held, or by name without /proc.
bool MayWrite(const Target& t) {
    if (Calls().faccessat(AT_FDCWD, Through(t.file.get()).c_str(), W_OK, AT_EACCESS) == 0) return true;
    if (errno != ENOENT) return false;
    return Calls().faccessat(t.folder.get(), t.name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0;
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
    // Through the socket held: the one looked at, and a short address
    // whatever the path.
    struct sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const std::string name = Through(t.file.get());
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
    if (S_ISREG(st.st_mode)) return RewriteInPlace(std::move(file), produce);
    Stream(std::move(file), produce);
}

// The folder as the system names it, where /proc tells.
std::string PathOfFolder(int folder) {
    char text[PATH_MAX];
    const std::string self = Through(folder);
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
    if (!S_ISREG(t.existing->st_mode)) return Stream(OpenToStream(t), produce);
    // Before anything is made.
    if (!MayWrite(t)) RaiseErrno(errno);
    // A second name would be split from the new contents by a rename.
    if (t.existing->st_nlink > 1 || keeps_names || aside() != Aside::kDone) RewriteInPlace(OpenToRewrite(t), produce);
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
        else if (S_ISREG(t.existing->st_mode) && !MayWrite(t))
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
        if (!MayWrite(t)) RaiseErrno(errno);
        if (t.existing->st_nlink > 1 || keeps_names || StickyRefusesRename(t)) return whole();
    }
    Written written(t.folder.get());
    if (MakeAside(t, produce, ProcDescriptorsSeen(), written) == Aside::kRefused) return whole();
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
            if (MakeAside(s.target, s.produce, false, fresh) == Aside::kDone) {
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
