#pragma once

// The forms a table is written in: raw binary, text, C source and header, and
// one source form per assembler. The command line and the window both write
// through here, as a stream into a ByteSink. Every fact about a form is in its
// row of Formats(), which the writers, the command line, its help and the
// window all read.

#include <bit>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "evaluator/errors.h"
#include "files/sinks.h"
#include "forms/derived_names.h"
#include "forms/dialects.h"
#include "table/named_value.h"
#include "table/sine_table.h"

namespace kestravo::output {

enum class Radix : std::uint8_t { Dec, Hex };
// LoHi: a 16-bit table as two byte tables, all low bytes and all high bytes.
enum class Split : std::uint8_t { None, LoHi };

inline constexpr NamedValue<Radix> kRadixNames[] = {{"dec", Radix::Dec}, {"hex", Radix::Hex}};
inline constexpr NamedValue<Split> kSplitNames[] = {{"lohi", Split::LoHi}, {"none", Split::None}};

struct Options {
    std::string format = "be";  // a format's name or alias, see Formats()
    // Unset: the form's own, decimal but for the memory images' hexadecimal.
    std::optional<Radix> radix;
    std::string name = "sine_table";  // the C array or the assembler label
    // Values per line; unset: the format's default.
    std::optional<std::int64_t> per_line;
    Split split = Split::None;
    // The section of the forms that place their tables: empty for the
    // form's default, "none" for none (the includer's).
    std::string section;
    // The table's start aligned to this many bytes, a power of two up to
    // kMaxAlign; unset: the form's default (the element's size where its
    // CPU wants it), 1: no alignment.
    std::optional<std::int64_t> align;
    // The command that remakes the file, written in the source forms' header
    // comment; empty: no header comment.
    std::string command;
    // At most this many threads format the values, the caller's among them,
    // where the table's size pays for them; 0: up to the CPUs.
    unsigned threads = 0;
};

// Which writer a form has.
enum class Kind : std::uint8_t { Binary, Text, C, Header, Assembler, Memory, Verilog };

struct FormatInfo {
    std::string_view name;
    std::span<const std::string_view> aliases;
    std::string_view description;
    Kind kind;
    int per_line;  // the default values per line; 0 where lines hold one value or none
    // The file extensions, in lower case with their dot, that choose this
    // form when no format is named.
    std::span<const std::string_view> extensions;
    // An assembler form's; a C form's names and sections; a memory form's
    // comment.
    Dialect dialect;
    std::endian byte_order = std::endian::little;  // a binary form's
    MemoryLayout memory = {};                      // a memory form's
    // What the help says of the form beyond its description: the assembler
    // each spelling is for, what its linker must be told.
    std::string_view notes = {};

    bool binary() const { return kind == Kind::Binary; }
    bool c() const { return kind == Kind::C || kind == Kind::Header; }
    // Whether the form writes the table's name.
    bool named() const { return c() || kind == Kind::Assembler || kind == Kind::Verilog; }
    // Whether Options::section, and an alignment beyond 1, can be written.
    bool takes_section() const { return c() || !dialect.section.empty(); }
    bool takes_align() const { return c() || !dialect.align.empty(); }
    // Whether the form can write its numbers in more than one radix.
    bool takes_radix() const { return !binary() && (kind != Kind::Memory || !memory.signed_radix.empty()); }
};

// A combination of options no format can write; the message says why.
class OptionError : public Error {
public:
    using Error::Error;
};

// be, le, text, c, h, then the assemblers.
std::span<const FormatInfo> Formats();
// By name or alias; nullptr if there is none.
const FormatInfo* FindFormat(std::string_view name);

// The extensions of assembler sources, which say no one dialect: a file
// named so needs its format named.
std::span<const std::string_view> AssemblerExtensions();
// The format a file's name asks for: the form that claims its extension (in
// any case), be for any other name. Throws OptionError for an assembler
// source's extension.
std::string_view FormatForPath(std::string_view path);

// The radix and the values per line the options give the form.
Radix RadixOf(const FormatInfo& form, const Options& options);
int PerLineOf(const FormatInfo& form, const Options& options);

// The longest name any form takes; a form whose reader tells fewer
// characters apart takes fewer (NameLimit).
inline constexpr std::size_t kMaxNameLength = 255;
std::size_t NameLimit(const FormatInfo& form);
// Why the form's reader cannot take `name` as a table's name ("a register
// of nasm"); empty when it can. A name is an ASCII letter (or "_" where the
// reader takes it), then letters, digits and "_", at most NameLimit(form).
std::string NameProblem(const FormatInfo& form, std::string_view name);
// A name that every form takes.
bool IsValidName(std::string_view name);
// Why C cannot take `name` for a name only it reads, such as a struct
// member's: C's syntax, or a keyword; empty when it can.
std::string MemberNameProblem(std::string_view name);

// A name the table writes: a row of kDerivedNames the options make, and the
// name it makes.
struct WrittenName {
    std::string name;
    const DerivedName* row;
};
std::vector<WrittenName> WrittenNames(const SineTable& table, const Options& options);

// Throws OptionError for an unknown format, a name the form's reader cannot
// take, a split of a table not of 16 bits, values per line outside
// 1..kMaxPerLine or beyond the assembler's longest line, a radix the form
// has not, or a section or an alignment the form cannot meet; with the
// table's `count`, also for a table its target cannot hold. `type` is the
// element the table holds.
inline constexpr int kMaxPerLine = 64;
inline constexpr int kMaxAlign = 4096;
inline constexpr std::string_view kNoSection = "none";
void Check(const Options& options, ElementType type, std::optional<std::int64_t> count = std::nullopt);
// The same for the form `options.format` names, found already.
void Check(const FormatInfo& form, const Options& options, ElementType type,
           std::optional<std::int64_t> count = std::nullopt);
// The same for a struct member's name.
void CheckMemberName(std::string_view name);
// What the table's bytes may come to in the form: the bytes its target
// addresses, or none where it has no limit.
void CheckSize(const FormatInfo& form, std::int64_t bytes);

// Checks, then writes the whole file into the sink piece by piece; the same
// bytes every call.
void Write(const SineTable& table, const Options& options, ByteSink& sink);

}  // namespace kestravo::output
