#include "ui/fixed_layout.h"

#include <QLabel>
#include <QStyle>
#include <QStyleOptionTabWidgetFrame>
#include <algorithm>
#include <map>

namespace kestravo {

namespace {

// A label is as large as its text; a control at least as large as its
// style draws it.
QSize SizeOf(const QWidget* widget) {
    return qobject_cast<const QLabel*>(widget) ? widget->sizeHint() : widget->minimumSizeHint();
}

}  // namespace

void FixedLayout::Place(QWidget* widget, const QRect& place) {
    placed_.push_back({widget, place});
    if (qobject_cast<const QLabel*>(widget))
        widget->setGeometry(QRect(place.topLeft(), SizeOf(widget)));
    else
        widget->setGeometry(place);
}

int FixedLayout::Needed(const Placed& placed) const {
    const int inside = Fit(placed.widget);
    return std::max(placed.place.height() + inside, SizeOf(placed.widget).height());
}

int FixedLayout::Fit(const QWidget* container) const {
    std::vector<const Placed*> inside;
    for (const Placed& p : placed_)
        if (p.widget->parentWidget() == container) inside.push_back(&p);
    if (inside.empty()) return 0;
    // Rows by their tops; each grows by what its tallest member lacks.
    std::map<int, int> growth;
    int first_top = inside.front()->place.top();
    for (const Placed* p : inside) {
        int& row = growth[p->place.top()];
        row = std::max(row, Needed(*p) - p->place.height());
        first_top = std::min(first_top, p->place.top());
    }
    // A caption taller than the room above the first row, as a group box's
    // title may be, moves every row down.
    const int lift = std::max(0, container->contentsRect().top() - first_top);
    for (const Placed* p : inside) {
        int shift = lift;
        for (auto row = growth.begin(); row != growth.end() && row->first < p->place.top(); ++row) shift += row->second;
        const QPoint at = p->place.topLeft() + QPoint(0, shift);
        if (qobject_cast<const QLabel*>(p->widget))
            p->widget->setGeometry(QRect(at, SizeOf(p->widget)));
        else
            p->widget->setGeometry(QRect(at, QSize(p->place.width(), p->place.height() + growth[p->place.top()])));
    }
    int total = lift;
    for (const auto& [top, grown] : growth) total += grown;
    return total;
}

int PageControl::PageHeightAt(int height) const {
    // As the page control lays itself out.
    QStyleOptionTabWidgetFrame option;
    initStyleOption(&option);
    option.rect.setHeight(height);
    return style()->subElementRect(QStyle::SE_TabWidgetTabContents, &option, this).height();
}

}  // namespace kestravo
