// The main window driven as a user would: clicks, typing, pointer moves and
// timer ticks, with the dialogs answered by RecordingDialogs.

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPalette>
#include <QProgressDialog>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "files/posix_file.h"
#include "ui/about_dialog.h"
#include "ui/application.h"
#include "ui/main_window.h"
#include "ui/mnemonics.h"
#include "ui/plot.h"
#include "ui/table_menu.h"
#include "ui_test_support.h"

using kestravo::Tfrm_main;
using kestravo::testing::RecordingDialogs;

namespace {

std::vector<std::int16_t> Values(const Tfrm_main& w) { return {w.Table().begin(), w.Table().end()}; }

std::vector<std::int16_t> First(const Tfrm_main& w, std::size_t n) {
    auto v = Values(w);
    v.resize(std::min(n, v.size()));
    return v;
}

// A caption as it reads: its mnemonic's mark is no letter of it.
QString Shown(const QString& caption) { return kestravo::WithoutMnemonic(caption); }

bool IsWhite(QRgb p) { return (p & 0xFFFFFF) == 0xFFFFFF; }

bool IsBlack(QRgb p) { return (p & 0xFFFFFF) == 0; }

// Every pixel outside `box` is white.
bool WhiteOutside(const QImage& image, const QRect& box) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!box.contains(x, y) && !IsWhite(image.pixel(x, y))) return false;
    return true;
}

bool AnyDarkInside(const QImage& image, const QRect& box) {
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (image.valid(x, y) && !IsWhite(image.pixel(x, y))) return true;
    return false;
}

int DarkestGrey(const QImage& image, const QRect& box) {
    int darkest = 255;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (image.valid(x, y)) darkest = std::min(darkest, qGray(image.pixel(x, y)));
    return darkest;
}

int BlackPixels(const QImage& image, const QRect& box) {
    int black = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (image.valid(x, y) && IsBlack(image.pixel(x, y))) ++black;
    return black;
}

// Counts the progress dialogs that were shown.
class ProgressWatcher : public QObject {
public:
    int shown = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && qobject_cast<QProgressDialog*>(watched)) ++shown;
        return false;
    }
};

}  // namespace

class WindowTest : public QObject {
    Q_OBJECT

public:
    explicit WindowTest(RecordingDialogs& dialogs) : dialogs_(dialogs) {}

private slots:
    void init();
    void cleanup();

    void startsOnTheNormalPageWithTheInitialTexts();
    void layoutHasTheWindowSizesAndFollowsResizing();
    void focusMovesThroughTheFieldsInTheirOrder();
    void nothingHappensBeforeTheFirstTable();
    void generateOnTheNormalPageUsesOnlyTheSineFields();
    void generateOnTheAdvancedPageUsesOnlyCountAndFormula();
    void formulaFromTheListIsUsedAndTypedTextsNeverJoinIt();
    void fieldsAcceptLongTexts();
    void eachFailureShowsItsErrorBoxAndKeepsTheTable_data();
    void eachFailureShowsItsErrorBoxAndKeepsTheTable();
    void errorFromAClickOnTheWindowReachesTheBox();
    void koordsShowsThePointerInPlotCoordinates();
    void testRunsTheLetterThroughAFiveValueTable();
    void endTestRedrawsTheStaticPlot();
    void zeroSampleTableDuringATestKeepsItRunning();
    void saveWritesTheTableAndConfirms();
    void saveCancelledWritesNothing();
    void closingReleasesTheTable();
    void longGenerationShowsProgressAndCancelKeepsTheTable();
    void shortGenerationShowsNoProgress();
    void typedFormulaIsExactlyWhatWasTyped_data();
    void typedFormulaIsExactlyWhatWasTyped();
    void zeroSamplesLeaveTheLastPlotOnScreen_data();
    void zeroSamplesLeaveTheLastPlotOnScreen();
    void enterInTheProgressDialogDoesNotCancel();
    void escapeCancelsAsTheCancelButtonDoes_data();
    void escapeCancelsAsTheCancelButtonDoes();
    void closingDuringAGenerationCancelsItThenCloses();
    void theWindowTakesNoInputWhileAGenerationRuns();
    void canvasKeepsItsColoursUnderADarkPalette();
    void plotIsDrawnAtTheScreensPixelRatio();
    void plotTakesTheFocusByClick();
    void keyboardFocusShowsOnThePanelNotOnThePicture();
    void menuKeysOpenThePlotMenuAtItsCentre_data();
    void menuKeysOpenThePlotMenuAtItsCentre();
    void enterInAFieldGeneratesThatPagesTable_data();
    void enterInAFieldGeneratesThatPagesTable();
    void enterOnAFocusedButtonRunsIt_data();
    void enterOnAFocusedButtonRunsIt();
    void fieldsAreNamedByTheirLabels();
    void plotTellsAScreenReaderWhatItShows();
    void mnemonicsAreUniqueOnEachPage();
    void altAndAMnemonicReachItsControl_data();
    void altAndAMnemonicReachItsControl();
    void testStandsStillWhileATableIsMadeOrWritten_data();
    void testStandsStillWhileATableIsMadeOrWritten();
    void aStyleThatNeedsMoreRoomGrowsTheBottomPanel_data();
    void aStyleThatNeedsMoreRoomGrowsTheBottomPanel();

private:
    void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    void Generate() { Click(w->Button1); }
    void MovePointer(int x, int y);
    // Starts a formula-mode generation far too long to finish and hands its
    // progress dialog to `act` once it is up; false if it never came up.
    bool DuringALongGeneration(const std::function<void(QProgressDialog&)>& act);
    QString Title() const { return kestravo::ApplicationTitle(QCoreApplication::applicationFilePath()); }

    RecordingDialogs& dialogs_;
    std::unique_ptr<Tfrm_main> w;
};

void WindowTest::init() {
    dialogs_.Clear();
    w = std::make_unique<Tfrm_main>(dialogs_);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
}

void WindowTest::cleanup() { w.reset(); }

void WindowTest::MovePointer(int x, int y) {
    const QPointF local(x, y);
    QMouseEvent move(QEvent::MouseMove, local, w->output->mapToGlobal(local), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(w->output, &move);
}

bool WindowTest::DuringALongGeneration(const std::function<void(QProgressDialog&)>& act) {
    w->page->setCurrentWidget(w->adv);
    w->SetProgressDelay(std::chrono::milliseconds(0));
    // "1%x" is read as text for every sample, the slow way.
    w->ed_anzahl->setText(QStringLiteral("20000000"));
    w->ed_formel->setEditText(QStringLiteral("1%x"));
    bool acted = false;
    QTimer driver;
    connect(&driver, &QTimer::timeout, [&] {
        QProgressDialog* dialog = w->findChild<QProgressDialog*>();
        if (acted || !dialog || !dialog->isVisible()) return;
        acted = true;
        act(*dialog);
    });
    driver.start(0);
    Generate();
    return acted;
}

void WindowTest::startsOnTheNormalPageWithTheInitialTexts() {
    QCOMPARE(w->windowTitle(), QStringLiteral("Orvandel V1.0"));
    QCOMPARE(w->pn_top->text(), QStringLiteral("Kestravo V1.0"));
    QVERIFY(w->pn_top->font().italic());
    QCOMPARE(w->page->currentWidget(), w->normal);
    QCOMPARE(Shown(w->page->tabText(0)), QStringLiteral("Normal Options"));
    QCOMPARE(Shown(w->page->tabText(1)), QStringLiteral("Advanced Options"));
    QCOMPARE(w->GroupBox1->title(), QStringLiteral("Parameter"));
    QCOMPARE(w->GroupBox2->title(), QStringLiteral("Advanced parameters:"));

    const std::pair<const char*, const char*> fields[] = {
        {"ed_werte", "320"}, {"ed_amp", "30"},      {"ed_freq", "320/5"}, {"ed_phasenwinkel", "0"},
        {"ed_offset", "0"},  {"ed_daempfung", "0"}, {"ed_anzahl", "320"},
    };
    for (const auto& [name, text] : fields) {
        auto* edit = w->findChild<QLineEdit*>(QString::fromLatin1(name));
        QVERIFY2(edit, name);
        QCOMPARE(edit->text(), QString::fromLatin1(text));
    }
    const std::pair<const char*, const char*> labels[] = {
        {"Label1", "Values:"},      {"Amp", "Amplitude"},   {"Label2", "Frequency:"},
        {"Label3", "Angle:"},       {"Label4", "Offset"},   {"Label7", "Soften:"},
        {"Label5", "Values (%x):"}, {"Label6", "Formula:"}, {"koords", "koords"},
    };
    for (const auto& [name, text] : labels) {
        auto* label = w->findChild<QLabel*>(QString::fromLatin1(name));
        QVERIFY2(label, name);
        QCOMPARE(Shown(label->text()), QString::fromLatin1(text));
    }
    QCOMPARE(w->ed_formel->currentText(), QStringLiteral("10*sin(PI/90*%x)+5*cos(PI/30*%x)+15"));
    const QStringList list{
        "10*sin(PI/90*%x)+5*cos(PI/30*%x)+15",
        "30*sin(PI/(320/8)*%x)*exp(-%x/180)",
        "10*sin(PI/90*%x)+5*sin(PI/30*%x)+10*cos(PI/40*%x)",
        "5*sin(PI/(320/4)*%x)*4*sin(PI/(320/8)*%x)",
    };
    QCOMPARE(w->ed_formel->count(), list.size());
    for (int i = 0; i < list.size(); ++i) QCOMPARE(w->ed_formel->itemText(i), list[i]);
    QCOMPARE(Shown(w->Button1->text()), QStringLiteral("Generate"));
    QCOMPARE(Shown(w->btn_tst->text()), QStringLiteral("Test"));
    QCOMPARE(Shown(w->Button2->text()), QStringLiteral("About"));
    QCOMPARE(Shown(w->btn_save->text()), QStringLiteral("Save Data"));
    QCOMPARE(w->Timer1->interval(), 10);
    QVERIFY(!w->Timer1->isActive());
    QCOMPARE(w->Count(), 0);
}

void WindowTest::layoutHasTheWindowSizesAndFollowsResizing() {
    QCOMPARE(w->size(), QSize(568, 396));
    QCOMPARE(w->pn_top->geometry(), QRect(0, 0, 568, 41));
    QCOMPARE(QRect(w->output->mapTo(w.get(), QPoint(0, 0)), w->output->size()), QRect(1, 42, 566, 190));
    QCOMPARE(w->pn_bottom->geometry(), QRect(0, 233, 568, 163));
    QCOMPARE(w->page->geometry(), QRect(1, 1, 434, 161));
    QCOMPARE(w->pn_func->width(), 132);
    QCOMPARE(w->GroupBox1->geometry(), QRect(8, 8, 400, 121));
    QCOMPARE(w->ed_werte->geometry(), QRect(8, 40, 57, 21));
    QCOMPARE(w->ed_daempfung->geometry(), QRect(176, 88, 57, 21));
    // Fusion draws the combo box one pixel taller than its place; the box
    // holds it as it is.
    QCOMPARE(w->ed_formel->geometry(),
             QRect(8, 88, 377, std::max(21, w->ed_formel->minimumSizeHint().height())));
    QCOMPARE(w->pn_bottom->height(), 163);
    QCOMPARE(w->Amp->pos(), QPoint(98, 24));
    QCOMPARE(w->koords->pos(), QPoint(8, 8));
    QCOMPARE(w->btn_save->geometry(), QRect(8, 128, 113, 25));

    Generate();
    QCOMPARE(w->output->Canvas().size(), QSize(566, 190));
    w->resize(900, 600);
    QCoreApplication::processEvents();
    QCOMPARE(w->pn_top->height(), 41);
    QCOMPARE(w->pn_bottom->height(), 163);
    QCOMPARE(w->pn_func->width(), 132);
    QCOMPARE(w->output->size(), QSize(898, 394));
    // The canvas follows, with the zero line at the new half height.
    QCOMPARE(w->output->Canvas().size(), QSize(898, 394));
    QVERIFY(IsBlack(w->output->Canvas().pixel(897, 197)));
    QVERIFY(IsBlack(w->output->Canvas().pixel(29, 197 + 30)));
}

void WindowTest::focusMovesThroughTheFieldsInTheirOrder() {
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    QCOMPARE(QApplication::focusWidget(), w->ed_werte);
    const auto order = [](std::initializer_list<QWidget*> widgets) { return std::vector<QWidget*>(widgets); };
    const auto tab_through = [&](QWidget* first, const std::vector<QWidget*>& expected) {
        first->setFocus();
        for (QWidget* next : expected) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
    };
    tab_through(w->ed_werte, order({w->ed_amp, w->ed_freq, w->ed_phasenwinkel, w->ed_offset, w->ed_daempfung,
                                    w->btn_save, w->Button1, w->btn_tst, w->Button2, w->output}));
    w->page->setCurrentWidget(w->adv);
    tab_through(w->ed_formel, order({w->ed_anzahl, w->btn_save}));
}

void WindowTest::nothingHappensBeforeTheFirstTable() {
    // The panel's colour shows where the plot will be.
    QVERIFY(!w->output->HasCanvas());
    const QImage middle = w->pn_middl->grab().toImage();
    QCOMPARE(middle.pixelColor(100, 100), w->pn_middl->palette().color(QPalette::Button));

    Click(w->btn_tst);
    QCOMPARE(Shown(w->btn_tst->text()), QStringLiteral("Test"));
    QVERIFY(!w->Timer1->isActive());
    Click(w->btn_save);
    QVERIFY(dialogs_.save_started_from.isEmpty());
    QVERIFY(dialogs_.messages.empty());
    // A tick without a table draws nothing.
    w->Timer1Timer();
    QVERIFY(!w->output->HasCanvas());
    QVERIFY(dialogs_.errors.empty());
}

void WindowTest::generateOnTheNormalPageUsesOnlyTheSineFields() {
    w->ed_anzahl->setText(QStringLiteral("abc"));
    w->ed_formel->setEditText(QStringLiteral("1/0"));
    Generate();
    QVERIFY(dialogs_.errors.empty());
    QCOMPARE(w->Count(), 320);
    QCOMPARE(First(*w, 12), (std::vector<std::int16_t>{0, 1, 3, 4, 6, 7, 9, 10, 11, 13, 14, 15}));
    QCOMPARE(w->Table()[29], 30);
    QCOMPARE(w->Table()[93], -30);

    // h = 95: value 30 at y = 125, value -30 at y = 65, the zero line across.
    const QImage& canvas = w->output->Canvas();
    QCOMPARE(canvas.size(), QSize(566, 190));
    QVERIFY(IsBlack(canvas.pixel(29, 125)));
    QVERIFY(IsWhite(canvas.pixel(29, 124)));
    QVERIFY(IsWhite(canvas.pixel(29, 126)));
    QVERIFY(IsBlack(canvas.pixel(93, 65)));
    QVERIFY(IsBlack(canvas.pixel(0, 95)));
    QVERIFY(IsBlack(canvas.pixel(565, 95)));
    QVERIFY(IsWhite(canvas.pixel(400, 94)));
    // Past the table's 320 samples only the zero line is drawn.
    QVERIFY(IsWhite(canvas.pixel(400, 125)));
}

void WindowTest::generateOnTheAdvancedPageUsesOnlyCountAndFormula() {
    w->ed_werte->setText(QStringLiteral("abc"));
    w->ed_freq->setText(QStringLiteral("0"));
    w->page->setCurrentWidget(w->adv);
    Generate();
    QVERIFY(dialogs_.errors.empty());
    QCOMPARE(w->Count(), 320);
    QCOMPARE(First(*w, 10), (std::vector<std::int16_t>{20, 20, 21, 21, 21, 21, 21, 21, 21, 21}));
    QVERIFY(IsBlack(w->output->Canvas().pixel(0, 95 + 20)));

    w->ed_anzahl->setText(QStringLiteral("$10"));
    w->ed_formel->setEditText(QStringLiteral("%x*%X"));
    Generate();
    QCOMPARE(Values(*w), (std::vector<std::int16_t>{0, 1, 4, 9, 16, 25, 36, 49, 64, 81, 100, 121, 144, 169, 196, 225}));
}

void WindowTest::formulaFromTheListIsUsedAndTypedTextsNeverJoinIt() {
    w->page->setCurrentWidget(w->adv);
    w->ed_formel->setCurrentIndex(1);
    QCOMPARE(w->ed_formel->currentText(), QStringLiteral("30*sin(PI/(320/8)*%x)*exp(-%x/180)"));
    Generate();
    QCOMPARE(First(*w, 10), (std::vector<std::int16_t>{0, 2, 5, 7, 9, 11, 13, 15, 17, 19}));

    w->ed_formel->lineEdit()->selectAll();
    QTest::keyClicks(w->ed_formel->lineEdit(), QStringLiteral("7"));
    QTest::keyClick(w->ed_formel->lineEdit(), Qt::Key_Return);
    QCOMPARE(w->ed_formel->count(), 4);
    QCOMPARE(w->ed_formel->currentText(), QStringLiteral("7"));
    Generate();
    QCOMPARE(Values(*w), std::vector<std::int16_t>(320, 7));
}

void WindowTest::fieldsAcceptLongTexts() {
    // 20001 terms, far beyond Qt's default cap of 32767 characters.
    QString sum = QStringLiteral("0");
    for (int i = 0; i < 20000; ++i) sum += QStringLiteral("+0");
    w->ed_offset->setText(sum);
    QCOMPARE(w->ed_offset->text().size(), sum.size());
    w->ed_formel->setEditText(sum + QStringLiteral("+%x"));
    QCOMPARE(w->ed_formel->currentText().size(), sum.size() + 3);
    Generate();
    QVERIFY(dialogs_.errors.empty());
    QCOMPARE(w->Count(), 320);
}

void WindowTest::eachFailureShowsItsErrorBoxAndKeepsTheTable_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    const QString parens(1'000'000, QLatin1Char('('));
    const QString too_deep = QStringLiteral("Formula nested too deeply: more than 256 levels of parentheses.");
    // Sine fields are read before anything changes; formula mode fails at a
    // sample, or at the count before any.
    // clang-format off
    QTest::newRow("syntax") << "ed_amp" << "30*foo" << "\"foo\" unknown.";
    QTest::newRow("bracket") << "ed_phasenwinkel" << "(1" << "\")\" expected.";
    QTest::newRow("zero divide") << "ed_freq" << "0" << "Gleitkommadivision durch Null.";
    QTest::newRow("overflow") << "ed_offset" << "exp(100000)" << "Gleitkommaüberlauf.";
    QTest::newRow("invalid op") << "ed_daempfung" << "ln(0-1)" << "Ungültige Gleitkommaoperation.";
    QTest::newRow("count not an integer") << "ed_anzahl" << "abc" << "'abc' ist kein gültiger Integerwert.";
    QTest::newRow("count with a blank") << "ed_anzahl" << "320 " << "'320 ' ist kein gültiger Integerwert.";
    QTest::newRow("sample 7 divides by zero") << "ed_formel" << "1/(%x-7)" << "Gleitkommadivision durch Null.";
    QTest::newRow("negative sine count") << "ed_werte" << "-1" << "Values: the count must not be negative.";
    QTest::newRow("sine count, low 32 bits negative")
        << "ed_werte" << "4294967295" << "Values: the count must not be negative.";
    QTest::newRow("negative formula count") << "ed_anzahl" << "-1" << "Values (%x): the count must not be negative.";
    QTest::newRow("empty sine field") << "ed_offset" << "" << "\"( or )\" expected.";
    QTest::newRow("deep sine field") << "ed_daempfung" << parens << too_deep;
    QTest::newRow("deep formula") << "ed_formel" << QStringLiteral("%x+") + parens << too_deep;
    QTest::newRow("missing folder") << "save" << "no-such-folder/table.bin" << "Ungültiger Dateiname.";
    QTest::newRow("a folder") << "save" << "." << "Dateizugriff verweigert.";
    // clang-format on
}

void WindowTest::eachFailureShowsItsErrorBoxAndKeepsTheTable() {
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, message);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());

    auto* edit = w->findChild<QLineEdit*>(field);
    const bool formula_page = field == QLatin1String("ed_anzahl") || field == QLatin1String("ed_formel");
    w->page->setCurrentWidget(formula_page ? w->adv : w->normal);
    Generate();
    const auto table = Values(*w);
    const QImage plot = w->output->Canvas().copy();
    QVERIFY(!table.empty());

    QString good;
    if (field == QLatin1String("save")) {
        dialogs_.save_answer = folder.filePath(text);
        Click(w->btn_save);
    } else if (field == QLatin1String("ed_formel")) {
        good = w->ed_formel->currentText();
        w->ed_formel->setEditText(text);
        Generate();
    } else {
        QVERIFY(edit);
        good = edit->text();
        edit->setText(text);
        Generate();
    }
    QCOMPARE(dialogs_.errors.size(), 1u);
    QCOMPARE(dialogs_.errors[0].title, Title());
    QCOMPARE(dialogs_.errors[0].text, message);
    QVERIFY(dialogs_.messages.empty());
    QCOMPARE(Values(*w), table);
    QCOMPARE(w->output->Canvas(), plot);

    // Still usable: the good text generates the same table again.
    if (edit) edit->setText(good);
    if (field == QLatin1String("ed_formel")) w->ed_formel->setEditText(good);
    Generate();
    QCOMPARE(dialogs_.errors.size(), 1u);
    QCOMPARE(Values(*w), table);
}

void WindowTest::errorFromAClickOnTheWindowReachesTheBox() {
    // The whole way a real click takes, from the window system's event
    // through Qt's delivery to the button, twice: the first failure must
    // leave Qt's state sound for the next one.
    w->ed_freq->setText(QStringLiteral("0"));
    const QPoint at = w->Button1->mapTo(w.get(), w->Button1->rect().center());
    for (int time = 1; time <= 2; ++time) {
        QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {}, at);
        QCOMPARE(dialogs_.errors.size(), static_cast<std::size_t>(time));
        QCOMPARE(dialogs_.errors.back().text, QStringLiteral("Gleitkommadivision durch Null."));
    }
    QVERIFY(!w->Button1->isDown());
    w->ed_freq->setText(QStringLiteral("320/5"));
    QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {}, at);
    QCOMPARE(w->Count(), 320);
}

void WindowTest::koordsShowsThePointerInPlotCoordinates() {
    // Before any table, too.
    MovePointer(10, 65);
    QCOMPARE(w->koords->text(), QStringLiteral("X:10 - Y:30"));
    Generate();
    MovePointer(29, 125);
    QCOMPARE(w->koords->text(), QStringLiteral("X:29 - Y:-30"));
    MovePointer(565, 95);
    QCOMPARE(w->koords->text(), QStringLiteral("X:565 - Y:0"));
}

void WindowTest::testRunsTheLetterThroughAFiveValueTable() {
    w->page->setCurrentWidget(w->adv);
    w->ed_anzahl->setText(QStringLiteral("5"));
    w->ed_formel->setEditText(QStringLiteral("%x*20"));
    Generate();
    Click(w->btn_tst);
    QCOMPARE(Shown(w->btn_tst->text()), QStringLiteral("End Test"));
    QVERIFY(w->Timer1->isActive());
    QCOMPARE(w->Offset(), 0);

    const QFontMetrics metrics(w->output->font());
    const int letter_width = metrics.horizontalAdvance(QLatin1Char('a'));
    const int letter_height = metrics.height();
    // Tick k shows sample (k - 1) mod 5 in column 0, the only tenth column.
    const int shown[] = {0, 1, 2, 3, 4, 0};
    const int offset_after[] = {1, 2, 3, 4, 5, 1};
    for (int tick = 0; tick < 6; ++tick) {
        w->Timer1Timer();
        QCOMPARE(w->Offset(), offset_after[tick]);
        const QRect box(0, 95 + 20 * shown[tick], letter_width, letter_height);
        const QImage& canvas = w->output->Canvas();
        QVERIFY2(AnyDarkInside(canvas, box), qPrintable(QStringLiteral("tick %1").arg(tick + 1)));
        QVERIFY2(WhiteOutside(canvas, box), qPrintable(QStringLiteral("tick %1").arg(tick + 1)));
    }
}

void WindowTest::endTestRedrawsTheStaticPlot() {
    Generate();
    const QImage plot = w->output->Canvas().copy();
    Click(w->btn_tst);
    w->Timer1Timer();
    w->Timer1Timer();
    QVERIFY(w->output->Canvas() != plot);
    QVERIFY(IsWhite(w->output->Canvas().pixel(300, 95)));  // no zero line while animating
    Click(w->btn_tst);
    QCOMPARE(Shown(w->btn_tst->text()), QStringLiteral("Test"));
    QVERIFY(!w->Timer1->isActive());
    QCOMPARE(w->output->Canvas(), plot);
    // Starting again begins at offset 0.
    Click(w->btn_tst);
    QCOMPARE(w->Offset(), 0);
}

void WindowTest::zeroSampleTableDuringATestKeepsItRunning() {
    w->page->setCurrentWidget(w->adv);
    w->ed_anzahl->setText(QStringLiteral("5"));
    w->ed_formel->setEditText(QStringLiteral("%x*20"));
    Generate();
    Click(w->btn_tst);
    w->Timer1Timer();
    w->Timer1Timer();
    QCOMPARE(w->Offset(), 2);

    w->ed_anzahl->setText(QStringLiteral("0"));
    Generate();
    QCOMPARE(w->Count(), 0);
    const QImage frame = w->output->Canvas().copy();
    w->Timer1Timer();
    QCOMPARE(w->Offset(), 2);
    QCOMPARE(w->output->Canvas(), frame);
    Click(w->btn_tst);
    QCOMPARE(Shown(w->btn_tst->text()), QStringLiteral("End Test"));
    QVERIFY(w->Timer1->isActive());

    // A table again: the animation goes on from the kept offset.
    w->ed_anzahl->setText(QStringLiteral("5"));
    Generate();
    w->Timer1Timer();
    QCOMPARE(w->Offset(), 3);
    QVERIFY(AnyDarkInside(w->output->Canvas(), QRect(0, 95 + 40, 4, 20)));
    QVERIFY(dialogs_.errors.empty());
}

void WindowTest::saveWritesTheTableAndConfirms() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("sine.bin"));
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(5000, 'x'));  // replaced without a question
    }
    Generate();
    const auto before = Values(*w);
    dialogs_.save_answer = path;
    Click(w->btn_save);
    QCOMPARE(dialogs_.save_started_from, QStringList{QString()});
    QCOMPARE(dialogs_.messages.size(), 1u);
    QCOMPARE(dialogs_.messages[0].title, Title());
    QCOMPARE(dialogs_.messages[0].text, QStringLiteral("Sinusdate succesfully saved."));
    QVERIFY(dialogs_.errors.empty());

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QCOMPARE(bytes.size(), 640);
    QCOMPARE(bytes.left(8), QByteArray::fromHex("0000000100030004"));
    QCOMPARE(bytes.mid(186, 2), QByteArray::fromHex("FFE2"));
    QCOMPARE(Values(*w), before);

    // The dialog starts from the previous name the next time.
    Click(w->btn_save);
    QCOMPARE(dialogs_.save_started_from, (QStringList{QString(), path}));
    QCOMPARE(dialogs_.messages.size(), 2u);
}

void WindowTest::saveCancelledWritesNothing() {
    Generate();
    dialogs_.save_answer.clear();
    Click(w->btn_save);
    QCOMPARE(dialogs_.save_started_from.size(), 1);
    QVERIFY(dialogs_.messages.empty());
    QVERIFY(dialogs_.errors.empty());

    // A zero-sample table is no table: no dialog at all.
    w->page->setCurrentWidget(w->adv);
    w->ed_anzahl->setText(QStringLiteral("0"));
    Generate();
    Click(w->btn_save);
    QCOMPARE(dialogs_.save_started_from.size(), 1);
}

void WindowTest::closingReleasesTheTable() {
    Generate();
    Click(w->btn_tst);
    w->close();
    QCOMPARE(w->Count(), 0);
    QVERIFY(w->Table().empty());
    const QImage last = w->output->Canvas().copy();
    w->Timer1Timer();
    QCOMPARE(w->output->Canvas(), last);
}

void WindowTest::longGenerationShowsProgressAndCancelKeepsTheTable() {
    w->page->setCurrentWidget(w->adv);
    Generate();
    const auto table = Values(*w);
    const QImage plot = w->output->Canvas().copy();

    ProgressWatcher watcher;
    qApp->installEventFilter(&watcher);
    w->SetProgressDelay(std::chrono::milliseconds(0));
    // Far too many samples to finish: only Cancel ends it. "1%x" is read as
    // text for every sample, the slow way.
    w->ed_anzahl->setText(QStringLiteral("20000000"));
    w->ed_formel->setEditText(QStringLiteral("1%x"));
    bool cancelled = false;
    QTimer cancel;
    connect(&cancel, &QTimer::timeout, [&] {
        for (QProgressDialog* dialog : w->findChildren<QProgressDialog*>()) {
            if (dialog->isVisible() && !cancelled) {
                cancelled = true;
                QTest::mouseClick(dialog->findChild<QPushButton*>(), Qt::LeftButton);
            }
        }
    });
    cancel.start(0);
    Generate();
    cancel.stop();
    qApp->removeEventFilter(&watcher);

    QVERIFY(cancelled);
    QCOMPARE(watcher.shown, 1);
    QVERIFY(dialogs_.errors.empty());
    QCOMPARE(Values(*w), table);
    QCOMPARE(w->output->Canvas(), plot);
    QVERIFY(w->findChildren<QProgressDialog*>().isEmpty());
}

void WindowTest::shortGenerationShowsNoProgress() {
    ProgressWatcher watcher;
    qApp->installEventFilter(&watcher);
    Generate();
    w->page->setCurrentWidget(w->adv);
    Generate();
    qApp->removeEventFilter(&watcher);
    QCOMPARE(watcher.shown, 0);
    QCOMPARE(w->Count(), 320);
}

void WindowTest::typedFormulaIsExactlyWhatWasTyped_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("value");
    // Each is the beginning of a list entry, which a completer would offer.
    QTest::newRow("10") << "10" << 10;
    QTest::newRow("30") << "30" << 30;
    QTest::newRow("5") << "5" << 5;
}

void WindowTest::typedFormulaIsExactlyWhatWasTyped() {
    QFETCH(QString, typed);
    QFETCH(int, value);
    w->page->setCurrentWidget(w->adv);
    w->ed_anzahl->setText(QStringLiteral("4"));
    QLineEdit* edit = w->ed_formel->lineEdit();
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, typed);
    QCOMPARE(w->ed_formel->currentText(), typed);
    Generate();
    QVERIFY(dialogs_.errors.empty());
    QCOMPARE(Values(*w), std::vector<std::int16_t>(4, static_cast<std::int16_t>(value)));
}

void WindowTest::zeroSamplesLeaveTheLastPlotOnScreen_data() {
    QTest::addColumn<bool>("formula_page");
    QTest::newRow("sine mode") << false;
    QTest::newRow("formula mode") << true;
}

void WindowTest::zeroSamplesLeaveTheLastPlotOnScreen() {
    QFETCH(bool, formula_page);
    w->page->setCurrentWidget(formula_page ? w->adv : w->normal);
    Generate();
    QCOMPARE(w->Count(), 320);
    const QImage plot = w->output->Canvas().copy();
    (formula_page ? w->ed_anzahl : w->ed_werte)->setText(QStringLiteral("0"));
    Generate();
    QVERIFY(dialogs_.errors.empty());
    QCOMPARE(w->Count(), 0);
    QCOMPARE(w->output->Canvas(), plot);
}

void WindowTest::enterInTheProgressDialogDoesNotCancel() {
    w->page->setCurrentWidget(w->adv);
    w->SetProgressDelay(std::chrono::milliseconds(0));
    // Far too many samples to finish: only Cancel ends it.
    w->ed_anzahl->setText(QStringLiteral("20000000"));
    w->ed_formel->setEditText(QStringLiteral("1%x"));
    enum class Step { WaitForDialog, PressedEnter, Done } step = Step::WaitForDialog;
    bool alive_after_enter = false;
    QTimer driver;
    connect(&driver, &QTimer::timeout, [&] {
        QProgressDialog* dialog = w->findChild<QProgressDialog*>();
        if (!dialog || !dialog->isVisible()) return;
        auto* cancel = dialog->findChild<QPushButton*>();
        if (step == Step::WaitForDialog) {
            // Where the focus sits when the dialog comes up: on Cancel.
            cancel->setFocus();
            QTest::keyClick(dialog, Qt::Key_Return);
            QTest::keyClick(dialog, Qt::Key_Enter);
            step = Step::PressedEnter;
        } else if (step == Step::PressedEnter) {
            alive_after_enter = !dialog->wasCanceled();
            QTest::mouseClick(cancel, Qt::LeftButton);
            step = Step::Done;
        }
    });
    driver.start(0);
    Generate();
    driver.stop();
    QCOMPARE(step, Step::Done);
    QVERIFY(alive_after_enter);
    QVERIFY(dialogs_.errors.empty());
}

void WindowTest::escapeCancelsAsTheCancelButtonDoes_data() {
    QTest::addColumn<bool>("focus_on_cancel");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Escape on the dialog") << false << int(Qt::Key_Escape) << int(Qt::NoModifier);
    QTest::newRow("Escape on the Cancel button") << true << int(Qt::Key_Escape) << int(Qt::NoModifier);
    QTest::newRow("Cancel's mnemonic") << false << int(Qt::Key_C) << int(Qt::AltModifier);
}

void WindowTest::escapeCancelsAsTheCancelButtonDoes() {
    QFETCH(bool, focus_on_cancel);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    w->page->setCurrentWidget(w->adv);
    Generate();
    const auto table = Values(*w);
    const QImage plot = w->output->Canvas().copy();
    const bool acted = DuringALongGeneration([&](QProgressDialog& dialog) {
        // It comes up active, as a dialog the user may answer by key.
        QTRY_COMPARE(QApplication::activeWindow(), &dialog);
        QWidget* target = &dialog;
        if (focus_on_cancel) {
            target = dialog.findChild<QPushButton*>();
            target->setFocus();
        }
        QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    });
    QVERIFY(acted);
    QVERIFY(dialogs_.errors.empty());
    QCOMPARE(Values(*w), table);
    QCOMPARE(w->output->Canvas(), plot);
    QVERIFY(w->findChildren<QProgressDialog*>().isEmpty());
}

void WindowTest::closingDuringAGenerationCancelsItThenCloses() {
    Generate();
    QVERIFY(DuringALongGeneration([&](QProgressDialog&) { w->windowHandle()->close(); }));
    // Cancelled, not finished: the 20000000 samples never became the table.
    QTRY_VERIFY(!w->isVisible());
    QCOMPARE(w->Count(), 0);
    QVERIFY(dialogs_.errors.empty());
}

void WindowTest::theWindowTakesNoInputWhileAGenerationRuns() {
    Generate();
    QVERIFY(DuringALongGeneration([&](QProgressDialog& dialog) {
        // As behind a modal dialog: no second generation, no test, no typing.
        Click(w->btn_tst);
        Click(w->Button1);
        QTest::keyClicks(w->ed_anzahl, QStringLiteral("9"));
        QTest::mouseClick(dialog.findChild<QPushButton*>(), Qt::LeftButton);
    }));
    QVERIFY(!w->Timer1->isActive());
    QCOMPARE(w->ed_anzahl->text(), QStringLiteral("20000000"));
    QCOMPARE(w->Count(), 320);
    QVERIFY(dialogs_.errors.empty());
}

void WindowTest::canvasKeepsItsColoursUnderADarkPalette() {
    // Fusion with a dark palette: light text on dark windows, as a dark
    // desktop gives.
    struct Restore {
        QString style = QApplication::style()->name();
        QPalette palette = QApplication::palette();
        ~Restore() {
            QApplication::setStyle(style);
            QApplication::setPalette(palette);
        }
    } restore;
    QApplication::setStyle(QStringLiteral("Fusion"));
    QPalette dark;
    for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button}) dark.setColor(role, QColor(40, 40, 40));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(role, QColor(220, 220, 220));
    QApplication::setPalette(dark);
    QTRY_COMPARE(w->output->palette().color(QPalette::WindowText), QColor(220, 220, 220));

    w->page->setCurrentWidget(w->adv);
    w->ed_anzahl->setText(QStringLiteral("5"));
    w->ed_formel->setEditText(QStringLiteral("%x*20"));
    Generate();
    const QImage& canvas = w->output->Canvas();
    QVERIFY(IsWhite(canvas.pixel(300, 50)));
    QVERIFY(IsBlack(canvas.pixel(300, 95)));
    QVERIFY(IsBlack(canvas.pixel(1, 95 + 20)));

    Click(w->btn_tst);
    w->Timer1Timer();
    const QFontMetrics metrics(w->output->font());
    const QRect box(0, 95, metrics.horizontalAdvance(QLatin1Char('a')), metrics.height());
    // The letter in black, not in the palette's light text colour.
    QVERIFY2(DarkestGrey(w->output->Canvas(), box) < 64,
             qPrintable(QString::number(DarkestGrey(w->output->Canvas(), box))));
    QVERIFY(WhiteOutside(w->output->Canvas(), box));
}

void WindowTest::plotIsDrawnAtTheScreensPixelRatio() {
    // Run with QT_SCALE_FACTOR set (tests/CMakeLists.txt); 1 without.
    const qreal ratio = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? qgetenv("QT_SCALE_FACTOR").toDouble() : 1.0;
    QCOMPARE(w->output->devicePixelRatioF(), ratio);
    // The logical geometry does not move.
    QCOMPARE(QRect(w->output->mapTo(w.get(), QPoint(0, 0)), w->output->size()), QRect(1, 42, 566, 190));

    Generate();
    const QImage& canvas = w->output->Canvas();
    QCOMPARE(canvas.devicePixelRatio(), ratio);
    QCOMPARE(canvas.size(), QSize(std::ceil(566 * ratio), std::ceil(190 * ratio)));
    // The device pixels of one logical pixel, its edges rounded: neighbours
    // share an edge, so that cells tile the canvas without gaps.
    const auto edge = [&](int v) { return static_cast<int>(std::floor(v * ratio + 0.5)); };
    const auto cell = [&](int x, int y) { return QRect(QPoint(edge(x), edge(y)), QPoint(edge(x + 1) - 1, edge(y + 1) - 1)); };
    const auto area = [](const QRect& r) { return r.width() * r.height(); };
    // A sample fills its cell, and its neighbours above and below stay white.
    for (const QPoint sample : {QPoint(29, 125), QPoint(93, 65), QPoint(0, 95)}) {
        QCOMPARE(BlackPixels(canvas, cell(sample.x(), sample.y())), area(cell(sample.x(), sample.y())));
        if (sample.y() != 95) {
            QCOMPARE(BlackPixels(canvas, cell(sample.x(), sample.y() - 1)), 0);
            QCOMPARE(BlackPixels(canvas, cell(sample.x(), sample.y() + 1)), 0);
        }
    }
    // The zero line is one logical pixel thick and whole across the image
    // (column 400 lies past the 320 samples).
    const QRect zero_line(QPoint(0, edge(95)), QPoint(edge(566) - 1, edge(96) - 1));
    QCOMPARE(BlackPixels(canvas, zero_line), area(zero_line));
    QCOMPARE(BlackPixels(canvas, cell(400, 94)) + BlackPixels(canvas, cell(400, 96)), 0);
    // Nothing else is black: the curve is as heavy as at ratio 1.
    int expected = area(zero_line);
    for (int x = 0; x < w->Count(); ++x)
        if (w->Table()[x] != 0) expected += area(cell(x, 95 + w->Table()[x]));
    QCOMPARE(BlackPixels(canvas, canvas.rect()), expected);
    // Shown as it is, not scaled again.
    const QImage shown = w->output->grab().toImage();
    QCOMPARE(shown.devicePixelRatio(), ratio);
    QCOMPARE(shown.convertToFormat(QImage::Format_RGB32).copy(0, 0, edge(566), edge(190)),
             canvas.copy(0, 0, edge(566), edge(190)));

    // The letter at the screen's resolution: scaled up from one pixel per
    // logical pixel, every ratio x ratio block would be of one colour.
    w->page->setCurrentWidget(w->adv);
    w->ed_anzahl->setText(QStringLiteral("5"));
    w->ed_formel->setEditText(QStringLiteral("0"));
    Generate();
    Click(w->btn_tst);
    w->Timer1Timer();
    const QImage& frame = w->output->Canvas();
    const QFontMetrics metrics(w->output->font());
    const QRect box =
        cell(0, 95).united(cell(metrics.horizontalAdvance(QLatin1Char('a')) - 1, 95 + metrics.height() - 1));
    QVERIFY(DarkestGrey(frame, box) < 64);
    const int step = static_cast<int>(ratio);
    if (step >= 2 && step == ratio) {
        bool finer = false;
        for (int y = box.top(); y + step - 1 <= box.bottom(); y += step)
            for (int x = box.left(); x + step - 1 <= box.right(); x += step)
                for (int dy = 0; dy < step; ++dy)
                    for (int dx = 0; dx < step; ++dx)
                        if (frame.pixel(x + dx, y + dy) != frame.pixel(x, y)) finer = true;
        QVERIFY(finer);
    }
}

void WindowTest::plotTakesTheFocusByClick() {
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    w->ed_amp->setFocus();
    QTest::mouseClick(w->output, Qt::LeftButton, {}, QPoint(100, 100));
    QCOMPARE(QApplication::focusWidget(), w->output);
}

void WindowTest::keyboardFocusShowsOnThePanelNotOnThePicture() {
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    Generate();
    const QImage plot = w->output->Canvas().copy();
    const QColor highlight = w->pn_middl->palette().color(QPalette::Highlight);
    const auto border = [&] {
        const QImage panel = w->pn_middl->grab().toImage();
        int lit = 0;
        for (int x = 0; x < panel.width(); ++x) lit += (panel.pixelColor(x, 0) == highlight) + (panel.pixelColor(x, panel.height() - 1) == highlight);
        for (int y = 1; y + 1 < panel.height(); ++y) lit += (panel.pixelColor(0, y) == highlight) + (panel.pixelColor(panel.width() - 1, y) == highlight);
        return lit;
    };
    const int all = 2 * 568 + 2 * 190;
    QCOMPARE(border(), 0);
    // By Tab: the panel's border takes the highlight, every data pixel
    // stays the table's.
    w->output->setFocus(Qt::TabFocusReason);
    QCOMPARE(border(), all);
    QCOMPARE(w->output->grab().toImage().convertToFormat(QImage::Format_RGB32), plot);
    QCOMPARE(w->output->Canvas(), plot);
    // Gone with the focus.
    w->ed_amp->setFocus(Qt::TabFocusReason);
    QCOMPARE(border(), 0);
    // By a click: no highlight, as a focus frame shows only for the keyboard.
    QTest::mouseClick(w->output, Qt::LeftButton, {}, QPoint(300, 50));
    QCOMPARE(QApplication::focusWidget(), w->output);
    QCOMPARE(border(), 0);
}

void WindowTest::menuKeysOpenThePlotMenuAtItsCentre_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Menu") << int(Qt::Key_Menu) << int(Qt::NoModifier);
    QTest::newRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier);
}

void WindowTest::menuKeysOpenThePlotMenuAtItsCentre() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    Generate();
    w->output->setFocus();
    QTest::keyClick(w->output, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QVERIFY(w->pm_table->isVisible());
    QCOMPARE(w->pm_table->pos(), w->output->mapToGlobal(w->output->rect().center()));
    QVERIFY(w->pm_table->mi_export->isEnabled());
    // A second request while it shows opens no second menu.
    QTest::keyClick(w->output, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    w->pm_table->hide();
    // A plain F10 is no menu key.
    QTest::keyClick(w->output, Qt::Key_F10);
    QVERIFY(!w->pm_table->isVisible());
}

void WindowTest::enterInAFieldGeneratesThatPagesTable_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("count");
    // The normal page makes 7 values, the advanced page 5.
    for (const char* field : {"ed_werte", "ed_amp", "ed_freq", "ed_phasenwinkel", "ed_offset", "ed_daempfung"})
        QTest::newRow(field) << field << int(Qt::Key_Return) << 7;
    QTest::newRow("ed_daempfung, keypad Enter") << "ed_daempfung" << int(Qt::Key_Enter) << 7;
    QTest::newRow("ed_anzahl") << "ed_anzahl" << int(Qt::Key_Return) << 5;
    QTest::newRow("ed_formel") << "ed_formel" << int(Qt::Key_Return) << 5;
}

void WindowTest::enterInAFieldGeneratesThatPagesTable() {
    QFETCH(QString, field);
    QFETCH(int, key);
    QFETCH(int, count);
    w->ed_werte->setText(QStringLiteral("7"));
    w->ed_anzahl->setText(QStringLiteral("5"));
    QWidget* edit = field == QLatin1String("ed_formel") ? w->ed_formel->lineEdit() : w->findChild<QLineEdit*>(field);
    QVERIFY(edit);
    w->page->setCurrentWidget(count == 5 ? w->adv : w->normal);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    QVERIFY(dialogs_.errors.empty());
    QCOMPARE(w->Count(), count);
    QVERIFY(w->output->HasCanvas());
}

void WindowTest::enterOnAFocusedButtonRunsIt_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    QTest::newRow("Generate, Return") << "Button1" << int(Qt::Key_Return);
    QTest::newRow("Generate, keypad Enter") << "Button1" << int(Qt::Key_Enter);
    QTest::newRow("Test") << "btn_tst" << int(Qt::Key_Return);
    QTest::newRow("Save Data") << "btn_save" << int(Qt::Key_Return);
    QTest::newRow("About") << "Button2" << int(Qt::Key_Return);
}

void WindowTest::enterOnAFocusedButtonRunsIt() {
    QFETCH(QString, button);
    QFETCH(int, key);
    w->ed_werte->setText(QStringLiteral("7"));
    if (button != QLatin1String("Button1")) Generate();
    auto* target = w->findChild<QPushButton*>(button);
    QVERIFY(target);
    target->setFocus();
    bool about_shown = false;
    if (button == QLatin1String("Button2"))
        QTimer::singleShot(0, &w->About(), [&] {
            about_shown = w->About().isVisible();
            w->About().reject();
        });
    QTest::keyClick(target, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    if (button == QLatin1String("Button1")) QCOMPARE(w->Count(), 7);
    if (button == QLatin1String("btn_tst")) QCOMPARE(Shown(w->btn_tst->text()), QStringLiteral("End Test"));
    if (button == QLatin1String("btn_save")) QCOMPARE(dialogs_.save_started_from.size(), 1);
    if (button == QLatin1String("Button2")) QVERIFY(about_shown);
}

void WindowTest::fieldsAreNamedByTheirLabels() {
    // As a screen reader asks: each field by its label, not by its group
    // box, and labelled by it; the text in the formula's box by "Formula:".
    // The box itself is named by its text, as Qt names combo boxes here.
    const std::tuple<QWidget*, QLabel*, const char*> fields[] = {
        {w->ed_werte, w->Label1, "Values:"},     {w->ed_amp, w->Amp, "Amplitude"},
        {w->ed_freq, w->Label2, "Frequency:"},   {w->ed_phasenwinkel, w->Label3, "Angle:"},
        {w->ed_offset, w->Label4, "Offset"},     {w->ed_daempfung, w->Label7, "Soften:"},
        {w->ed_anzahl, w->Label5, "Values (%x):"}, {w->ed_formel, w->Label6, nullptr},
        {w->ed_formel->lineEdit(), nullptr, "Formula:"},
    };
    for (const auto& [field, label, name] : fields) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(field);
        QVERIFY(accessible);
        if (name) QCOMPARE(accessible->text(QAccessible::Name), QString::fromLatin1(name));
        if (!label) continue;
        // Qt adds the group box the field stands in.
        bool labelled = false;
        for (const auto& [by, relation] : accessible->relations(QAccessible::Label)) labelled |= by->object() == label;
        QVERIFY2(labelled, qPrintable(label->text()));
    }
}

void WindowTest::plotTellsAScreenReaderWhatItShows() {
    QAccessibleInterface* plot = QAccessible::queryAccessibleInterface(w->output);
    QVERIFY(plot);
    QCOMPARE(plot->role(), QAccessible::Graphic);
    QCOMPARE(plot->text(QAccessible::Name), QStringLiteral("Plot of the table"));
    QVERIFY2(plot->text(QAccessible::Description).contains(QStringLiteral("Generate")),
             qPrintable(plot->text(QAccessible::Description)));
    Generate();
    const QString table = QStringLiteral(
        "320 samples from -30 to 30, one pixel each from the left edge; the zero line is row 95, and positive "
        "values lie below it.");
    QCOMPARE(plot->text(QAccessible::Description), table);
    Click(w->btn_tst);
    w->Timer1Timer();
    QVERIFY2(plot->text(QAccessible::Description).startsWith(QStringLiteral("Test:")),
             qPrintable(plot->text(QAccessible::Description)));
    Click(w->btn_tst);
    QCOMPARE(plot->text(QAccessible::Description), table);
    // A new table's range, though its values may lie where the old ones did.
    w->ed_amp->setText(QStringLiteral("20"));
    Generate();
    QVERIFY2(plot->text(QAccessible::Description).contains(QStringLiteral("from -20 to 20")),
             qPrintable(plot->text(QAccessible::Description)));
}

void WindowTest::mnemonicsAreUniqueOnEachPage() {
    // What shows at once: the pages' tabs, the buttons and one page's labels.
    for (QWidget* shown_page : {w->normal, w->adv}) {
        QStringList captions{w->page->tabText(0), w->page->tabText(1)};
        for (const QPushButton* button : w->pn_func->findChildren<QPushButton*>()) captions << button->text();
        for (const QLabel* label : shown_page->findChildren<QLabel*>()) captions << label->text();
        QStringList keys;
        for (const QString& caption : captions) {
            const QKeySequence key = QKeySequence::mnemonic(caption);
            QVERIFY2(!key.isEmpty(), qPrintable(caption));
            QVERIFY2(!keys.contains(key.toString()), qPrintable(caption + QStringLiteral(": ") + key.toString()));
            keys << key.toString();
        }
    }
    // "End Test" keeps the letter of "Test".
    Generate();
    const QKeySequence test = QKeySequence::mnemonic(w->btn_tst->text());
    Click(w->btn_tst);
    QCOMPARE(QKeySequence::mnemonic(w->btn_tst->text()), test);
}

void WindowTest::altAndAMnemonicReachItsControl_data() {
    QTest::addColumn<bool>("formula_page");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("reached");
    // clang-format off
    QTest::newRow("Values") << false << int(Qt::Key_V) << "ed_werte";
    QTest::newRow("Amplitude") << false << int(Qt::Key_M) << "ed_amp";
    QTest::newRow("Frequency") << false << int(Qt::Key_F) << "ed_freq";
    QTest::newRow("Angle") << false << int(Qt::Key_L) << "ed_phasenwinkel";
    QTest::newRow("Offset") << false << int(Qt::Key_O) << "ed_offset";
    QTest::newRow("Soften") << false << int(Qt::Key_S) << "ed_daempfung";
    QTest::newRow("Values (%x)") << true << int(Qt::Key_V) << "ed_anzahl";
    QTest::newRow("Formula") << true << int(Qt::Key_F) << "ed_formel";
    QTest::newRow("Advanced Options") << false << int(Qt::Key_A) << "adv";
    QTest::newRow("Normal Options") << true << int(Qt::Key_N) << "normal";
    QTest::newRow("Generate") << false << int(Qt::Key_G) << "table";
    // clang-format on
}

void WindowTest::altAndAMnemonicReachItsControl() {
    QFETCH(bool, formula_page);
    QFETCH(int, key);
    QFETCH(QString, reached);
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    w->page->setCurrentWidget(formula_page ? w->adv : w->normal);
    w->Button2->setFocus();
    QTest::keyClick(w.get(), Qt::Key(key), Qt::AltModifier);
    if (reached == QLatin1String("table")) {
        // A button shows itself pressed before it clicks.
        QTRY_COMPARE(w->Count(), 320);
    } else if (reached == QLatin1String("adv") || reached == QLatin1String("normal")) {
        QCOMPARE(w->page->currentWidget()->objectName(), reached);
    } else {
        QWidget* focus = QApplication::focusWidget();
        // The formula's box hands the focus to the text in it.
        if (focus && focus->parentWidget() == w->ed_formel) focus = w->ed_formel;
        QVERIFY(focus);
        QCOMPARE(focus->objectName(), reached);
    }
}

void WindowTest::testStandsStillWhileATableIsMadeOrWritten_data() {
    QTest::addColumn<QString>("work");
    QTest::newRow("generation") << "generation";
    QTest::newRow("Save Data") << "save";
    QTest::newRow("Export") << "export";
}

void WindowTest::testStandsStillWhileATableIsMadeOrWritten() {
    QFETCH(QString, work);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    Generate();
    Click(w->btn_tst);
    QTRY_VERIFY(w->Offset() > 2);
    // What the work sees of the animation while events are let through, as
    // a generation's progress does; a write is made to do the same.
    std::vector<std::int32_t> offsets;
    QImage frame;
    bool moved = false;
    const auto watch = [&] {
        if (offsets.empty()) frame = w->output->Canvas().copy();
        offsets.push_back(w->Offset());
        QTest::qWait(60);
        moved = moved || w->Offset() != offsets.front() || w->output->Canvas() != frame;
    };
    if (work == QLatin1String("generation")) {
        QVERIFY(DuringALongGeneration([&](QProgressDialog& dialog) {
            watch();
            QTest::mouseClick(dialog.findChild<QPushButton*>(), Qt::LeftButton);
        }));
    } else {
        kestravo::FileCalls calls = kestravo::SystemCalls();
        const auto write = calls.write;
        calls.write = [&, write](int fd, const void* data, std::size_t size) {
            if (offsets.empty()) watch();
            return write(fd, data, size);
        };
        const kestravo::FileCallsOverride slow(calls);
        if (work == QLatin1String("save")) {
            dialogs_.save_answer = folder.filePath(QStringLiteral("sine.bin"));
            Click(w->btn_save);
        } else {
            // Another type than the window's, so that the table stays in
            // place while it is written.
            kestravo::ExportChoice choice;
            choice.path = folder.filePath(QStringLiteral("sine.s"));
            choice.type = kestravo::ElementType::U16;
            choice.options.format = "ca65";
            dialogs_.export_answer = choice;
            w->pm_table->mi_export->trigger();
        }
        QCOMPARE(dialogs_.messages.size(), 1u);
    }
    QVERIFY(dialogs_.errors.empty());
    QCOMPARE(offsets.size(), 1u);
    QVERIFY(!moved);
    // And goes on afterwards.
    const std::int32_t after = w->Offset();
    QTRY_VERIFY(w->Offset() != after);
    QVERIFY(w->Timer1->isActive());
}

namespace {

// A style that needs more room than the window's places give: taller
// fields, combo boxes and buttons, and a taller group box title.
class RoomyStyle : public QProxyStyle {
public:
    RoomyStyle() : QProxyStyle(QStringLiteral("Fusion")) {}

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override {
        QSize needed = QProxyStyle::sizeFromContents(type, option, size, widget);
        if (type == CT_LineEdit || type == CT_ComboBox || type == CT_PushButton) needed.setHeight(34);
        return needed;
    }
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget) const override {
        QRect r = QProxyStyle::subControlRect(control, option, part, widget);
        if (control == CC_GroupBox && part == SC_GroupBoxContents) r.setTop(30);
        return r;
    }
};

}  // namespace

void WindowTest::aStyleThatNeedsMoreRoomGrowsTheBottomPanel_data() {
    QTest::addColumn<bool>("at_start");
    QTest::newRow("the style at start") << true;
    QTest::newRow("the style switched to") << false;
}

void WindowTest::aStyleThatNeedsMoreRoomGrowsTheBottomPanel() {
    QFETCH(bool, at_start);
    struct Restore {
        QString style = QApplication::style()->name();
        ~Restore() { QApplication::setStyle(style); }
    } restore;
    QApplication::setStyle(new RoomyStyle);
    if (at_start) {
        w = std::make_unique<Tfrm_main>(dialogs_);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }
    // Rows of 34-pixel controls, each pushing the rows below it down, under
    // a title 6 pixels taller than the room above the first row.
    QTRY_COMPARE(w->GroupBox1->height(), 121 + 6 + 2 * 13);
    QCOMPARE(w->ed_werte->geometry(), QRect(8, 40 + 6, 57, 34));
    QCOMPARE(w->Label3->pos(), QPoint(8, 72 + 6 + 13));
    QCOMPARE(w->ed_phasenwinkel->geometry(), QRect(8, 88 + 6 + 13, 73, 34));
    QCOMPARE(w->ed_formel->geometry(), QRect(8, 88 + 6 + 13, 377, 34));
    QCOMPARE(w->btn_save->geometry(), QRect(8, 128 + 3 * 9, 113, 34));
    // The button column needs 36 pixels more, the page 35 to hold the box
    // with as much room below it as above: the panel takes the more.
    QCOMPARE(w->pn_bottom->height(), 163 + 36);
    QVERIFY(w->normal->height() >= 8 + w->GroupBox1->height() + 8);
    QCOMPARE(w->pn_func->height(), w->btn_save->geometry().bottom() + 1 + 8);
    // The panel took the room, the window with it; the plot kept its size.
    QCOMPARE(w->output->size(), QSize(566, 190));
    QCOMPARE(w->height(), 396 + w->pn_bottom->height() - 163);

    // Back in the window's own style, everything is back in its place.
    QApplication::setStyle(QStringLiteral("Fusion"));
    QTRY_COMPARE(w->pn_bottom->height(), 163);
    QCOMPARE(w->size(), QSize(568, 396));
    QCOMPARE(w->GroupBox1->geometry(), QRect(8, 8, 400, 121));
    QCOMPARE(w->ed_phasenwinkel->geometry(), QRect(8, 88, 73, 21));
    QCOMPARE(w->btn_save->geometry(), QRect(8, 128, 113, 25));
    QCOMPARE(w->output->size(), QSize(566, 190));
}

KESTRAVO_UI_TEST_MAIN(WindowTest)

#include "ui_window_test.moc"
