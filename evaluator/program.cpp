#include "evaluator/program.h"

#include <algorithm>

#include "evaluator/errors.h"
#include "evaluator/functions.h"
#include "evaluator/parser.h"
#include "evaluator/scanner.h"
#include "evaluator/symbols.h"
#include "evaluator/x87.h"

namespace kestravo {

// A subexpression without the index compiles to one PushConst when it can be
// computed without error: folding it changes nothing but the speed. One that
// fails is kept as code, so that it fails at run time in its place.
struct Emit {
    struct Value {
        bool constant = false;
        Extended value = 0;
    };

    FormulaProgram& p;
    const std::vector<std::int32_t>& placeholders;
    int depth = 0;

    void Push(Instruction i, int stack_change) {
        p.code_.push_back(i);
        depth += stack_change;
        p.max_stack_ = std::max(p.max_stack_, depth);
    }

    // Replaces the trailing PushConst instructions of the operands by the
    // folded result, if it can be computed.
    template <class F>
    bool Fold(int operands, F compute, Value& out) {
        try {
            out.value = compute();
        } catch (const Error&) {
            return false;
        }
        out.constant = true;
        p.code_.resize(p.code_.size() - operands);
        depth -= operands;
        Push({OpCode::PushConst, 0, out.value}, 1);
        return true;
    }

    Value Number(Extended value, std::int32_t token_start) {
        if (std::binary_search(placeholders.begin(), placeholders.end(), token_start)) {
            Push({OpCode::PushX, 0, 0}, 1);
            return {};
        }
        Push({OpCode::PushConst, 0, value}, 1);
        return {true, value};
    }

    Value Negate(Value v) {
        Value r;
        if (v.constant && Fold(1, [&] { return Compute::Negate(v.value); }, r)) return r;
        Push({OpCode::Negate, 0, 0}, 0);
        return {};
    }

    Value Binary(std::uint8_t op, Value a, Value b) {
        Value r;
        if (a.constant && b.constant && Fold(2, [&] { return Compute::Binary(op, a.value, b.value); }, r))
            return r;
        OpCode code = op == symPlus    ? OpCode::Add
                      : op == symMinus ? OpCode::Sub
                      : op == symTimes ? OpCode::Mul
                      : op == symDivide ? OpCode::Div
                                        : OpCode::Power;
        Push({code, 0, 0}, -1);
        return {};
    }

    Value Factorial(Value v) {
        Value r;
        if (v.constant && Fold(1, [&] { return Compute::Factorial(v.value); }, r)) return r;
        Push({OpCode::Factorial, 0, 0}, 0);
        return {};
    }

    Value Function(std::uint8_t symbol, Value x) {
        Value r;
        if (x.constant && Fold(1, [&] { return Compute::Function(symbol, x.value); }, r)) return r;
        Push({OpCode::Function, symbol, 0}, 0);
        return {};
    }
};

FormulaProgram::FormulaProgram(std::string_view text, const std::vector<std::int32_t>& placeholders) {
    TScanner scanner;
    scanner.set_formula(text);
    TokenState token;
    Emit emit{*this, placeholders};
    try {
        Parser<Emit>(scanner, token, emit).Calculate();
        return;
    } catch (const InvalidOpError& e) {
        pending_kind_ = ErrorKind::InvalidOp;
        pending_message_ = e.what();
    } catch (const ConvertError& e) {
        pending_kind_ = ErrorKind::Convert;
        pending_message_ = e.what();
    }
    code_.push_back({OpCode::Raise, 0, 0});
}

void FormulaProgram::RaisePending() const {
    if (pending_kind_ == ErrorKind::Convert) throw ConvertError(pending_message_);
    throw InvalidOpError(pending_message_);
}

Extended FormulaProgram::Run(Extended x) const {
    constexpr int kSmallStack = 32;
    Extended small[kSmallStack];
    std::vector<Extended> large;
    Extended* stack = small;
    if (max_stack_ > kSmallStack) {
        large.resize(max_stack_);
        stack = large.data();
    }
    Extended* top = stack - 1;
    for (const Instruction& i : code_) {
        switch (i.op) {
        case OpCode::PushConst: *++top = i.value; break;
        case OpCode::PushX: *++top = x; break;
        case OpCode::Negate: *top = -*top; break;
        case OpCode::Add: --top; *top = x87::Add(top[0], top[1]); break;
        case OpCode::Sub: --top; *top = x87::Sub(top[0], top[1]); break;
        case OpCode::Mul: --top; *top = x87::Mul(top[0], top[1]); break;
        case OpCode::Div: --top; *top = x87::Div(top[0], top[1]); break;
        case OpCode::Power: --top; *top = RaisePower(top[0], top[1]); break;
        case OpCode::Factorial: *top = kestravo::Factorial(*top); break;
        case OpCode::Function: *top = ApplyFunction(i.symbol, *top); break;
        case OpCode::Raise: RaisePending();
        }
    }
    return *top;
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

FormulaProgram CompileFormula(std::string_view upper) {
    std::string text;
    text.reserve(upper.size());
    std::vector<std::int32_t> placeholders;
    std::size_t from = 0;
    for (std::size_t at = upper.find(kPlaceholder); at != std::string_view::npos;
         at = upper.find(kPlaceholder, from)) {
        text.append(upper, from, at - from);
        placeholders.push_back(static_cast<std::int32_t>(text.size()) + 1);
        text += '0';
        from = at + kPlaceholder.size();
    }
    text.append(upper, from);
    return FormulaProgram(text, placeholders);
}

}  // namespace kestravo
