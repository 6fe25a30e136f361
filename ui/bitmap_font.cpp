#include "ui/bitmap_font.h"

namespace kestravo {

namespace {

constexpr unsigned char kMagic0 = 0x36;
constexpr unsigned char kMagic1 = 0x04;
constexpr unsigned char kMode512 = 0x01;           // 512 glyphs instead of 256
constexpr unsigned char kModeTable = 0x02 | 0x04;  // a Unicode table follows the glyphs
constexpr int kHeaderSize = 4;
constexpr char16_t kSequenceStart = 0xFFFE;
constexpr char16_t kGlyphEnd = 0xFFFF;

char16_t Word(const QByteArray& data, qsizetype at) {
    return static_cast<char16_t>(static_cast<unsigned char>(data[at]) | static_cast<unsigned char>(data[at + 1]) << 8);
}

// The Unicode table: for each glyph, the characters it stands for, then
// optional sequences of combined characters (ignored), then the end mark.
bool ReadTable(const QByteArray& data, qsizetype at, int glyphs, QHash<char32_t, int>& index) {
    for (int glyph = 0; glyph < glyphs; ++glyph) {
        bool in_sequence = false;
        for (;;) {
            if (at + 2 > data.size()) return false;
            const char16_t c = Word(data, at);
            at += 2;
            if (c == kGlyphEnd) break;
            if (c == kSequenceStart) in_sequence = true;
            if (!in_sequence && !index.contains(c)) index.insert(c, glyph);
        }
    }
    return true;
}

}  // namespace

BitmapFont BitmapFont::FromPsf(const QByteArray& data) {
    if (data.size() < kHeaderSize || static_cast<unsigned char>(data[0]) != kMagic0 ||
        static_cast<unsigned char>(data[1]) != kMagic1)
        return {};
    const auto mode = static_cast<unsigned char>(data[2]);
    const int height = static_cast<unsigned char>(data[3]);
    const int count = mode & kMode512 ? 512 : 256;
    if (height == 0 || data.size() < kHeaderSize + qsizetype{count} * height) return {};

    BitmapFont font;
    font.cell_ = QSize(8, height);
    font.glyphs_.reserve(static_cast<std::size_t>(count));
    for (int g = 0; g < count; ++g) font.glyphs_.push_back(data.mid(kHeaderSize + qsizetype{g} * height, height));
    if (mode & kModeTable) {
        if (!ReadTable(data, kHeaderSize + qsizetype{count} * height, count, font.index_)) return {};
    } else {
        for (int g = 0; g < count; ++g) font.index_.insert(static_cast<char32_t>(g), g);
    }
    return font;
}

void BitmapFont::Draw(QImage& target, int x, int y, const QString& text, QRgb color) const {
    const int width = cell_.width();
    for (const char32_t c : text.toUcs4()) {
        const auto found = index_.constFind(c);
        if (found != index_.constEnd()) {
            const QByteArray& rows = glyphs_[static_cast<std::size_t>(*found)];
            for (int row = 0; row < rows.size(); ++row) {
                const auto bits = static_cast<unsigned char>(rows[row]);
                for (int column = 0; column < width; ++column) {
                    const int px = x + column;
                    const int py = y + row;
                    if (bits & (0x80 >> column) && target.valid(px, py)) target.setPixel(px, py, color);
                }
            }
        }
        x += width;
    }
}

}  // namespace kestravo
