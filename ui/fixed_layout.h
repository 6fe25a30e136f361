#pragma once

// The window's controls at fixed places, drawn for a style in which each
// fits its place. Another style may need more room for a control: it gets
// that height, and what lies below it in its container moves down as far,
// so that every control is drawn whole; the container grows by as much.
// Widths and the places of controls that fit stay as they are.

#include <QRect>
#include <QTabWidget>
#include <vector>

class QWidget;

namespace kestravo {

class FixedLayout {
public:
    // Puts `widget` at `place` in its parent and keeps the place. For a
    // label, `place` is the room down to the row below it; the label
    // itself is as large as its text.
    void Place(QWidget* widget, const QRect& place);

    // Lays out what was placed in `container` for the style in use, a
    // container among it first, and returns how much taller than their
    // places its rows have grown.
    int Fit(const QWidget* container) const;

private:
    struct Placed {
        QWidget* widget;
        QRect place;
    };
    // What `placed` needs of its place's height in the style in use.
    int Needed(const Placed& placed) const;

    std::vector<Placed> placed_;
};

// The page control, which tells the height of its pages at a height of its
// own.
class PageControl final : public QTabWidget {
    Q_OBJECT

public:
    using QTabWidget::QTabWidget;

    int PageHeightAt(int height) const;
};

}  // namespace kestravo
