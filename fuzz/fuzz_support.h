#pragma once

// What every fuzz target shares: the tool's own failures are answers, and
// anything else (another exception, a crash, a sanitizer report) escapes to
// libFuzzer as a finding.

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "evaluator/errors.h"

namespace kestravo::fuzz {

// The message of the tool's error that `f` throws, or nothing when it
// returns. Cancelled counts as an answer too.
template <class F>
std::optional<std::string> ErrorOf(F&& f) {
    try {
        f();
    } catch (const Error& e) {
        return std::string(e.what());
    } catch (const Cancelled&) {
        return std::string("cancelled");
    }
    return std::nullopt;
}

// A broken invariant: report it and abort, which libFuzzer records as a crash.
[[noreturn]] inline void Fail(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "kestravo fuzz: %s %s\n", what, detail.c_str());
    std::abort();
}

}  // namespace kestravo::fuzz
