#pragma once

// What the table verbs and the tables file share: the names of the element
// types, overflow policies, rounding modes, folds, radixes and splits, the six sine fields, the
// --threads option and the warnings about a table.

#include <string>
#include <string_view>

#include "cli/options.h"
#include "forms/output.h"
#include "table/generate.h"
#include "table/sine_table.h"

namespace kestravo::cli {

// The core's rows, under the names the option tables use.
inline constexpr const auto& kTypes = kElementTypeNames;
inline constexpr const auto& kOverflows = kOverflowNames;
inline constexpr const auto& kRoundings = kRoundingNames;
inline constexpr const auto& kFolds = kFoldNames;
inline constexpr const auto& kRadixes = output::kRadixNames;
inline constexpr const auto& kSplits = output::kSplitNames;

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
