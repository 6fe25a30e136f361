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

// What a thread of the table's work needs: formulas nest 256 deep at most.
// An eighth of the usual 8 MiB keeps the stacks within what the C library
// caches, so that a thread's end unmaps nothing, which on a machine of many
// CPUs means stopping each of them.
constexpr std::size_t kStackBytes = 1 << 20;

// A thread's attributes: its stack, and a place on `cpu` where it can be had.
class Attributes {
public:
    Attributes(int cpu, const cpu_set_t& mask) {
        if (pthread_attr_init(&attr_) != 0) return;
        initialised_ = true;
        pthread_attr_setstacksize(&attr_, kStackBytes);
        if (cpu < 0 || cpu >= CPU_SETSIZE || !CPU_ISSET(cpu, &mask)) return;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        placed_ = pthread_attr_setaffinity_np(&attr_, sizeof one, &one) == 0;
    }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
    ~Attributes() {
        if (initialised_) pthread_attr_destroy(&attr_);
    }
    bool placed() const { return placed_; }
    const pthread_attr_t* get() const { return initialised_ ? &attr_ : nullptr; }
    // The same on any CPU of `mask`.
    void Unplace(const cpu_set_t& mask) {
        if (!placed_) return;
        pthread_attr_setaffinity_np(&attr_, sizeof mask, &mask);
        placed_ = false;
    }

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
    Attributes attributes(masked ? cpu : -1, start->mask);
    start->placed = attributes.placed();
    int error = pthread_create(&handle_, attributes.get(), RunPlaced, start.get());
    // A CPU taken away in between: anywhere will do.
    if (error == EINVAL && start->placed) {
        attributes.Unplace(start->mask);
        start->placed = false;
        error = pthread_create(&handle_, attributes.get(), RunPlaced, start.get());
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
