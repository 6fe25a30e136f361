// The about dialog: its lines and their layout, its size and background, and
// which inputs close it.

#include <QFontMetrics>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>
#include <memory>

#include "ui/about_dialog.h"
#include "ui/about_view.h"
#include "ui/main_window.h"
#include "ui_test_support.h"

using kestravo::AboutView;
using kestravo::TextRow;
using kestravo::Tfrm_about;
using kestravo::testing::RecordingDialogs;

class AboutTest : public QObject {
    Q_OBJECT

public:
    explicit AboutTest(RecordingDialogs& dialogs) : dialogs_(dialogs) {}

private slots:
    void init();
    void cleanup();

    void holdsTheSpacerTheLogoAndTheCreditLine();
    void hasTheFixedClientSizeAndCaption();
    void rowsStandOneFontHeightApartWithinTheMargins();
    void wrapsAtTheLastBlankThatFits_data();
    void wrapsAtTheLastBlankThatFits();
    void tileCoversTheWholeArea();
    void leftClickClosesWithOk();
    void otherInputsLeaveItOpen();
    void closeBoxClosesWithCancel();
    void aboutButtonShowsTheSameLinesEveryTime();
    void opensCentredThenWhereItWasLeft();

private:
    void Show() {
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    }

    RecordingDialogs& dialogs_;
    std::unique_ptr<Tfrm_about> dialog;
};

void AboutTest::init() {
    dialog = std::make_unique<Tfrm_about>();
}

void AboutTest::cleanup() {
    dialog.reset();
}

void AboutTest::holdsTheSpacerTheLogoAndTheCreditLine() {
    const QStringList& lines = dialog->rv->Paragraphs();
    QCOMPARE(lines.size(), 8);
    QCOMPARE(lines[0], QStringLiteral(" "));
    const int lengths[] = {44, 44, 43, 43, 44, 40};
    for (int i = 0; i < 6; ++i) {
        const QString& art = lines[i + 1];
        QCOMPARE(art.size(), lengths[i]);
        for (QChar c : art) QVERIFY2(QStringLiteral(" ./\\_|").contains(c), qPrintable(art));
    }
    const QString& credit = lines[7];
    QVERIFY2(credit.startsWith(QStringLiteral("KESTRAVO BY ")), qPrintable(credit));
    QVERIFY2(credit.contains(QStringLiteral(" AND ")), qPrintable(credit));
    QCOMPARE(credit, credit.toUpper());
}

void AboutTest::hasTheFixedClientSizeAndCaption() {
    Show();
    QCOMPARE(dialog->size(), QSize(369, 137));
    QCOMPARE(dialog->minimumSize(), QSize(369, 137));
    QCOMPARE(dialog->maximumSize(), QSize(369, 137));
    QCOMPARE(dialog->rv->geometry(), QRect(0, 0, 369, 137));
    QVERIFY2(dialog->windowTitle().startsWith(QStringLiteral("About - http://www.example.")),
             qPrintable(dialog->windowTitle()));
}

void AboutTest::rowsStandOneFontHeightApartWithinTheMargins() {
    Show();
    const QFontMetrics metrics(dialog->rv->font());
    QVERIFY(metrics.horizontalAdvance(QLatin1Char('W')) == metrics.horizontalAdvance(QLatin1Char('i')));
    const auto& rows = dialog->rv->Rows();
    // The widest line fits in 359 pixels with the fonts this runs with, so
    // every line is one row.
    QCOMPARE(rows.size(), 8u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        QCOMPARE(rows[i].x, 5);
        QCOMPARE(rows[i].y, static_cast<int>(i) * metrics.height());
        QCOMPARE(rows[i].text, dialog->rv->Paragraphs()[static_cast<int>(i)]);
    }
}

void AboutTest::wrapsAtTheLastBlankThatFits_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("columns");  // room for this many characters
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("fits") << "AAA BBB" << 7 << QStringList{"AAA BBB"};
    QTest::newRow("last blank that fits") << "AAA BBB CCC" << 8 << QStringList{"AAA BBB", "CCC"};
    QTest::newRow("one word a row") << "AAA BBB CCC" << 6 << QStringList{"AAA", "BBB", "CCC"};
    QTest::newRow("word wider than the row") << "ABCDEFGHIJ KL" << 5 << QStringList{"ABCDEFGHIJ", "KL"};
    QTest::newRow("no blank at all") << "ABCDEFGHIJ" << 5 << QStringList{"ABCDEFGHIJ"};
}

void AboutTest::wrapsAtTheLastBlankThatFits() {
    QFETCH(QString, text);
    QFETCH(int, columns);
    QFETCH(QStringList, rows);
    const QFontMetrics metrics(dialog->rv->font());
    const int cell = metrics.horizontalAdvance(QLatin1Char('A'));
    const auto laid = kestravo::LayoutRows(QStringList{text, QStringLiteral("Z")}, metrics,
                                           columns * cell + 2 * AboutView::kMargin, AboutView::kMargin);
    QCOMPARE(laid.size(), static_cast<std::size_t>(rows.size() + 1));
    for (int i = 0; i < rows.size(); ++i) {
        QCOMPARE(laid[static_cast<std::size_t>(i)].text, rows[i]);
        QCOMPARE(laid[static_cast<std::size_t>(i)].y, i * metrics.height());
    }
    // The next paragraph starts on the row after the wrapped ones.
    QCOMPARE(laid.back(), (TextRow{AboutView::kMargin, static_cast<int>(rows.size()) * metrics.height(), "Z"}));
}

void AboutTest::tileCoversTheWholeArea() {
    Show();
    const QImage shot = dialog->grab().toImage();
    const QImage tile(QStringLiteral(":/about_tile.bmp"));
    QCOMPARE(tile.size(), QSize(96, 96));
    QCOMPARE(tile.depth() == 32 || tile.depth() == 24, true);
    const int text_bottom = dialog->rv->Rows().back().y + QFontMetrics(dialog->rv->font()).height();
    // Below the text, the picture is the tile laid from the top-left corner.
    for (int y = text_bottom; y < 137; y += 7)
        for (int x = 0; x < 369; x += 11)
            QCOMPARE(shot.pixelColor(x, y), tile.pixelColor(x % 96, y % 96));
    QCOMPARE(shot.pixelColor(368, 136), tile.pixelColor(368 % 96, 136 % 96));
    // The text is white.
    bool white = false;
    for (int x = 0; x < 369 && !white; ++x)
        for (int y = 0; y < text_bottom && !white; ++y) white = shot.pixel(x, y) == qRgb(255, 255, 255);
    QVERIFY(white);
}

void AboutTest::leftClickClosesWithOk() {
    Show();
    QTest::mouseClick(dialog->rv, Qt::LeftButton, {}, QPoint(300, 120));
    QVERIFY(!dialog->isVisible());
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
}

void AboutTest::otherInputsLeaveItOpen() {
    Show();
    QTest::mouseClick(dialog->rv, Qt::RightButton, {}, QPoint(100, 50));
    QTest::mouseClick(dialog->rv, Qt::MiddleButton, {}, QPoint(100, 50));
    QWheelEvent wheel(QPointF(100, 50), dialog->rv->mapToGlobal(QPointF(100, 50)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(dialog->rv, &wheel);
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape, Qt::Key_Space, Qt::Key_Down, Qt::Key_PageDown})
        QTest::keyClick(dialog.get(), key);
    // Pressed inside, released outside: no click.
    QTest::mousePress(dialog->rv, Qt::LeftButton, {}, QPoint(100, 50));
    QTest::mouseRelease(dialog->rv, Qt::LeftButton, {}, QPoint(400, 50));
    QVERIFY(dialog->isVisible());
}

void AboutTest::closeBoxClosesWithCancel() {
    Show();
    dialog->setResult(QDialog::Accepted);
    QVERIFY(dialog->close());
    QVERIFY(!dialog->isVisible());
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
}

void AboutTest::aboutButtonShowsTheSameLinesEveryTime() {
    kestravo::Tfrm_main window(dialogs_);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    Tfrm_about& about = window.About();
    for (int time = 0; time < 2; ++time) {
        bool was_shown = false;
        // The modal loop runs this once the dialog is up; a click ends it.
        QTimer::singleShot(0, &about, [&] {
            was_shown = about.isVisible();
            QTest::mouseClick(about.rv, Qt::LeftButton, {}, QPoint(10, 10));
        });
        QTest::mouseClick(window.Button2, Qt::LeftButton);
        QVERIFY(was_shown);
        QVERIFY(!about.isVisible());
        QCOMPARE(about.result(), int(QDialog::Accepted));
        QCOMPARE(about.rv->Paragraphs().size(), 8);
        QCOMPARE(about.rv->Rows().size(), 8u);
    }
}

void AboutTest::opensCentredThenWhereItWasLeft() {
    Show();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY2((dialog->frameGeometry().center() - screen.center()).manhattanLength() <= 2,
             qPrintable(QStringLiteral("%1,%2").arg(dialog->frameGeometry().center().x()).arg(
                 dialog->frameGeometry().center().y())));
    // As the window manager moves it when the user drags the caption bar.
    dialog->windowHandle()->setFramePosition(QPoint(40, 30));
    QCoreApplication::processEvents();
    const QPoint left_at = dialog->pos();
    QCOMPARE(left_at, QPoint(40, 30));
    dialog->accept();
    Show();
    QCOMPARE(dialog->pos(), left_at);
}

KESTRAVO_UI_TEST_MAIN(AboutTest)

#include "ui_about_test.moc"
