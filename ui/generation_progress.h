#pragma once

// Keeps a long generation responsive: once it has run for `delay`, a modal
// progress dialog with a Cancel button appears and is kept up to date from
// the generation's progress reports; Cancel makes the generation stop with
// Cancelled. A generation that ends sooner shows nothing.

#include <QElapsedTimer>
#include <QPointer>
#include <chrono>
#include <cstdint>

#include "table/generate.h"

class QProgressDialog;
class QWidget;

namespace kestravo {

class GenerationProgress {
public:
    static constexpr std::chrono::milliseconds kDefaultDelay{500};

    GenerationProgress(QWidget* parent, std::chrono::milliseconds delay);
    ~GenerationProgress();
    GenerationProgress(const GenerationProgress&) = delete;
    GenerationProgress& operator=(const GenerationProgress&) = delete;

    // The callback for the generators.
    Progress Callback();

private:
    bool Report(std::int64_t done, std::int64_t total);

    QWidget* parent_;
    std::chrono::milliseconds delay_;
    QElapsedTimer started_;
    QElapsedTimer since_events_;
    QPointer<QProgressDialog> dialog_;
};

}  // namespace kestravo
