#include "report/dft.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>

#include "evaluator/errors.h"
#include "evaluator/extended.h"
#include "table/table_memory.h"

namespace kestravo::report {

namespace {

// FFTW's planner keeps global state; only its plans' execution may run on
// several threads at once.
std::mutex& PlannerLock() {
    static std::mutex lock;
    return lock;
}

// The transform's buffer in a table's memory: aligned to a huge page, as
// FFTW's vector code wants it aligned, and faulted in a huge page at a time.
struct TableMemoryFree {
    std::size_t bytes;
    void operator()(double* p) const { FreeTableMemory(p, bytes); }
};

struct PlanDestroy {
    void operator()(fftw_plan_s* plan) const {
        const std::lock_guard hold(PlannerLock());
        fftw_destroy_plan(plan);
    }
};

// The relative difference below which two powers are a tie: far above the
// transform's own error, some 2^-53 log2 N of the largest, and far below
// any difference the figures show.
constexpr double kTie = 1e-9;

double Decibels(double ratio) {
    if (ratio == 0) return -std::numeric_limits<double>::infinity();
    if (std::isinf(ratio)) return std::numeric_limits<double>::infinity();
    return 10 * std::log10(ratio);
}

// The mean, exactly enough for samples of 32 bits: their sum fits 128.
Extended MeanOf(std::span<const std::int64_t> values) {
    __int128 sum = 0;
    for (std::int64_t v : values) sum += v;
    return static_cast<Extended>(sum) / static_cast<Extended>(values.size());
}

}  // namespace

Power PowerSpectrum(std::span<const std::int64_t> values) {
    const std::size_t n = values.size();
    if (n == 0) return {};
    if (n > static_cast<std::size_t>(std::numeric_limits<int>::max())) RaiseOutOfMemory();
    const std::size_t bins = n / 2 + 1;
    // In place: the n samples in, the bins' complex values out over them.
    const std::size_t bytes = 2 * bins * sizeof(double);
    const std::unique_ptr<double, TableMemoryFree> data(
        static_cast<double*>(OrOutOfMemory([bytes] { return AllocateTableMemory(bytes); })), TableMemoryFree{bytes});
    const auto mean = static_cast<double>(MeanOf(values));
    double* x = data.get();
    for (std::size_t i = 0; i < n; ++i) x[i] = static_cast<double>(values[i]) - mean;
    auto* out = reinterpret_cast<fftw_complex*>(x);
    std::unique_ptr<fftw_plan_s, PlanDestroy> plan;
    {
        // Estimated, not measured: measuring overwrites the data and costs
        // more than the one transform it would speed up.
        const std::lock_guard hold(PlannerLock());
        plan.reset(fftw_plan_dft_r2c_1d(static_cast<int>(n), x, out, FFTW_ESTIMATE));
    }
    if (!plan) RaiseOutOfMemory();
    fftw_execute(plan.get());
    Power power = OrOutOfMemory([bins] { return Power(bins); });
    for (std::size_t k = 0; k < bins; ++k) power[k] = out[k][0] * out[k][0] + out[k][1] * out[k][1];
    power[0] = 0;
    return power;
}

std::int64_t PureToneBin(std::span<const std::int64_t> values) {
    const auto n = static_cast<std::int64_t>(values.size());
    if (n < 4) return 0;
    __int128 sum = 0;
    for (std::int64_t v : values) sum += v;
    // y = N x - sum: the samples less their mean, times N, in integers.
    const auto y = [&](std::int64_t i) { return static_cast<__int128>(n) * values[static_cast<std::size_t>(i)] - sum; };
    bool flat = true;
    for (std::int64_t i = 0; i < n && flat; ++i) flat = y(i) == 0;
    if (flat) return 0;
    // Bin N/d and its factor 2 cos(2 pi / d).
    struct Line {
        int d;
        int factor;
    };
    constexpr Line kLines[] = {{2, -2}, {3, -1}, {4, 0}, {6, 1}};
    for (const Line& line : kLines) {
        if (n % line.d != 0) continue;
        bool holds = true;
        for (std::int64_t i = 0; i < n && holds; ++i) holds = y((i + n - 1) % n) + y((i + 1) % n) == line.factor * y(i);
        if (holds) return n / line.d;
    }
    return 0;
}

std::int64_t FoldedBin(std::int64_t f, int h, std::int64_t n) {
    const std::int64_t b = static_cast<std::int64_t>(static_cast<__int128>(f) * h % n);
    return b > n / 2 ? n - b : b;
}

Spectrum Analyse(Power power, std::int64_t n, std::int64_t pure_bin) {
    Spectrum s;
    const auto last = static_cast<std::int64_t>(power.size()) - 1;
    if (pure_bin != 0)
        for (std::int64_t k = 1; k <= last; ++k)
            if (k != pure_bin) power[static_cast<std::size_t>(k)] = 0;
    const auto p = [&](std::int64_t k) { return power[static_cast<std::size_t>(k)]; };
    // The lowest bin of the largest power but `skipped`; 0 where every other
    // bin is zero. Powers that the transform's rounding alone can have told
    // apart are equal.
    const auto loudest = [&](std::int64_t skipped) {
        double most = 0;
        for (std::int64_t k = 1; k <= last; ++k)
            if (k != skipped) most = std::max(most, p(k));
        if (most == 0) return std::int64_t{0};
        std::int64_t k = 1;
        while (k == skipped || p(k) < most * (1 - kTie)) ++k;
        return k;
    };
    s.fundamental_bin = loudest(0);
    const std::int64_t f = s.fundamental_bin;
    s.spur_bin = loudest(f);
    double others = 0;
    for (std::int64_t k = 1; k <= last; ++k)
        if (k != f) others += p(k);
    double harmonics = 0;
    for (int h = 2; h <= kLastHarmonic; ++h) {
        const std::int64_t b = FoldedBin(f, h, n);
        if (b == 0 || b == f || std::find(s.harmonic_bins.begin(), s.harmonic_bins.end(), b) != s.harmonic_bins.end())
            continue;
        s.harmonic_bins.push_back(b);
        harmonics += p(b);
    }
    const double fundamental = p(f);
    s.sfdr_dbc = s.spur_bin == 0 ? std::numeric_limits<double>::infinity() : Decibels(fundamental / p(s.spur_bin));
    s.thd_db = Decibels(harmonics / fundamental);
    s.sinad_db = others == 0 ? std::numeric_limits<double>::infinity() : Decibels(fundamental / others);
    s.enob = std::isinf(s.sinad_db) ? s.sinad_db : (s.sinad_db - 1.76) / 6.02;
    s.power = std::move(power);
    return s;
}

}  // namespace kestravo::report
