#include "ui/centred.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace kestravo {

namespace {

const QString kWatchName = QStringLiteral("kestravo_frame_watch");

QMargins FrameOf(const QWidget* window) {
    const QWindow* handle = window->windowHandle();
    return handle ? handle->frameMargins() : QMargins();
}

}  // namespace

QMargins LikelyFrame(const QWidget* window) {
    if (const QMargins own = FrameOf(window); !own.isNull()) return own;
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        if (other == window || !other->isVisible()) continue;
        if (const QMargins frame = FrameOf(other); !frame.isNull()) return frame;
    }
    return {};
}

namespace {

void Place(QWidget* window, const QMargins& frame) {
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    const QSize outer = window->size().grownBy(frame);
    // move() places the frame's top-left corner.
    window->move(area.x() + (area.width() - outer.width()) / 2, area.y() + (area.height() - outer.height()) / 2);
}

// Waits for the window's own frame and places the window once more by it.
class FrameWatch : public QObject {
public:
    FrameWatch(QWidget* window, const QMargins& assumed) : QObject(window), window_(window), assumed_(assumed) {
        setObjectName(kWatchName);
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Paint:
        case QEvent::WindowActivate: break;
        case QEvent::Hide: deleteLater(); return false;
        default: return false;
        }
        if (done_) return false;
        const QMargins frame = FrameOf(window_);
        if (frame.isNull()) {
            // No window manager, or not framed yet: a second paint settles it.
            if (event->type() == QEvent::Paint && ++paints_ > 1) {
                done_ = true;
                deleteLater();
            }
            return false;
        }
        done_ = true;
        if (frame != assumed_) Place(window_, frame);
        deleteLater();
        return false;
    }

private:
    QWidget* window_;
    QMargins assumed_;
    int paints_ = 0;
    bool done_ = false;
};

}  // namespace

void CentreOnScreen(QWidget* window) {
    delete window->findChild<QObject*>(kWatchName, Qt::FindDirectChildrenOnly);
    const QMargins frame = LikelyFrame(window);
    Place(window, frame);
    if (FrameOf(window).isNull()) new FrameWatch(window, frame);
}

}  // namespace kestravo
