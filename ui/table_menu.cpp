#include "ui/table_menu.h"

#include <QAction>

#include "forms/output.h"
#include "ui/format_label.h"

namespace kestravo {

TableMenu::TableMenu(QWidget* parent) : QMenu(parent) {
    mi_copy = addMenu(QStringLiteral("Copy table as"));
    mi_copy->setObjectName(QStringLiteral("mi_copy"));
    for (const output::FormatInfo& format : output::Formats()) {
        if (format.binary()) continue;
        const QString name = FormatName(format);
        QAction* entry = mi_copy->addAction(FormatLabel(format));
        entry->setData(name);
        connect(entry, &QAction::triggered, this, [this, name] { emit CopyChosen(name); });
    }
    mi_export = addAction(QStringLiteral("Export table…"));
    mi_export->setObjectName(QStringLiteral("mi_export"));
    connect(mi_export, &QAction::triggered, this, &TableMenu::ExportChosen);
    mi_report = addAction(QStringLiteral("&Report…"));
    mi_report->setObjectName(QStringLiteral("mi_report"));
    connect(mi_report, &QAction::triggered, this, &TableMenu::ReportChosen);
}

void TableMenu::SetTableAvailable(bool available) {
    mi_copy->menuAction()->setEnabled(available);
    for (QAction* entry : mi_copy->actions()) entry->setEnabled(available);
    mi_export->setEnabled(available);
    mi_report->setEnabled(available);
}

}  // namespace kestravo
