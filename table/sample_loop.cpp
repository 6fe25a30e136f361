#include "table/sample_loop.h"

namespace kestravo {

unsigned ThreadsFor(std::int64_t n, double sample_ns) {
    // Starting a thread costs some 50 us here: give each at least ten times that.
    constexpr double kMinWorkNs = 0.5e6;
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    double worth = static_cast<double>(n) * sample_ns / kMinWorkNs;
    if (worth < 2) return 1;
    return static_cast<unsigned>(std::min<double>(cores, worth));
}

}  // namespace kestravo
