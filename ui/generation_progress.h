#pragma once

// Keeps a long generation responsive: once it has run for `delay`, a progress
// dialog with a Cancel button appears and is kept up to date from the
// generation's progress reports; Cancel, Escape or Cancel() make the
// generation stop with Cancelled. A generation that ends sooner shows nothing.
//
// While it runs, the other windows take no input, as under a modal dialog,
// but a request to close them still arrives, which Qt's own modality would
// swallow: the main window turns it into a Cancel and closes afterwards.

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <cstdint>

#include "table/generate.h"

class QProgressDialog;
class QWidget;

namespace kestravo {

class GenerationProgress : public QObject {
public:
    static constexpr std::chrono::milliseconds kDefaultDelay{500};

    GenerationProgress(QWidget* parent, std::chrono::milliseconds delay);
    ~GenerationProgress() override;
    GenerationProgress(const GenerationProgress&) = delete;
    GenerationProgress& operator=(const GenerationProgress&) = delete;

    // The callback for the generators.
    Progress Callback();
    // Stops the generation at its next report.
    void Cancel() { cancelled_ = true; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Report(std::int64_t done, std::int64_t total);
    void ShowDialog();

    QWidget* parent_;
    std::chrono::milliseconds delay_;
    QElapsedTimer started_;
    QElapsedTimer since_events_;
    QPointer<QProgressDialog> dialog_;
    bool cancelled_ = false;
};

}  // namespace kestravo
