#pragma once

// The report of the window's table `frm_report`: its figures as the command
// line's report words them, one a row, and its spectrum drawn. Escape or
// Close closes it.

#include <QDialog>
#include <QString>
#include <QWidget>

#include "report/figures.h"

class QLabel;
class QPushButton;

namespace kestravo {

// The spectrum in dBc, bin by bin or a column's loudest, the fundamental
// and the largest spur marked; where there is none, why.
class SpectrumView : public QWidget {
    Q_OBJECT

public:
    explicit SpectrumView(const report::Figures& figures, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    // What the legend says: the two marked bins, or why there is nothing to
    // mark.
    QString Legend() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const report::Figures& figures_;
};

class ReportDialog : public QDialog {
    Q_OBJECT

public:
    explicit ReportDialog(report::Figures figures, QWidget* parent = nullptr);

    // The value shown for a figure of the report, by its name ("sfdr_dbc");
    // nullptr for no such figure.
    QLabel* Figure(const QString& name) const;

    SpectrumView* sp_spectrum;
    QPushButton* btn_close;

private:
    report::Figures figures_;
};

}  // namespace kestravo
