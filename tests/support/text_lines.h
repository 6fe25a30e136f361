#pragma once

#include <string>
#include <vector>

namespace kestravo::testing {

// The lines of a text without their line breaks; a last line without one
// counts too.
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1)
        lines.push_back(text.substr(from, nl - from));
    if (from < text.size()) lines.push_back(text.substr(from));
    return lines;
}

}  // namespace kestravo::testing
