#pragma once

// The export dialog: a format, the element type, what becomes of a sample
// outside its range, the radix, the name, the assembler's section and
// alignment, and the file. The file is chosen with the save dialog Save Data
// uses, or typed as a whole path; OK waits for a file and for options the
// format can write, and while it waits the reason shows beside it. A field
// the format does not take is disabled, says why, and its text is ignored.
// An existing file is replaced only after a question; No returns to the
// dialog as it was. It opens centred on the window it belongs to.

#include <QDialog>

#include "ui/export_choice.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kestravo {

class Dialogs;

class ExportDialog : public QDialog {
    Q_OBJECT

public:
    ExportDialog(Dialogs& dialogs, const ExportChoice& initial, QWidget* parent = nullptr);

    ExportChoice Choice() const;

    QComboBox* cb_format;
    QComboBox* cb_type;
    QComboBox* cb_radix;
    QComboBox* cb_overflow;
    QLineEdit* ed_name;
    // Empty: the form's default section; "none": none.
    QLineEdit* ed_section;
    // Bytes; empty or 0: the form's default.
    QLineEdit* ed_align;
    QLineEdit* ed_file;
    QPushButton* btn_browse;
    QPushButton* btn_ok;
    // Which fields the format does not take, and why.
    QLabel* lb_unused;
    QLabel* lb_reason;

public slots:
    void accept() override;

private:
    void BuildChoices(const ExportChoice& initial);
    void BuildFields(const ExportChoice& initial);
    void LayOut();
    void Connect();
    void Refresh();
    void ShowWhetherTaken(const output::FormatInfo* format);
    // Why OK cannot be pressed; empty when it can.
    QString Reason() const;
    void btn_browseClick();

    Dialogs& dialogs_;
    // The options the dialog does not show, kept as they came.
    output::Options options_;
};

}  // namespace kestravo
