#pragma once

// The table file: bare big-endian 16-bit words, one per sample, nothing else.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace kestravo {

// Each value's two bytes into bytes[0 .. 2n), the high byte first when
// big_endian: a plain loop the compiler turns into byte swaps.
void EncodeWords(std::span<const std::int16_t> values, bool big_endian, char* bytes);

std::string EncodeBigEndian(std::span<const std::int16_t> values);

// Where a writer puts its bytes, piece by piece.
class ByteSink {
public:
    virtual void Write(std::string_view bytes) = 0;

protected:
    ~ByteSink() = default;
};

// Gathers everything written, for text that goes elsewhere than a file (the
// clipboard).
class StringSink final : public ByteSink {
public:
    void Write(std::string_view bytes) override { text.append(bytes); }
    std::string text;
};

// Writes a file's whole contents into the sink; it writes the same bytes
// each time it is called, so a writer may run it twice (first only to count).
using Producer = std::function<void(ByteSink&)>;

// As ReplaceFile below, with the contents made piece by piece and never held
// whole in memory.
void ReplaceFile(const std::string& path, const Producer& produce);

// Writes the contents to an open descriptor as it stands (standard output).
void WriteToDescriptor(int fd, const Producer& produce);

// Saves `bytes` under `path` so that a failed save leaves the old file as it
// was and no other file behind:
// - "-", "/dev/stdout", "/dev/stderr", "/dev/fd/N" and "/proc/self/fd/N"
//   write to that open descriptor, as shells treat these names;
// - an existing file we may not write is refused before anything is made;
// - a regular file is written into a new file in its folder (unnamed until
//   complete where the file system allows), flushed and renamed over it,
//   keeping its permission bits, its owner where allowed and its group where
//   we belong to it;
// - where no rename can serve (a folder that takes no new file, a rename
//   refused, a file with a second name), the file is rewritten in place,
//   with the space it needs reserved first;
// - a device or FIFO is written in place; a symbolic link keeps pointing
//   where it did.
// Failures throw InOutError with the file error code and the errno behind it.
void ReplaceFile(const std::string& path, std::string_view bytes);

void WriteTableFile(const std::string& path, std::span<const std::int16_t> values);

// The file error code of InOutError for an errno value: 3 invalid name, 4 too
// many open files, 5 access denied, 101 disk full; any other errno E becomes
// 1000 + E, clear of the codes that have a meaning of their own.
int InOutCode(int error_number);

}  // namespace kestravo
