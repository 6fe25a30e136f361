#include "table/table_file.h"

#include <algorithm>

#include "table/replace_file.h"

namespace kestravo {

namespace {

// Values encoded per piece handed to the sink.
constexpr std::size_t kValuesPerPiece = 32768;

void EncodeInto(std::span<const std::int16_t> values, std::string& bytes) {
    for (std::int16_t v : values) {
        auto u = static_cast<std::uint16_t>(v);
        bytes += static_cast<char>(u >> 8);
        bytes += static_cast<char>(u & 0xFF);
    }
}

}  // namespace

std::string EncodeBigEndian(std::span<const std::int16_t> values) {
    std::string bytes;
    bytes.reserve(2 * values.size());
    EncodeInto(values, bytes);
    return bytes;
}

void ReplaceFile(const std::string& path, const Producer& produce) { SaveFile(path, produce); }

void ReplaceFile(const std::string& path, std::string_view bytes) {
    SaveFile(path, [bytes](ByteSink& sink) { sink.Write(bytes); });
}

void WriteToDescriptor(int fd, const Producer& produce) { WriteThrough(fd, produce); }

void WriteTableFile(const std::string& path, std::span<const std::int16_t> values) {
    SaveFile(path, [values](ByteSink& sink) {
        std::string piece;
        piece.reserve(2 * std::min(values.size(), kValuesPerPiece));
        for (std::size_t at = 0; at < values.size(); at += kValuesPerPiece) {
            piece.clear();
            EncodeInto(values.subspan(at, std::min(kValuesPerPiece, values.size() - at)), piece);
            sink.Write(piece);
        }
    });
}

}  // namespace kestravo
