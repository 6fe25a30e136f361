#include "ui/application.h"

#include <QFileInfo>
#include <csignal>
#include <new>

#include "evaluator/errors.h"
#include "ui/dialogs.h"
#include "ui/resources.h"

namespace kestravo {

QString ApplicationTitle(const QString& program_file_name) {
    QString name = QFileInfo(program_file_name).fileName();
    const qsizetype stop = name.indexOf(QLatin1Char('.'));
    if (stop >= 0) name.truncate(stop);
    if (name.isEmpty()) return name;
    return name.left(1) + name.mid(1).toLower();
}

Application::Application(int& argc, char** argv, Dialogs& dialogs)
    : QApplication(argc, argv), dialogs_(dialogs), title_(ApplicationTitle(applicationFilePath())) {
    // A reader that goes away mid-save must fail the save with its error
    // box, not end the window.
    std::signal(SIGPIPE, SIG_IGN);
    LoadResources();
}

void ReportCurrentException() {
    auto* app = dynamic_cast<Application*>(QCoreApplication::instance());
    std::string message;
    try {
        throw;
    } catch (const Cancelled&) {
        return;  // the user stopped a long generation: nothing to report
    } catch (const Error& e) {
        message = e.what();
    } catch (const std::bad_alloc&) {
        message = msg::OutOfMemory;
    } catch (const std::exception& e) {
        // Not one of the tool's own failures, but still no reason to end it.
        message = e.what();
    }
    if (app)
        app->ShowError(message);
    else
        qWarning("%s", ErrorBoxText(message).c_str());
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ReportCurrentException();
    }
    // Handled: the box was the answer to this event.
    return true;
}

void Application::ShowError(const std::string& message) {
    dialogs_.Error(title_, QString::fromStdString(ErrorBoxText(Shown(message))));
}

}  // namespace kestravo
