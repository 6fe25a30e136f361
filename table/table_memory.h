#pragma once

// The memory a table's slots live in. A large table is a mapping of its own,
// aligned to the 2 MiB of a huge page and asked to be backed by huge pages
// where the system offers them, so that filling it takes one fault a huge
// page instead of 512; a small one comes from the heap. Either is left as the
// system hands it out, never filled beforehand.

#include <cstddef>

namespace kestravo {

// A huge page, and the span of memory one page-table page maps: threads that
// fault pages within the same such span queue on one lock.
inline constexpr std::size_t kHugePage = std::size_t{2} << 20;

// Whether `bytes` of slots take a mapping of their own, aligned to kHugePage.
inline bool TakesMapping(std::size_t bytes) { return bytes >= kHugePage; }

// `bytes` of memory, aligned to kHugePage where TakesMapping; throws
// std::bad_alloc where none is to be had.
void* AllocateTableMemory(std::size_t bytes);
// Gives back what AllocateTableMemory(bytes) returned.
void FreeTableMemory(void* memory, std::size_t bytes) noexcept;

// Faults in the pages of [begin, begin + bytes) of a mapping from
// AllocateTableMemory, ready to be written, without changing what they
// hold: a thread that does so for a span of its own meets no other there.
// Nothing where the system cannot.
void Populate(void* begin, std::size_t bytes) noexcept;

}  // namespace kestravo
