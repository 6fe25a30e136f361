#pragma once

// The forms a table is written in: raw binary, text, C source and header, and
// one source form per assembler. The command line and the window both write
// through here, as a stream into a ByteSink. Every fact about a form is in its
// row of Formats(), which the writers, the command line, its help and the
// window all read.

#include <bit>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "evaluator/errors.h"
#include "files/sinks.h"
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
    Radix radix = Radix::Dec;
    std::string name = "sine_table";  // the C array or the assembler label
    int per_line = 0;                 // values per line; 0: the format's default
    Split split = Split::None;
    // The assembler forms' section: empty for the dialect's default, "none"
    // for none (the includer's).
    std::string section;
    // The table's start aligned to this many bytes, a power of two up to
    // kMaxAlign; 0: the dialect's default (the element's size where its CPU
    // wants it), 1: no alignment.
    int align = 0;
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
    Dialect dialect;                               // an assembler form's; a memory form's comment
    std::endian byte_order = std::endian::little;  // a binary form's
    MemoryLayout memory = {};                      // a memory form's

    bool binary() const { return kind == Kind::Binary; }
    // Whether the form writes the table's name.
    bool named() const {
        return kind == Kind::C || kind == Kind::Header || kind == Kind::Assembler || kind == Kind::Verilog;
    }
    // Whether Options::section, and an alignment beyond 1, can be written.
    bool takes_section() const { return !dialect.section.empty(); }
    bool takes_align() const { return !dialect.align.empty(); }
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

// Begins with an ASCII letter, then letters, digits and "_", at most
// kMaxNameLength characters: what every form that names its table takes.
inline constexpr std::size_t kMaxNameLength = 60;
bool IsNameSyntax(std::string_view name);
// Why the form's reader cannot take `name` ("a register of nasm"), a name of
// good syntax; empty when it can.
std::string NameProblem(const FormatInfo& form, std::string_view name);
// A name every form takes.
bool IsValidName(std::string_view name);
// The same but for the assemblers' names: a name only C reads, such as a
// struct member's.
bool IsValidCName(std::string_view name);

// Throws OptionError for an unknown format, an invalid name, a split of an
// 8-bit table, values per line outside 1..kMaxPerLine, or a section or an
// alignment the form cannot write. `type` is the element the table holds.
inline constexpr int kMaxPerLine = 64;
inline constexpr int kMaxAlign = 4096;
inline constexpr std::string_view kNoSection = "none";
void Check(const Options& options, ElementType type);
// The same for the form `options.format` names, found already.
void Check(const FormatInfo& form, const Options& options, ElementType type);

// Checks, then writes the whole file into the sink piece by piece; the same
// bytes every call.
void Write(const SineTable& table, const Options& options, ByteSink& sink);

}  // namespace kestravo::output
