// The window: what typing into the formula box gives, what a generation of
// no samples leaves on screen, and which keys stop a long generation.

#include <QComboBox>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <memory>
#include <vector>

#include "ui/main_window.h"
#include "ui/plot.h"
#include "ui_test_support.h"

using kestravo::Tfrm_main;
using kestravo::testing::RecordingDialogs;

// Each test generates through the real button and then looks at three results: the table, the
// plot's canvas and the recorded error boxes. The window is rebuilt for every data row, so field
// texts and the last plot never carry over.
class WindowExtraTest : public QObject {
    Q_OBJECT

public:
    explicit WindowExtraTest(RecordingDialogs& dialogs) : dialogs_(dialogs) {}

private slots:
    void init();
    void cleanup();

    void typedFormulaIsExactlyWhatWasTyped_data();
    void typedFormulaIsExactlyWhatWasTyped();
    void zeroSamplesLeaveTheLastPlotOnScreen_data();
    void zeroSamplesLeaveTheLastPlotOnScreen();
    void enterInTheProgressDialogDoesNotCancel();
    void refusedGenerationKeepsTheTableAndThePlot_data();
    void refusedGenerationKeepsTheTableAndThePlot();

private:
    // Returns when the generation has ended, even a long one with a progress dialog, so the
    // results can be checked on the next line.
    void Generate() { QTest::mouseClick(w->Button1, Qt::LeftButton); }
    // A copy, so that a table taken before a second generation can be compared with the one after
    // it.
    std::vector<std::int16_t> Values() const { return {w->Table().begin(), w->Table().end()}; }

    RecordingDialogs& dialogs_;
    std::unique_ptr<Tfrm_main> w;
};

void WindowExtraTest::init() {
    dialogs_.Clear();
    w = std::make_unique<Tfrm_main>(dialogs_);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
}

void WindowExtraTest::cleanup() {
    w.reset();
}

void WindowExtraTest::typedFormulaIsExactlyWhatWasTyped_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("value");
    // Each is the beginning of a list entry, which a completer would offer.
    QTest::newRow("10") << "10" << 10;
    QTest::newRow("30") << "30" << 30;
    QTest::newRow("5") << "5" << 5;
}

void WindowExtraTest::typedFormulaIsExactlyWhatWasTyped() {
    QFETCH(QString, typed);
    QFETCH(int, value);
    // The formula has its own page, and the page in front decides which fields a generation reads.
    w->page->setCurrentWidget(w->adv);
    w->ed_anzahl->setText(QStringLiteral("4"));
    QLineEdit* edit = w->ed_formel->lineEdit();
    edit->setFocus();
    // The box is emptied and filled by key events, because setting the text directly would bypass
    // a completer. If one extended "10" to a longer entry, the text comparison would fail.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, typed);
    QCOMPARE(w->ed_formel->currentText(), typed);
    Generate();
    QVERIFY(dialogs_.errors.empty());
    // A formula without %x is constant: "10" with a count of 4 gives 10, 10, 10, 10.
    QCOMPARE(Values(), std::vector<std::int16_t>(4, static_cast<std::int16_t>(value)));
}

void WindowExtraTest::zeroSamplesLeaveTheLastPlotOnScreen_data() {
    QTest::addColumn<bool>("formula_page");
    QTest::newRow("sine mode") << false;
    QTest::newRow("formula mode") << true;
}

void WindowExtraTest::zeroSamplesLeaveTheLastPlotOnScreen() {
    QFETCH(bool, formula_page);
    w->page->setCurrentWidget(formula_page ? w->adv : w->normal);
    Generate();
    // Both pages start with a count of 320, so there is a real plot on screen to be kept.
    QCOMPARE(w->Count(), 320);
    const QImage plot = w->output->Canvas().copy();
    (formula_page ? w->ed_anzahl : w->ed_werte)->setText(QStringLiteral("0"));
    Generate();
    QVERIFY(dialogs_.errors.empty());
    // The table does become empty; only the picture stays, compared pixel by pixel with the copy.
    QCOMPARE(w->Count(), 0);
    QCOMPARE(w->output->Canvas(), plot);
}

// Generate() blocks until the generation ends, so the keys and the final click come from a timer
// that fires while the generation processes events.
void WindowExtraTest::enterInTheProgressDialogDoesNotCancel() {
    w->page->setCurrentWidget(w->adv);
    // Without a delay the dialog appears at once instead of after a wait.
    w->SetProgressDelay(std::chrono::milliseconds(0));
    // Far too many samples to finish: only Cancel ends it.
    w->ed_anzahl->setText(QStringLiteral("20000000"));
    w->ed_formel->setEditText(QStringLiteral("1%x"));
    // The timer fires repeatedly, so the step records what has been done. Enter and the check
    // after it fall in separate ticks, which gives a cancellation time to show.
    enum class Step { WaitForDialog, PressedEnter, Done } step = Step::WaitForDialog;
    bool alive_after_enter = false;
    QTimer driver;
    connect(&driver, &QTimer::timeout, [&] {
        QProgressDialog* dialog = w->findChild<QProgressDialog*>();
        // Ticks before the dialog is on screen do nothing.
        if (!dialog || !dialog->isVisible()) return;
        auto* cancel = dialog->findChild<QPushButton*>();
        if (step == Step::WaitForDialog) {
            // Where the focus sits when the dialog comes up: on Cancel.
            cancel->setFocus();
            // Return and the keypad's Enter are different key codes, so both are tried.
            QTest::keyClick(dialog, Qt::Key_Return);
            QTest::keyClick(dialog, Qt::Key_Enter);
            step = Step::PressedEnter;
        } else if (step == Step::PressedEnter) {
            alive_after_enter = !dialog->wasCanceled();
            // This ends the generation and lets Generate() return. Had Enter cancelled it, the
            // step would have stayed at PressedEnter and the comparison below would fail.
            QTest::mouseClick(cancel, Qt::LeftButton);
            step = Step::Done;
        }
    });
    driver.start(0);
    Generate();
    driver.stop();
    QCOMPARE(step, Step::Done);
    QVERIFY(alive_after_enter);
    // Cancelling is not reported as an error.
    QVERIFY(dialogs_.errors.empty());
}

// "field" is the object name of the widget to fill, and also decides which page is shown.
void WindowExtraTest::refusedGenerationKeepsTheTableAndThePlot_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    // A million levels against a limit of 256: the parser has to stop by counting, as unchecked
    // recursion this deep could exhaust the stack.
    const QString parens(1'000'000, QLatin1Char('('));
    const QString too_deep = QStringLiteral("Formula nested too deeply: more than 256 levels of parentheses.");
    // 4294967295 is 2^32 - 1, whose low 32 bits read as a signed number are -1, so the next row
    // expects the same message as this one.
    QTest::newRow("negative sine count") << "ed_werte" << "-1" << "Values: the count must not be negative.";
    QTest::newRow("sine count, low 32 bits negative")
        << "ed_werte" << "4294967295" << "Values: the count must not be negative.";
    QTest::newRow("negative formula count") << "ed_anzahl" << "-1" << "Values (%x): the count must not be negative.";
    QTest::newRow("empty sine field") << "ed_offset" << "" << "\"( or )\" expected.";
    QTest::newRow("deep sine field") << "ed_daempfung" << parens << too_deep;
    QTest::newRow("deep formula") << "ed_formel" << QStringLiteral("%x+") + parens << too_deep;
}

void WindowExtraTest::refusedGenerationKeepsTheTableAndThePlot() {
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, message);
    const bool formula_page = field == QLatin1String("ed_anzahl") || field == QLatin1String("ed_formel");
    w->page->setCurrentWidget(formula_page ? w->adv : w->normal);
    // The first run uses the default fields and supplies the table and plot that the refused run
    // must leave alone.
    Generate();
    const auto table = Values();
    const QImage plot = w->output->Canvas().copy();
    QCOMPARE(table.size(), 320u);

    // The formula sits in an editable combo box, while the other fields are line edits found by
    // name.
    if (field == QLatin1String("ed_formel"))
        w->ed_formel->setEditText(text);
    else
        w->findChild<QLineEdit*>(field)->setText(text);
    Generate();
    // Exactly one box over both runs, so the first generation must have passed without an error.
    QCOMPARE(dialogs_.errors.size(), 1u);
    QCOMPARE(dialogs_.errors[0].text, message);
    QCOMPARE(Values(), table);
    QCOMPARE(w->output->Canvas(), plot);
}

KESTRAVO_UI_TEST_MAIN(WindowExtraTest)

#include "ui_window_extra_test.moc"
