#include "report/memory.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

#include "evaluator/errors.h"
#include "files/posix_file.h"
#include "table/errors.h"

namespace kestravo::report {

namespace {

// A file of the kernel's, whole; empty where it cannot be read.
std::string ReadKernelFile(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string text;
    try {
        text = ReadAll(fd);
    } catch (const InOutError&) {
        text.clear();
    }
    ::close(fd);
    return text;
}

// The kB after "NAME:" at the start of a line of /proc/meminfo or
// /proc/self/status, in bytes.
std::optional<std::uint64_t> Field(const std::string& text, const char* name) {
    const std::string lines = "\n" + text;
    const std::string key = "\n" + std::string(name) + ":";
    const std::size_t at = lines.find(key);
    if (at == std::string::npos) return std::nullopt;
    const char* digits = lines.c_str() + at + key.size();
    char* end = nullptr;
    const unsigned long long kb = std::strtoull(digits, &end, 10);
    if (end == digits) return std::nullopt;
    return static_cast<std::uint64_t>(kb) * 1024;
}

}  // namespace

std::optional<std::uint64_t> AvailableMemory() {
    std::optional<std::uint64_t> available = Field(ReadKernelFile("/proc/meminfo"), "MemAvailable");
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const std::uint64_t used = Field(ReadKernelFile("/proc/self/status"), "VmSize").value_or(0);
        const std::uint64_t room = limit.rlim_cur > used ? limit.rlim_cur - used : 0;
        available = std::min(available.value_or(room), room);
    }
    return available;
}

Progress MindingMemory(Progress shown) {
    return [shown = std::move(shown), minded = false](std::int64_t done, std::int64_t total) mutable {
        if (!minded) {
            minded = true;
            const std::optional<std::uint64_t> available = AvailableMemory();
            if (available && static_cast<std::uint64_t>(total) > *available / kBytesPerSample) RaiseOutOfMemory();
        }
        return !shown || shown(done, total);
    };
}

}  // namespace kestravo::report
