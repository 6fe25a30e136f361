#pragma once

// The report's memory. Its large buffers (a table's values, its transform)
// are touched once each, whole: in 4 KiB pages every one costs a fault,
// which on a virtual machine takes longer than the work done on it. And a
// report takes some 24 times its table's memory, so that a count the table
// alone would bear can be more than the machine has.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "table/progress.h"

namespace kestravo::report {

// What a report takes a sample while it works: the unrounded value (16
// bytes), the stored value (8), the transform's (8), the bin's power (4),
// the table's own slots (up to 4) and the transform's plan.
inline constexpr std::uint64_t kBytesPerSample = 48;

// The memory this process may still take: what the system has available,
// or less where the process's address space is limited; none where neither
// can be read.
std::optional<std::uint64_t> AvailableMemory();

// A progress callback for the computation of a report's table: at its first
// report, which gives the count, it refuses (OutOfMemoryError, before the
// table has taken much) a table whose report needs more than AvailableMemory,
// then and afterwards hands each report on to `shown`, if any.
Progress MindingMemory(Progress shown);

// Asks that the whole 2 MiB pages within `bytes` at `data`, not yet
// touched, be huge pages where the system offers them; nothing otherwise.
void AdviseHugePages(void* data, std::size_t bytes);

// n values in a vector advised huge pages before they are written.
template <class T>
std::vector<T> LargeVector(std::size_t n, const T& value = T()) {
    std::vector<T> v;
    v.reserve(n);
    AdviseHugePages(v.data(), n * sizeof(T));
    v.resize(n, value);
    return v;
}

}  // namespace kestravo::report
