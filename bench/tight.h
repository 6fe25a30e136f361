#pragma once

// The limits: the loops a user would write by hand for the same tables, on
// the same x87 instructions (fsin, fcos, fistp), with nothing checked, built
// with -O2. Nothing that computes these tables exactly can beat them.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace kestravo::bench::tight {

// 10*sin(PI/90*i)+5*cos(PI/30*i)+15, the initial formula, for begin <= i < end.
void InitialFormula(std::int32_t begin, std::int32_t end, std::int16_t* out);

// i*2+7, its low 16 bits kept.
void Cheap(std::int32_t begin, std::int32_t end, std::int16_t* out);

// The formula page's list, 0 to 3, by hand: the initial formula, then
// 30*sin(PI/40*i)*exp(-i/180), 10*sin(PI/90*i)+5*sin(PI/30*i)+10*cos(PI/40*i)
// and 5*sin(PI/80*i)*4*sin(PI/40*i).
void ListFormula(std::size_t formula, std::int32_t begin, std::int32_t end, std::int16_t* out);

// round(sin(k/freq*i+angle)*amp+offset), sine mode without softening.
struct Sine {
    long double k, freq, amp, angle, offset;
};
void SineMode(const Sine& p, std::int32_t begin, std::int32_t end, std::int16_t* out);

// round(exp(-i*soften/1000)*(sin(k/freq*i+angle)*amp)+offset): softened, with
// the evaluator's exponential (f2xm1 and fscale) written out.
void SoftenedSineMode(const Sine& p, long double soften, std::int32_t begin, std::int32_t end, std::int16_t* out);

// fill(begin, end) over 0 .. n - 1 cut into one piece a thread.
void OnThreads(unsigned threads, std::int32_t n, const std::function<void(std::int32_t, std::int32_t)>& fill);

}  // namespace kestravo::bench::tight
