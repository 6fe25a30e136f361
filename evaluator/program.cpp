#include "evaluator/program.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "evaluator/errors.h"
#include "evaluator/functions.h"
#include "evaluator/native_program.h"
#include "evaluator/parser.h"
#include "evaluator/scanner.h"
#include "evaluator/x87.h"

namespace kestravo {

// Each value the parser hands over is on the stack, or a leaf not emitted
// yet: a constant or the index. A subexpression without the index folds into
// a constant when it can be computed without error: that changes nothing but
// the speed. One that fails is kept as code, to fail at run time in its place.
struct Emit {
    struct Value {
        Operand where = Operand::Stack;
        Extended constant = 0;
    };

    FormulaProgram& p;
    const std::vector<std::int32_t>& placeholders;
    int depth = 0;

    void Add(Instruction i, int stack_change) {
        p.code_.push_back(i);
        depth += stack_change;
        p.max_stack_ = std::max(p.max_stack_, depth);
    }

    // Puts a leaf on the stack, for an operation that takes the top.
    void Materialize(const Value& v) {
        if (v.where != Operand::Stack) Add({OpCode::Push, 0, v.where, Operand::Stack, v.constant}, 1);
    }

    template <class F>
    static bool Fold(F compute, Value& out) {
        try {
            out = {Operand::Constant, compute()};
            return true;
        } catch (const Error&) {
            return false;
        }
    }

    Value Number(Extended value, std::int32_t token_start) {
        if (std::binary_search(placeholders.begin(), placeholders.end(), token_start)) return {Operand::Index, 0};
        return {Operand::Constant, value};
    }

    template <class F>
    Value Unary(OpCode op, std::uint8_t symbol, Value v, F compute) {
        Value r;
        if (v.where == Operand::Constant && Fold([&] { return compute(v.constant); }, r)) return r;
        Materialize(v);
        Add({op, symbol}, 0);
        return {};
    }

    Value Negate(Value v) { return Unary(OpCode::Negate, 0, v, Compute::Negate); }
    Value Factorial(Value v) { return Unary(OpCode::Factorial, 0, v, Compute::Factorial); }
    Value Function(std::uint8_t symbol, Value x) {
        return Unary(OpCode::Function, symbol, x, [symbol](Extended v) { return Compute::Function(symbol, v); });
    }

    Value Binary(std::uint8_t op, Value a, Value b) {
        Value r;
        if (a.where == Operand::Constant && b.where == Operand::Constant) {
            if (Fold([&] { return Compute::Binary(op, a.constant, b.constant); }, r)) return r;
            Materialize(a);  // a constant operation that fails: keep it as code
            Materialize(b);
            a.where = b.where = Operand::Stack;
        }
        // At most one of the two operands is a constant now.
        Extended k = a.where == Operand::Constant ? a.constant : b.constant;
        int pops = (a.where == Operand::Stack) + (b.where == Operand::Stack);
        Add({OpCode::Binary, op, a.where, b.where, k}, 1 - pops);
        return {};
    }
};

FormulaProgram::FormulaProgram(std::string_view text, const std::vector<std::int32_t>& placeholders, Backend backend) {
    const x87::ControlWordScope control_word;
    TScanner scanner;
    scanner.set_formula(text);
    TokenState token;
    Emit emit{*this, placeholders};
    try {
        emit.Materialize(Parser<Emit>(scanner, token, emit).Calculate());
    } catch (const InvalidOpError&) {
        pending_ = std::current_exception();
    } catch (const ConvertError&) {
        pending_ = std::current_exception();
    }
    if (pending_) {
        code_.push_back({OpCode::Raise});
        return;
    }
    if (backend == Backend::Native) native_ = NativeProgram::Compile(code_);
}

Extended FormulaProgram::Run(Extended x) const {
    // The top of the stack lives in `top`, the rest below `sp`.
    constexpr int kSmallStack = 32;
    Extended small[kSmallStack];
    std::vector<Extended> large;
    Extended* sp = small;
    if (max_stack_ >= kSmallStack) {
        large.resize(static_cast<std::size_t>(max_stack_) + 1);
        sp = large.data();
    }
    Extended top = 0;
    for (const Instruction& i : code_) {
        switch (i.op) {
        case OpCode::Push:
            *++sp = top;
            top = i.left == Operand::Index ? x : i.constant;
            break;
        case OpCode::Negate: top = -top; break;
        case OpCode::Factorial: top = kestravo::Factorial(top); break;
        case OpCode::Function: top = ApplyFunction(i.symbol, top); break;
        case OpCode::Binary: {
            Extended a, b;
            if (i.right == Operand::Stack) {
                b = top;
                a = i.left == Operand::Stack ? *sp-- : i.left == Operand::Index ? x : i.constant;
            } else {
                b = i.right == Operand::Index ? x : i.constant;
                if (i.left == Operand::Stack) {
                    a = top;
                } else {
                    *++sp = top;
                    a = i.left == Operand::Index ? x : i.constant;
                }
            }
            top = Compute::Binary(i.symbol, a, b);
            break;
        }
        case OpCode::Raise: std::rethrow_exception(pending_);
        }
    }
    return top;
}

BlockResult FormulaProgram::RunBlock(std::int32_t begin, std::int32_t count, Extended* out) const {
    const x87::ControlWordScope control_word;  // results never depend on the caller
    // The native code's flags tell only that some sample failed: the
    // interpreter then does the block again, to stop at the first failure
    // with its own error.
    if (native_ && (native_->Run(begin, count, out) & NativeProgram::kFaults) == 0) return BlockResult::All(count);
    for (std::int32_t k = 0; k < count; ++k) {
        try {
            out[k] = Run(begin + k);
        } catch (...) {
            return BlockResult::FailedAt(k, std::current_exception());
        }
    }
    return BlockResult::All(count);
}

bool FormulaProgram::RunBlockRounded(std::int32_t begin, std::int32_t count, std::int64_t* out) const {
    const x87::ControlWordScope control_word;  // rounds to nearest, whatever the caller's
    return native_ && (native_->RunRounded(begin, count, out) & NativeProgram::kFaults) == 0;
}

namespace {

std::string OperandText(Operand where, Extended constant) {
    if (where == Operand::Stack) return "[]";
    if (where == Operand::Index) return "x";
    char text[48];
    std::snprintf(text, sizeof text, "%.21Lg", static_cast<long double>(constant));
    return text;
}

std::string_view FunctionName(std::uint8_t symbol) {
    for (const vbwrec& k : KeywordTable)
        if (k.symbol == symbol) return k.name;
    return "?";
}

char OperatorText(std::uint8_t symbol) {
    switch (symbol) {
    case symPlus: return '+';
    case symMinus: return '-';
    case symTimes: return '*';
    case symDivide: return '/';
    default: return '^';
    }
}

}  // namespace

std::string FormulaProgram::Listing() const {
    std::string text;
    for (const Instruction& i : code_) {
        switch (i.op) {
        case OpCode::Push: text += "push " + OperandText(i.left, i.constant); break;
        case OpCode::Negate: text += "neg"; break;
        case OpCode::Factorial: text += "fact"; break;
        case OpCode::Function: text += FunctionName(i.symbol); break;
        case OpCode::Binary:
            text +=
                OperandText(i.left, i.constant) + ' ' + OperatorText(i.symbol) + ' ' + OperandText(i.right, i.constant);
            break;
        case OpCode::Raise:
            text += "raise";
            try {
                std::rethrow_exception(pending_);
            } catch (const Error& e) {
                text += std::string(" ") + e.what();
            }
            break;
        }
        text += '\n';
    }
    return text;
}

bool PlaceholdersStandAlone(std::string_view upper) {
    for (std::size_t at = upper.find(kPlaceholder); at != std::string_view::npos;
         at = upper.find(kPlaceholder, at + kPlaceholder.size())) {
        if (at > 0) {
            char before = upper[at - 1];
            CharClass c = ClassOf(before);
            if (c == ccDigit || c == ccLetter || c == ccPoint || before == '$') return false;
        }
        std::size_t after = at + kPlaceholder.size();
        if (after < upper.size()) {
            CharClass c = ClassOf(upper[after]);
            if (c == ccDigit || c == ccLetter || c == ccPoint) return false;
        }
    }
    return true;
}

std::vector<std::string_view> SplitAtPlaceholders(std::string_view upper) {
    std::vector<std::string_view> pieces;
    std::size_t from = 0;
    for (std::size_t at; (at = upper.find(kPlaceholder, from)) != std::string_view::npos;
         from = at + kPlaceholder.size())
        pieces.push_back(upper.substr(from, at - from));
    pieces.push_back(upper.substr(from));
    return pieces;
}

FormulaProgram CompileFormula(std::string_view upper, Backend backend) {
    const std::vector<std::string_view> pieces = SplitAtPlaceholders(upper);
    std::string text;
    text.reserve(upper.size());
    std::vector<std::int32_t> placeholders;
    for (std::size_t p = 0; p < pieces.size(); ++p) {
        if (p > 0) {
            placeholders.push_back(static_cast<std::int32_t>(text.size()) + 1);
            text += '0';
        }
        text += pieces[p];
    }
    return FormulaProgram(text, placeholders, backend);
}

}  // namespace kestravo
