#pragma once

// The window's application object for the benchmarks that draw, made once
// on the offscreen platform unless another is asked for; an error box is
// printed instead of shown.

#include <QApplication>
#include <cstdio>
#include <optional>

#include "ui/application.h"
#include "ui/dialogs.h"

namespace kestravo::bench {

class PrintingDialogs final : public Dialogs {
public:
    QString SaveFileName(QWidget*, const QString&) override { return {}; }
    QString ExportFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    std::optional<ExportChoice> ExportTable(QWidget*, const ExportChoice&) override { return {}; }
    void Message(const QString&, const QString&) override {}
    bool Question(const QString&, const QString&) override { return false; }
    void Error(const QString& title, const QString& text) override {
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
    }
};

inline Dialogs& EnsureApplication() {
    static PrintingDialogs dialogs;
    static int argc = 1;
    static char name[] = "kestravo_bench";
    static char* argv[] = {name, nullptr};
    static const bool platform = [] {
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        return true;
    }();
    static Application app(argc, argv, dialogs);
    (void)platform;
    return dialogs;
}

}  // namespace kestravo::bench
