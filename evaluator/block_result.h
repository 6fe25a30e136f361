#pragma once

#include <cstdint>
#include <exception>
#include <utility>

namespace kestravo {

// What a kernel made of a block of samples begin .. begin + count - 1: the
// first `done` are stored; when done < count, the next failed with `error`.
// `misfits` counts the stored samples that were wrapped or clamped.
struct BlockResult {
    std::int32_t done = 0;
    std::int64_t misfits = 0;
    std::exception_ptr error;

    static BlockResult All(std::int32_t count, std::int64_t misfits = 0) { return {count, misfits, nullptr}; }
    static BlockResult FailedAt(std::int32_t done, std::exception_ptr error) { return {done, 0, std::move(error)}; }
};

}  // namespace kestravo
