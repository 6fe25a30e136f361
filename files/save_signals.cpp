#include "files/save_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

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

std::mutex g_guard_mutex;
std::atomic<int> g_dir{-1};
char g_name[NAME_MAX + 1];
std::atomic<bool> g_holding{false};
std::atomic<std::uint64_t> g_pending{0};
struct sigaction g_previous[kMaxSignal + 1];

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
    if (g_holding.load()) {
        g_pending.fetch_or(Bit(signal_number));
    } else {
        const int dir = g_dir.exchange(-1);
        if (dir >= 0) ::unlinkat(dir, g_name, 0);
        // Back to the default, which ends the program once this handler
        // returns and the signal, raised again, is no longer blocked.
        SetDefault(signal_number);
        ::raise(signal_number);
    }
    errno = saved;
}

}  // namespace

FileSizeSignalIgnored::FileSizeSignalIgnored() {
    struct sigaction current {};
    if (::sigaction(SIGXFSZ, nullptr, &current) != 0 || !IsDefault(current)) return;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigemptyset(&ignore.sa_mask);
    changed_ = ::sigaction(SIGXFSZ, &ignore, nullptr) == 0;
}

FileSizeSignalIgnored::~FileSizeSignalIgnored() {
    if (changed_) SetDefault(SIGXFSZ);
}

EndingSignalsCaught::EndingSignalsCaught() : lock_(g_guard_mutex) {
    const std::uint64_t ending = EndingSignals();
    struct sigaction handler {};
    handler.sa_handler = OnEndingSignal;
    // Calls on the file carry on rather than fail with EINTR.
    handler.sa_flags = SA_RESTART;
    ::sigemptyset(&handler.sa_mask);
    // One at a time, whichever of them comes first.
    for (int s = 1; s <= kMaxSignal; ++s)
        if (ending & Bit(s)) ::sigaddset(&handler.sa_mask, s);
    for (int s = 1; s <= kMaxSignal; ++s) {
        if (!(ending & Bit(s))) continue;
        if (::sigaction(s, nullptr, &g_previous[s]) != 0 || !IsDefault(g_previous[s])) continue;
        if (::sigaction(s, &handler, nullptr) == 0) installed_ |= Bit(s);
    }
}

EndingSignalsCaught::~EndingSignalsCaught() { Restore(); }

void EndingSignalsCaught::Restore() {
    for (int s = 1; s <= kMaxSignal; ++s)
        if (installed_ & Bit(s)) ::sigaction(s, &g_previous[s], nullptr);
    installed_ = 0;
}

TemporaryFileGuard::~TemporaryFileGuard() { Disarm(); }

void TemporaryFileGuard::Arm(int dir, const char* name) {
    g_dir.store(-1);
    std::strncpy(g_name, name, sizeof g_name - 1);
    g_name[sizeof g_name - 1] = '\0';
    g_dir.store(dir);
}

void TemporaryFileGuard::Disarm() { g_dir.store(-1); }

EndingSignalsHeld::EndingSignalsHeld() {
    g_pending.store(0);
    g_holding.store(true);
}

EndingSignalsHeld::~EndingSignalsHeld() {
    Restore();
    g_holding.store(false);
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
