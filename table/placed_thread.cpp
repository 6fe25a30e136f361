#include "table/placed_thread.h"

#include <sched.h>

#include <cerrno>
#include <exception>
#include <memory>
#include <system_error>
#include <utility>

namespace kestravo {

namespace {

struct Start {
    std::function<void()> body;
    // What the thread may run on once it has begun: its creator's mask.
    cpu_set_t mask;
    bool placed = false;
};

extern "C" void* RunPlaced(void* arg) {
    const std::unique_ptr<Start> start(static_cast<Start*>(arg));
    if (start->placed) sched_setaffinity(0, sizeof start->mask, &start->mask);
    try {
        start->body();
    } catch (...) {
        std::terminate();
    }
    return nullptr;
}

// A thread attribute that places the thread on `cpu`, or none where it
// cannot be had.
class Placement {
public:
    Placement(int cpu, const cpu_set_t& mask) {
        if (cpu < 0 || cpu >= CPU_SETSIZE || !CPU_ISSET(cpu, &mask) || pthread_attr_init(&attr_) != 0) return;
        initialised_ = true;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        placed_ = pthread_attr_setaffinity_np(&attr_, sizeof one, &one) == 0;
    }
    Placement(const Placement&) = delete;
    Placement& operator=(const Placement&) = delete;
    ~Placement() {
        if (initialised_) pthread_attr_destroy(&attr_);
    }
    bool placed() const { return placed_; }
    const pthread_attr_t* attr() const { return placed_ ? &attr_ : nullptr; }

private:
    pthread_attr_t attr_;
    bool initialised_ = false;
    bool placed_ = false;
};

}  // namespace

std::vector<int> SpareCpus() {
    std::vector<int> spare;
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof mask, &mask) != 0) return spare;
    const int mine = sched_getcpu();
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &mask) && cpu != mine) spare.push_back(cpu);
    return spare;
}

PlacedThread::PlacedThread(int cpu, std::function<void()> body) {
    auto start = std::make_unique<Start>();
    start->body = std::move(body);
    CPU_ZERO(&start->mask);
    const bool masked = cpu >= 0 && sched_getaffinity(0, sizeof start->mask, &start->mask) == 0;
    const Placement placement(masked ? cpu : -1, start->mask);
    start->placed = placement.placed();
    int error = pthread_create(&handle_, placement.attr(), RunPlaced, start.get());
    // A CPU taken away in between: anywhere will do.
    if (error == EINVAL && start->placed) {
        start->placed = false;
        error = pthread_create(&handle_, nullptr, RunPlaced, start.get());
    }
    if (error != 0) throw std::system_error(error, std::generic_category(), "pthread_create");
    start.release();
    joinable_ = true;
}

PlacedThread::PlacedThread(PlacedThread&& other) noexcept
    : handle_(other.handle_), joinable_(std::exchange(other.joinable_, false)) {}

PlacedThread& PlacedThread::operator=(PlacedThread&& other) noexcept {
    if (this != &other) {
        if (joinable_) join();
        handle_ = other.handle_;
        joinable_ = std::exchange(other.joinable_, false);
    }
    return *this;
}

PlacedThread::~PlacedThread() {
    if (joinable_) join();
}

void PlacedThread::join() {
    if (!joinable_) throw std::system_error(std::make_error_code(std::errc::invalid_argument), "join");
    pthread_join(handle_, nullptr);
    joinable_ = false;
}

}  // namespace kestravo
