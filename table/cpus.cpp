#include "table/cpus.h"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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

unsigned AvailableCpus() {
    static const unsigned cpus = [] {
        std::ifstream in("/proc/self/cgroup");
        std::ostringstream text;
        text << in.rdbuf();
        return CpusWithinQuota(AffinityCpus(), CgroupQuota(text.str(), "/sys/fs/cgroup"));
    }();
    return cpus;
}

}  // namespace kestravo
