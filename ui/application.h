#pragma once

#include <QApplication>
#include <QString>
#include <string>

namespace kestravo {

class Dialogs;

// The title of the boxes: the program file's name up to its first full stop,
// its first letter as it is and the rest in lower case.
QString ApplicationTitle(const QString& program_file_name);

// The application object, and with it the one top-level handler: an error
// raised under any event handler ends that handler here and is shown in the
// error box; the program carries on.
class Application : public QApplication {
public:
    Application(int& argc, char** argv, Dialogs& dialogs);

    QString Title() const { return title_; }

    bool notify(QObject* receiver, QEvent* event) override;

private:
    void ShowError(const std::string& message);

    Dialogs& dialogs_;
    QString title_;
};

}  // namespace kestravo
