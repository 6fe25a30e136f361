#include "files/save_target.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <utility>

#include "files/replace_file.h"
#include "table/errors.h"

namespace kestravo {

namespace {

// How many symbolic links a path may pass through, as the kernel allows.
constexpr int kMaxLinks = 40;

// A FIFO or a device opened to be written without waiting for a reader.
constexpr int kStreamOpen = O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;

// Holds the name of the folder without opening it (O_PATH): to look at it,
// or names up in it, and a link as the link itself. -1 with errno set where
// it cannot.
UniqueFd Hold(int folder, const std::string& name, int flags = 0) {
    return UniqueFd(Calls().openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC | flags, 0));
}

struct stat StatusOf(int fd) {
    struct stat st;
    if (Calls().fstat(fd, &st) != 0) RaiseErrno(errno);
    return st;
}

// The kernel's protected-symlink rule: in a sticky folder that anyone may
// write, a link is followed only when its owner is the saver or the
// folder's owner, so that nobody can plant a link there that sends someone
// else's save to a file of theirs.
bool MayFollow(int folder, const struct stat& link) {
    const struct stat st = StatusOf(folder);
    const bool shared = (st.st_mode & S_ISVTX) && (st.st_mode & S_IWOTH);
    return !shared || link.st_uid == geteuid() || link.st_uid == st.st_uid;
}

// The folder opened for reading where allowed, so that it can be flushed
// after a rename; held only for looking names up where it cannot be read.
UniqueFd Readable(UniqueFd folder) {
    UniqueFd readable(Calls().openat(folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (readable.get() >= 0) return readable;
    if (errno != EACCES) RaiseErrno(errno);
    return folder;
}

// The text of a held link.
std::string TextOf(int link) {
    char text[PATH_MAX];
    const ssize_t len = Calls().readlinkat(link, "", text, sizeof text);
    if (len < 0) RaiseErrno(errno);
    if (static_cast<std::size_t>(len) == sizeof text) RaiseErrno(ENAMETOOLONG);
    if (len == 0) RaiseErrno(ENOENT);
    return std::string(text, static_cast<std::size_t>(len));
}

// Takes the next name off the front of `rest` with the slashes after it;
// `rest` is empty once the name is the last. A path that ends in a slash
// names a folder: its last name is ".".
std::string NextName(std::string& rest) {
    const std::size_t slash = rest.find('/');
    std::string name = rest.substr(0, slash);
    if (slash == std::string::npos) {
        rest.clear();
        return name;
    }
    const std::size_t next = rest.find_first_not_of('/', slash);
    rest = next == std::string::npos ? "." : rest.substr(next);
    return name;
}

[[noreturn]] void RaiseStreamOpen(int error_number, bool fifo) {
    if (error_number == ENXIO && fifo) RaiseInOut(InOutCode(ENXIO), ENXIO, "nothing reads from this pipe");
    RaiseErrno(error_number);
}

UniqueFd Blocking(UniqueFd file) {
    if (Calls().setfl(file.get(), O_WRONLY) != 0) RaiseErrno(errno);
    return file;
}

// What the kernel's own link `name` leads to, opened through it: a link of
// proc, which nobody plants, and whose text may name no file.
UniqueFd OpenKernelLink(int folder, const std::string& name) {
    UniqueFd file(Calls().openat(folder, name.c_str(), kStreamOpen, 0));
    if (file.get() < 0) {
        const int error_number = errno;
        struct stat st;
        RaiseStreamOpen(error_number, Calls().fstatat(folder, name.c_str(), &st, 0) == 0 && S_ISFIFO(st.st_mode));
    }
    return Blocking(std::move(file));
}

// Where the walk begins, and again after an absolute link: at the root for
// a path that begins with a slash, else at the current folder.
void StartAt(UniqueFd& at, std::string& rest) {
    UniqueFd start = Hold(AT_FDCWD, rest.front() == '/' ? "/" : ".", O_DIRECTORY);
    if (start.get() < 0) RaiseErrno(errno);
    at = std::move(start);
    rest.erase(0, rest.find_first_not_of('/'));
    if (rest.empty()) rest = ".";
}

// The walk's end: `name` in `folder`, and what it holds, if anything.
Target EndIn(UniqueFd folder, const std::string& name, UniqueFd held) {
    Target t;
    t.folder = Readable(std::move(folder));
    t.name = name;
    t.file = std::move(held);
    return t;
}

// The name was looked at, and holds another file now.
[[noreturn]] void RaiseReplaced() { RaiseInOut(InOutCode(EAGAIN), EAGAIN, "the file was replaced during the save"); }

}  // namespace

Target Resolve(const std::string& path) {
    if (path.empty()) RaiseErrno(ENOENT);
    // As the kernel judges a whole path, though it is walked name by name.
    if (path.size() >= PATH_MAX) RaiseErrno(ENAMETOOLONG);
    Target t;
    t.descriptor = DescriptorNamed(path);
    if (t.descriptor >= 0) return t;
    std::string rest = path;
    UniqueFd at;
    for (int links = 0;;) {
        if (rest.front() == '/' || at.get() < 0) StartAt(at, rest);
        const std::string name = NextName(rest);
        const bool last = rest.empty();
        // A folder on the way is held as one in a single call; only where
        // it is none is it looked at again, as a link perhaps.
        UniqueFd held = Hold(at.get(), name, last ? 0 : O_DIRECTORY);
        if (held.get() >= 0 && !last) {
            at = std::move(held);
            continue;
        }
        if (held.get() < 0 && !last && errno == ENOTDIR) held = Hold(at.get(), name);
        if (held.get() < 0) {
            if (!last || errno != ENOENT) RaiseErrno(errno);
            return EndIn(std::move(at), name, {});
        }
        const struct stat st = StatusOf(held.get());
        if (!S_ISLNK(st.st_mode)) {
            if (!last) RaiseErrno(ENOTDIR);
            Target found = EndIn(std::move(at), name, std::move(held));
            found.existing = st;
            return found;
        }
        if (++links > kMaxLinks) RaiseErrno(ELOOP);
        if (!MayFollow(at.get(), st)) RaiseErrno(EACCES);
        if (OnKernelFiles(at.get())) {
            if (last) {
                t.opened = OpenKernelLink(at.get(), name);
                return t;
            }
            UniqueFd folder(Calls().openat(at.get(), name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0));
            if (folder.get() < 0) RaiseErrno(errno);
            at = std::move(folder);
            continue;
        }
        const std::string text = TextOf(held.get());
        if (last && text.front() == '/') {
            t.descriptor = DescriptorNamed(text);
            if (t.descriptor >= 0) return t;
        }
        rest = last ? text : text + "/" + rest;
    }
}

std::string Through(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

UniqueFd OpenLookedAt(const Target& t, int flags) {
    UniqueFd file(Calls().openat(AT_FDCWD, Through(t.file.get()).c_str(), flags | O_NOCTTY | O_CLOEXEC, 0));
    if (file.get() < 0 && errno == ENOENT) {
        file = UniqueFd(Calls().openat(t.folder.get(), t.name.c_str(), flags | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0));
        if (file.get() < 0 && errno == ELOOP) RaiseReplaced();
    }
    if (file.get() < 0) return file;
    const struct stat st = StatusOf(file.get());
    if (st.st_dev != t.existing->st_dev || st.st_ino != t.existing->st_ino) RaiseReplaced();
    return file;
}

UniqueFd OpenToStream(const Target& t) {
    UniqueFd file = OpenLookedAt(t, kStreamOpen);
    if (file.get() < 0) RaiseStreamOpen(errno, S_ISFIFO(t.existing->st_mode));
    return Blocking(std::move(file));
}

bool OnKernelFiles(int fd) {
    struct statfs fs;
    if (Calls().fstatfs(fd, &fs) != 0) return false;
    return fs.f_type == PROC_SUPER_MAGIC || fs.f_type == SYSFS_MAGIC;
}

}  // namespace kestravo
