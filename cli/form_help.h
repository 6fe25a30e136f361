#pragma once

// The help texts made from the forms' table: which forms there are, their
// defaults, and what sets them apart.

#include <string>
#include <vector>

namespace kestravo::cli {

// --format's names and aliases, for the completion.
std::vector<std::string> FormatNames();
// --format's help: how a file's name chooses a form, and every form.
std::string FormatHelp();
// "16 for C, 8 for assembler": each kind's values per line.
std::string PerLineDefaults();
// "xa and z80 have": the assembler forms without a 32-bit directive.
std::string WithoutLongWords();
// "ca65 RODATA, gas .rodata, ...": each default section.
std::string SectionDefaults();
// The forms that align word tables by default.
std::string WordAligners();

}  // namespace kestravo::cli
