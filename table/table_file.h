#pragma once

// The table file: bare big-endian 16-bit words, one per sample, nothing else.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace kestravo {

std::string EncodeBigEndian(std::span<const std::int16_t> values);

// Where a writer puts its bytes, piece by piece.
class ByteSink {
public:
    virtual void Write(std::string_view bytes) = 0;

protected:
    ~ByteSink() = default;
};

// Writes a file's whole contents into the sink; it writes the same bytes
// each time it is called, so a writer may run it twice (first only to count).
using Producer = std::function<void(ByteSink&)>;

// As ReplaceFile below, with the contents made piece by piece.
void ReplaceFile(const std::string& path, const Producer& produce);

// Writes the contents to an open descriptor as it is (standard output).
void WriteToDescriptor(int fd, const Producer& produce);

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
