// A table's memory: large tables on huge-page boundaries, faulted in ahead
// without a byte of them changed, and every size given back the way it was
// had, as a table grows from the heap into a mapping of its own.

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "table/sine_table.h"
#include "table/table_memory.h"

namespace {

using namespace kestravo;

TEST(TableMemory, LargeTablesBeginOnAHugePageAndReachTheirLastByte) {
    for (std::size_t bytes : {kHugePage, kHugePage + 1, 3 * kHugePage + 4097, 9 * kHugePage - 2}) {
        auto* p = static_cast<unsigned char*>(AllocateTableMemory(bytes));
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % kHugePage, 0u) << bytes;
        p[0] = 1;
        p[bytes - 1] = 2;
        EXPECT_EQ(p[0] + p[bytes - 1], 3);
        FreeTableMemory(p, bytes);
    }
    // Small ones come from the heap, aligned as any allocation.
    void* small = AllocateTableMemory(kHugePage - 2);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(small) % alignof(std::max_align_t), 0u);
    FreeTableMemory(small, kHugePage - 2);
}

TEST(TableMemory, MoreThanTheAddressSpaceIsABadAlloc) {
    EXPECT_THROW(AllocateTableMemory(SIZE_MAX / 2), std::bad_alloc);
    EXPECT_THROW(AllocateTableMemory(SIZE_MAX - 100), std::bad_alloc);
}

// Whether this kernel populates on request (since Linux 5.14).
bool KernelPopulates() {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* p = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return false;
    const bool populates = madvise(p, page, MADV_POPULATE_WRITE) == 0;
    munmap(p, page);
    return populates;
}

TEST(TableMemory, PopulatingFaultsPagesInAndChangesNothing) {
    const std::size_t bytes = 3 * kHugePage + 100;
    auto* p = static_cast<unsigned char*>(AllocateTableMemory(bytes));
    // What other threads have written already, in the first span and
    // straddling the second: a populate that wrote would clear it.
    for (std::size_t i = 0; i < 5000; ++i) p[i] = static_cast<unsigned char>(i * 7 + 1);
    for (std::size_t i = kHugePage - 50; i < kHugePage + 50; ++i) p[i] = 0xA5;
    Populate(p, kHugePage);
    Populate(p + kHugePage, kHugePage);
    Populate(p + 3 * kHugePage, 100);  // the short last span
    for (std::size_t i = 0; i < 5000; ++i) ASSERT_EQ(p[i], static_cast<unsigned char>(i * 7 + 1)) << i;
    for (std::size_t i = kHugePage - 50; i < kHugePage + 50; ++i) ASSERT_EQ(p[i], 0xA5) << i;

    if (KernelPopulates()) {
        // Every page of the spans asked for is there, none of the one left.
        const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        std::vector<unsigned char> resident((3 * kHugePage + page) / page);
        ASSERT_EQ(mincore(p, bytes, resident.data()), 0);
        const std::size_t per_span = kHugePage / page;
        for (std::size_t i = 0; i < 2 * per_span; ++i) ASSERT_TRUE(resident[i] & 1) << "page " << i;
        EXPECT_TRUE(resident[3 * per_span] & 1);
        EXPECT_FALSE(resident[2 * per_span + per_span / 2] & 1);
    }
    FreeTableMemory(p, bytes);
}

TEST(TableMemory, ATableGrowsFromTheHeapIntoAMappingAndCopies) {
    // Each reallocation gives back its old block the way it was had: the
    // sanitizers' build tells a heap block given to munmap, or the reverse.
    Samples s;
    const std::size_t n = 3 * kHugePage / sizeof(std::int16_t) + 7;
    for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<std::int16_t>(i));
    Samples copy = s;
    Samples small(5, 3);
    copy.swap(small);
    EXPECT_EQ(small, s);
    EXPECT_EQ(copy, Samples(5, 3));
    s.resize(10);
    s.shrink_to_fit();
    EXPECT_EQ(s[9], 9);
}

}  // namespace
