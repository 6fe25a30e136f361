#include "files/compare_file.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>

#include "files/posix_file.h"
#include "table/errors.h"

namespace kestravo {

namespace {

// Compares what a producer writes with a file's bytes as they come.
class ComparingSink final : public ByteSink {
public:
    explicit ComparingSink(int fd) : fd_(fd), block_(new char[kBlock]) {}

    void Write(std::string_view bytes) override {
        while (same_ && !bytes.empty()) {
            const std::size_t n = Read(std::min(bytes.size(), kBlock));
            if (n == 0 || std::memcmp(block_.get(), bytes.data(), n) != 0) same_ = false;
            bytes.remove_prefix(n);
        }
    }
    // Whether the file held those bytes and nothing more.
    bool Same() { return same_ && Read(1) == 0; }

private:
    static constexpr std::size_t kBlock = 64 * 1024;

    std::size_t Read(std::size_t want) {
        try {
            return ReadFull(fd_, block_.get(), want);
        } catch (const InOutError&) {
            same_ = false;
            return 0;
        }
    }

    int fd_;
    std::unique_ptr<char[]> block_;
    bool same_ = true;
};

}  // namespace

FileState StateOf(const std::string& path, const Producer& produce) {
    const UniqueFd fd(Calls().openat(AT_FDCWD, path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0));
    if (fd.get() < 0) return errno == ENOENT ? FileState::Missing : FileState::Stale;
    struct stat st;
    // Only a file's bytes stay to be compared: a FIFO's or a device's do not.
    if (Calls().fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return FileState::Stale;
    ComparingSink sink(fd.get());
    produce(sink);
    return sink.Same() ? FileState::Current : FileState::Stale;
}

}  // namespace kestravo
