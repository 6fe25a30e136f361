#pragma once

// What the table verbs and the tables file share: the names of the element
// types, overflow policies, radixes and splits, the six sine fields, the
// --threads option and the warnings about a table.

#include <string>
#include <string_view>

#include "cli/options.h"
#include "forms/output.h"
#include "table/generate.h"
#include "table/sine_table.h"

namespace kestravo::cli {

inline constexpr Named<ElementType> kTypes[] = {{"s8", ElementType::S8},   {"u8", ElementType::U8},
                                                {"s16", ElementType::S16}, {"u16", ElementType::U16},
                                                {"s32", ElementType::S32}, {"u32", ElementType::U32}};
inline constexpr Named<Overflow> kOverflows[] = {
    {"wrap", Overflow::Wrap}, {"clamp", Overflow::Clamp}, {"error", Overflow::Error}};
inline constexpr Named<output::Radix> kRadixes[] = {{"dec", output::Radix::Dec}, {"hex", output::Radix::Hex}};
inline constexpr Named<output::Split> kSplits[] = {{"lohi", output::Split::LoHi}, {"none", output::Split::None}};

// The six fields of sine mode, in the window's order.
struct SineField {
    std::string_view name;
    std::string SineFields::*text;
};
inline constexpr SineField kSineFields[] = {
    {"values", &SineFields::values}, {"amplitude", &SineFields::amplitude}, {"frequency", &SineFields::frequency},
    {"angle", &SineFields::angle},   {"offset", &SineFields::offset},       {"soften", &SineFields::soften},
};

inline constexpr unsigned kMaxThreads = 1024;

// --threads N, into `threads`; listed under `group`.
Option ThreadsOption(unsigned& threads, std::string_view group);

// "kestravo-cli: warning: WHAT: 3 samples lay outside ..." when the table
// has samples that did not fit; without "WHAT: " when it is empty.
void WarnAboutMisfits(const SineTable& table, std::string_view what = {});
// The warning of WarnUnread for a text evaluated as a sine field.
void WarnUnreadField(std::string_view text);

}  // namespace kestravo::cli
