#pragma once

// The plot's context menu `pm_table`: "Copy table as", one entry per text
// format, "Export table…" and "Report…". Without a table its entries are
// disabled.

#include <QMenu>
#include <QString>

class QAction;

namespace kestravo {

class TableMenu : public QMenu {
    Q_OBJECT

public:
    explicit TableMenu(QWidget* parent = nullptr);

    void SetTableAvailable(bool available);

    QMenu* mi_copy;
    QAction* mi_export;
    QAction* mi_report;

signals:
    // An entry of "Copy table as" was chosen: the format's name.
    void CopyChosen(const QString& format);
    void ExportChosen();
    void ReportChosen();
};

}  // namespace kestravo
