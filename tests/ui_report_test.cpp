// The plot menu's report: reached by keyboard, showing the figures the
// command line's report gives for the window's own table, its spectrum
// drawn, closed by Escape.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>

#include "report/figures.h"
#include "report/report_text.h"
#include "table/generate.h"
#include "ui/main_window.h"
#include "ui/plot.h"
#include "ui/report_dialog.h"
#include "ui/table_menu.h"
#include "ui_test_support.h"

using kestravo::ReportDialog;
using kestravo::Tfrm_main;
using kestravo::testing::RecordingDialogs;
namespace report = kestravo::report;

namespace {

// The figures the command line's report gives for a sine table of these
// fields, each as its text form words it.
std::map<QString, QString> CommandLineFigures(const kestravo::SineFields& fields) {
    kestravo::Tcalc calc;
    kestravo::SineTable table;
    kestravo::UnroundedValues unrounded;
    kestravo::GenerateSineInto(table, calc, fields, {}, {}, {}, &unrounded);
    std::map<QString, QString> figures;
    for (const report::Shown& shown :
         report::Listing(report::Measure(report::StoredValues(table), {unrounded.data(), unrounded.size()})))
        figures[QString::fromLatin1(shown.name.data(), static_cast<qsizetype>(shown.name.size()))] =
            QString::fromStdString(report::ShownText(shown));
    return figures;
}

// Runs `look` on the report once it is up, from within its modal loop; gives
// up after ten seconds, so that a report that never came leaves nothing
// waiting for the next test's.
void WhenShown(const std::function<void(ReportDialog*)>& look) {
    auto* timer = new QTimer();
    timer->setInterval(5);
    QElapsedTimer waited;
    waited.start();
    QObject::connect(timer, &QTimer::timeout, [timer, look, waited] {
        auto* dialog = qobject_cast<ReportDialog*>(QApplication::activeModalWidget());
        if (!dialog && !waited.hasExpired(10000)) return;
        timer->stop();
        timer->deleteLater();
        if (!dialog) return;
        // Closed however the look ends: a failed check must not leave the
        // modal loop waiting.
        const QPointer<ReportDialog> guard(dialog);
        look(dialog);
        if (guard && guard->isVisible()) guard->reject();
    });
    timer->start();
}

// Whether the picture holds a pixel near this colour.
bool Holds(const QImage& image, QColor colour) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                    std::abs(c.blue() - colour.blue()) <
                24)
                return true;
        }
    return false;
}

const QColor kFundamental(0x00, 0x7a, 0x33);
const QColor kSpur(0xc0, 0x00, 0x00);

}  // namespace

class ReportTest : public QObject {
    Q_OBJECT

public:
    explicit ReportTest(RecordingDialogs& dialogs) : dialogs_(dialogs) {}

private slots:
    void init();
    void cleanup();

    void reportIsEnabledOnlyWithATable();
    void keyboardOpensTheCommandLinesFiguresAndEscapeCloses();
    void reportIsOfTheTableShownNotOfTheFieldsSinceEdited();
    void aTableWithoutASpectrumSaysWhy();
    void spectrumMarksTheFundamentalAndTheSpurOnlyWhereThereIsOne();

private:
    void GenerateFormula(const QString& count, const QString& formula);
    // Opens the report from the plot's menu, by the keyboard.
    void OpenReport();

    RecordingDialogs& dialogs_;
    std::unique_ptr<Tfrm_main> w;
};

void ReportTest::init() {
    dialogs_.Clear();
    w = std::make_unique<Tfrm_main>(dialogs_);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
}

void ReportTest::cleanup() { w.reset(); }

void ReportTest::GenerateFormula(const QString& count, const QString& formula) {
    w->page->setCurrentWidget(w->adv);
    w->ed_anzahl->setText(count);
    w->ed_formel->setEditText(formula);
    QTest::mouseClick(w->Button1, Qt::LeftButton);
}

void ReportTest::OpenReport() {
    w->output->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w->output, Qt::Key_Menu);
    QVERIFY(w->pm_table->isVisible());
    QTest::keyClick(w->pm_table, Qt::Key_R);
}

void ReportTest::reportIsEnabledOnlyWithATable() {
    QCOMPARE(w->pm_table->mi_report->text(), QStringLiteral("&Report…"));
    w->output->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w->output, Qt::Key_Menu);
    QVERIFY(!w->pm_table->mi_report->isEnabled());
    w->pm_table->hide();
    QTest::mouseClick(w->Button1, Qt::LeftButton);
    QTest::keyClick(w->output, Qt::Key_Menu);
    QVERIFY(w->pm_table->mi_report->isEnabled());
    w->pm_table->hide();
}

void ReportTest::keyboardOpensTheCommandLinesFiguresAndEscapeCloses() {
    QTest::mouseClick(w->Button1, Qt::LeftButton);
    const std::map<QString, QString> expected = CommandLineFigures({});
    bool looked = false;
    bool escape_closed = false;
    QPointer<ReportDialog> shown;
    WhenShown([&](ReportDialog* dialog) {
        looked = true;
        shown = dialog;
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Report"));
        for (const auto& [name, text] : expected) {
            QLabel* value = dialog->Figure(name);
            QVERIFY2(value, qPrintable(name));
            QCOMPARE(value->text(), text);
        }
        QCOMPARE(dialog->Figure(QStringLiteral("count"))->text(), QStringLiteral("320"));
        QCOMPARE(dialog->Figure(QStringLiteral("min"))->text(), QStringLiteral("-30"));
        QCOMPARE(dialog->Figure(QStringLiteral("fundamental_bin"))->text(), QStringLiteral("2"));
        // The window system activates the dialog in its own time.
        QTRY_VERIFY(dialog->btn_close->hasFocus());
        QTest::keyClick(dialog, Qt::Key_Escape);
        escape_closed = !dialog->isVisible();
    });
    OpenReport();
    QVERIFY(looked);
    QVERIFY(escape_closed);
    // Gone with the handler that showed it.
    QVERIFY(shown.isNull());
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(dialogs_.errors.empty());
}

void ReportTest::reportIsOfTheTableShownNotOfTheFieldsSinceEdited() {
    w->ed_amp->setText(QStringLiteral("1000"));
    QTest::mouseClick(w->Button1, Qt::LeftButton);
    w->ed_amp->setText(QStringLiteral("7"));
    w->ed_werte->setText(QStringLiteral("x"));
    QString max;
    WhenShown([&](ReportDialog* dialog) {
        max = dialog->Figure(QStringLiteral("max"))->text();
        dialog->reject();
    });
    OpenReport();
    QCOMPARE(max, QStringLiteral("1000"));
    QVERIFY(dialogs_.errors.empty());
}

void ReportTest::aTableWithoutASpectrumSaysWhy() {
    GenerateFormula(QStringLiteral("3"), QStringLiteral("%x"));
    QCOMPARE(w->Count(), 3);
    QString sfdr, legend, error;
    WhenShown([&](ReportDialog* dialog) {
        sfdr = dialog->Figure(QStringLiteral("sfdr_dbc"))->text();
        error = dialog->Figure(QStringLiteral("error_max"))->text();
        legend = dialog->sp_spectrum->Legend();
        dialog->reject();
    });
    OpenReport();
    QCOMPARE(sfdr, QStringLiteral("missing (fewer than 4 samples)"));
    QCOMPARE(error, QStringLiteral("0.000000 LSB"));
    QCOMPARE(legend, QStringLiteral("no spectrum: fewer than 4 samples"));
}

void ReportTest::spectrumMarksTheFundamentalAndTheSpurOnlyWhereThereIsOne() {
    const struct {
        const char* count;
        const char* formula;
        bool spur;
    } cases[] = {
        {"256", "1000*sin(PI/64*%x)+10*sin(PI/16*%x)", true},
        {"8", "7*cos(PI/2*%x)", false},
    };
    for (const auto& c : cases) {
        GenerateFormula(QString::fromLatin1(c.count), QString::fromLatin1(c.formula));
        QImage picture;
        QString legend;
        WhenShown([&](ReportDialog* dialog) {
            picture = dialog->sp_spectrum->grab().toImage();
            legend = dialog->sp_spectrum->Legend();
            dialog->reject();
        });
        OpenReport();
        QVERIFY2(!picture.isNull(), c.formula);
        QVERIFY2(Holds(picture, kFundamental), c.formula);
        QCOMPARE(Holds(picture, kSpur), c.spur);
        QCOMPARE(legend.contains(QStringLiteral("largest spur: bin 8, -40.")), c.spur);
        QCOMPARE(legend.contains(QStringLiteral("no power outside the fundamental")), !c.spur);
    }
}

KESTRAVO_UI_TEST_MAIN(ReportTest)

#include "ui_report_test.moc"
