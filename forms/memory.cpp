// Memory images for the tools of FPGAs and DDS chips, written from the
// form's layout: every element as its bits in hexadecimal. A split table is
// all low bytes, then all high bytes, as in binary.

#include <optional>
#include <string>

#include "forms/forms.h"
#include "forms/source_text.h"
#include "forms/unfold.h"
#include "forms/value_lines.h"

namespace kestravo::output {

namespace {

void PutHex(BufferedSink& out, std::uint64_t value, int digits) {
    char text[16];
    for (int k = digits - 1; k >= 0; --k, value >>= 4) text[k] = "0123456789ABCDEF"[value & 0xF];
    out.Put(std::string_view(text, static_cast<std::size_t>(digits)));
}

struct Word {
    std::uint64_t bits;
    std::uint64_t address;
};

struct Image {
    int bytes;            // of a word
    std::uint64_t depth;  // words
    int address_digits;
};

void PutPattern(BufferedSink& out, std::string_view pattern, const Image& image, const Word& word) {
    for (std::size_t k = 0; k < pattern.size(); ++k) {
        if (pattern[k] == '{' && k + 2 < pattern.size() && pattern[k + 2] == '}') {
            switch (pattern[k + 1]) {
            case 'w': PutHex(out, word.bits, 2 * image.bytes); break;
            case 'a': PutHex(out, word.address, image.address_digits); break;
            case 'b': out.PutDecimal(8 * image.bytes); break;
            case 'n': out.PutDecimal(static_cast<std::int64_t>(image.depth)); break;
            default: break;
            }
            k += 2;
            continue;
        }
        out.Put(pattern[k]);
    }
}

// A word that is "{w}", or "{a}" and then "{w}", between fixed texts: the
// texts around them, for the value lines to write.
struct PlainWord {
    std::string_view before, between, after;
    bool address = false;
};

std::optional<PlainWord> PlainWordOf(std::string_view word) {
    const std::size_t w = word.find("{w}");
    if (w == std::string_view::npos) return std::nullopt;
    PlainWord plain{word.substr(0, w), {}, word.substr(w + 3)};
    if (const std::size_t a = plain.before.find("{a}"); a != std::string_view::npos) {
        plain.between = plain.before.substr(a + 3);
        plain.before = plain.before.substr(0, a);
        plain.address = true;
    }
    for (std::string_view text : {plain.before, plain.between, plain.after})
        if (text.find('{') != std::string_view::npos) return std::nullopt;
    return plain;
}

}  // namespace

void WriteMemory(const SineTable& table, const Options& options, const FormatInfo& form, BufferedSink& out) {
    PutHeaderComment(out, options.command, form.dialect.line_comment);
    PutFoldComment(out, table, options.name, form.dialect.line_comment);
    const std::vector<Part> parts = PartsOf(table, options);
    const auto n = static_cast<std::size_t>(table.count());
    Image image{BytesOf(parts.front().type), parts.size() * n, 1};
    for (std::uint64_t last = image.depth > 0 ? image.depth - 1 : 0; last > 0xF; last >>= 4) ++image.address_digits;
    const MemoryLayout& layout = form.memory;
    PutPattern(out, layout.begin, image, {});
    if (const std::optional<PlainWord> plain = PlainWordOf(layout.word)) {
        // The separator ends every word's line but the last one's; the
        // addresses go on from one part to the next.
        const std::string line_end = std::string(plain->after) + std::string(layout.separator);
        for (std::size_t p = 0; p < parts.size(); ++p) {
            LineStyle line{plain->before, "", line_end, 1};
            if (p + 1 == parts.size()) line.last_end = plain->after;
            if (plain->address) {
                line.address_digits = image.address_digits;
                line.first_address = p * n;
                line.after_address = plain->between;
            }
            PutValueLines(out, table, parts[p], {Radix::Hex, HexStyle::ZeroX, image.bytes, true, false, true}, line,
                          Spread{options.threads});
        }
        PutPattern(out, layout.end, image, {});
        return;
    }
    std::uint64_t address = 0;
    const std::uint64_t mask = MaskOf(image.bytes);
    for (const Part& part : parts) {
        for (std::size_t i = 0; i < n; ++i) {
            if (address > 0) PutPattern(out, layout.separator, image, {});
            const auto bits = static_cast<std::uint64_t>(PartValue(table, i, part)) & mask;
            PutPattern(out, layout.word, image, {bits, address++});
        }
    }
    PutPattern(out, layout.end, image, {});
}

}  // namespace kestravo::output
