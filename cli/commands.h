#pragma once

// What every verb of kestravo-cli shares. A verb takes the arguments after
// its name and returns the exit status: 0 done, 1 an error of the tool, 2 bad
// usage.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "evaluator/extended.h"
#include "files/sinks.h"

namespace kestravo::cli {

// Bad usage: the message is printed with the verb's usage, exit status 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A failure whose message is complete as it stands: printed after
// "kestravo-cli: ", exit status 1.
class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using Args = std::vector<std::string>;

// The shortest digits that read back to the same value: positional from
// 1e-5 to below 1e21, scientific beyond; or "%La".
std::string FormatExtended(Extended value, bool hex);

// Writes to standard output; a failure is a Failure naming it.
void WriteStandardOutput(std::string_view text);

// "FILE: MESSAGE (SYSTEM WORDS)." for a file error; rethrows anything else.
[[noreturn]] void RaiseFileFailure(std::string_view file);

// Saves what `produce` makes as `path` through the one save (files/
// replace_file.h), or writes it to standard output where there is no path;
// a failure is a Failure naming the file.
void SaveOutput(const std::optional<std::string>& path, const Producer& produce);

}  // namespace kestravo::cli
