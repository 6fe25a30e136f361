#include "ui/about_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace kestravo {

namespace {

// Splits one paragraph into rows of at most `columns` characters, each break
// at the last blank that fits, the blank dropped. A word wider than the whole
// row stays whole and overhangs.
void WrapParagraph(QString text, qsizetype columns, QStringList& rows) {
    while (text.size() > columns) {
        qsizetype cut = -1;
        for (qsizetype blank = text.lastIndexOf(QLatin1Char(' ')); blank >= 0;
             blank = blank > 0 ? text.lastIndexOf(QLatin1Char(' '), blank - 1) : -1) {
            if (blank <= columns) {
                cut = blank;
                break;
            }
        }
        if (cut < 0) cut = text.indexOf(QLatin1Char(' '));
        if (cut < 0) break;
        rows.append(text.left(cut));
        text.remove(0, cut + 1);
    }
    rows.append(text);
}

}  // namespace

std::vector<TextRow> LayoutRows(const QStringList& paragraphs, QSize cell, int width, int margin) {
    const qsizetype columns = cell.width() > 0 ? std::max(0, width - 2 * margin) / cell.width() : 0;
    QStringList lines;
    for (const QString& paragraph : paragraphs) WrapParagraph(paragraph, columns, lines);
    std::vector<TextRow> rows;
    rows.reserve(static_cast<std::size_t>(lines.size()));
    int y = 0;
    for (const QString& line : lines) {
        rows.push_back({margin, y, line});
        y += cell.height();
    }
    return rows;
}

AboutView::AboutView(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void AboutView::SetBackground(const QPixmap& tile) {
    tile_ = tile;
    Compose();
}

void AboutView::SetBitmapFont(const BitmapFont& font) {
    font_ = font;
    Layout();
}

void AboutView::AddText(const QString& text) {
    QString normalised = text;
    normalised.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // A trailing line break ends the last paragraph; it adds no empty one.
    if (normalised.endsWith(QLatin1Char('\n'))) normalised.chop(1);
    paragraphs_ += normalised.split(QLatin1Char('\n'));
    Layout();
}

void AboutView::Layout() {
    rows_ = LayoutRows(paragraphs_, font_.Cell(), width(), kMargin);
    Compose();
}

void AboutView::Compose() {
    picture_ = QImage(size(), QImage::Format_RGB32);
    picture_.fill(Qt::black);
    QPainter painter(&picture_);
    if (!tile_.isNull()) painter.drawTiledPixmap(picture_.rect(), tile_, QPoint(0, 0));
    painter.end();
    for (const TextRow& row : rows_) font_.Draw(picture_, row.x, row.y, row.text, qRgb(255, 255, 255));
    update();
}

void AboutView::paintEvent(QPaintEvent*) {
    // At a pixel ratio above 1 the painter scales the picture as a whole;
    // without smoothing each pixel stays a sharp block.
    QPainter painter(this);
    painter.drawImage(rect(), picture_);
}

void AboutView::resizeEvent(QResizeEvent*) { Layout(); }

void AboutView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) left_pressed_ = true;
}

void AboutView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const bool inside = rect().contains(event->position().toPoint());
    const bool was_pressed = left_pressed_;
    left_pressed_ = false;
    if (was_pressed && inside) emit Clicked();
}

}  // namespace kestravo
