#include "table/table_file.h"

#include <algorithm>

#include "table/replace_file.h"

namespace kestravo {

namespace {

// Values encoded per piece handed to the sink.
constexpr std::size_t kValuesPerPiece = 32768;

}  // namespace

void EncodeWords(std::span<const std::int16_t> values, bool big_endian, char* bytes) {
    const int first_shift = big_endian ? 8 : 0;
    const int second_shift = 8 - first_shift;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto u = static_cast<std::uint16_t>(values[i]);
        bytes[2 * i] = static_cast<char>(u >> first_shift);
        bytes[2 * i + 1] = static_cast<char>(u >> second_shift);
    }
}

std::string EncodeBigEndian(std::span<const std::int16_t> values) {
    std::string bytes(2 * values.size(), '\0');
    EncodeWords(values, true, bytes.data());
    return bytes;
}

void ReplaceFile(const std::string& path, const Producer& produce) { SaveFile(path, produce); }

void ReplaceFile(const std::string& path, std::string_view bytes) {
    SaveFile(path, [bytes](ByteSink& sink) { sink.Write(bytes); });
}

void WriteToDescriptor(int fd, const Producer& produce) { WriteThrough(fd, produce); }

void WriteTableFile(const std::string& path, std::span<const std::int16_t> values) {
    SaveFile(path, [values](ByteSink& sink) {
        std::string piece(2 * std::min(values.size(), kValuesPerPiece), '\0');
        for (std::size_t at = 0; at < values.size(); at += kValuesPerPiece) {
            const std::span<const std::int16_t> part = values.subspan(at, std::min(kValuesPerPiece, values.size() - at));
            EncodeWords(part, true, piece.data());
            sink.Write(std::string_view(piece.data(), 2 * part.size()));
        }
    });
}

}  // namespace kestravo
