// Where the windows open on a real X display, run by ui_frames.sh with a
// window manager and without: the main window, the about dialog the first
// time and the message box each centred on the screen by its frame.

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <memory>

#include "ui/about_dialog.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"
#include "ui_test_support.h"

using kestravo::testing::RecordingDialogs;

namespace {

// How far the frame's centre lies from the free area's, in pixels.
int OffCentre(const QWidget* window) {
    const QRect area = window->screen()->availableGeometry();
    return (window->frameGeometry().center() - area.center()).manhattanLength();
}

QString Where(const QWidget* window) {
    const QRect frame = window->frameGeometry();
    return QStringLiteral("frame %1,%2 %3x%4, %5 off")
        .arg(frame.x())
        .arg(frame.y())
        .arg(frame.width())
        .arg(frame.height())
        .arg(OffCentre(window));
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

private:
    RecordingDialogs& dialogs_;
    std::unique_ptr<kestravo::Tfrm_main> w;
};

void FrameTest::initTestCase() {
    w = std::make_unique<kestravo::Tfrm_main>(dialogs_);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
}

void FrameTest::mainWindowIsCentredByItsFrame() {
    QTRY_VERIFY2(OffCentre(w.get()) <= 2, qPrintable(Where(w.get())));
    QCOMPARE(w->size(), QSize(568, 396));
}

void FrameTest::aboutDialogIsCentredByItsFrameTheFirstTime() {
    kestravo::Tfrm_about& about = w->About();
    int off = -1;
    QTimer::singleShot(0, &about, [&] {
        // Closed however the checks end.
        const std::unique_ptr<QDialog, void (*)(QDialog*)> close(&about, [](QDialog* d) { d->reject(); });
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        QTRY_VERIFY2(OffCentre(&about) <= 2, qPrintable(Where(&about)));
        off = OffCentre(&about);
    });
    QTest::mouseClick(w->Button2, Qt::LeftButton);
    QVERIFY2(off >= 0 && off <= 2, qPrintable(QString::number(OffCentre(&about))));
}

void FrameTest::messageBoxIsCentredByItsFrame() {
    kestravo::StandardDialogs standard;
    int off = -1;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        const std::unique_ptr<QDialog, void (*)(QDialog*)> close(box, [](QDialog* d) { d->accept(); });
        QVERIFY(QTest::qWaitForWindowExposed(box));
        QTRY_VERIFY2(OffCentre(box) <= 2, qPrintable(Where(box)));
        off = OffCentre(box);
    });
    standard.Message(QStringLiteral("Kestravo"), QStringLiteral("Sinusdate succesfully saved."));
    QVERIFY2(off >= 0 && off <= 2, qPrintable(QString::number(off)));
}

KESTRAVO_UI_TEST_MAIN(FrameTest)

#include "ui_frame_test.moc"
