// Start-up: the application object, the main window (with the about dialog,
// hidden), then the message loop until the main window closes. Nothing is
// read from the command line or any file.

#include <QIcon>

#include "ui/application.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"

int main(int argc, char** argv) {
    kestravo::StandardDialogs dialogs;
    kestravo::Application application(argc, argv, dialogs);
    application.setWindowIcon(QIcon(QStringLiteral(":/kestravo.png")));
    // Lets Wayland desktops match the window to its desktop entry and icon.
    application.setDesktopFileName(QStringLiteral("org.kestravo.Kestravo"));
    kestravo::Tfrm_main frm_main(dialogs);
    frm_main.show();
    return application.exec();
}
