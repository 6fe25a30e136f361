// Raw binary of 32-bit elements: four bytes each, in the order asked for.

#include <algorithm>

#include "forms/forms.h"

namespace kestravo::output {

void WriteWideBinary(const SineTable& table, bool big_endian, BufferedSink& out) {
    const auto n = static_cast<std::size_t>(table.count());
    constexpr std::size_t kPiece = 32 * 1024;  // samples waited for at once, of a table being computed
    for (std::size_t i = 0; i < n; ++i) {
        if (table.ready && i % kPiece == 0) table.ready->Await(static_cast<std::int64_t>(std::min(n, i + kPiece)));
        const auto bits = static_cast<std::uint32_t>(ValueAt(table, i));
        char bytes[4];
        for (int k = 0; k < 4; ++k) bytes[big_endian ? 3 - k : k] = static_cast<char>(bits >> (8 * k));
        out.Put(std::string_view(bytes, 4));
    }
}

}  // namespace kestravo::output
