#include "table/save_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <iterator>

namespace kestravo {

namespace {

constexpr int kEnding[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

std::mutex g_guard_mutex;
std::atomic<int> g_dir{-1};
char g_name[NAME_MAX + 1];
struct sigaction g_previous[std::size(kEnding)];

bool IsDefault(const struct sigaction& action) {
    return !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_DFL;
}

extern "C" void RemoveAndReraise(int signal_number) {
    const int saved = errno;
    const int dir = g_dir.exchange(-1);
    if (dir >= 0) ::unlinkat(dir, g_name, 0);
    // Back to the default, which ends the program once this handler returns
    // and the signal, raised again, is no longer blocked.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    ::sigemptyset(&fallback.sa_mask);
    ::sigaction(signal_number, &fallback, nullptr);
    ::raise(signal_number);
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
    if (!changed_) return;
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    ::sigemptyset(&fallback.sa_mask);
    ::sigaction(SIGXFSZ, &fallback, nullptr);
}

TemporaryFileGuard::TemporaryFileGuard() : lock_(g_guard_mutex) {
    struct sigaction handler {};
    handler.sa_handler = RemoveAndReraise;
    ::sigemptyset(&handler.sa_mask);
    // One removal at a time, whichever of them comes first.
    for (int s : kEnding) ::sigaddset(&handler.sa_mask, s);
    for (std::size_t i = 0; i < std::size(kEnding); ++i) {
        if (::sigaction(kEnding[i], nullptr, &g_previous[i]) != 0 || !IsDefault(g_previous[i])) continue;
        if (::sigaction(kEnding[i], &handler, nullptr) == 0) installed_ |= 1u << i;
    }
}

TemporaryFileGuard::~TemporaryFileGuard() {
    Disarm();
    for (std::size_t i = 0; i < std::size(kEnding); ++i)
        if (installed_ & (1u << i)) ::sigaction(kEnding[i], &g_previous[i], nullptr);
}

void TemporaryFileGuard::Arm(int dir, const char* name) {
    g_dir.store(-1);
    std::strncpy(g_name, name, sizeof g_name - 1);
    g_name[sizeof g_name - 1] = '\0';
    g_dir.store(dir);
}

void TemporaryFileGuard::Disarm() { g_dir.store(-1); }

}  // namespace kestravo
