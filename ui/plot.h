#pragma once

// The image control `output`: a canvas that the static plot and the test
// animation draw into. Until the first table is drawn it has no canvas and
// the panel behind it shows through.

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
    const QImage& Canvas() const { return canvas_; }

    // The static plot: white, the zero line, one black pixel per sample.
    void DrawTable(std::span<const std::int16_t> values);
    // One animation frame: white, and the letter "a" on every tenth column.
    void DrawFrame(std::span<const std::int16_t> values, std::int32_t offset);

signals:
    // The pointer moved over the image, in image coordinates.
    void MouseMoved(int x, int y);
    // The image took a new size; its canvas was made anew at that size.
    void Resized();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The canvas at the image's size, created white on first use.
    QImage& PrepareCanvas();

    QImage canvas_;
};

}  // namespace kestravo
