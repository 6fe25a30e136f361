#pragma once

// The image control `output`: a canvas that the static plot and the test
// animation draw into. Until the first table is drawn it has no canvas and
// the panel behind it shows through.
//
// The picture's geometry is logical, one logical pixel per sample; the canvas
// holds it at the screen's device pixel ratio. A sample and the zero line
// take the device pixels of one logical pixel, each pixel's edges rounded to
// whole device pixels, so that the curve is as heavy and as crisp at every
// ratio and neighbours meet without gaps; the letters are drawn at the
// screen's resolution instead of being scaled up. It draws in its own
// colours, white and black, whatever the style or palette.
//
// It takes the focus by Tab and by click; the Menu key and Shift+F10 ask for
// its menu at its centre, as a right click does at the pointer. It draws no
// focus frame over the picture: the panel around it shows the focus.

#include <QFrame>
#include <QImage>
#include <QWidget>
#include <cstdint>
#include <span>

namespace kestravo {

class Plot : public QWidget {
    Q_OBJECT

public:
    explicit Plot(QWidget* parent = nullptr);

    bool HasCanvas() const { return !canvas_.isNull(); }
    // In device pixels, with the ratio it was made at as its own.
    const QImage& Canvas() const { return canvas_; }
    // The device pixel where the logical pixel `logical` begins: logical
    // pixel x covers device pixels DeviceEdge(x) to DeviceEdge(x + 1) - 1.
    static int DeviceEdge(int logical, qreal ratio);
    // Whether the focus came by the keyboard and is still here, which the
    // panel around it shows.
    bool ShowsFocus() const { return show_focus_ && hasFocus(); }

    // The static plot: white, the zero line, one black dot per sample.
    void DrawTable(std::span<const std::int16_t> values);
    // The table's values are others now, even where they lie at the same
    // address: the description's range is taken again at the next draw.
    void TableChanged() { range_known_ = false; }
    // One animation frame: white, and the letter "a" on every tenth column.
    void DrawFrame(std::span<const std::int16_t> values, std::int32_t offset);

signals:
    // The pointer moved over the image, in image coordinates.
    void MouseMoved(int x, int y);
    // The image took a new size or pixel ratio; its canvas was made anew.
    void Resized();
    // The user asked for the context menu, at this point of the image.
    void MenuRequested(const QPoint& pos);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // The canvas at the image's size and ratio, created white on first use.
    QImage& PrepareCanvas();
    // A new canvas for a new size or ratio, holding the old picture until
    // the owner redraws.
    void Remake();
    // Black over the device pixels of the logical pixels from `from` to `to`
    // (exclusive) of each axis, as far as the canvas reaches.
    void Blacken(QPoint from, QPoint to);
    void SetDescription(const QString& description);

    QImage canvas_;
    QSize logical_size_;
    // The focus frame shows when the focus came by the keyboard.
    bool show_focus_ = false;
    bool animating_ = false;
    // The least and greatest value of the table last drawn, for its
    // description: taken once a table, not at every draw.
    bool range_known_ = false;
    std::int16_t low_ = 0;
    std::int16_t high_ = 0;
};

// The panel `pn_middl` around the plot: a raised one-pixel border, in the
// highlight colour while the plot shows the focus.
class PlotPanel final : public QFrame {
public:
    explicit PlotPanel(QWidget* parent = nullptr);

    Plot* plot() const { return plot_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Plot* plot_;
};

}  // namespace kestravo
