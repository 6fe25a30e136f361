#include "files/save_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>

namespace kestravo {

namespace {

// Signal numbers run from 1 to 64 on Linux: one bit each.
constexpr int kMaxSignal = 64;

std::uint64_t Bit(int signal_number) { return std::uint64_t{1} << (signal_number - 1); }

// Every signal whose default action ends the program, except those a fault
// of the program itself raises (SEGV, BUS, FPE, ILL, TRAP, SYS, ABRT), which
// must end it at once, and SIGXFSZ, which a save ignores instead.
std::uint64_t EndingSignals() {
    std::uint64_t set = 0;
    for (int s : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGALRM, SIGTERM, SIGUSR1, SIGUSR2, SIGSTKFLT, SIGXCPU, SIGVTALRM,
                  SIGPROF, SIGIO, SIGPWR})
        set |= Bit(s);
    for (int s = SIGRTMIN; s <= SIGRTMAX && s <= kMaxSignal; ++s) set |= Bit(s);
    return set;
}

// The guards that live, and what the signals did before the first.
std::mutex g_guard_mutex;
int g_guards = 0;
std::uint64_t g_installed = 0;
struct sigaction g_previous[kMaxSignal + 1];

std::atomic<int> g_holding{0};
std::atomic<std::uint64_t> g_pending{0};

}  // namespace

// A temporary file to remove: its folder, -1 for none. Slots come in chunks
// that are never freed, so that the handler may walk them at any moment.
struct TemporarySlot {
    std::atomic<int> dir{-1};
    char name[NAME_MAX + 1];
    bool taken = false;  // by a guard; under g_slots_mutex
};

namespace {

struct Chunk {
    TemporarySlot slots[16];
    std::atomic<Chunk*> next{nullptr};
};

std::mutex g_slots_mutex;
Chunk g_first_chunk;

TemporarySlot* TakeSlot() {
    const std::lock_guard<std::mutex> lock(g_slots_mutex);
    for (Chunk* c = &g_first_chunk;; c = c->next.load()) {
        for (TemporarySlot& slot : c->slots) {
            if (!slot.taken) {
                slot.taken = true;
                return &slot;
            }
        }
        if (!c->next.load()) c->next.store(new Chunk);
    }
}

void GiveBack(TemporarySlot* slot) {
    slot->dir.store(-1);
    const std::lock_guard<std::mutex> lock(g_slots_mutex);
    slot->taken = false;
}

// In the handler: every armed temporary file goes.
void RemoveTemporaries() {
    for (Chunk* c = &g_first_chunk; c; c = c->next.load()) {
        for (TemporarySlot& slot : c->slots) {
            const int dir = slot.dir.exchange(-1);
            if (dir >= 0) ::unlinkat(dir, slot.name, 0);
        }
    }
}

bool IsDefault(const struct sigaction& action) {
    return !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_DFL;
}

void SetDefault(int signal_number) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    ::sigemptyset(&fallback.sa_mask);
    ::sigaction(signal_number, &fallback, nullptr);
}

extern "C" void OnEndingSignal(int signal_number) {
    const int saved = errno;
    if (g_holding.load() > 0) {
        g_pending.fetch_or(Bit(signal_number));
    } else {
        RemoveTemporaries();
        // Back to the default, which ends the program once this handler
        // returns and the signal, raised again, is no longer blocked.
        SetDefault(signal_number);
        ::raise(signal_number);
    }
    errno = saved;
}

}  // namespace

// How many live, and whether the first made SIGXFSZ ignored.
std::mutex g_size_mutex;
int g_size_guards = 0;
bool g_size_changed = false;

FileSizeSignalIgnored::FileSizeSignalIgnored() {
    const std::lock_guard<std::mutex> lock(g_size_mutex);
    if (g_size_guards++ > 0) return;
    g_size_changed = false;
    struct sigaction current {};
    if (::sigaction(SIGXFSZ, nullptr, &current) != 0 || !IsDefault(current)) return;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigemptyset(&ignore.sa_mask);
    g_size_changed = ::sigaction(SIGXFSZ, &ignore, nullptr) == 0;
}

FileSizeSignalIgnored::~FileSizeSignalIgnored() {
    const std::lock_guard<std::mutex> lock(g_size_mutex);
    if (--g_size_guards == 0 && g_size_changed) SetDefault(SIGXFSZ);
}

EndingSignalsCaught::EndingSignalsCaught() {
    const std::lock_guard<std::mutex> lock(g_guard_mutex);
    if (g_guards++ > 0) return;
    const std::uint64_t ending = EndingSignals();
    struct sigaction handler {};
    handler.sa_handler = OnEndingSignal;
    // Calls on the file carry on rather than fail with EINTR.
    handler.sa_flags = SA_RESTART;
    ::sigemptyset(&handler.sa_mask);
    // One at a time, whichever of them comes first.
    for (int s = 1; s <= kMaxSignal; ++s)
        if (ending & Bit(s)) ::sigaddset(&handler.sa_mask, s);
    g_installed = 0;
    for (int s = 1; s <= kMaxSignal; ++s) {
        if (!(ending & Bit(s))) continue;
        if (::sigaction(s, nullptr, &g_previous[s]) != 0 || !IsDefault(g_previous[s])) continue;
        if (::sigaction(s, &handler, nullptr) == 0) g_installed |= Bit(s);
    }
}

EndingSignalsCaught::~EndingSignalsCaught() { Restore(); }

void EndingSignalsCaught::Restore() {
    if (!catching_) return;
    catching_ = false;
    const std::lock_guard<std::mutex> lock(g_guard_mutex);
    if (--g_guards > 0) return;
    for (int s = 1; s <= kMaxSignal; ++s)
        if (g_installed & Bit(s)) ::sigaction(s, &g_previous[s], nullptr);
    g_installed = 0;
}

TemporaryFileGuard::~TemporaryFileGuard() {
    if (slot_) GiveBack(slot_);
}

void TemporaryFileGuard::Arm(int dir, const char* name) {
    if (!slot_) slot_ = TakeSlot();
    slot_->dir.store(-1);
    std::strncpy(slot_->name, name, sizeof slot_->name - 1);
    slot_->name[sizeof slot_->name - 1] = '\0';
    slot_->dir.store(dir);
}

void TemporaryFileGuard::Disarm() {
    if (slot_) slot_->dir.store(-1);
}

EndingSignalsHeld::EndingSignalsHeld() { g_holding.fetch_add(1); }

EndingSignalsHeld::~EndingSignalsHeld() {
    Restore();
    if (g_holding.fetch_sub(1) > 1) return;
    // Each ends the program as it would have; the first does.
    const std::uint64_t pending = g_pending.exchange(0);
    for (int s = 1; s <= kMaxSignal; ++s)
        if (pending & Bit(s)) ::raise(s);
}

PipeSignalHeld::PipeSignalHeld() {
    sigset_t pipe, old;
    ::sigemptyset(&pipe);
    ::sigaddset(&pipe, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipe, &old);
    was_blocked_ = ::sigismember(&old, SIGPIPE) == 1;
    sigset_t pending;
    was_pending_ = ::sigpending(&pending) == 0 && ::sigismember(&pending, SIGPIPE) == 1;
}

PipeSignalHeld::~PipeSignalHeld() {
    sigset_t pipe;
    ::sigemptyset(&pipe);
    ::sigaddset(&pipe, SIGPIPE);
    // Only a SIGPIPE of our writes is taken; one that was already waiting
    // stays for whoever was waiting for it.
    sigset_t pending;
    if (!was_pending_ && ::sigpending(&pending) == 0 && ::sigismember(&pending, SIGPIPE) == 1) {
        const struct timespec now {};
        while (::sigtimedwait(&pipe, nullptr, &now) < 0 && errno == EINTR) {}
    }
    if (!was_blocked_) ::pthread_sigmask(SIG_UNBLOCK, &pipe, nullptr);
}

}  // namespace kestravo
