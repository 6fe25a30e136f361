#pragma once

// The elements a table can be made of, one row each, and what becomes of a
// sample outside its element: every reader of a type (the generator, the
// writers, the command line, the window) reads these rows.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "table/named_value.h"

namespace kestravo {

// The window's table is always S16.
enum class ElementType : std::uint8_t { S8, U8, S16, U16, S32, U32 };

struct ElementRange {
    std::int64_t min;
    std::int64_t max;
};

struct ElementInfo {
    ElementType type;
    std::string_view name;  // as --type names it
    int bytes;
    bool is_signed;
    ElementRange range;
    std::string_view c_type;  // of <stdint.h>
};

// clang-format off
inline constexpr ElementInfo kElementTypes[] = {
    // type, name, bytes, signed, range, C type
    {ElementType::S8,  "s8",  1, true,  {-128, 127},                 "int8_t"},
    {ElementType::U8,  "u8",  1, false, {0, 255},                    "uint8_t"},
    {ElementType::S16, "s16", 2, true,  {-32768, 32767},             "int16_t"},
    {ElementType::U16, "u16", 2, false, {0, 65535},                  "uint16_t"},
    {ElementType::S32, "s32", 4, true,  {-2147483648LL, 2147483647}, "int32_t"},
    {ElementType::U32, "u32", 4, false, {0, 4294967295LL},           "uint32_t"},
};
// clang-format on

inline constexpr const ElementInfo& InfoOf(ElementType type) { return kElementTypes[static_cast<std::size_t>(type)]; }

// Each row at its enum's index, its range the one its bytes and sign give.
inline constexpr bool RowsAgree() {
    for (std::size_t k = 0; k < std::size(kElementTypes); ++k) {
        const ElementInfo& row = kElementTypes[k];
        const std::int64_t span = std::int64_t{1} << (8 * row.bytes);
        const ElementRange range = row.is_signed ? ElementRange{-span / 2, span / 2 - 1} : ElementRange{0, span - 1};
        if (static_cast<std::size_t>(row.type) != k || row.range.min != range.min || row.range.max != range.max)
            return false;
    }
    return true;
}
static_assert(RowsAgree());

inline constexpr ElementRange RangeOf(ElementType type) { return InfoOf(type).range; }
inline constexpr std::string_view NameOf(ElementType type) { return InfoOf(type).name; }
inline constexpr int BytesOf(ElementType type) { return InfoOf(type).bytes; }
inline constexpr bool IsSigned(ElementType type) { return InfoOf(type).is_signed; }

// The types by their names, for the readers of words.
inline constexpr auto kElementTypeNames = [] {
    std::array<NamedValue<ElementType>, std::size(kElementTypes)> names{};
    for (std::size_t k = 0; k < names.size(); ++k) names[k] = {kElementTypes[k].name, kElementTypes[k].type};
    return names;
}();

// What happens to a rounded sample outside its element's range: its low bits
// are kept, it saturates at the range's ends, or it fails the generation.
enum class Overflow : std::uint8_t { Wrap, Clamp, Error };

inline constexpr NamedValue<Overflow> kOverflowNames[] = {
    {"wrap", Overflow::Wrap}, {"clamp", Overflow::Clamp}, {"error", Overflow::Error}};

}  // namespace kestravo
