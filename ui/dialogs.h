#pragma once

// The save dialog, the export dialog and the modal boxes, behind one
// interface so that tests answer them without blocking.

#include <QString>
#include <optional>

#include "ui/export_choice.h"

class QWidget;

namespace kestravo {

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // The name the user chose, or an empty string when the dialog was cancelled.
    virtual QString SaveFileName(QWidget* parent, const QString& previous) = 0;
    // The export dialog's file chooser: a whole path, or an empty string when
    // cancelled. `filter` and `suffix` are those of FileKind.
    virtual QString ExportFileName(QWidget* parent, const QString& previous, const QString& filter,
                                   const QString& suffix) = 0;
    // The export dialog, started from the previous choice; nothing when cancelled.
    virtual std::optional<ExportChoice> ExportTable(QWidget* parent, const ExportChoice& previous) = 0;
    // The simple message box: no icon, one OK button.
    virtual void Message(const QString& title, const QString& text) = 0;
    // The error box: the critical icon, one OK button.
    virtual void Error(const QString& title, const QString& text) = 0;
    // A question with Yes and No; true for Yes.
    virtual bool Question(const QString& title, const QString& text) = 0;
};

class StandardDialogs final : public Dialogs {
public:
    QString SaveFileName(QWidget* parent, const QString& previous) override;
    QString ExportFileName(QWidget* parent, const QString& previous, const QString& filter,
                           const QString& suffix) override;
    std::optional<ExportChoice> ExportTable(QWidget* parent, const ExportChoice& previous) override;
    void Message(const QString& title, const QString& text) override;
    void Error(const QString& title, const QString& text) override;
    bool Question(const QString& title, const QString& text) override;
};

}  // namespace kestravo
