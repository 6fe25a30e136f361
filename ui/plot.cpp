#include "ui/plot.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include "table/preview.h"

namespace kestravo {

namespace {

const QString kLetter = QStringLiteral("a");

}  // namespace

Plot::Plot(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
}

QImage& Plot::PrepareCanvas() {
    if (canvas_.isNull() && width() > 0 && height() > 0) {
        canvas_ = QImage(size(), QImage::Format_RGB32);
        canvas_.fill(Qt::white);
    }
    return canvas_;
}

void Plot::DrawTable(std::span<const std::int16_t> values) {
    QImage& canvas = PrepareCanvas();
    if (canvas.isNull()) return;
    const int w = canvas.width();
    const int h = ZeroLine(canvas.height());
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        painter.setPen(QPen(Qt::black, 1));
        painter.drawLine(0, h, w - 1, h);
    }
    const QRgb black = qRgb(0, 0, 0);
    for (const Point& p : PlotPixels(values, w, canvas.height())) canvas.setPixel(p.x, p.y, black);
    update();
}

void Plot::DrawFrame(std::span<const std::int16_t> values, std::int32_t offset) {
    QImage& canvas = PrepareCanvas();
    if (canvas.isNull()) return;
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    painter.setFont(font());
    const QFontMetrics metrics(font());
    const int letter_width = metrics.horizontalAdvance(kLetter);
    const int letter_height = metrics.height();
    painter.setPen(palette().color(QPalette::WindowText));
    for (const Point& p : AnimationLetters(values, offset, canvas.width(), canvas.height(), letter_width,
                                           letter_height)) {
        // An opaque white box behind each letter, as a text output on the canvas has.
        const QRect box(p.x, p.y, letter_width, letter_height);
        painter.fillRect(box, Qt::white);
        painter.drawText(box, Qt::AlignLeft | Qt::AlignTop, kLetter);
    }
    painter.end();
    update();
}

void Plot::paintEvent(QPaintEvent*) {
    if (canvas_.isNull()) return;
    QPainter painter(this);
    painter.drawImage(0, 0, canvas_);
}

void Plot::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    emit MouseMoved(p.x(), p.y());
}

void Plot::resizeEvent(QResizeEvent*) {
    // The plot follows the window: a new canvas at the new size, keeping the
    // old picture until the owner redraws, so a window without a table still
    // shows its last plot.
    if (canvas_.isNull() || width() <= 0 || height() <= 0) return;
    QImage old = canvas_;
    canvas_ = QImage();
    QImage& canvas = PrepareCanvas();
    if (!canvas.isNull()) {
        QPainter painter(&canvas);
        painter.drawImage(0, 0, old);
    }
    emit Resized();
}

}  // namespace kestravo
