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

}  // namespace

void InitialFormula(std::int32_t begin, std::int32_t end, std::int16_t* out) {
    const long double pi = 3.14159265358979323846264338327950288L;
    for (std::int32_t i = begin; i < end; ++i) out[i] = fistp(10 * fsin(pi / 90 * i) + 5 * fcos(pi / 30 * i) + 15);
}

void SineMode(const Sine& p, std::int32_t begin, std::int32_t end, std::int16_t* out) {
    for (std::int32_t i = begin; i < end; ++i) out[i] = fistp(fsin(p.k / p.freq * i + p.angle) * p.amp + p.offset);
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
