#pragma once

// The forms a table is written in: raw binary, text, C source and header, and
// one source form per assembler. The command line and the window both write
// through here, as a stream into a ByteSink.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "evaluator/errors.h"
#include "table/sine_table.h"
#include "table/table_file.h"

namespace kestravo::output {

enum class Radix : std::uint8_t { Dec, Hex };
// LoHi: a 16-bit table as two byte tables, all low bytes and all high bytes.
enum class Split : std::uint8_t { None, LoHi };

struct Options {
    std::string format = "be";        // a format's name or alias, see Formats()
    Radix radix = Radix::Dec;
    std::string name = "sine_table";  // the C array or the assembler label
    int per_line = 0;                 // values per line; 0: the format's default
    Split split = Split::None;
    // The command that remakes the file, written in the source forms' header
    // comment; empty: no header comment.
    std::string command;
};

struct FormatInfo {
    std::string_view name;
    std::string_view description;
    bool binary;
};

// A combination of options no format can write; the message says why.
class OptionError : public Error {
public:
    using Error::Error;
};

// be, le, text, c, h, then the assemblers.
std::span<const FormatInfo> Formats();
// By name or alias (be16, le16, asm); nullptr if there is none.
const FormatInfo* FindFormat(std::string_view name);
// Begins with an ASCII letter, then letters, digits and "_", at most
// kMaxNameLength characters, and is neither a C keyword nor a register,
// instruction or directive name of an assembler (in any case).
inline constexpr std::size_t kMaxNameLength = 60;
bool IsValidName(std::string_view name);
// The same but for the assemblers' names: a name only C reads, such as a
// struct member's.
bool IsValidCName(std::string_view name);
// The values per line when Options::per_line is 0.
int DefaultPerLine(std::string_view format);

// Throws OptionError for an unknown format, an invalid name, a split of an
// 8-bit table, or values per line outside 1..kMaxPerLine.
inline constexpr int kMaxPerLine = 64;
void Check(const SineTable& table, const Options& options);

// Checks, then writes the whole file into the sink piece by piece; the same
// bytes every call.
void Write(const SineTable& table, const Options& options, ByteSink& sink);

}  // namespace kestravo::output
