#include "cli/side_by_side.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>
#include <mutex>
#include <system_error>
#include <vector>

#include "table/placed_thread.h"

namespace kestravo::cli {

void SideBySide(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& job) {
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex lock;
    std::size_t failed_at = std::numeric_limits<std::size_t>::max();
    std::exception_ptr error;
    const auto work = [&] {
        while (!failed.load()) {
            const std::size_t k = next.fetch_add(1);
            if (k >= count) return;
            try {
                job(k);
            } catch (...) {
                const std::lock_guard<std::mutex> held(lock);
                if (k < failed_at) {
                    failed_at = k;
                    error = std::current_exception();
                }
                failed.store(true);
            }
        }
    };
    std::vector<PlacedThread> helpers;
    const std::vector<int> cpus = SpareCpus();
    const std::size_t wanted = std::min<std::size_t>(count, std::max(threads, 1u)) - (count > 0 ? 1 : 0);
    for (std::size_t k = 0; k < wanted; ++k) {
        try {
            helpers.emplace_back(cpus.empty() ? -1 : cpus[k % cpus.size()], work);
        } catch (const std::system_error&) {
            break;  // as many as could be had
        }
    }
    work();
    for (PlacedThread& t : helpers) t.join();
    if (error) std::rethrow_exception(error);
}

}  // namespace kestravo::cli
