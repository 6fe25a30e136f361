#include "ui/dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

#include "ui/export_dialog.h"

namespace kestravo {

QString StandardDialogs::SaveFileName(QWidget* parent, const QString& previous) {
    // No filter and no default suffix: the name is taken as typed, and an
    // existing file is replaced without a question.
    return QFileDialog::getSaveFileName(parent, QString(), previous, QString(), nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

std::optional<ExportChoice> StandardDialogs::ExportTable(QWidget* parent, const ExportChoice& previous) {
    ExportDialog dialog(*this, previous, parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.Choice();
}

namespace {

// Without a parent the box is centred on the screen; exec makes it modal to
// the whole application.
void ShowBox(QMessageBox::Icon icon, const QString& title, const QString& text) {
    QMessageBox box(icon, title, text, QMessageBox::Ok);
    box.exec();
}

}  // namespace

void StandardDialogs::Message(const QString& title, const QString& text) {
    ShowBox(QMessageBox::NoIcon, title, text);
}

void StandardDialogs::Error(const QString& title, const QString& text) {
    ShowBox(QMessageBox::Critical, title, text);
}

}  // namespace kestravo
