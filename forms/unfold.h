#pragma once

// What a folded table adds to the forms that name it: the rule that unfolds
// it, in a comment; NAME_FULL_LENGTH, the whole table's count; and in C the
// accessor NAME_at, which reads the whole table's samples from the part
// stored. An unfolded table gets none of them.

#include <string>
#include <string_view>
#include <vector>

#include "files/sinks.h"
#include "forms/output.h"
#include "table/sine_table.h"

namespace kestravo::output {

// The rule of a folded table named `name`, as lines of a comment.
std::vector<std::string> FoldRule(const SineTable& table, std::string_view name);
// Those lines as one comment: after a blank line, each after `line_comment`;
// or one /* */ block where it is empty.
void PutFoldComment(BufferedSink& out, const SineTable& table, std::string_view name, std::string_view line_comment);

// "#define NAME_FULL_LENGTH N".
void PutCFullLength(BufferedSink& out, const SineTable& table, std::string_view name);
// TYPE NAME_at(uint32_t i), static inline where the compiler has inline
// (plain static for cc65), for a header that declares the table's arrays
// before it.
void PutCAccessor(BufferedSink& out, const SineTable& table, const Options& options);

// Every name a table defines in a file: its arrays or labels, NAME_LENGTH
// and, folded, NAME_FULL_LENGTH and NAME_at. No two tables of one file may
// share one.
std::vector<std::string> DefinedNames(const SineTable& table, const Options& options);

}  // namespace kestravo::output
