#pragma once

// What the TOML parser is not given: bytes of invalid UTF-8, characters
// beyond ASCII outside quotes (where the packaged parser's Unicode tables
// fail), and strings without their closing quotes. Each is found at its
// place, told in words of its own.

#include <string_view>

namespace kestravo::cli {

// Throws FileFault at the first such fault of the text.
void ScanTables(std::string_view text);

}  // namespace kestravo::cli
