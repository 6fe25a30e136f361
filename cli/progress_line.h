#pragma once

#include <chrono>

#include "table/progress.h"

namespace kestravo::cli {

// "generating: 42% (420000 of 1000000 samples)" on a terminal's standard
// error, once a generation has taken long enough to make one wonder; gone
// again when the generation ends, however it ends.
class ProgressLine {
public:
    ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;
    ~ProgressLine();

    // Empty where standard error is no terminal.
    Progress Callback();

private:
    using Clock = std::chrono::steady_clock;

    void Show(std::int64_t done, std::int64_t total);

    bool enabled_;
    bool shown_ = false;
    Clock::time_point start_;
    Clock::time_point last_;
};

}  // namespace kestravo::cli
