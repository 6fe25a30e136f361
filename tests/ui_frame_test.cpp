// Where the windows open on a real X display, run by ui_frames.sh with a
// window manager and without: the main window, the about dialog the first
// time and the message box each centred on the screen by its frame; the
// dialogs that belong to the main window (the export dialog, Save Data's
// file chooser, the progress dialog, the report) centred on the main
// window, frames included, wherever it stands.

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <memory>

#include "ui/about_dialog.h"
#include "ui/dialogs.h"
#include "ui/export_dialog.h"
#include "ui/main_window.h"
#include "ui/table_menu.h"
#include "ui_test_support.h"

using kestravo::testing::RecordingDialogs;

namespace {

// How far apart two rectangles' centres lie, in pixels along each axis; the
// doubled coordinates keep the half pixels of odd sizes.
QPoint Apart(const QRect& a, const QRect& b) {
    return QPoint(std::abs(2 * a.x() + a.width() - 2 * b.x() - b.width()) / 2,
                  std::abs(2 * a.y() + a.height() - 2 * b.y() - b.height()) / 2);
}

// The frame as the window system has it; the widget's own may lag behind.
QRect Frame(const QWidget* window) { return window->windowHandle()->frameGeometry(); }

int OffCentre(const QWidget* window) {
    return Apart(Frame(window), window->screen()->availableGeometry()).manhattanLength();
}

QString Where(const QWidget* window) {
    const QRect frame = Frame(window);
    return QStringLiteral("frame %1,%2 %3x%4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
}

}  // namespace

class FrameTest : public QObject {
    Q_OBJECT

public:
    explicit FrameTest(RecordingDialogs& dialogs) : dialogs_(dialogs) {}

private slots:
    void initTestCase();
    void mainWindowIsCentredByItsFrame();
    void aboutDialogIsCentredByItsFrameTheFirstTime();
    void messageBoxIsCentredByItsFrame();
    void dialogsAreCentredOnTheMainWindow_data();
    void dialogsAreCentredOnTheMainWindow();

private:
    // Runs `open`, which shows a modal dialog, and hands the dialog to
    // `check` once it is up; the dialog is closed however the check ends.
    void WhileShown(const std::function<void()>& open, const std::function<void(QWidget&)>& check);

    RecordingDialogs& dialogs_;
    std::unique_ptr<kestravo::Tfrm_main> w;
};

void FrameTest::initTestCase() {
    w = std::make_unique<kestravo::Tfrm_main>(dialogs_);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
}

void FrameTest::mainWindowIsCentredByItsFrame() {
    QTRY_VERIFY2(OffCentre(w.get()) <= 1, qPrintable(Where(w.get())));
    QCOMPARE(w->size(), QSize(568, 396));
}

void FrameTest::aboutDialogIsCentredByItsFrameTheFirstTime() {
    kestravo::Tfrm_about& about = w->About();
    int off = -1;
    QTimer::singleShot(0, &about, [&] {
        // Closed however the checks end.
        const std::unique_ptr<QDialog, void (*)(QDialog*)> close(&about, [](QDialog* d) { d->reject(); });
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        QTRY_VERIFY2(OffCentre(&about) <= 1, qPrintable(Where(&about)));
        off = OffCentre(&about);
    });
    QTest::mouseClick(w->Button2, Qt::LeftButton);
    QVERIFY2(off >= 0 && off <= 1, qPrintable(QString::number(OffCentre(&about))));
}

void FrameTest::messageBoxIsCentredByItsFrame() {
    kestravo::StandardDialogs standard;
    int off = -1;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        const std::unique_ptr<QDialog, void (*)(QDialog*)> close(box, [](QDialog* d) { d->accept(); });
        QVERIFY(QTest::qWaitForWindowExposed(box));
        QTRY_VERIFY2(OffCentre(box) <= 1, qPrintable(Where(box)));
        off = OffCentre(box);
    });
    standard.Message(QStringLiteral("Kestravo"), QStringLiteral("Sinusdate succesfully saved."));
    QVERIFY2(off >= 0 && off <= 1, qPrintable(QString::number(off)));
}

void FrameTest::WhileShown(const std::function<void()>& open, const std::function<void(QWidget&)>& check) {
    bool checked = false;
    QTimer finder;
    connect(&finder, &QTimer::timeout, [&] {
        // The progress dialog keeps input from the window without Qt's modality.
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog) dialog = w->findChild<QProgressDialog*>();
        if (checked || !dialog || dialog == w.get() || !dialog->isVisible()) return;
        checked = true;
        finder.stop();
        struct Close {
            QWidget* dialog;
            ~Close() {
                if (auto* progress = qobject_cast<QProgressDialog*>(dialog))
                    progress->cancel();
                else if (auto* modal = qobject_cast<QDialog*>(dialog))
                    modal->reject();
            }
        } close{dialog};
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        check(*dialog);
    });
    finder.start(10);
    open();
    QVERIFY(checked);
}

void FrameTest::dialogsAreCentredOnTheMainWindow_data() {
    QTest::addColumn<QString>("dialog");
    QTest::newRow("export") << "export";
    QTest::newRow("save") << "save";
    QTest::newRow("progress") << "progress";
    QTest::newRow("report") << "report";
}

void FrameTest::dialogsAreCentredOnTheMainWindow() {
    QFETCH(QString, dialog);
    // Away from the screen's centre, so that centred on the window and
    // centred on the screen differ.
    w->windowHandle()->setFramePosition(QPoint(60, 50));
    QTRY_COMPARE(Frame(w.get()).topLeft(), QPoint(60, 50));
    kestravo::StandardDialogs standard;
    const auto open = [&] {
        if (dialog == QLatin1String("export")) {
            standard.ExportTable(w.get(), kestravo::ExportChoice{});
        } else if (dialog == QLatin1String("save")) {
            standard.SaveFileName(w.get(), QString());
        } else if (dialog == QLatin1String("report")) {
            w->Button1->click();
            w->pm_table->mi_report->trigger();
        } else {
            w->page->setCurrentWidget(w->adv);
            w->SetProgressDelay(std::chrono::milliseconds(0));
            w->ed_anzahl->setText(QStringLiteral("20000000"));
            w->ed_formel->setEditText(QStringLiteral("1%x"));
            w->Button1->click();
        }
    };
    QPoint apart(-1, -1);
    WhileShown(open, [&](QWidget& shown) {
        QTRY_VERIFY2(Apart(Frame(&shown), Frame(w.get())).manhattanLength() <= 1,
                     qPrintable(Where(&shown) + QStringLiteral(" on ") + Where(w.get())));
        apart = Apart(Frame(&shown), Frame(w.get()));
    });
    QVERIFY2(apart.x() >= 0 && apart.manhattanLength() <= 1,
             qPrintable(QStringLiteral("%1,%2").arg(apart.x()).arg(apart.y())));
}

KESTRAVO_UI_TEST_MAIN(FrameTest)

#include "ui_frame_test.moc"
