#pragma once

// A fixed-pitch bitmap font read from the console's PSF format (version 1):
// every glyph fills one cell and is drawn pixel for pixel, so text looks the
// same at every size the picture holding it is later scaled to.

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QSize>
#include <QString>
#include <vector>

namespace kestravo {

class BitmapFont {
public:
    // An empty font (IsNull) when `data` is not a PSF font.
    static BitmapFont FromPsf(const QByteArray& data);

    bool IsNull() const { return glyphs_.empty(); }
    QSize Cell() const { return cell_; }
    // Whether the font has a glyph for `c`; a character without one is drawn
    // as an empty cell.
    bool Has(char32_t c) const { return index_.contains(c); }

    // Draws `text` in `color` with the top-left corner of its first cell at
    // (x, y); set bits only, so the background shows through.
    void Draw(QImage& target, int x, int y, const QString& text, QRgb color) const;

private:
    QSize cell_;
    std::vector<QByteArray> glyphs_;  // cell height rows of one byte each
    QHash<char32_t, int> index_;      // character to glyph
};

}  // namespace kestravo
