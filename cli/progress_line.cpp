#include "cli/progress_line.h"

#include <unistd.h>

#include <cstdio>

namespace kestravo::cli {

namespace {

constexpr auto kDelay = std::chrono::milliseconds(500);
constexpr auto kInterval = std::chrono::milliseconds(100);

}  // namespace

ProgressLine::ProgressLine() : enabled_(::isatty(STDERR_FILENO) == 1), start_(Clock::now()) {}

ProgressLine::~ProgressLine() {
    if (shown_) std::fputs("\r\033[K", stderr);
}

Progress ProgressLine::Callback() {
    if (!enabled_) return {};
    return [this](std::int64_t done, std::int64_t total) {
        Show(done, total);
        return true;
    };
}

void ProgressLine::Show(std::int64_t done, std::int64_t total) {
    const auto now = Clock::now();
    if (now - start_ < kDelay || (shown_ && now - last_ < kInterval)) return;
    std::fprintf(stderr, "\rkestravo-cli: generating: %lld%% (%lld of %lld samples)\033[K",
                 static_cast<long long>(done * 100 / total), static_cast<long long>(done),
                 static_cast<long long>(total));
    std::fflush(stderr);
    shown_ = true;
    last_ = now;
}

}  // namespace kestravo::cli
