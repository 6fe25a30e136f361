#pragma once

// The report's memory: some 24 times its table's, so that a count the table
// alone would bear can be more than the machine has. Its large buffers are
// a table's memory (table/table_memory.h).

#include <cstdint>
#include <optional>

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

}  // namespace kestravo::report
