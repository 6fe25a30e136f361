#include "ui/centred.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QPointer>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>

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

// What a window is centred on: the frame of its owner's window, or, without
// one, the screen's free area.
QRect AnchorOf(const QWidget* window, const QWidget* owner) {
    if (owner) return owner->window()->frameGeometry();
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void Place(QWidget* window, const QWidget* owner, const QMargins& frame) {
    const QRect anchor = AnchorOf(window, owner);
    if (anchor.isEmpty()) return;
    const QSize outer = window->size().grownBy(frame);
    QPoint corner(anchor.x() + (anchor.width() - outer.width()) / 2,
                  anchor.y() + (anchor.height() - outer.height()) / 2);
    if (owner) {
        // On a window near the screen's edge the dialog stays on the
        // screen, its caption bar first.
        if (const QScreen* screen = owner->window()->screen()) {
            const QRect area = screen->availableGeometry();
            corner.setX(std::max(area.left(), std::min(corner.x(), area.x() + area.width() - outer.width())));
            corner.setY(std::max(area.top(), std::min(corner.y(), area.y() + area.height() - outer.height())));
        }
    }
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

    FrameWatch(QWidget* window, const QWidget* owner, const QMargins& assumed)
        : QObject(window), window_(window), owner_(owner), on_owner_(owner), assumed_(assumed), size_(window->size()) {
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
        // An owner that went away leaves the window where it was put.
        if (frame != assumed_ && (owner_ || !on_owner_)) Place(window_, owner_, frame);
        return true;
    }

    void Stop() {
        done_ = true;
        timer_.stop();
        deleteLater();
    }

    QWidget* window_;
    QPointer<const QWidget> owner_;
    bool on_owner_;
    QMargins assumed_;
    QSize size_;
    QTimer timer_;
    int looks_ = 0;
    bool done_ = false;
};

void Centre(QWidget* window, const QWidget* owner) {
    delete window->findChild<QObject*>(kWatchName, Qt::FindDirectChildrenOnly);
    const QMargins frame = LikelyFrame(window);
    Place(window, owner, frame);
    if (FrameOf(window).isNull()) new FrameWatch(window, owner, frame);
}

// Centres its window as it is shown by the program (not as the window
// system maps it again): once, or every time.
class CentreAtShow : public QObject {
public:
    CentreAtShow(QWidget* window, bool on_owner, bool once)
        : QObject(window), window_(window), on_owner_(on_owner), once_(once) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (done_ || watched != window_ || event->type() != QEvent::Show ||
            static_cast<QShowEvent*>(event)->spontaneous())
            return false;
        if (on_owner_)
            CentreOnOwner(window_);
        else
            CentreOnScreen(window_);
        if (once_) {
            done_ = true;
            deleteLater();
        }
        return false;
    }

private:
    QWidget* window_;
    bool on_owner_;
    bool once_;
    bool done_ = false;
};

}  // namespace

void CentreOnScreen(QWidget* window) { Centre(window, nullptr); }

void CentreOnOwner(QWidget* window) {
    const QWidget* parent = window->parentWidget();
    Centre(window, parent ? parent->window() : nullptr);
}

void CentreOnScreenAtFirstShow(QWidget* window) { new CentreAtShow(window, false, true); }

void CentreOnOwnerAtEachShow(QWidget* window) { new CentreAtShow(window, true, false); }

}  // namespace kestravo
