// The about dialog: its lines and their layout, its size and background, and
// which inputs close it.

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
#include "ui/bitmap_font.h"
#include "ui/main_window.h"
#include "ui_test_support.h"

using kestravo::AboutView;
using kestravo::BitmapFont;
using kestravo::TextRow;
using kestravo::Tfrm_about;
using kestravo::testing::RecordingDialogs;

// Qt Test runs the private slots as tests, calling init before and cleanup after each one and each
// data row, so every run gets its own dialog. A slot ending in _data fills the table for the slot
// of the same name. Because the Q_OBJECT class lives in a .cpp file, the generated .moc has to be
// included at the end.
class AboutTest : public QObject {
    Q_OBJECT

public:
    // Keeps a reference only, so the recorder must outlive the test object.
    explicit AboutTest(RecordingDialogs& dialogs) : dialogs_(dialogs) {}

private slots:
    void init();
    void cleanup();

    void holdsTheSpacerTheLogoAndTheCreditLine();
    void hasTheFixedClientSizeAndCaption();
    void rowsStandOneFontHeightApartWithinTheMargins();
    void typeFillsEightByFifteenCells();
    void scalesAsOnePictureAtAHigherPixelRatio();
    void readsBitmapFonts_data();
    void readsBitmapFonts();
    void wrapsAtTheLastBlankThatFits_data();
    void wrapsAtTheLastBlankThatFits();
    void tileCoversTheWholeArea();
    void leftClickClosesWithOk();
    void otherInputsLeaveItOpen();
    void closeBoxClosesWithCancel();
    void aboutButtonShowsTheSameLinesEveryTime();
    void opensCentredThenWhereItWasLeft();

private:
    // Waits until the window system has really exposed the dialog, since the tests that follow
    // grab pixels, send clicks or read positions.
    void Show() {
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    }

    // Needed only by the test that builds a main window.
    RecordingDialogs& dialogs_;
    std::unique_ptr<Tfrm_about> dialog;
};

void AboutTest::init() {
    // Created but not shown: tests of the text alone need no window, the others call Show.
    dialog = std::make_unique<Tfrm_about>();
}

void AboutTest::cleanup() {
    // Destroys the dialog, so a result or position from one test cannot reach the next.
    dialog.reset();
}

void AboutTest::holdsTheSpacerTheLogoAndTheCreditLine() {
    const QStringList& lines = dialog->rv->Paragraphs();
    QCOMPARE(lines.size(), 8);
    QCOMPARE(lines[0], QStringLiteral(" "));
    // Six lines of art between the spacer and the credit make the eight. The longest, 44
    // characters, is what the row layout has to fit without wrapping.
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
    // Equal minimum and maximum sizes are what stop the user from resizing the dialog; the view
    // fills it from corner to corner.
    QCOMPARE(dialog->size(), QSize(369, 137));
    QCOMPARE(dialog->minimumSize(), QSize(369, 137));
    QCOMPARE(dialog->maximumSize(), QSize(369, 137));
    QCOMPARE(dialog->rv->geometry(), QRect(0, 0, 369, 137));
    QVERIFY2(dialog->windowTitle().startsWith(QStringLiteral("About - http://www.example.")),
             qPrintable(dialog->windowTitle()));
}

void AboutTest::rowsStandOneFontHeightApartWithinTheMargins() {
    Show();
    QCOMPARE(dialog->rv->Cell(), QSize(8, 15));
    const auto& rows = dialog->rv->Rows();
    // The widest line, 44 cells, is 352 pixels: within 359, so every line is
    // one row, and the text ends 120 pixels down.
    QCOMPARE(rows.size(), 8u);
    // One row per paragraph means that the indexes of both lists agree. Row 7 starts at 7 * 15 =
    // 105.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        QCOMPARE(rows[i].x, 5);
        QCOMPARE(rows[i].y, static_cast<int>(i) * 15);
        QCOMPARE(rows[i].text, dialog->rv->Paragraphs()[static_cast<int>(i)]);
    }
    QCOMPARE(rows.back().y + 15, 120);
}

namespace {

bool IsWhite(const QImage& image, int x, int y) {
    // Compares with opaque white, alpha included, which is what pixel() returns for an image
    // without transparency.
    return image.pixel(x, y) == qRgb(255, 255, 255);
}

// Where white pixels are: their bounding box.
QRect WhiteBox(const QImage& image, const QRect& within) {
    // Starts as a null rectangle; uniting it with a pixel gives that pixel, so a null result means
    // that no white was found. The loops include right() and bottom(), which in QRect are the last
    // column and row inside.
    QRect box;
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x)
            if (IsWhite(image, x, y)) box |= QRect(x, y, 1, 1);
    return box;
}

}  // namespace

void AboutTest::typeFillsEightByFifteenCells() {
    Show();
    const QImage shot = dialog->grab().toImage();
    QCOMPARE(shot.size(), QSize(369, 137));
    const auto& rows = dialog->rv->Rows();
    // Each row's glyphs lie in its own cells, and they do reach into its last one.
    for (const auto& row : rows) {
        const QRect cells(row.x, row.y, 8 * static_cast<int>(row.text.size()), 15);
        const QRect band(0, row.y, 369, 15);
        // Searched over the full width, not just the row's cells, so that a glyph straying to the
        // left or right is found.
        const QRect box = WhiteBox(shot, band);
        // The spacer line has cells but must draw nothing.
        if (row.text.trimmed().isEmpty()) {
            QVERIFY(box.isNull());
            continue;
        }
        QVERIFY2(cells.contains(box), qPrintable(row.text));
        // The last cell is 8 pixels wide, so its first column is right() - 7. For a line of 44
        // characters that is x = 349 of 5 to 356.
        QVERIFY2(box.right() >= cells.right() - 7, qPrintable(row.text));
    }
    // All of it in 352 x 120 pixels at the left margin.
    const QRect all = WhiteBox(shot, QRect(0, 0, 369, 137));
    QVERIFY(QRect(5, 0, 352, 120).contains(all));
    QVERIFY(all.right() >= 5 + 352 - 8);
}

void AboutTest::scalesAsOnePictureAtAHigherPixelRatio() {
    Show();
    const QImage plain = dialog->rv->Picture();
    QCOMPARE(plain.size(), QSize(369, 137));
    // As at QT_SCALE_FACTOR=2: every logical pixel becomes a 2 x 2 block of
    // the same colour, text and tile alike.
    QImage doubled(plain.size() * 2, QImage::Format_RGB32);
    // Must be set before rendering: with a ratio of 2, the view's 369 x 137 logical pixels cover
    // all 738 x 274 of the image.
    doubled.setDevicePixelRatio(2);
    // Red marks what the view leaves unpainted, which then counts as a mismatch.
    doubled.fill(Qt::red);
    dialog->rv->render(&doubled);
    // Counted first and compared once, so a failure reports how many pixels differ.
    int mismatches = 0;
    for (int y = 0; y < doubled.height(); ++y)
        for (int x = 0; x < doubled.width(); ++x)
            if (doubled.pixel(x, y) != plain.pixel(x / 2, y / 2)) ++mismatches;
    QCOMPARE(mismatches, 0);
}

void AboutTest::readsBitmapFonts_data() {
    // A PSF font of 256 glyphs, 2 rows each; glyph 1 is a bar over a dot.
    QByteArray glyphs(256 * 2, '\0');
    // Glyph 1 begins at byte 1 * 2. 0xFF sets all eight pixels of its upper row, 0x80 only the
    // leftmost of the lower one.
    glyphs[2] = char(0xFF);
    glyphs[3] = char(0x80);
    // Two magic bytes, the mode and the glyph height. The length is given explicitly because the
    // mode is a zero byte, which would otherwise end the string.
    const QByteArray plain = QByteArray("\x36\x04\x00\x02", 4) + glyphs;
    // The same with a character table: glyph 1 is "A" and "\u0391", with a
    // sequence after them that must not count; every other glyph is nothing.
    QByteArray table;
    // Appends one 16-bit unit, low byte first.
    auto word = [&](char16_t c) { table += char(c & 0xFF), table += char(c >> 8); };
    // Glyph 0 has an empty list, just its end mark.
    word(0xFFFF);
    // 0xFFFE opens a sequence, here "B" with a combining accent. Neither may be taken as a
    // character of its own for glyph 1.
    word('A'), word(0x391), word(0xFFFE), word('B'), word(0x301), word(0xFFFF);
    for (int g = 2; g < 256; ++g) word(0xFFFF);
    // The 2 in the mode byte announces the character table after the glyphs.
    const QByteArray with_table = QByteArray("\x36\x04\x02\x02", 4) + glyphs + table;

    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QSize>("cell");
    QTest::addColumn<QString>("has");      // characters with glyph 1
    QTest::addColumn<QString>("has_not");  // characters without a glyph
    // Without a table the code is the glyph's position, so 1 is found, while 0x391 = 913 lies
    // beyond the 256 glyphs.
    QTest::newRow("glyphs by position") << plain << QSize(8, 2) << QString(QChar(1)) << QString(QChar(0x391));
    // With a table only its entries count, so the code 1 no longer finds glyph 1.
    QTest::newRow("character table") << with_table << QSize(8, 2) << QStringLiteral("A\u0391")
                                     << QStringLiteral("B\u0301\u0001");
    QTest::newRow("not a font") << QByteArray("\x37\x04\x00\x02", 4) + glyphs << QSize() << QString()
                                << QStringLiteral("A");
    // 300 bytes are fewer than the 4 + 512 that the header asks for; the font must be refused as a
    // whole.
    QTest::newRow("cut short") << plain.left(300) << QSize() << QString() << QStringLiteral("A");
    // Only the end mark of the last glyph is missing, and that is enough for a refusal.
    QTest::newRow("table cut short") << with_table.left(with_table.size() - 2) << QSize() << QString()
                                     << QStringLiteral("A");
}

void AboutTest::readsBitmapFonts() {
    QFETCH(QByteArray, data);
    QFETCH(QSize, cell);
    QFETCH(QString, has);
    QFETCH(QString, has_not);
    const BitmapFont font = BitmapFont::FromPsf(data);
    // An invalid QSize in the data row stands for a font that must be refused, in which case there
    // is nothing more to check.
    QCOMPARE(font.IsNull(), !cell.isValid());
    if (font.IsNull()) return;
    QCOMPARE(font.Cell(), cell);
    for (QChar c : has_not) QVERIFY(!font.Has(c.unicode()));
    for (QChar c : has) {
        QVERIFY(font.Has(c.unicode()));
        // Drawn at (1, 1) followed by one without a glyph: only its set bits
        // change, in its own cell.
        QImage image(20, 4, QImage::Format_RGB32);
        image.fill(Qt::black);
        font.Draw(image, 1, 1, QString(c) + QChar(0x2603), qRgb(255, 255, 255));
        const QRect box = WhiteBox(image, image.rect());
        // The bar fills the first row from x = 1 to 8 and the dot sits at (1, 2). The character
        // without a glyph would have widened the box into the next cell.
        QCOMPARE(box, QRect(1, 1, 8, 2));
        QVERIFY(IsWhite(image, 1, 2));
        QVERIFY(!IsWhite(image, 2, 2));
    }
}

void AboutTest::wrapsAtTheLastBlankThatFits_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("columns");  // room for this many characters
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("fits") << "AAA BBB" << 7 << QStringList{"AAA BBB"};
    // "AAA BBB" takes 7 of the 8 columns. The blank at the break belongs to neither row.
    QTest::newRow("last blank that fits") << "AAA BBB CCC" << 8 << QStringList{"AAA BBB", "CCC"};
    QTest::newRow("one word a row") << "AAA BBB CCC" << 6 << QStringList{"AAA", "BBB", "CCC"};
    // A word is never split: ten letters stay on one row of five columns, and the break comes at
    // the blank after them.
    QTest::newRow("word wider than the row") << "ABCDEFGHIJ KL" << 5 << QStringList{"ABCDEFGHIJ", "KL"};
    QTest::newRow("no blank at all") << "ABCDEFGHIJ" << 5 << QStringList{"ABCDEFGHIJ"};
}

void AboutTest::wrapsAtTheLastBlankThatFits() {
    QFETCH(QString, text);
    QFETCH(int, columns);
    QFETCH(QStringList, rows);
    // The width passed below is the columns plus 7 spare pixels and both margins. For 8 columns
    // that leaves 64 + 7 pixels, which must still count as 8 cells and not 9.
    const QSize cell = dialog->rv->Cell();
    // A few pixels short of one more cell.
    const auto laid = kestravo::LayoutRows(QStringList{text, QStringLiteral("Z")}, cell,
                                           columns * cell.width() + cell.width() - 1 + 2 * AboutView::kMargin,
                                           AboutView::kMargin);
    // The extra row is the second paragraph, "Z".
    QCOMPARE(laid.size(), static_cast<std::size_t>(rows.size() + 1));
    for (int i = 0; i < rows.size(); ++i) {
        QCOMPARE(laid[static_cast<std::size_t>(i)].text, rows[i]);
        QCOMPARE(laid[static_cast<std::size_t>(i)].y, i * cell.height());
    }
    // The next paragraph starts on the row after the wrapped ones.
    QCOMPARE(laid.back(), (TextRow{AboutView::kMargin, static_cast<int>(rows.size()) * cell.height(), "Z"}));
}

void AboutTest::tileCoversTheWholeArea() {
    Show();
    const QImage shot = dialog->grab().toImage();
    const QImage tile(QStringLiteral(":/about_tile.bmp"));
    QCOMPARE(tile.size(), QSize(96, 96));
    QCOMPARE(tile.depth() == 32 || tile.depth() == 24, true);
    // 105 + 15 = 120, the first line of pixels below the text.
    const int text_bottom = dialog->rv->Rows().back().y + dialog->rv->Cell().height();
    // Below the text, the picture is the tile laid from the top-left corner.
    for (int y = text_bottom; y < 137; y += 7)
        for (int x = 0; x < 369; x += 11)
            QCOMPARE(shot.pixelColor(x, y), tile.pixelColor(x % 96, y % 96));
    // The strides above stop at x = 363 and y = 134, so the far corner is checked by itself, at
    // (80, 40) within the tile.
    QCOMPARE(shot.pixelColor(368, 136), tile.pixelColor(368 % 96, 136 % 96));
    // Between the glyphs' pixels, too.
    for (int y = 0; y < text_bottom; ++y)
        for (int x = 0; x < 369; ++x)
            if (!IsWhite(shot, x, y)) QCOMPARE(shot.pixelColor(x, y), tile.pixelColor(x % 96, y % 96));
    // The text is white.
    QVERIFY(!WhiteBox(shot, QRect(0, 0, 369, text_bottom)).isNull());
}

void AboutTest::leftClickClosesWithOk() {
    Show();
    // The point lies just below the last text row, so a click on the bare background has to close
    // the dialog too.
    QTest::mouseClick(dialog->rv, Qt::LeftButton, {}, QPoint(300, 120));
    QVERIFY(!dialog->isVisible());
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
}

void AboutTest::otherInputsLeaveItOpen() {
    Show();
    QTest::mouseClick(dialog->rv, Qt::RightButton, {}, QPoint(100, 50));
    QTest::mouseClick(dialog->rv, Qt::MiddleButton, {}, QPoint(100, 50));
    // One notch of the wheel, 120 units downwards.
    QWheelEvent wheel(QPointF(100, 50), dialog->rv->mapToGlobal(QPointF(100, 50)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(dialog->rv, &wheel);
    // A plain QDialog rejects itself on Escape, so these keys have to be held back for the dialog
    // to stay open.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape, Qt::Key_Space, Qt::Key_Down, Qt::Key_PageDown})
        QTest::keyClick(dialog.get(), key);
    // Pressed inside, released outside: no click.
    QTest::mousePress(dialog->rv, Qt::LeftButton, {}, QPoint(100, 50));
    // x = 400 is beyond the view's width of 369. Closing therefore has to depend on where the
    // button is released, not on the press alone.
    QTest::mouseRelease(dialog->rv, Qt::LeftButton, {}, QPoint(400, 50));
    QVERIFY(dialog->isVisible());
}

void AboutTest::closeBoxClosesWithCancel() {
    Show();
    // A new dialog's result is already Rejected. Setting the opposite first makes sure that the
    // value checked below comes from closing.
    dialog->setResult(QDialog::Accepted);
    QVERIFY(dialog->close());
    QVERIFY(!dialog->isVisible());
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
}

void AboutTest::aboutButtonShowsTheSameLinesEveryTime() {
    kestravo::Tfrm_main window(dialogs_);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The window hands out a reference to its own dialog, so both rounds go through the same
    // object and reopening must not add lines or rows.
    Tfrm_about& about = window.About();
    for (int time = 0; time < 2; ++time) {
        bool was_shown = false;
        // The modal loop runs this once the dialog is up; a click ends it.
        QTimer::singleShot(0, &about, [&] {
            was_shown = about.isVisible();
            QTest::mouseClick(about.rv, Qt::LeftButton, {}, QPoint(10, 10));
        });
        // Returns only after the dialog has closed, since the button runs it modally. That is why
        // the closing click had to be queued beforehand.
        QTest::mouseClick(window.Button2, Qt::LeftButton);
        // Proves that the queued click found the dialog open; without it the checks below could
        // pass on one that was never shown.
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
    // Two pixels of tolerance leave room for rounding when the sizes are odd.
    QVERIFY2((dialog->frameGeometry().center() - screen.center()).manhattanLength() <= 2,
             qPrintable(QStringLiteral("%1,%2").arg(dialog->frameGeometry().center().x()).arg(
                 dialog->frameGeometry().center().y())));
    // As the window manager moves it when the user drags the caption bar.
    dialog->windowHandle()->setFramePosition(QPoint(40, 30));
    // Lets the move reach the widget before its position is read.
    QCoreApplication::processEvents();
    const QPoint left_at = dialog->pos();
    QCOMPARE(left_at, QPoint(40, 30));
    // Hides the dialog without destroying it, so the second Show reopens the same object and must
    // not centre it again.
    dialog->accept();
    Show();
    QCOMPARE(dialog->pos(), left_at);
}

KESTRAVO_UI_TEST_MAIN(AboutTest)

#include "ui_about_test.moc"
