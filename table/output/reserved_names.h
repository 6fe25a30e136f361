#pragma once

// Words the assemblers keep for themselves: a label spelt like one is
// refused or misread by at least one of them.

#include <string_view>

namespace kestravo::output {

// Registers, instructions and directives, compared without regard to case.
bool IsReservedName(std::string_view name);

}  // namespace kestravo::output
