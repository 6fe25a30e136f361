#include "files/rewrite_in_place.h"

#include <fcntl.h>
#include <linux/falloc.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "evaluator/errors.h"
#include "files/replace_file.h"
#include "files/save_signals.h"
#include "table/errors.h"

namespace kestravo {

namespace {

// File systems that write every overwritten block anew, so that nothing can
// hold the space a rewrite takes: btrfs, bcachefs and ZFS, by the type
// statfs gives.
constexpr std::int64_t kCopyEveryWrite[] = {BTRFS_SUPER_MAGIC, 0xCA451A4E, 0x2FC12FC1};

// Room such a file system needs beyond the blocks themselves, for the trees
// its writes change: btrfs's own statfs allows its reservations as much.
constexpr std::uint64_t kCopySlack = 4 << 20;

// The capabilities of an executable, which every write clears.
constexpr char kCapabilities[] = "security.capability";

struct stat StatusOf(int fd) {
    struct stat st;
    if (Calls().fstat(fd, &st) != 0) RaiseErrno(errno);
    return st;
}

// What a write takes from the file it writes: the set-user and set-group
// bits, which the kernel clears for a writer without the privilege to keep
// them, and the capabilities, which it clears for any writer (a reservation
// counts). Given back once the rewrite is over, failed or not, where the
// saver may set them; elsewhere they are lost, as to any write.
class KeptPrivileges {
public:
    KeptPrivileges(int fd, const struct stat& st) : fd_(fd), mode_(st.st_mode & 07777) {
        char value[64];
        const ssize_t size = Calls().fgetxattr(fd, kCapabilities, value, sizeof value);
        if (size > 0) capabilities_.emplace(value, static_cast<std::size_t>(size));
    }
    KeptPrivileges(const KeptPrivileges&) = delete;
    KeptPrivileges& operator=(const KeptPrivileges&) = delete;
    ~KeptPrivileges() { GiveBack(); }

    void GiveBack() {
        if (std::exchange(given_back_, true)) return;
        if (capabilities_) Calls().fsetxattr(fd_, kCapabilities, capabilities_->data(), capabilities_->size(), 0);
        struct stat now;
        if ((mode_ & (S_ISUID | S_ISGID)) && Calls().fstat(fd_, &now) == 0 && (now.st_mode & 07777) != mode_)
            Calls().fchmod(fd_, mode_);
    }

private:
    int fd_;
    mode_t mode_;
    std::optional<std::string> capabilities_;
    bool given_back_ = false;
};

int FallocateRetried(int fd, int mode, std::uint64_t length) {
    int result;
    do {
        result = Calls().fallocate(fd, mode, 0, static_cast<off_t>(length));
    } while (result != 0 && errno == EINTR);
    return result;
}

// Where the file system copies overwritten blocks, each of the first
// `overwritten` bytes' blocks takes a new one. Blocks the file shares with a
// copy (an xfs reflink) are made its own first, which holds their space
// without changing a byte. Where every write is copied, nothing holds it:
// the rewrite is refused unless the free space covers the whole new size
// and the slack of the file system's own reservations.
void HoldOverwritten(int fd, std::uint64_t overwritten, std::uint64_t size) {
    if (overwritten > 0 && FallocateRetried(fd, FALLOC_FL_UNSHARE_RANGE, overwritten) != 0 && errno != EOPNOTSUPP &&
        errno != ENOSYS)
        RaiseDataErrno(errno);
    struct statfs fs;
    if (Calls().fstatfs(fd, &fs) != 0) RaiseErrno(errno);
    const auto type = static_cast<std::int64_t>(fs.f_type);
    if (std::find(std::begin(kCopyEveryWrite), std::end(kCopyEveryWrite), type) == std::end(kCopyEveryWrite)) return;
    const std::uint64_t block = fs.f_bsize > 0 ? static_cast<std::uint64_t>(fs.f_bsize) : 4096;
    const std::uint64_t free = static_cast<std::uint64_t>(fs.f_bavail) * block;
    if (free < (size + block - 1) / block * block + kCopySlack) RaiseErrno(ENOSPC);
}

// Reserves the space the new contents need without changing a byte or the
// size, so a full disk fails here rather than halfway through the old
// contents: true once reserved, false where the file system cannot reserve.
bool Reserve(int fd, std::uint64_t size) {
    if (size == 0) return true;
    if (size > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) RaiseErrno(EFBIG);
    const struct stat before = StatusOf(fd);
    if (FallocateRetried(fd, FALLOC_FL_KEEP_SIZE, size) == 0) return true;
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
    WriteToDescriptor(fd, [&](ByteSink& sink) {
        RangeSink range(sink, from, to);
        produce(range);
    });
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

}  // namespace

void RewriteInPlace(UniqueFd file, const Producer& produce) {
    const int fd = file.get();
    LockWhole(fd);
    CountingSink count;
    OrOutOfMemory([&] { produce(count); });
    const std::uint64_t size = count.size;
    EndingSignalsHeld held;
    const struct stat st = StatusOf(fd);
    KeptPrivileges privileges(fd, st);
    const auto old_size = static_cast<std::uint64_t>(st.st_size);
    HoldOverwritten(fd, std::min(old_size, size), size);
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
    privileges.GiveBack();
    if (Calls().fsync(fd) != 0) RaiseDataErrno(errno);
    file.Close();
}

}  // namespace kestravo
