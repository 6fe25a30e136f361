#include "ui/generation_progress.h"

#include <QCoreApplication>
#include <QEvent>
#include <QProgressDialog>
#include <QPushButton>
#include <QWindow>

#include "ui/centred.h"
#include "ui/mnemonics.h"

namespace kestravo {

namespace {

// The bar counts in thousandths, so that totals beyond an int fit.
constexpr int kSteps = 1000;
// Events are handled this often while the dialog shows: often enough for a
// prompt Cancel, rarely enough to cost the generation nothing.
constexpr qint64 kEventIntervalMs = 20;

// What a modal dialog keeps from the windows behind it.
bool IsInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove: return true;
    default: return false;
    }
}

}  // namespace

GenerationProgress::GenerationProgress(QWidget* parent, std::chrono::milliseconds delay)
    : parent_(parent), delay_(delay) {
    started_.start();
}

GenerationProgress::~GenerationProgress() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
    delete dialog_.data();
}

Progress GenerationProgress::Callback() {
    return [this](std::int64_t done, std::int64_t total) { return Report(done, total); };
}

void GenerationProgress::ShowDialog() {
    // No cancel text here: the dialog would make a button and an Escape
    // shortcut of its own, and with ours a second one, and Escape, bound
    // twice, would do nothing.
    dialog_ = new QProgressDialog(QStringLiteral("Generating the table..."), QString(), 0, kSteps, parent_);
    dialog_->setObjectName(QStringLiteral("progress"));
    // Enter must not stop a generation: Cancel takes a click, Space or Escape.
    auto* cancel = new QPushButton(WithMnemonic("Cancel", 'c'), dialog_);
    cancel->setAutoDefault(false);
    cancel->setDefault(false);
    dialog_->setCancelButton(cancel);
    dialog_->setWindowTitle(parent_ ? parent_->windowTitle() : QString());
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    dialog_->setMinimumDuration(0);
    QCoreApplication::instance()->installEventFilter(this);
    CentreOnOwnerAtEachShow(dialog_);
    dialog_->show();
    // Escape and Space reach it without a click first. Not activateWindow():
    // a dialog counts as active while its parent is, and it would do nothing.
    if (QWindow* window = dialog_->windowHandle()) window->requestActivate();
    since_events_.invalidate();
}

bool GenerationProgress::Report(std::int64_t done, std::int64_t total) {
    if (cancelled_) return false;
    if (!dialog_) {
        if (started_.elapsed() < delay_.count()) return true;
        ShowDialog();
    }
    if (!since_events_.isValid() || since_events_.elapsed() >= kEventIntervalMs) {
        const int step = total > 0 ? static_cast<int>(done * kSteps / total) : 0;
        dialog_->setValue(step);
        QCoreApplication::processEvents();
        since_events_.start();
    }
    return !cancelled_ && dialog_ && !dialog_->wasCanceled();
}

bool GenerationProgress::eventFilter(QObject* watched, QEvent* event) {
    if (!IsInput(event->type())) return false;
    const auto* widget = qobject_cast<const QWidget*>(watched);
    return widget && dialog_ && widget->window() != dialog_.data();
}

}  // namespace kestravo
