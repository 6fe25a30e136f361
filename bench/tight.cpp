#include "bench/tight.h"

#include <thread>
#include <vector>

namespace kestravo::bench::tight {

namespace {

inline long double fsin(long double x) {
    asm("fsin" : "+t"(x));
    return x;
}

inline long double fcos(long double x) {
    asm("fcos" : "+t"(x));
    return x;
}

// Rounds by the control word (to nearest) and stores 16 bits.
inline std::int16_t fistp(long double x) {
    std::int16_t r;
    asm("fistps %0" : "=m"(r) : "t"(x) : "st");
    return r;
}

// Rounds by the control word into 64 bits.
inline std::int64_t fistpll(long double x) {
    std::int64_t r;
    asm("fistpll %0" : "=m"(r) : "t"(x) : "st");
    return r;
}

// e^x on the x87 as one writes it: 2^(x*log2 e) split into integer and
// fraction, f2xm1 for the fraction, fscale for the rest. One instruction an
// asm, so that the compiler knows every register each one takes: a single
// block pushing two of its own would overflow the stack in a loop that
// keeps five values there.
inline long double fldl2e() {
    long double r;
    asm("fldl2e" : "=t"(r));
    return r;
}

inline long double frndint(long double x) {
    asm("frndint" : "+t"(x));
    return x;
}

inline long double f2xm1(long double x) {
    asm("f2xm1" : "+t"(x));
    return x;
}

inline long double fscale(long double x, long double m) {
    asm("fscale" : "+t"(x) : "u"(m));
    return x;
}

inline long double fexp(long double x) {
    const long double t = x * fldl2e();
    const long double m = frndint(t);
    return fscale(f2xm1(t - m) + 1, m);
}

constexpr long double kPi = 3.14159265358979323846264338327950288L;

}  // namespace

void InitialFormula(std::int32_t begin, std::int32_t end, std::int16_t* out) {
    for (std::int32_t i = begin; i < end; ++i) out[i] = fistp(10 * fsin(kPi / 90 * i) + 5 * fcos(kPi / 30 * i) + 15);
}

void Cheap(std::int32_t begin, std::int32_t end, std::int16_t* out) {
    for (std::int32_t i = begin; i < end; ++i) out[i] = static_cast<std::int16_t>(fistpll(i * 2.0L + 7));
}

void ListFormula(std::size_t formula, std::int32_t begin, std::int32_t end, std::int16_t* out) {
    switch (formula) {
    case 0: InitialFormula(begin, end, out); break;
    case 1:
        for (std::int32_t i = begin; i < end; ++i) out[i] = fistp(30 * fsin(kPi / 40 * i) * fexp(-i / 180.0L));
        break;
    case 2:
        for (std::int32_t i = begin; i < end; ++i)
            out[i] = fistp(10 * fsin(kPi / 90 * i) + 5 * fsin(kPi / 30 * i) + 10 * fcos(kPi / 40 * i));
        break;
    default:
        for (std::int32_t i = begin; i < end; ++i) out[i] = fistp(5 * fsin(kPi / 80 * i) * 4 * fsin(kPi / 40 * i));
        break;
    }
}

void SineMode(const Sine& p, std::int32_t begin, std::int32_t end, std::int16_t* out) {
    for (std::int32_t i = begin; i < end; ++i) out[i] = fistp(fsin(p.k / p.freq * i + p.angle) * p.amp + p.offset);
}

void SoftenedSineMode(const Sine& p, long double soften, std::int32_t begin, std::int32_t end, std::int16_t* out) {
    const long double k = p.k / p.freq;
    for (std::int32_t i = begin; i < end; ++i) {
        const long double x = i;
        const long double s = fsin(k * x + p.angle) * p.amp;
        out[i] = fistp(fexp(-x * soften / 1000) * s + p.offset);
    }
}

void OnThreads(unsigned threads, std::int32_t n, const std::function<void(std::int32_t, std::int32_t)>& fill) {
    std::vector<std::thread> pool;
    const std::int64_t piece = (n + threads - 1) / threads;
    for (unsigned t = 0; t < threads; ++t) {
        const auto begin = static_cast<std::int32_t>(std::min<std::int64_t>(n, t * piece));
        const auto end = static_cast<std::int32_t>(std::min<std::int64_t>(n, begin + piece));
        pool.emplace_back(fill, begin, end);
    }
    for (std::thread& t : pool) t.join();
}

}  // namespace kestravo::bench::tight
