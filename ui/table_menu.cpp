#include "ui/table_menu.h"

#include <QAction>

#include "forms/output.h"
#include "ui/format_label.h"
#include "ui/mnemonics.h"

namespace kestravo {

TableMenu::TableMenu(QWidget* parent) : QMenu(parent) {
    // Each entry has a letter of its own: C, E, R.
    mi_copy = addMenu(WithMnemonic("Copy table as", 'c'));
    mi_copy->setObjectName(QStringLiteral("mi_copy"));
    // Each form by a letter of its name where one is free, as the command
    // line knows it: the name stands in the brackets at the label's end.
    QString taken;
    for (const output::FormatInfo& format : output::Formats()) {
        if (format.binary()) continue;
        const QString name = FormatName(format);
        const QString label = FormatLabel(format);
        QAction* entry = mi_copy->addAction(WithFreeMnemonic(label, label.size() - name.size() - 1, taken));
        entry->setData(name);
        connect(entry, &QAction::triggered, this, [this, name] { emit CopyChosen(name); });
    }
    mi_export = addAction(WithMnemonic("Export table…", 'e'));
    mi_export->setObjectName(QStringLiteral("mi_export"));
    connect(mi_export, &QAction::triggered, this, &TableMenu::ExportChosen);
    mi_report = addAction(WithMnemonic("Report…", 'r'));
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
