// Makes the README's screenshots: the main window after "Generate" and the
// about dialog, each written as a PNG.
//
//   kestravo-screenshot [QT OPTIONS] MAIN_WINDOW.png ABOUT.png

#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

#include "ui/about_dialog.h"
#include "ui/application.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"

namespace {

bool Save(QWidget& widget, const char* path) {
    if (widget.grab().save(QString::fromLocal8Bit(path), "PNG")) return true;
    std::fprintf(stderr, "kestravo-screenshot: cannot write %s\n", path);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    kestravo::StandardDialogs dialogs;
    // Takes Qt's own options (-style, -platformtheme) out of the arguments.
    kestravo::Application application(argc, argv, dialogs);
    if (argc != 3) {
        std::fprintf(stderr, "usage: kestravo-screenshot [QT OPTIONS] MAIN_WINDOW.png ABOUT.png\n");
        return 2;
    }
    kestravo::Tfrm_main window(dialogs);
    window.show();
    int status = 1;
    // Once the windows are up and painted: click, shoot, leave.
    QTimer::singleShot(300, [&] {
        window.Button1->click();
        kestravo::Tfrm_about& about = window.About();
        about.show();
        QTimer::singleShot(300, [&] {
            status = Save(window, argv[1]) && Save(about, argv[2]) ? 0 : 1;
            about.hide();
            application.quit();
        });
    });
    application.exec();
    return status;
}
