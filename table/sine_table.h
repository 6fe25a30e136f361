#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <memory>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "evaluator/block_result.h"
#include "table/element_type.h"
#include "table/fold.h"
#include "table/readiness.h"
#include "table/rounding.h"
#include "table/table_memory.h"

namespace kestravo {

// How a sample's value becomes an element: rounded to an integer by
// `rounding`, then fitted to `type` by `overflow`.
struct Fit {
    ElementType type = ElementType::S16;
    Overflow overflow = Overflow::Wrap;
    Rounding rounding = Rounding::Even;
};

// The 16-bit slots a sample takes: two for a 32-bit element, its low half
// first, so that 8- and 16-bit tables cost two bytes a sample.
inline int SlotsOf(ElementType type) { return BytesOf(type) == 4 ? 2 : 1; }

// Leaves new elements uninitialised: a table's slots are written once, by the
// thread that computes them, so its pages are first touched there and never
// filled with zeros beforehand. Its memory is a table's (table_memory.h).
template <class T>
struct TableAllocator : std::allocator<T> {
    using value_type = T;
    template <class U>
    struct rebind {
        using other = TableAllocator<U>;
    };
    TableAllocator() = default;
    template <class U>
    TableAllocator(const TableAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(AllocateTableMemory(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { FreeTableMemory(p, n * sizeof(T)); }
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// One 16-bit slot a sample, holding the element's bits: S16 as it is, U16 as
// its bit pattern, S8 sign-extended, U8 zero-extended; two slots for a
// 32-bit element, the low half first.
class Samples : public std::vector<std::int16_t, TableAllocator<std::int16_t>> {
    using Base = std::vector<std::int16_t, TableAllocator<std::int16_t>>;

public:
    using Base::Base;
    Samples() = default;
    Samples& operator=(std::initializer_list<std::int16_t> values) {
        assign(values);
        return *this;
    }
};

// The values of one generation. An empty table is "no table".
struct SineTable {
    Samples values;
    Fit fit;
    // Samples whose rounded value lay outside the element's range: wrapped or
    // clamped, by the fit's policy.
    std::int64_t misfits = 0;
    // While it is computed and written at once: how far it is final, which
    // the generator publishes to and the writers wait for. Null otherwise.
    Readiness* ready = nullptr;
    // Where it is folded, `values` holds the part stored, and this the rule
    // that gives back the whole.
    Fold fold;

    // The samples held: of a folded table, the part stored.
    std::int32_t count() const {
        return static_cast<std::int32_t>(values.size() / static_cast<std::size_t>(SlotsOf(fit.type)));
    }
    // The samples of the whole table.
    std::int32_t full_count() const { return fold.kind == FoldKind::None ? count() : fold.full; }
    bool empty() const { return values.empty(); }
};

// A slot's value as its element reads it: -128..127, 0..255, -32768..32767
// or 0..65535; for an 8- or 16-bit element.
std::int64_t ElementValue(std::int16_t slot, ElementType type);
// Sample i of the table as its element reads it, of any width.
std::int64_t ValueAt(const SineTable& table, std::size_t i);

// A sample rounded into 64 bits, fitted to an 8- or 16-bit element: the
// slot to store. (A 32-bit element takes two slots:
// FitSamples.) Counts a wrapped or clamped sample in `misfits`; under
// Overflow::Error a misfit throws MisfitError naming `index`.
std::int16_t FitSample(std::int64_t rounded, std::int32_t index, const Fit& fit, std::int64_t& misfits);

// FitSample over rounded[0 .. count - 1], the samples from `first_index` on,
// into out[], SlotsOf(fit.type) slots a sample: all of them, or under
// Overflow::Error those before the first misfit, whose MisfitError ends the
// block.
BlockResult FitSamples(const std::int64_t* rounded, std::int32_t count, std::int32_t first_index, const Fit& fit,
                       std::int16_t* out);

}  // namespace kestravo
