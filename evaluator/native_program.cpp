#include "evaluator/native_program.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <new>
#include <unordered_map>

#include <xbyak/xbyak.h>

#include "evaluator/functions.h"
#include "evaluator/symbols.h"

namespace kestravo {

namespace {

std::atomic<bool> executable_memory_refused{false};

constexpr int kRegisters = 8;

// The loop's frame: entry, the resident constants' loads and drops, the
// sample's store and count, return; and the alignment of the loop.
constexpr std::size_t kFrameBytes = 256;

// Most bytes an instruction's code takes, its rare case out of the loop
// included: a load is 6, an operation 2 to 6; ^ with two loads, and the
// tangent with its range test, are the longest at under 50.
std::size_t MaxBytes(const Instruction& i) {
    switch (i.op) {
    case OpCode::Push: return 8;
    case OpCode::Negate: return 4;
    case OpCode::Function:
    case OpCode::Binary: return 64;
    case OpCode::Factorial:
    case OpCode::Raise: return 0;  // not native
    }
    return 0;
}
// Longer programs stay on the interpreter: the code's jumps and its reads of
// the constants are 32-bit displacements, and this many instructions of at
// most 64 bytes each, with their constants, stay well within them. Their
// time per instruction is the same as a short program's.
constexpr std::size_t kMaxInstructions = std::size_t{1} << 24;

// How an instruction reads a constant: the narrowest memory form that holds
// it exactly, which the unit widens exactly, so the result is the same as
// with the extended value.
enum class Width : std::uint8_t { Single, Double, Extended };

struct ConstantRef {
    Width width;
    std::uint32_t offset;
};

enum class Arith : std::uint8_t { Add, Sub, Mul, Div };

// Bounds on the magnitude of the values, known while assembling: infinity
// (or NaN) where nothing is known. Where the argument of sine or cosine
// stays below 2^62 the comparison with 2^63 is left out; the factor 2 is far
// more than the rounding of any program's values or of their bounds.
constexpr Extended kUnknown = std::numeric_limits<Extended>::infinity();
constexpr Extended kIndexBound = 0x1p31L;
constexpr Extended kSurelyInTrigRange = 0x1p62L;

Extended OperandBound(Operand where, Extended k) { return where == Operand::Index ? kIndexBound : k < 0 ? -k : k; }

Extended BinaryBound(std::uint8_t symbol, Extended a, Extended b, bool b_is_constant) {
    switch (symbol) {
    case symPlus:
    case symMinus: return a + b;
    case symTimes: return a * b;
    case symDivide: return b_is_constant && b != 0 ? a / b : kUnknown;
    default: return kUnknown;
    }
}

Arith ArithOf(std::uint8_t symbol) {
    switch (symbol) {
    case symPlus: return Arith::Add;
    case symMinus: return Arith::Sub;
    case symTimes: return Arith::Mul;
    default: return Arith::Div;
    }
}

// A slot's 16 bytes, as a key.
struct SlotBits {
    std::uint64_t low;
    std::uint64_t high;
    bool operator==(const SlotBits&) const = default;
};

struct SlotHash {
    std::size_t operator()(const SlotBits& b) const {
        return std::hash<std::uint64_t>{}(b.low * 0x9E3779B97F4A7C15ull ^ b.high);
    }
};

bool SameBits(Extended a, Extended b) { return std::memcmp(&a, &b, 10) == 0; }

class Emitter;

// One row a function the native code computes; any other leaves its program
// to the interpreter.
struct NativeFunction {
    std::uint8_t symbol;
    int scratch;     // registers its code takes beyond its argument's
    Extended bound;  // on its value's magnitude; kUnknown where none is known
    void (Emitter::*emit)();
};

// The row of a function symbol, or null.
const NativeFunction* NativeFunctionOf(std::uint8_t symbol);

// Arguments (System V): edi begin, esi count, rdx out, rcx the constants,
// r8d whether to round.
// The sample index lives in the dword at [rsp].
//
// Constants that only an extended value holds are slow to load from memory;
// those in `resident` stay in the registers below the program's values for
// the whole block, resident[j] in st(depth + j).
class Emitter : public Xbyak::CodeGenerator {
public:
    Emitter(std::size_t max_size, void* buffer, std::vector<Extended> resident)
        : CodeGenerator(max_size, buffer), resident_(std::move(resident)) {}

    // False when the program needs the interpreter.
    bool Program(const std::vector<Instruction>& code) {
        for (const Instruction& i : code)
            if (!Supported(i)) return false;
        trig_range_ = Constant(kTrigRange);

        push(rdi);
        fnclex();
        test(esi, esi);
        Xbyak::Label loop, done;
        jle(done, T_NEAR);
        for (std::size_t j = resident_.size(); j-- > 0;) LoadExtended(Constant(resident_[j]).offset);
        align(16);
        L(loop);
        for (const Instruction& i : code) Step(i);
        if (depth_ != 1) return false;
        // The value as it is, or rounded where the caller asks (r8d).
        Xbyak::Label as_it_is, stored;
        test(r8d, r8d);
        jz(as_it_is);
        fistp(qword[rdx]);
        add(rdx, sizeof(std::int64_t));
        jmp(stored);
        L(as_it_is);
        StoreExtended();
        add(rdx, sizeof(Extended));
        L(stored);
        Pop();
        inc(dword[rsp]);
        dec(esi);
        jnz(loop, T_NEAR);
        for (std::size_t j = 0; j < resident_.size(); ++j) fstp(st0);
        L(done);
        pop(rdi);
        fnstsw(ax);
        movzx(eax, ax);
        ret();
        // Rare cases out of the loop's way.
        for (auto& c : cold_) c();
        return fits_ && peak_ + static_cast<int>(resident_.size()) <= kRegisters;
    }

    // The distinct constants the loop loads as extended values.
    std::vector<Extended> Extendeds() const { return extendeds_; }
    int Peak() const { return peak_; }

    std::vector<NativeProgram::Slot> constants;

private:
    static bool Supported(const Instruction& i) {
        switch (i.op) {
        case OpCode::Push:
        case OpCode::Negate:
        case OpCode::Binary: return true;
        case OpCode::Function: return NativeFunctionOf(i.symbol) != nullptr;
        case OpCode::Factorial:
        case OpCode::Raise: return false;
        }
        return false;
    }

    void Push() { peak_ = std::max(peak_, ++depth_); }
    void Pop() { --depth_; }
    // Counts the registers that code about to be emitted, which pushes and
    // pops without counting, takes above the values now on the stack.
    void Reserve(int scratch) { peak_ = std::max(peak_, depth_ + scratch); }

    // Each distinct constant has one slot, found through a map so that
    // compiling stays linear in the number of constants.
    ConstantRef Constant(Extended k) {
        NativeProgram::Slot s{};
        ConstantRef r{Width::Extended, 0};
        const Extended a = k < 0 ? -k : k;
        if (a <= FLT_MAX && static_cast<Extended>(static_cast<float>(k)) == k) {
            const float f = static_cast<float>(k);
            std::memcpy(s.bytes, &f, sizeof f);
            r.width = Width::Single;
        } else if (a <= DBL_MAX && static_cast<Extended>(static_cast<double>(k)) == k) {
            const double d = static_cast<double>(k);
            std::memcpy(s.bytes, &d, sizeof d);
            r.width = Width::Double;
        } else {
            std::memcpy(s.bytes, &k, 10);
        }
        s.bytes[15] = static_cast<unsigned char>(r.width);  // never read: the widest form takes 10 bytes
        SlotBits bits;
        std::memcpy(&bits, s.bytes, sizeof bits);
        const auto [at, added] = slots_.try_emplace(bits, static_cast<std::uint32_t>(constants.size() * sizeof s));
        r.offset = at->second;
        if (added) {
            constants.push_back(s);
            if (r.width == Width::Extended) extendeds_.push_back(k);
        }
        return r;
    }

    Xbyak::Address Narrow(const ConstantRef& c) {
        return c.width == Width::Single ? dword[rcx + c.offset] : qword[rcx + c.offset];
    }

    // fld m80 [rcx + disp32], which the assembler has no form for.
    void LoadExtended(std::uint32_t offset) {
        db(0xDB);
        db(0xA9);
        dd(offset);
    }

    // fstp m80 [rdx], the sample's value; the assembler has no form for it.
    void StoreExtended() {
        db(0xDB);
        db(0x3A);
    }

    // Pushes the constant, leaving the count of values to the caller.
    void LoadUncounted(const ConstantRef& c) {
        if (c.width == Width::Extended)
            LoadExtended(c.offset);
        else
            fld(Narrow(c));
    }

    void Load(const ConstantRef& c) {
        LoadUncounted(c);
        Push();
    }

    // The register of a resident constant, or null.
    const Xbyak::Fpu* Resident(Extended k) {
        for (std::size_t j = 0; j < resident_.size(); ++j) {
            if (!SameBits(resident_[j], k)) continue;
            const std::size_t at = static_cast<std::size_t>(depth_) + j;
            if (at >= kRegisters) {
                fits_ = false;
                return nullptr;
            }
            return &registers_[at];
        }
        return nullptr;
    }

    void Load(Operand where, Extended k) {
        if (where == Operand::Index) {
            fild(dword[rsp]);
            Push();
        } else if (const Xbyak::Fpu* r = Resident(k)) {
            fld(*r);
            Push();
        } else {
            Load(Constant(k));
        }
    }

    // st0 = st0 op r (reversed: r op st0).
    void ArithRegister(Arith op, bool reversed, const Xbyak::Fpu& r) {
        switch (op) {
        case Arith::Add: fadd(st0, r); break;
        case Arith::Mul: fmul(st0, r); break;
        case Arith::Sub: reversed ? fsubr(st0, r) : fsub(st0, r); break;
        case Arith::Div: reversed ? fdivr(st0, r) : fdiv(st0, r); break;
        }
    }

    // st1 = st1 op st0 (reversed: st0 op st1), popped.
    void ArithPop(Arith op, bool reversed) {
        switch (op) {
        case Arith::Add: faddp(st1); break;
        case Arith::Mul: fmulp(st1); break;
        case Arith::Sub: reversed ? fsubrp(st1) : fsubp(st1); break;
        case Arith::Div: reversed ? fdivrp(st1) : fdivp(st1); break;
        }
        Pop();
    }

    // st0 = st0 op m (reversed: m op st0) for a float or double m.
    void ArithMemory(Arith op, bool reversed, const Xbyak::Address& m) {
        switch (op) {
        case Arith::Add: fadd(m); break;
        case Arith::Mul: fmul(m); break;
        case Arith::Sub: reversed ? fsubr(m) : fsub(m); break;
        case Arith::Div: reversed ? fdivr(m) : fdiv(m); break;
        }
    }

    void ArithIndex(Arith op, bool reversed) {
        const Xbyak::Address x = dword[rsp];
        switch (op) {
        case Arith::Add: fiadd(x); break;
        case Arith::Mul: fimul(x); break;
        case Arith::Sub: reversed ? fisubr(x) : fisub(x); break;
        case Arith::Div: reversed ? fidivr(x) : fidiv(x); break;
        }
    }

    // st0 = st0 op operand (reversed: operand op st0).
    void ArithOperand(Arith op, bool reversed, Operand where, Extended k) {
        if (where == Operand::Index) return ArithIndex(op, reversed);
        if (const Xbyak::Fpu* r = Resident(k)) return ArithRegister(op, reversed, *r);
        const ConstantRef c = Constant(k);
        if (c.width != Width::Extended) return ArithMemory(op, reversed, Narrow(c));
        Load(c);
        ArithPop(op, reversed);
    }

    Extended TakeBound() {
        if (bounds_.empty()) return kUnknown;
        const Extended b = bounds_.back();
        bounds_.pop_back();
        return b;
    }

    void Binary(const Instruction& i) {
        const Extended b = i.right == Operand::Stack ? TakeBound() : OperandBound(i.right, i.constant);
        const Extended a = i.left == Operand::Stack ? TakeBound() : OperandBound(i.left, i.constant);
        bounds_.push_back(BinaryBound(i.symbol, a, b, i.right == Operand::Constant));

        Operand left = i.left;
        const Operand right = i.right;
        if (i.symbol == symPower) {
            // a in st1, b in st0
            if (left != Operand::Stack) Load(left, i.constant);
            if (right != Operand::Stack) Load(right, i.constant);
            if (left != Operand::Stack && right == Operand::Stack) fxch(st1);
            return Power();
        }
        if (left != Operand::Stack && right != Operand::Stack) {
            Load(left, i.constant);
            left = Operand::Stack;
        }
        const Arith op = ArithOf(i.symbol);
        if (right == Operand::Stack && left == Operand::Stack)
            ArithPop(op, false);
        else if (left == Operand::Stack)
            ArithOperand(op, false, right, i.constant);
        else
            ArithOperand(op, true, left, i.constant);
    }

    // exp(ln(a) * b) of a in st1 and b in st0: one register above them.
    void Power() {
        Reserve(1);
        fxch(st1);
        TimesLog2([this] { fldln2(); });
        fmulp(st1);
        Pop();
        Exp();
    }

    // factor * log2(st0): fyl2x with the factor in st1. One register.
    template <class LoadFactor>
    void TimesLog2(LoadFactor load) {
        load();
        fxch(st1);
        fyl2x();
    }

    // Jumps to `cold` when |st0| >= 2^63, where sine and cosine are 0 and
    // the tangent an error. Two registers.
    void BeyondTrigRange(Xbyak::Label& cold) {
        LoadUncounted(trig_range_);
        fld(st1);
        fabs();
        fcomip(st1);
        fstp(st0);
        jae(cold, T_NEAR);
    }

    void Trig(bool cosine) {
        if (!bounds_.empty() && bounds_.back() < kSurelyInTrigRange) {
            cosine ? fcos() : fsin();
            return;
        }
        auto& cold = labels_.emplace_back();
        auto& back = labels_.emplace_back();
        BeyondTrigRange(cold);
        cosine ? fcos() : fsin();
        L(back);
        cold_.push_back([this, &cold, &back] {
            L(cold);
            fstp(st0);
            fldz();
            jmp(back, T_NEAR);
        });
    }

public:
    // The functions' code, each of one row of kNativeFunctions: from the
    // argument in st0 to the value in its place, in no more registers than
    // the row says.
    void Sine() { Trig(false); }
    void Cosine() { Trig(true); }

    void Tangent() {
        auto& cold = labels_.emplace_back();
        auto& back = labels_.emplace_back();
        BeyondTrigRange(cold);
        fptan();
        fstp(st0);
        L(back);
        // The interpreter's invalid-operation error, as the flag it leaves.
        cold_.push_back([this, &cold, &back] {
            L(cold);
            fstp(st0);
            fldz();
            fdiv(st0, st0);
            jmp(back, T_NEAR);
        });
    }

    void SquareRoot() { fsqrt(); }

    // The interpreter's exponential: t = x * log2(e), m = round(t),
    // scale(2^(t - m) - 1 + 1, m). Two registers.
    void Exp() {
        fldl2e();
        fmulp(st1);  // t
        fld(st0);
        frndint();       // m, t
        fsub(st1, st0);  // m, t - m
        fxch(st1);
        f2xm1();
        fld1();
        faddp(st1);  // f, m
        fscale();
        fstp(st1);
    }

    void Ln() {
        TimesLog2([this] { fldln2(); });
    }
    void Log() {
        TimesLog2([this] { fldlg2(); });
    }
    void Ld() {
        TimesLog2([this] { fld1(); });
    }

    void ArcTan() {
        fld1();
        fpatan();
    }

private:
    void Step(const Instruction& i) {
        switch (i.op) {
        case OpCode::Push:
            Load(i.left, i.constant);
            bounds_.push_back(OperandBound(i.left, i.constant));
            break;
        case OpCode::Negate: fchs(); break;
        case OpCode::Function: {
            const NativeFunction& f = *NativeFunctionOf(i.symbol);
            Reserve(f.scratch);
            (this->*f.emit)();
            if (!bounds_.empty()) bounds_.back() = f.bound;
            break;
        }
        case OpCode::Binary: Binary(i); break;
        case OpCode::Factorial:
        case OpCode::Raise: break;  // not Supported
        }
    }

    const std::vector<Extended> resident_;
    const Xbyak::Fpu registers_[kRegisters] = {st0, st1, st2, st3, st4, st5, st6, st7};
    std::vector<Extended> extendeds_;
    // Each slot's offset, by its bytes.
    std::unordered_map<SlotBits, std::uint32_t, SlotHash> slots_;
    bool fits_ = true;
    int depth_ = 0;
    int peak_ = 0;
    std::vector<Extended> bounds_;  // of the program's values on the stack, the top last
    ConstantRef trig_range_{};
    std::deque<Xbyak::Label> labels_;
    std::vector<std::function<void()>> cold_;
};

// clang-format off
constexpr NativeFunction kNativeFunctions[] = {
    // symbol     scratch  bound     code
    {symSin,      2,       1,        &Emitter::Sine},
    {symCos,      2,       1,        &Emitter::Cosine},
    {symTan,      2,       kUnknown, &Emitter::Tangent},
    {symSqrt,     0,       kUnknown, &Emitter::SquareRoot},
    {symExp,      2,       kUnknown, &Emitter::Exp},
    {symLn,       1,       kUnknown, &Emitter::Ln},
    {symLog,      1,       kUnknown, &Emitter::Log},
    {symLd,       1,       kUnknown, &Emitter::Ld},
    {symArcTan,   1,       2,        &Emitter::ArcTan},
};
// clang-format on

const NativeFunction* NativeFunctionOf(std::uint8_t symbol) {
    for (const NativeFunction& f : kNativeFunctions)
        if (f.symbol == symbol) return &f;
    return nullptr;
}

}  // namespace

void RefuseExecutableMemory(bool refuse) { executable_memory_refused = refuse; }

NativeProgram::NativeProgram(void* pages, std::size_t size, std::vector<Slot> data)
    : pages_(pages), size_(size), data_(std::move(data)), entry_(reinterpret_cast<Entry>(pages)) {}

NativeProgram::~NativeProgram() { munmap(pages_, size_); }

namespace {

// Writable pages for code, made executable and never writable again once
// written; unmapped unless released.
class CodePages {
public:
    explicit CodePages(std::size_t bytes) {
        const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        size_ = (bytes + page - 1) / page * page;
        void* p = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        data_ = p == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(p);
    }
    ~CodePages() {
        if (data_) munmap(data_, size_);
    }
    CodePages(const CodePages&) = delete;
    CodePages& operator=(const CodePages&) = delete;

    std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }

    // Executable from now on; false when the system refuses.
    bool Seal() { return mprotect(data_, size_, PROT_READ | PROT_EXEC) == 0; }
    void Release() { data_ = nullptr; }

private:
    std::uint8_t* data_;
    std::size_t size_;
};

// The program assembled where it will run, so that nothing rests on the code
// being movable; null when it needs the interpreter or does not fit.
struct Assembled {
    std::unique_ptr<CodePages> pages;
    std::vector<NativeProgram::Slot> data;
    std::vector<Extended> extendeds;
    int peak = 0;
};

Assembled Assemble(const std::vector<Instruction>& code, std::size_t max_size, std::vector<Extended> resident) {
    Assembled a;
    auto pages = std::make_unique<CodePages>(max_size);
    if (!pages->data()) return a;
    Emitter e(pages->size(), pages->data(), std::move(resident));
    if (!e.Program(code)) return a;
    a.pages = std::move(pages);
    a.data = std::move(e.constants);
    a.extendeds = e.Extendeds();
    a.peak = e.Peak();
    return a;
}

}  // namespace

std::unique_ptr<const NativeProgram> NativeProgram::Compile(const std::vector<Instruction>& code) {
    if (executable_memory_refused || code.size() > kMaxInstructions) return nullptr;
    // Native code is only ever a shortcut: whatever fails here leaves the
    // program to the interpreter.
    Assembled best;
    try {
        std::size_t max_size = kFrameBytes;
        for (const Instruction& i : code) max_size += MaxBytes(i);
        best = Assemble(code, max_size, {});
        if (!best.pages) return nullptr;
        // Again with the constants only an extended value holds in the free
        // registers: keeping one there never needs more of them than loading
        // it, and its code is never longer. Should it fail, the first stays.
        std::vector<Extended> resident = best.extendeds;
        resident.resize(std::min(resident.size(), static_cast<std::size_t>(kRegisters - best.peak)));
        if (!resident.empty()) {
            Assembled again = Assemble(code, max_size, std::move(resident));
            if (again.pages) best = std::move(again);
        }
    } catch (const Xbyak::Error&) {
        if (!best.pages) return nullptr;
    } catch (const std::bad_alloc&) {
        if (!best.pages) return nullptr;
    }
    if (!best.pages->Seal()) return nullptr;
    auto* native = new (std::nothrow) NativeProgram(best.pages->data(), best.pages->size(), std::move(best.data));
    if (native) best.pages->Release();
    return std::unique_ptr<const NativeProgram>(native);
}

}  // namespace kestravo
