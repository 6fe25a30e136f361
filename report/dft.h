#pragma once

// A table's spectrum: the table taken as one period of a periodic signal, its
// mean removed, through the discrete Fourier transform X[k] = sum over n of
// (x[n] - mean) e^(-2 pi i k n / N).

#include <cstdint>
#include <span>
#include <vector>

#include "table/sine_table.h"

namespace kestravo::report {

// P[k] for k = 0 .. N/2, in a table's memory: tables of millions.
using Power = std::vector<double, TableAllocator<double>>;

// The power P[k] = |X[k]|^2 for k = 0 .. N/2, index k holding bin k, through
// FFTW in double precision; any N from 1 up. Bin 0 is the mean's, removed.
Power PowerSpectrum(std::span<const std::int64_t> values);

// The bin in 1 .. N/2 that alone holds all of the table's power, decided
// exactly on the integers rather than from a transform's rounding; 0 where no
// bin does. Only bins N/2, N/3, N/4 and N/6 can: an integer sequence whose
// spectrum is one line satisfies x[n-1] + x[n+1] = 2 cos(2 pi k / N) x[n]
// (indices mod N), and that factor is then an integer.
std::int64_t PureToneBin(std::span<const std::int64_t> values);

// Harmonics 2 to 10 of the fundamental are looked for.
inline constexpr int kLastHarmonic = 10;

// The figures of a table of at least 4 samples that are not all equal. A
// figure is +infinity or -infinity where a power it divides by, or takes the
// logarithm of, is exactly zero.
struct Spectrum {
    // P[0 .. N/2]; bins other than a pure tone's are exactly zero.
    Power power;
    // The bin of the largest power, the lowest on a tie (powers within a part
    // in 10^9 of each other, which only the transform's rounding told apart).
    std::int64_t fundamental_bin = 0;
    // The largest power among the other bins, the lowest on a tie; 0 where
    // they hold none.
    std::int64_t spur_bin = 0;
    // The distinct bins other than 0 and the fundamental's that harmonics 2
    // to kLastHarmonic fold onto within 1 .. N/2, in the harmonics' order.
    std::vector<std::int64_t> harmonic_bins;
    double sfdr_dbc = 0;  // 10 log10(P[f] / P[spur])
    double thd_db = 0;    // 10 log10(sum of P[harmonic bins] / P[f])
    double sinad_db = 0;  // 10 log10(P[f] / sum of P[k] over every other bin)
    double enob = 0;      // (sinad_db - 1.76) / 6.02
};

// The bin that harmonic h of bin f falls on once folded into 0 .. N/2.
std::int64_t FoldedBin(std::int64_t f, int h, std::int64_t n);

// The figures of `power` (P[0 .. N/2] of N samples); `pure_bin`, where not
// 0, is known to hold all the power, and the other bins are set to zero.
Spectrum Analyse(Power power, std::int64_t n, std::int64_t pure_bin);

}  // namespace kestravo::report
