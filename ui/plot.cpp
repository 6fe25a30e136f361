#include "ui/plot.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "table/preview.h"

namespace kestravo {

namespace {

const QString kLetter = QStringLiteral("a");
const QRgb kBlack = qRgb(0, 0, 0);

}  // namespace

Plot::Plot(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

int Plot::DevicePixel(int logical, qreal ratio) { return static_cast<int>(std::floor((logical + 0.5) * ratio)); }

QImage& Plot::PrepareCanvas() {
    if (canvas_.isNull() && width() > 0 && height() > 0) {
        const qreal ratio = devicePixelRatioF();
        logical_size_ = size();
        canvas_ = QImage(static_cast<int>(std::ceil(width() * ratio)), static_cast<int>(std::ceil(height() * ratio)),
                         QImage::Format_RGB32);
        canvas_.setDevicePixelRatio(ratio);
        canvas_.fill(Qt::white);
    }
    return canvas_;
}

void Plot::DrawTable(std::span<const std::int16_t> values) {
    QImage& canvas = PrepareCanvas();
    if (canvas.isNull()) return;
    const qreal ratio = canvas.devicePixelRatio();
    const int h = ZeroLine(logical_size_.height());
    canvas.fill(Qt::white);
    // Pixels set one by one in device space: a pen would be as wide as a
    // logical pixel.
    const int zero_row = DevicePixel(h, ratio);
    if (zero_row < canvas.height()) {
        auto* row = reinterpret_cast<QRgb*>(canvas.scanLine(zero_row));
        std::fill(row, row + canvas.width(), kBlack);
    }
    for (const Point& p : PlotPixels(values, logical_size_.width(), logical_size_.height())) {
        const int x = DevicePixel(p.x, ratio);
        const int y = DevicePixel(p.y, ratio);
        if (canvas.valid(x, y)) canvas.setPixel(x, y, kBlack);
    }
    update();
}

void Plot::DrawFrame(std::span<const std::int16_t> values, std::int32_t offset) {
    QImage& canvas = PrepareCanvas();
    if (canvas.isNull()) return;
    canvas.fill(Qt::white);
    // Logical coordinates: the painter draws the letters at the canvas's
    // resolution.
    QPainter painter(&canvas);
    painter.setFont(font());
    const QFontMetrics metrics(font());
    const int letter_width = metrics.horizontalAdvance(kLetter);
    const int letter_height = metrics.height();
    painter.setPen(Qt::black);
    for (const Point& p :
         AnimationLetters(values, offset, logical_size_.width(), logical_size_.height(), letter_width, letter_height)) {
        // An opaque white box behind each letter, as a text output on the canvas has.
        const QRect box(p.x, p.y, letter_width, letter_height);
        painter.fillRect(box, Qt::white);
        painter.drawText(box, Qt::AlignLeft | Qt::AlignTop, kLetter);
    }
    painter.end();
    update();
}

bool Plot::event(QEvent* event) {
    // Moved to a screen of another pixel ratio.
    if (event->type() == QEvent::ScreenChangeInternal && !canvas_.isNull() &&
        canvas_.devicePixelRatio() != devicePixelRatioF())
        Remake();
    return QWidget::event(event);
}

void Plot::paintEvent(QPaintEvent*) {
    // The screen's ratio changed without a move to another screen: drawn
    // anew at the new one, and painted when that is done.
    if (!canvas_.isNull() && canvas_.devicePixelRatio() != devicePixelRatioF() && width() > 0 && height() > 0) {
        Remake();
        update();
        return;
    }
    QPainter painter(this);
    if (!canvas_.isNull()) painter.drawImage(QPoint(0, 0), canvas_);
    if (show_focus_ && hasFocus()) {
        // In the canvas's own black, dotted, as a focus frame: a style's
        // frame may tint the whole plot.
        painter.setPen(QPen(Qt::black, 0, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

void Plot::contextMenuEvent(QContextMenuEvent* event) {
    emit MenuRequested(event->reason() == QContextMenuEvent::Mouse ? event->pos() : rect().center());
}

void Plot::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Menu || (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
        emit MenuRequested(rect().center());
        return;
    }
    QWidget::keyPressEvent(event);
}

void Plot::focusInEvent(QFocusEvent* event) {
    // Back from a menu or another window the frame stays as it was.
    if (event->reason() == Qt::MouseFocusReason)
        show_focus_ = false;
    else if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason)
        show_focus_ = true;
    update();
    QWidget::focusInEvent(event);
}

void Plot::focusOutEvent(QFocusEvent* event) {
    update();
    QWidget::focusOutEvent(event);
}

void Plot::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    emit MouseMoved(p.x(), p.y());
}

void Plot::resizeEvent(QResizeEvent*) {
    // The plot follows the window, and a window without a table still shows
    // its last plot.
    Remake();
}

void Plot::Remake() {
    if (canvas_.isNull() || width() <= 0 || height() <= 0) return;
    QImage old = canvas_;
    canvas_ = QImage();
    QImage& canvas = PrepareCanvas();
    if (!canvas.isNull()) {
        QPainter painter(&canvas);
        painter.drawImage(QPoint(0, 0), old);
    }
    emit Resized();
}

}  // namespace kestravo
