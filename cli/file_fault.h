#pragma once

// A fault of a tables file, told at its place: FILE:LINE:COLUMN: MESSAGE.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace kestravo::cli {

// A line and a column of the file, both from 1; columns count characters.
struct Place {
    std::uint32_t line = 0;
    std::uint32_t column = 0;
};

class FileFault : public std::runtime_error {
public:
    FileFault(Place place, const std::string& message) : std::runtime_error(message), place_(place) {}
    Place place() const noexcept { return place_; }

private:
    Place place_;
};

}  // namespace kestravo::cli
