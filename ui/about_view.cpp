#include "ui/about_view.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

namespace kestravo {

namespace {

// Splits one paragraph into rows no wider than `available`, each break at the
// last blank that fits, the blank dropped. A word wider than the whole row
// stays whole and overhangs.
void WrapParagraph(QString text, const QFontMetrics& metrics, int available, QStringList& rows) {
    while (metrics.horizontalAdvance(text) > available) {
        qsizetype cut = -1;
        for (qsizetype blank = text.lastIndexOf(QLatin1Char(' ')); blank >= 0;
             blank = blank > 0 ? text.lastIndexOf(QLatin1Char(' '), blank - 1) : -1) {
            if (metrics.horizontalAdvance(text.left(blank)) <= available) {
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

std::vector<TextRow> LayoutRows(const QStringList& paragraphs, const QFontMetrics& metrics, int width,
                                int margin) {
    QStringList lines;
    for (const QString& paragraph : paragraphs) WrapParagraph(paragraph, metrics, width - 2 * margin, lines);
    std::vector<TextRow> rows;
    rows.reserve(static_cast<std::size_t>(lines.size()));
    int y = 0;
    for (const QString& line : lines) {
        rows.push_back({margin, y, line});
        y += metrics.height();
    }
    return rows;
}

AboutView::AboutView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void AboutView::SetBackground(const QPixmap& tile) {
    tile_ = tile;
    update();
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
    rows_ = LayoutRows(paragraphs_, QFontMetrics(font()), width(), kMargin);
    update();
}

void AboutView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!tile_.isNull()) painter.drawTiledPixmap(rect(), tile_, QPoint(0, 0));
    painter.setFont(font());
    painter.setPen(Qt::white);
    const QFontMetrics metrics(font());
    for (const TextRow& row : rows_) painter.drawText(row.x, row.y + metrics.ascent(), row.text);
}

void AboutView::resizeEvent(QResizeEvent*) {
    Layout();
}

void AboutView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) Layout();
    QWidget::changeEvent(event);
}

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
