#pragma once

// The table file: bare big-endian 16-bit words, one per sample, nothing else.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kestravo {

std::string EncodeBigEndian(std::span<const std::int16_t> values);

// Replaces the file at `path` with `bytes` so that a failure never leaves a
// partial file nor destroys the old one: a new or regular file is written
// aside in the same folder and renamed over it when complete; a device or
// FIFO is written in place; a symbolic link keeps pointing where it did.
// Failures throw InOutError with the message for the system error.
void ReplaceFile(const std::string& path, std::string_view bytes);

void WriteTableFile(const std::string& path, std::span<const std::int16_t> values);

// The file error code of InOutError for an errno value: 3 invalid name, 4 too
// many open files, 5 access denied, 101 disk full; any other the errno itself.
int InOutCode(int error_number);

}  // namespace kestravo
