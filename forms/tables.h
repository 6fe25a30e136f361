#pragma once

// Many tables in one file: one after another, each written as a file of its
// own would hold it, or interleaved into one table of records (element 0 of
// each table, then element 1, ...). What a file has once, its header
// comment, #include and include guard, it has once.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "files/sinks.h"
#include "forms/output.h"
#include "table/sine_table.h"

namespace kestravo::output {

struct Member {
    std::string name;
    const SineTable* table = nullptr;
    Split split = Split::None;
};

struct Bundle {
    // The format, radix, values per line and the rest, for every member; the
    // name is the record table's when interleaved, the command is unused.
    Options options;
    // The form options.format names, where the caller has found it once;
    // null: found here.
    const FormatInfo* form = nullptr;
    bool interleaved = false;
    // The header comment's one line ("made by ..."); empty: none.
    std::string made_by;
    // The file's name, without folders: the C header's include guard is
    // KESTRAVO_, its letters and digits up to its last "." (any other
    // character as "_"), and _H.
    std::string file_name;
    std::span<const Member> members;
};

// A member that does not fit beside the others, and in what.
class MemberError : public OptionError {
public:
    // Table: the member as a whole, which the file has no room for.
    enum class Field : std::uint8_t { Name, Count, Type, Split, Table, Fold };
    MemberError(const std::string& message, std::size_t member, Field field)
        : OptionError(message), member_(member), field_(field) {}
    std::size_t member() const noexcept { return member_; }
    Field field() const noexcept { return field_; }

private:
    std::size_t member_;
    Field field_;
};

// As Check for every member, as a MemberError saying whether its name, its
// type or its split is what the form cannot write; then MemberError for a
// member beyond a memory image's one, for a name that two members write (a
// table's own, or one it adds: NAME_LENGTH and its kin, as the form's reader
// tells names apart), told at the table named so, and in an interleaved
// bundle for a split, a fold or a count or type unlike the first member's.
// OptionError for the record table's name.
void CheckBundle(const Bundle& bundle);
// What the members' counts must keep to, now that they are known: a memory
// image of no words, more bytes than the form's target addresses; a
// MemberError at the member's count.
void CheckBundleCounts(const Bundle& bundle);

// Checks, counts too, then writes the whole file into the sink piece by
// piece.
void WriteBundle(const Bundle& bundle, ByteSink& sink);

}  // namespace kestravo::output
