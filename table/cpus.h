#pragma once

// How many CPUs this process may run on at once.

namespace kestravo {

// The CPUs of the affinity mask, fewer where the control group's CPU quota
// allows less than them (rounded up); at least 1. Read once.
unsigned AvailableCpus();

}  // namespace kestravo
