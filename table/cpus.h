#pragma once

// How many CPUs this process may run on at once.

#include <string>

namespace kestravo {

// The CPUs of the affinity mask, fewer where the control group's CPU quota
// allows less than them (rounded up); at least 1. Read once.
unsigned AvailableCpus();

// The CPUs of the affinity mask alone, at least 1: a bound of AvailableCpus
// that costs one system call where the quota costs a dozen.
unsigned AffinityCpus();

// AvailableCpus once it has been read, else AffinityCpus: for a plan that
// must not wait for the quota.
unsigned KnownCpus();

// The CPUs a process with `cpus` in its affinity mask may use under a CPU
// quota of `quota` CPUs: a part of one is worth a thread; at least 1.
unsigned CpusWithinQuota(unsigned cpus, double quota);

// The tightest CPU quota of the control groups listed in `proc_cgroup` (the
// text of /proc/self/cgroup), read under `root` (/sys/fs/cgroup), counting
// every level up to the root; infinity where none is set.
double CgroupQuota(const std::string& proc_cgroup, const std::string& root);

}  // namespace kestravo
