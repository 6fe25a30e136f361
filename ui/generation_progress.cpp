#include "ui/generation_progress.h"

#include <QCoreApplication>
#include <QProgressDialog>
#include <QPushButton>

namespace kestravo {

namespace {

// The bar counts in thousandths, so that totals beyond an int fit.
constexpr int kSteps = 1000;
// Events are handled this often while the dialog shows: often enough for a
// prompt Cancel, rarely enough to cost the generation nothing.
constexpr qint64 kEventIntervalMs = 20;

}  // namespace

GenerationProgress::GenerationProgress(QWidget* parent, std::chrono::milliseconds delay)
    : parent_(parent), delay_(delay) {
    started_.start();
}

GenerationProgress::~GenerationProgress() { delete dialog_.data(); }

Progress GenerationProgress::Callback() {
    return [this](std::int64_t done, std::int64_t total) { return Report(done, total); };
}

bool GenerationProgress::Report(std::int64_t done, std::int64_t total) {
    if (!dialog_) {
        if (started_.elapsed() < delay_.count()) return true;
        dialog_ = new QProgressDialog(QStringLiteral("Generating the table..."), QStringLiteral("Cancel"), 0, kSteps,
                                      parent_);
        dialog_->setObjectName(QStringLiteral("progress"));
        // Enter must not stop a generation: Cancel takes a click, Space or Escape.
        auto* cancel = new QPushButton(QStringLiteral("Cancel"), dialog_);
        cancel->setAutoDefault(false);
        cancel->setDefault(false);
        dialog_->setCancelButton(cancel);
        dialog_->setWindowTitle(parent_ ? parent_->windowTitle() : QString());
        dialog_->setWindowModality(Qt::ApplicationModal);
        dialog_->setAutoClose(false);
        dialog_->setAutoReset(false);
        dialog_->setMinimumDuration(0);
        dialog_->show();
        since_events_.invalidate();
    }
    if (!since_events_.isValid() || since_events_.elapsed() >= kEventIntervalMs) {
        const int step = total > 0 ? static_cast<int>(done * kSteps / total) : 0;
        dialog_->setValue(step);
        QCoreApplication::processEvents();
        since_events_.start();
    }
    return dialog_ && !dialog_->wasCanceled();
}

}  // namespace kestravo
