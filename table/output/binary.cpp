// Raw binary: each element's bytes in the order asked for, or all low bytes
// and then all high bytes.

#include <algorithm>
#include <memory>

#include "table/output/forms.h"

namespace kestravo::output {

namespace {

constexpr std::size_t kChunk = 32 * 1024;  // samples per write

// Bytes of samples [from, from + n) into `bytes`: one byte of each (its low
// one, or with a shift of 8 its high one), or both, the high first for a
// shift of 8; simple loops the compiler can vectorise.
std::size_t Encode(const std::int16_t* slots, std::size_t n, int width, int first_shift, char* bytes) {
    if (width == 2) {
        EncodeWords(std::span(slots, n), first_shift == 8, bytes);
        return 2 * n;
    }
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(static_cast<std::uint16_t>(slots[i]) >> first_shift);
    return n;
}

void Pass(const SineTable& table, int width, int first_shift, char* bytes, ByteSink& sink) {
    const std::size_t total = table.values.size();
    for (std::size_t from = 0; from < total; from += kChunk) {
        const std::size_t n = std::min(kChunk, total - from);
        sink.Write(std::string_view(bytes, Encode(table.values.data() + from, n, width, first_shift, bytes)));
    }
}

}  // namespace

void WriteBinary(const SineTable& table, const Options& options, bool big_endian, ByteSink& sink) {
    if (table.empty()) return;
    const auto bytes = std::make_unique<char[]>(2 * kChunk);
    if (options.split == Split::LoHi) {
        Pass(table, 1, 0, bytes.get(), sink);
        Pass(table, 1, 8, bytes.get(), sink);
    } else if (BytesOf(table.fit.type) == 1) {
        Pass(table, 1, 0, bytes.get(), sink);
    } else {
        Pass(table, 2, big_endian ? 8 : 0, bytes.get(), sink);
    }
}

}  // namespace kestravo::output
