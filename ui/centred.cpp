#include "ui/centred.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QTimer>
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
    const QPoint corner(area.x() + (area.width() - outer.width()) / 2, area.y() + (area.height() - outer.height()) / 2);
    // Both place the frame's top-left corner; once the window is up, only
    // its platform window knows the frame for certain.
    if (QWindow* handle = window->windowHandle(); handle && handle->isVisible())
        handle->setFramePosition(corner);
    else
        window->move(corner);
}

// Waits for the window's own frame and places the window once more by it.
// The window manager frames a window as it maps it, but a busy one late, so
// the frame is looked for at each move and for a while after; without a
// window manager none ever comes.
class FrameWatch : public QObject {
public:
    static constexpr int kLookMs = 25;
    static constexpr int kLooks = 200;

    FrameWatch(QWidget* window, const QMargins& assumed)
        : QObject(window), window_(window), assumed_(assumed), size_(window->size()) {
        setObjectName(kWatchName);
        window->installEventFilter(this);
        timer_.setInterval(kLookMs);
        connect(&timer_, &QTimer::timeout, this, [this] {
            if (!Look() && ++looks_ >= kLooks) Stop();
        });
        timer_.start();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowActivate: Look(); break;
        case QEvent::Hide: Stop(); break;
        default: break;
        }
        return false;
    }

private:
    // True once the window has its frame and stands by it.
    bool Look() {
        if (done_) return true;
        const QMargins frame = FrameOf(window_);
        // A size the window passes through while it is being framed is no
        // size to centre by.
        if (frame.isNull() || window_->size() != size_) return false;
        Stop();
        if (frame != assumed_) Place(window_, frame);
        return true;
    }

    void Stop() {
        done_ = true;
        timer_.stop();
        deleteLater();
    }

    QWidget* window_;
    QMargins assumed_;
    QSize size_;
    QTimer timer_;
    int looks_ = 0;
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
