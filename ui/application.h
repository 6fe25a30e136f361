#pragma once

#include <QApplication>
#include <QString>
#include <string>

namespace kestravo {

class Dialogs;

// The title of the boxes: the program file's name up to its first full stop,
// its first letter as it is and the rest in lower case.
QString ApplicationTitle(const QString& program_file_name);

// The one top-level handler, for use inside a catch block: the exception
// being handled is shown in the error box (a cancelled generation shows
// nothing), and the program carries on.
void ReportCurrentException();

// The application object, which owns the error box. Slots reach the handler
// through Guarded (ui/guarded.h), since an exception must not cross Qt's
// signal dispatch; notify catches what event handlers raise.
class Application : public QApplication {
public:
    Application(int& argc, char** argv, Dialogs& dialogs);

    bool notify(QObject* receiver, QEvent* event) override;

private:
    friend void ReportCurrentException();
    void ShowError(const std::string& message);

    Dialogs& dialogs_;
    QString title_;
};

}  // namespace kestravo
