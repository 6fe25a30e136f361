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
#include <string>
#include <string_view>
#include <vector>

#include "evaluator/extended.h"

namespace kestravo {

enum class OpCode : std::uint8_t {
    PushConst,
    PushX,
    Negate,
    Add,
    Sub,
    Mul,
    Div,
    Power,
    Factorial,
    Function,
    Raise,
};

struct Instruction {
    OpCode op;
    std::uint8_t symbol;  // the function, for OpCode::Function
    Extended value;       // the constant, for OpCode::PushConst
};

class FormulaProgram {
public:
    // `text` is the formula as the evaluator would see it with every
    // placeholder replaced by the sample index; `placeholders` are the
    // 1-based positions where each replacement starts, in a text where each
    // of them is the single digit "0".
    FormulaProgram(std::string_view text, const std::vector<std::int32_t>& placeholders);

    Extended Run(Extended x) const;

    const std::vector<Instruction>& code() const { return code_; }

private:
    friend struct Emit;
    [[noreturn]] void RaisePending() const;

    std::vector<Instruction> code_;
    int max_stack_ = 0;
    // The error that ends the program, if parsing failed.
    enum class ErrorKind : std::uint8_t { None, InvalidOp, Convert, Other } pending_kind_ = ErrorKind::None;
    std::string pending_message_;
};

// The index placeholder of formula mode.
inline constexpr std::string_view kPlaceholder = "%X";

// Whether every placeholder in the upper-cased text stands alone as a number
// token once replaced, so that the digits cannot join their neighbours.
bool PlaceholdersStandAlone(std::string_view upper);

// Compiles the upper-cased formula of formula mode: each "%X" is the sample index.
FormulaProgram CompileFormula(std::string_view upper);

}  // namespace kestravo
