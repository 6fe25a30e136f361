#pragma once

// What threads cost, as the thread planner reckons them: measured on the
// development machine (a share of a server) in a fresh process, where they
// cost most. bench/thread_costs_bench.cpp measures each on the machine it
// runs on and reports it against the figure here. In a process that has had
// threads before they cost less, so these err on the side of fewer threads.

namespace kestravo::thread_costs {

// What the caller loses starting the first helper.
inline constexpr double kCallerStartNs = 100e3;
// From the caller's asking to the first helper's working.
inline constexpr double kFirstBeginsNs = 300e3;
// Each further helper, started by the first, after the one before.
inline constexpr double kNextBeginsNs = 100e3;
// Joining them all.
inline constexpr double kJoinNs = 130e3;

}  // namespace kestravo::thread_costs
