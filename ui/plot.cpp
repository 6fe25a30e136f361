#include "ui/plot.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "table/preview.h"

namespace kestravo {

namespace {

const QString kLetter = QStringLiteral("a");
const QRgb kBlack = qRgb(0, 0, 0);

// A screen reader meets the plot as a picture, not as an empty pane.
class PlotAccessible : public QAccessibleWidget {
public:
    explicit PlotAccessible(QWidget* plot) : QAccessibleWidget(plot, QAccessible::Graphic) {}
};

QAccessibleInterface* PlotAccessibleFactory(const QString& class_name, QObject* object) {
    if (class_name != QLatin1String(Plot::staticMetaObject.className()) || !object->isWidgetType()) return nullptr;
    return new PlotAccessible(static_cast<QWidget*>(object));
}

QString TableDescription(std::size_t count, std::int16_t low, std::int16_t high, int zero_line) {
    return QStringLiteral(
               "%1 samples from %2 to %3, one pixel each from the left edge; the zero line is row %4, and "
               "positive values lie below it.")
        .arg(count)
        .arg(low)
        .arg(high)
        .arg(zero_line);
}

}  // namespace

Plot::Plot(QWidget* parent) : QWidget(parent) {
    static const bool accessible = (QAccessible::installFactory(PlotAccessibleFactory), true);
    (void)accessible;
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Plot of the table"));
    setAccessibleDescription(QStringLiteral("Empty: Generate computes a table and plots it here."));
}

int Plot::DeviceEdge(int logical, qreal ratio) { return static_cast<int>(std::floor(logical * ratio + 0.5)); }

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

void Plot::Blacken(QPoint from, QPoint to) {
    const qreal ratio = canvas_.devicePixelRatio();
    const int left = std::max(0, DeviceEdge(from.x(), ratio));
    const int right = std::min(canvas_.width(), DeviceEdge(to.x(), ratio));
    const int top = std::max(0, DeviceEdge(from.y(), ratio));
    const int bottom = std::min(canvas_.height(), DeviceEdge(to.y(), ratio));
    for (int y = top; y < bottom; ++y) {
        auto* row = reinterpret_cast<QRgb*>(canvas_.scanLine(y));
        std::fill(row + left, row + std::max(left, right), kBlack);
    }
}

void Plot::DrawTable(std::span<const std::int16_t> values) {
    if (PrepareCanvas().isNull()) return;
    animating_ = false;
    const int h = ZeroLine(logical_size_.height());
    canvas_.fill(Qt::white);
    // Set in device space, a logical pixel's device pixels at a time: a pen
    // or a scaled rectangle would blend its edges at fractional ratios.
    Blacken(QPoint(0, h), QPoint(logical_size_.width(), h + 1));
    for (const Point& p : PlotPixels(values, logical_size_.width(), logical_size_.height()))
        Blacken(QPoint(p.x, p.y), QPoint(p.x + 1, p.y + 1));
    if (!range_known_ && !values.empty()) {
        const auto [low, high] = std::minmax_element(values.begin(), values.end());
        low_ = *low;
        high_ = *high;
        range_known_ = true;
    }
    SetDescription(TableDescription(values.size(), low_, high_, h));
    update();
}

void Plot::DrawFrame(std::span<const std::int16_t> values, std::int32_t offset) {
    QImage& canvas = PrepareCanvas();
    if (canvas.isNull()) return;
    if (!animating_) {
        animating_ = true;
        SetDescription(QStringLiteral("Test: the table scrolls to the left, the letter a on every tenth column."));
    }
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

void Plot::SetDescription(const QString& description) {
    if (accessibleDescription() != description) setAccessibleDescription(description);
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
    if (parentWidget()) parentWidget()->update();
    QWidget::focusInEvent(event);
}

void Plot::focusOutEvent(QFocusEvent* event) {
    if (parentWidget()) parentWidget()->update();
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

PlotPanel::PlotPanel(QWidget* parent) : QFrame(parent), plot_(new Plot(this)) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    // Before the first table the plot is transparent and this colour shows.
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(plot_);
}

void PlotPanel::paintEvent(QPaintEvent* event) {
    if (!plot_->ShowsFocus()) return QFrame::paintEvent(event);
    // The border is the only room outside the picture.
    QPainter painter(this);
    const QColor highlight = palette().color(QPalette::Highlight);
    const QRect r = rect();
    painter.fillRect(QRect(r.left(), r.top(), r.width(), 1), highlight);
    painter.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), highlight);
    painter.fillRect(QRect(r.left(), r.top(), 1, r.height()), highlight);
    painter.fillRect(QRect(r.right(), r.top(), 1, r.height()), highlight);
}

}  // namespace kestravo
