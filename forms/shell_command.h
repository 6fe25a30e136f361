#pragma once

// The command that remakes a file, as a shell reads it back, fit to stand in
// the file's header comment.

#include <span>
#include <string>
#include <string_view>

namespace kestravo::output {

// One word quoted for the shell, in printable ASCII only: "*/", "/*" and
// "??" inside quotes are split by an empty quoted pair, and every other byte
// is a $'\xhh' escape (bash, ksh, zsh and POSIX.1-2024 shells read them), so
// the text can stand in any comment and still mean the same to the shell.
std::string ShellQuote(std::string_view word);

// The words quoted and joined by blanks.
std::string ShellCommand(std::span<const std::string> words);

// 0x20 to 0x7E.
bool IsPrintableAscii(char c);
// $'\xhh...' for the bytes.
std::string HexEscapes(std::string_view bytes);

}  // namespace kestravo::output
