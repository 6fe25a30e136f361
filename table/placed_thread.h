#pragma once

// Threads that begin on a CPU other than their creator's. A new thread is
// queued on its creator's CPU, and while the creator computes it waits there
// until the scheduler moves one of them: a time slice, some milliseconds on
// a virtual machine, against some 100 us when it begins on a CPU of its own.
// Once begun it may run on any CPU the process may, as any thread does. Its
// stack is small (1 MiB): enough for the deepest formula.

#include <pthread.h>

#include <functional>
#include <vector>

namespace kestravo {

// The CPUs of the calling thread's affinity mask but the one it runs on, in
// order: where the threads it starts begin.
std::vector<int> SpareCpus();

// A thread that is joined when it goes, as std::jthread, but never asked to
// stop: its body has its own way to be told.
class PlacedThread {
public:
    PlacedThread() = default;
    // Runs `body` on a new thread that begins on `cpu`, or where the kernel
    // puts it for -1 or a CPU it may not use; throws std::system_error where
    // no thread can be had. An exception that leaves `body` ends the
    // program, as on any thread.
    PlacedThread(int cpu, std::function<void()> body);
    PlacedThread(PlacedThread&& other) noexcept;
    PlacedThread& operator=(PlacedThread&& other) noexcept;
    PlacedThread(const PlacedThread&) = delete;
    PlacedThread& operator=(const PlacedThread&) = delete;
    ~PlacedThread();

    bool joinable() const { return joinable_; }
    void join();

private:
    pthread_t handle_{};
    bool joinable_ = false;
};

}  // namespace kestravo
