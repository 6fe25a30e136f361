#include "table/table_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <new>

namespace kestravo {

namespace {

std::size_t PageSize() {
    static const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return page;
}

std::size_t WholePages(std::size_t bytes) {
    const std::size_t page = PageSize();
    return (bytes + page - 1) / page * page;
}

// Cleared once the kernel says it cannot populate (before Linux 5.14).
std::atomic<bool> populating{true};

}  // namespace

void* AllocateTableMemory(std::size_t bytes) {
    if (!TakesMapping(bytes)) return ::operator new(bytes);
    const std::size_t size = WholePages(bytes);
    if (size < bytes || size > SIZE_MAX - kHugePage) throw std::bad_alloc();
    // A huge page more than needed, then the ends cut off, so that the
    // table begins on a huge page's boundary.
    void* mapped = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~(std::uintptr_t{kHugePage} - 1);
    if (aligned > start) munmap(mapped, aligned - start);
    if (const std::size_t tail = start + kHugePage - aligned; tail > 0)
        munmap(reinterpret_cast<void*>(aligned + size), tail);
    // Only advice: where the system has no huge pages to give, small ones.
    madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

void FreeTableMemory(void* memory, std::size_t bytes) noexcept {
    if (!TakesMapping(bytes)) return ::operator delete(memory);
    munmap(memory, WholePages(bytes));
}

void Populate(void* begin, std::size_t bytes) noexcept {
    if (bytes == 0 || !populating.load(std::memory_order_relaxed)) return;
    const std::uintptr_t page = PageSize();
    const auto from = reinterpret_cast<std::uintptr_t>(begin) & ~(page - 1);
    const std::uintptr_t to = reinterpret_cast<std::uintptr_t>(begin) + bytes;
    // Any failure leaves the pages to be faulted in as they are written.
    if (madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE) != 0 && errno == EINVAL)
        populating.store(false, std::memory_order_relaxed);
}

}  // namespace kestravo
