#pragma once

// The limits: the loops a user would write by hand for the same tables, on
// the same x87 instructions (fsin, fcos, fistp), with nothing checked, built
// with -O2. Nothing that computes these tables exactly can beat them.

#include <cstdint>
#include <functional>

namespace kestravo::bench::tight {

// 10*sin(PI/90*i)+5*cos(PI/30*i)+15, the initial formula, for begin <= i < end.
void InitialFormula(std::int32_t begin, std::int32_t end, std::int16_t* out);

// round(sin(k/freq*i+angle)*amp+offset), sine mode without softening.
struct Sine {
    long double k, freq, amp, angle, offset;
};
void SineMode(const Sine& p, std::int32_t begin, std::int32_t end, std::int16_t* out);

// fill(begin, end) over 0 .. n - 1 cut into one piece a thread.
void OnThreads(unsigned threads, std::int32_t n, const std::function<void(std::int32_t, std::int32_t)>& fill);

}  // namespace kestravo::bench::tight
