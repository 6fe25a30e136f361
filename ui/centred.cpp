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
#include <optional>

namespace kestravo {

namespace {

const QString kWatchName = QStringLiteral("kestravo_frame_watch");

QMargins FrameOf(const QWidget* window) {
    const QWindow* handle = window->windowHandle();
    return handle ? handle->frameMargins() : QMargins();
}

// As the platform window knows it: the widget's own lags behind a frame
// that came late.
QRect FrameGeometryOf(const QWidget* window) {
    const QWindow* handle = window->windowHandle();
    return handle ? handle->frameGeometry() : window->frameGeometry();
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
    if (owner) return FrameGeometryOf(owner->window());
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

// Where the frame's top-left corner goes; nothing where there is nothing to
// centre on.
std::optional<QPoint> CornerFor(const QWidget* window, const QWidget* owner, const QMargins& frame) {
    const QRect anchor = AnchorOf(window, owner);
    if (anchor.isEmpty()) return std::nullopt;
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
    return corner;
}

// Puts the frame's top-left corner at `corner`. Until the window is up, Qt
// places its platform window from the widget, whose position is the
// frame's. Once it is up, the client area is placed inside the known
// frame, which is what every window manager takes as asked: some place a
// dialog's frame by their own rule when asked for the frame's position.
void MoveTo(QWidget* window, const QPoint& corner) {
    QWindow* handle = window->windowHandle();
    if (!handle || !handle->isVisible()) return window->move(corner);
    const QMargins frame = handle->frameMargins();
    handle->setPosition(corner + QPoint(frame.left(), frame.top()));
}

// Waits for the window's own frame and places the window once more by it,
// and again where the window manager put it elsewhere, as some do with a
// dialog of another window.
// The window manager frames a window as it maps it, but a busy one late,
// so the frame is looked for at each move and for a while after; without a
// window manager none ever comes.
class FrameWatch : public QObject {
public:
    static constexpr int kLookMs = 25;
    static constexpr int kLooks = 200;
    // A window manager that keeps its own place is left to it.
    static constexpr int kMoves = 5;

    FrameWatch(QWidget* window, const QWidget* owner)
        : QObject(window), window_(window), owner_(owner), on_owner_(owner), size_(window->size()) {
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
    // True once the window has its frame and stands where it belongs.
    bool Look() {
        if (done_) return true;
        const QMargins frame = FrameOf(window_);
        // A size the window passes through while it is being framed is no
        // size to centre by: it is taken once it holds from one look to
        // the next.
        if (frame.isNull() || window_->size() != size_) {
            size_ = window_->size();
            return false;
        }
        // An owner that went away leaves the window be.
        const std::optional<QPoint> corner = on_owner_ && !owner_ ? std::nullopt : CornerFor(window_, owner_, frame);
        if (!corner) return Stop();
        if (FrameGeometryOf(window_).topLeft() == *corner || moves_ == kMoves) return Stop();
        ++moves_;
        MoveTo(window_, *corner);
        return false;
    }

    bool Stop() {
        done_ = true;
        timer_.stop();
        deleteLater();
        return true;
    }

    QWidget* window_;
    QPointer<const QWidget> owner_;
    bool on_owner_;
    QSize size_;
    QTimer timer_;
    int looks_ = 0;
    int moves_ = 0;
    bool done_ = false;
};

void Centre(QWidget* window, const QWidget* owner) {
    delete window->findChild<QObject*>(kWatchName, Qt::FindDirectChildrenOnly);
    if (const std::optional<QPoint> corner = CornerFor(window, owner, LikelyFrame(window))) MoveTo(window, *corner);
    if (FrameOf(window).isNull()) new FrameWatch(window, owner);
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
