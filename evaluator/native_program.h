#pragma once

// A compiled formula's postfix program as x86-64 machine code: one loop over
// a block of samples that keeps every value on the x87 register stack and
// performs the interpreter's instructions in its order and precision, each
// sample stored as its extended value, or rounded into 64 bits where the
// caller asks.
//
// It does not raise errors itself: it runs with the exceptions masked and
// reports the sticky flags of the whole block. Every error the interpreter
// can raise in a native program leaves invalid, zero-divide or overflow set,
// and the caller then re-runs the block on the interpreter to meet exactly
// its first error.
//
// Native: programs of +, -, *, /, ^, negation and the functions of the
// table kNativeFunctions (native_program.cpp, one row a function) whose
// values fit the eight x87 registers. Everything else (factorial, the
// functions not in the table, a syntax error, a deeper stack) stays on the
// interpreter.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "evaluator/program.h"

namespace kestravo {

class NativeProgram {
public:
    // The status word's flags that mean the block must be re-run.
    static constexpr std::uint16_t kFaults = 0x01 | 0x04 | 0x08;  // invalid, zero-divide, overflow

    // Null when the program does not go native or the system refuses
    // executable memory.
    static std::unique_ptr<const NativeProgram> Compile(const std::vector<Instruction>& code);

    // Samples begin .. begin + count - 1 into out[0 .. count - 1]; the x87
    // status word at the end, with the flags of the whole block.
    std::uint16_t Run(std::int32_t begin, std::int32_t count, Extended* out) const {
        return entry_(begin, count, out, data_.data(), 0);
    }
    // The same, each rounded into 64 bits by one fistp under the control
    // word in force: a value beyond them leaves the invalid flag.
    std::uint16_t RunRounded(std::int32_t begin, std::int32_t count, std::int64_t* out) const {
        return entry_(begin, count, out, data_.data(), 1);
    }

    ~NativeProgram();
    NativeProgram(const NativeProgram&) = delete;
    NativeProgram& operator=(const NativeProgram&) = delete;

    // A constant as the code reads it: 16 bytes, aligned.
    struct alignas(16) Slot {
        unsigned char bytes[16];
    };

private:
    using Entry = std::uint16_t (*)(std::int32_t begin, std::int32_t count, void* out, const Slot* data, int rounded);
    NativeProgram(void* pages, std::size_t size, std::vector<Slot> data);

    void* pages_;
    std::size_t size_;
    std::vector<Slot> data_;
    Entry entry_;
};

// While set, executable memory is refused as on a hardened system: for the
// tests of the fallback.
void RefuseExecutableMemory(bool refuse);

}  // namespace kestravo
