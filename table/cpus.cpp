#include "table/cpus.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace kestravo {

namespace {

constexpr double kNoQuota = std::numeric_limits<double>::infinity();

// A small file of the kernel's whole, empty where it cannot be read. Plain
// reads: a file stream's set-up alone costs more than the threads it is
// read for may save on a small table.
std::string ReadSmall(const std::string& path) {
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
}

// The numbers a file begins with, blank-separated; false where fewer
// than `count` are there. A word that is no number ends them.
bool Numbers(const std::string& text, double* values, int count) {
    const char* at = text.c_str();
    for (int k = 0; k < count; ++k) {
        char* end = nullptr;
        values[k] = std::strtod(at, &end);
        if (end == at) return false;
        at = end;
    }
    return true;
}

// cgroup v2: "max 100000" or "<quota> <period>", both in microseconds.
double QuotaV2(const std::string& dir) {
    double v[2];
    if (!Numbers(ReadSmall(dir + "/cpu.max"), v, 2) || v[1] <= 0) return kNoQuota;
    return v[0] / v[1];
}

// cgroup v1: a negative quota is none.
double QuotaV1(const std::string& dir) {
    double quota = -1, period = 0;
    if (!Numbers(ReadSmall(dir + "/cpu.cfs_quota_us"), &quota, 1) ||
        !Numbers(ReadSmall(dir + "/cpu.cfs_period_us"), &period, 1) || quota <= 0 || period <= 0)
        return kNoQuota;
    return quota / period;
}

}  // namespace

// Each level limits everything below it. v1 mounts the cpu controller in a
// folder of its own, v2 has one hierarchy at the root.
double CgroupQuota(const std::string& proc_cgroup, const std::string& root) {
    std::istringstream lines(proc_cgroup);
    std::string line;
    double cpus = kNoQuota;
    while (std::getline(lines, line)) {
        // "<id>:<controllers>:<path>"; v2 has id 0 and no controllers.
        const auto first = line.find(':');
        const auto second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        const bool v2 = controllers.empty();
        bool cpu = v2;
        std::istringstream names(controllers);
        for (std::string name; std::getline(names, name, ',');) cpu |= name == "cpu";
        if (!cpu) continue;
        for (const char* mount : v2 ? std::vector<const char*>{""} : std::vector<const char*>{"/cpu", "/cpu,cpuacct"}) {
            for (std::string p = path;; p.erase(p.rfind('/'))) {
                const std::string dir = root + mount + p;
                cpus = std::min(cpus, v2 ? QuotaV2(dir) : QuotaV1(dir));
                if (p.find('/') == std::string::npos) break;
            }
        }
    }
    return cpus;
}

unsigned CpusWithinQuota(unsigned cpus, double quota) {
    cpus = std::max(1u, cpus);
    if (!(quota < cpus)) return cpus;
    return std::max(1u, static_cast<unsigned>(std::ceil(quota)));
}

unsigned AffinityCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
    return std::max(1u, std::thread::hardware_concurrency());
}

namespace {
// 0 until read. Reading it twice at once does no harm.
std::atomic<unsigned> g_available_cpus{0};
}  // namespace

unsigned AvailableCpus() {
    unsigned cpus = g_available_cpus.load();
    if (cpus == 0) {
        cpus = CpusWithinQuota(AffinityCpus(), CgroupQuota(ReadSmall("/proc/self/cgroup"), "/sys/fs/cgroup"));
        g_available_cpus.store(cpus);
    }
    return cpus;
}

unsigned KnownCpus() {
    const unsigned cpus = g_available_cpus.load();
    return cpus ? cpus : AffinityCpus();
}

}  // namespace kestravo
