#pragma once

// The command that remakes a file, as a POSIX shell reads it back, fit to
// stand in the file's header comment.

#include <span>
#include <string>
#include <string_view>

namespace kestravo::output {

// One word quoted for the shell. "*/", "/*" and "??" inside quotes are split
// by an empty quoted pair, and control characters other than tab and newline
// come from printf, so the text can stand in any comment and still mean the
// same to the shell.
std::string ShellQuote(std::string_view word);

// The words quoted and joined by blanks.
std::string ShellCommand(std::span<const std::string> words);

}  // namespace kestravo::output
