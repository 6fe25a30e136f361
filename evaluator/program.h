#pragma once

// A formula in the sample index, compiled once and run per sample.
//
// The compiler runs the interpreter's own parser with actions that emit
// postfix code instead of computing, so the program performs the very
// operations the interpreter would, in the same order. A syntax or scanner
// error found while compiling becomes the program's last instruction: it is
// raised only after the computations that the interpreter would have done
// before noticing it, so the first error of a sample is the same either way.

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "evaluator/block_result.h"
#include "evaluator/extended.h"

namespace kestravo {

enum class OpCode : std::uint8_t {
    Push,       // the operand `left`
    Negate,     // of the top
    Factorial,  // of the top
    Function,   // `symbol` of the top
    Binary,     // `symbol` (+ - * / ^) of `left` and `right`
    Raise,      // the error that ended compiling
};

// Where an operand comes from. Constants and the index are pure, so they are
// read where they are used instead of being pushed in the order they were
// parsed: that changes no result and saves most of the traffic.
enum class Operand : std::uint8_t {
    Stack,     // the top of the stack, popped
    Constant,  // the instruction's constant
    Index,     // the sample index
};

struct Instruction {
    OpCode op;
    std::uint8_t symbol = 0;
    Operand left = Operand::Stack;
    Operand right = Operand::Stack;
    Extended constant = 0;
};

// How formulas are computed; a table comes out the same on each.
enum class Backend : std::uint8_t {
    Native,       // compiled once where that is exact, run as native code where the
                  // system allows it (else silently as Interpreter)
    Interpreter,  // compiled, run by the interpreter of its postfix code
    Text,         // formula mode only: the text with the index written in, read per
                  // sample; a FormulaProgram runs it as Interpreter
};

class NativeProgram;

class FormulaProgram {
public:
    // `text` is the formula as the evaluator would see it with every
    // placeholder replaced by the sample index; `placeholders` are the
    // 1-based positions where each replacement starts, in a text where each
    // of them is the single digit "0". Backend::Native also makes native
    // code for RunBlock where it can. Literals are converted and constants
    // folded under the control word results are defined for, whatever the
    // caller's.
    FormulaProgram(std::string_view text, const std::vector<std::int32_t>& placeholders,
                   Backend backend = Backend::Native);

    // One sample, always on the interpreter.
    Extended Run(Extended x) const;

    // Samples begin .. begin + count - 1 into out[0 .. count - 1], as Run
    // computes them; a failure ends the block. Runs under the control word
    // results are defined for, whatever the caller's.
    BlockResult RunBlock(std::int32_t begin, std::int32_t count, Extended* out) const;

    // The same samples rounded to nearest, ties to even, into 64 bits by the
    // native code alone, as it computes them: false where there is none, or
    // where a sample of the block needs the interpreter (its error, or a
    // value beyond 64 bits); out[] is then no answer.
    bool RunBlockRounded(std::int32_t begin, std::int32_t count, std::int64_t* out) const;

    const std::vector<Instruction>& code() const { return code_; }

    // The code as text, one instruction a line: "push x", "neg", "fact", a
    // function's name, a binary operation with its operands ("[]" a value
    // taken from the stack, "x" the index, or the constant), "raise" and the
    // error's message. Constants have the 21 digits that tell them apart.
    std::string Listing() const;

    // The backend RunBlock uses: Interpreter when native code was not asked
    // for, does not cover the program, or was refused by the system.
    Backend backend() const { return native_ ? Backend::Native : Backend::Interpreter; }

    // Whether the formula did not parse: every sample then ends in the same
    // error, or in one that the computations before it meet.
    bool unparsed() const { return pending_ != nullptr; }

private:
    friend struct Emit;

    std::vector<Instruction> code_;
    int max_stack_ = 0;
    // The error that ends the program, if parsing failed.
    std::exception_ptr pending_;
    // Shared by copies: the code is never written once made.
    std::shared_ptr<const NativeProgram> native_;
};

// The index placeholder of formula mode.
inline constexpr std::string_view kPlaceholder = "%X";

// The upper-cased text cut at each "%X": one piece more than placeholders.
// Replacing the first "%X" again and again equals joining these with the
// index, since the digits put in can never join a neighbour into a new "%X".
std::vector<std::string_view> SplitAtPlaceholders(std::string_view upper);

// Whether every placeholder in the upper-cased text stands alone as a number
// token once replaced, so that the digits cannot join their neighbours.
bool PlaceholdersStandAlone(std::string_view upper);

// Compiles the upper-cased formula of formula mode: each "%X" is the sample index.
FormulaProgram CompileFormula(std::string_view upper, Backend backend = Backend::Native);

}  // namespace kestravo
