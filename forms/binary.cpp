// Raw binary: each element's bytes in the order asked for, or all low bytes
// and then all high bytes.

#include "forms/binary.h"

#include <algorithm>
#include <memory>

#include "files/replace_file.h"
#include "forms/forms.h"

namespace kestravo::output {

namespace {

constexpr std::size_t kChunk = 32 * 1024;  // samples per write

// Bytes of the slots into `bytes`: one byte of each (its low one, or with a
// shift of 8 its high one), or both, the high first for a shift of 8; plain
// loops the compiler turns into byte swaps and shuffles.
std::size_t Encode(std::span<const std::int16_t> slots, int width, int first_shift, char* bytes) {
    if (width == 2) {
        const int second_shift = 8 - first_shift;
        for (std::size_t i = 0; i < slots.size(); ++i) {
            const auto u = static_cast<std::uint16_t>(slots[i]);
            bytes[2 * i] = static_cast<char>(u >> first_shift);
            bytes[2 * i + 1] = static_cast<char>(u >> second_shift);
        }
        return 2 * slots.size();
    }
    for (std::size_t i = 0; i < slots.size(); ++i)
        bytes[i] = static_cast<char>(static_cast<std::uint16_t>(slots[i]) >> first_shift);
    return slots.size();
}

// One slot a sample: a table being computed is waited for piece by piece.
void Pass(std::span<const std::int16_t> values, int width, int first_shift, char* bytes, ByteSink& sink,
          const Readiness* ready) {
    for (std::size_t from = 0; from < values.size(); from += kChunk) {
        const auto part = values.subspan(from, std::min(kChunk, values.size() - from));
        if (ready) ready->Await(static_cast<std::int64_t>(from + part.size()));
        sink.Write(std::string_view(bytes, Encode(part, width, first_shift, bytes)));
    }
}

}  // namespace

void WriteWords(std::span<const std::int16_t> values, bool big_endian, ByteSink& sink, const Readiness* ready) {
    if (values.empty()) return;
    const auto bytes = std::make_unique<char[]>(2 * kChunk);
    Pass(values, 2, big_endian ? 8 : 0, bytes.get(), sink, ready);
}

void WriteBinary(const SineTable& table, const Options& options, bool big_endian, ByteSink& sink) {
    if (table.empty()) return;
    if (options.split != Split::LoHi && BytesOf(table.fit.type) == 2)
        return WriteWords(table.values, big_endian, sink, table.ready);
    // The low bytes, then for a split the high ones.
    const auto bytes = std::make_unique<char[]>(kChunk);
    Pass(table.values, 1, 0, bytes.get(), sink, table.ready);
    if (options.split == Split::LoHi) Pass(table.values, 1, 8, bytes.get(), sink, nullptr);
}

}  // namespace kestravo::output

namespace kestravo {

void WriteTableFile(const std::string& path, std::span<const std::int16_t> values) {
    ReplaceFile(path, [values](ByteSink& sink) { output::WriteWords(values, true, sink); });
}

}  // namespace kestravo
