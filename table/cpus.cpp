#include "table/cpus.h"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <thread>

namespace kestravo {

namespace {

constexpr double kNoQuota = std::numeric_limits<double>::infinity();

unsigned AffinityCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
    return std::thread::hardware_concurrency();
}

// cgroup v2: "max 100000" or "<quota> <period>", both in microseconds.
double QuotaV2(const std::string& dir) {
    std::ifstream in(dir + "/cpu.max");
    std::string quota;
    double period = 0;
    if (!(in >> quota >> period) || quota == "max" || period <= 0) return kNoQuota;
    try {
        return std::stod(quota) / period;
    } catch (const std::exception&) {
        return kNoQuota;
    }
}

// cgroup v1: a negative quota is none.
double QuotaV1(const std::string& dir) {
    std::ifstream quota_in(dir + "/cpu.cfs_quota_us"), period_in(dir + "/cpu.cfs_period_us");
    double quota = -1, period = 0;
    if (!(quota_in >> quota) || !(period_in >> period) || quota <= 0 || period <= 0) return kNoQuota;
    return quota / period;
}

// The tightest quota on the way from the process's group up to the root:
// each level limits everything below it.
double QuotaCpus() {
    std::ifstream in("/proc/self/cgroup");
    std::string line;
    double cpus = kNoQuota;
    while (std::getline(in, line)) {
        // "<id>:<controllers>:<path>"; v2 has id 0 and no controllers.
        const auto first = line.find(':');
        const auto second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        std::string path = line.substr(second + 1);
        bool v2 = controllers.empty();
        bool cpu = v2;
        std::istringstream names(controllers);
        for (std::string name; std::getline(names, name, ',');) cpu |= name == "cpu";
        if (!cpu) continue;
        for (const char* mount : {"/sys/fs/cgroup", "/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu,cpuacct"}) {
            if (v2 != (std::string(mount) == "/sys/fs/cgroup")) continue;
            for (std::string p = path;; p.erase(p.rfind('/'))) {
                cpus = std::min(cpus, v2 ? QuotaV2(mount + p) : QuotaV1(mount + p));
                if (p.find('/') == std::string::npos) break;
            }
        }
    }
    return cpus;
}

}  // namespace

unsigned AvailableCpus() {
    static const unsigned cpus = [] {
        unsigned n = std::max(1u, AffinityCpus());
        const double quota = QuotaCpus();
        if (quota < n) n = std::max(1u, static_cast<unsigned>(std::ceil(quota)));
        return n;
    }();
    return cpus;
}

}  // namespace kestravo
