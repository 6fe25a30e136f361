// Every control of the window whole in the style and at the scale the test
// is started with (QT_STYLE_OVERRIDE, QT_QPA_PLATFORMTHEME, QT_SCALE_FACTOR),
// on a real X display (ui_frames.sh): as large as its style draws it, inside
// its group box, its box inside its page, its frame drawn, none on another;
// the window grown only by what its bottom panel needed, the plot at its
// own size. A style or theme that is not installed skips the test.

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTest>
#include <cstdio>
#include <functional>
#include <memory>

#include "ui/main_window.h"
#include "ui/plot.h"
#include "ui_test_support.h"

using kestravo::testing::RecordingDialogs;

namespace {

QString Where(const QWidget* widget) {
    const QRect r = widget->geometry();
    return QStringLiteral("%1 at %2,%3 %4x%5 in %6")
        .arg(widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                            : widget->objectName())
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height())
        .arg(widget->parentWidget()->objectName());
}

// Whether the style draws the widget's frame at the widget's size: some draw
// a control too small for them as flat, without frame or arrow.
bool DrawsItsFrame(QWidget* widget) {
    const QImage framed = widget->grab().toImage();
    const auto flat = [widget](bool on) {
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) edit->setFrame(!on);
        if (auto* box = qobject_cast<QComboBox*>(widget)) box->setFrame(!on);
        if (auto* button = qobject_cast<QPushButton*>(widget)) button->setFlat(on);
    };
    flat(true);
    const QImage bare = widget->grab().toImage();
    flat(false);
    return framed != bare;
}

}  // namespace

class StyleTest : public QObject {
    Q_OBJECT

public:
    explicit StyleTest(RecordingDialogs& dialogs) : dialogs_(dialogs) {}

private slots:
    void init();
    void cleanup();
    void everyControlIsWholeOnEachPage_data();
    void everyControlIsWholeOnEachPage();
    void theWindowGrowsOnlyByWhatThePanelNeeded();

private:
    RecordingDialogs& dialogs_;
    std::unique_ptr<kestravo::Tfrm_main> w;
};

void StyleTest::init() {
    w = std::make_unique<kestravo::Tfrm_main>(dialogs_);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
}

void StyleTest::cleanup() { w.reset(); }

void StyleTest::everyControlIsWholeOnEachPage_data() {
    QTest::addColumn<bool>("formula_page");
    QTest::newRow("Normal Options") << false;
    QTest::newRow("Advanced Options") << true;
}

void StyleTest::everyControlIsWholeOnEachPage() {
    QFETCH(bool, formula_page);
    QWidget* shown = formula_page ? w->adv : w->normal;
    w->page->setCurrentWidget(shown);
    QCoreApplication::processEvents();
    QGroupBox* box = shown->findChild<QGroupBox*>();
    QVERIFY(box);
    // The group box inside its page, its bottom edge in sight.
    QVERIFY2(QRect(QPoint(0, 0), shown->size()).contains(box->geometry()), qPrintable(Where(box)));

    std::vector<QWidget*> controls;
    for (QWidget* widget : box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) controls.push_back(widget);
    for (QWidget* widget : w->pn_func->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) controls.push_back(widget);
    QCOMPARE(controls.size(), formula_page ? 4u + 5u : 12u + 5u);
    for (QWidget* widget : controls) {
        QWidget* parent = widget->parentWidget();
        const bool label = qobject_cast<QLabel*>(widget);
        // As tall as the style draws it.
        const int needed = label ? widget->sizeHint().height() : widget->minimumSizeHint().height();
        QVERIFY2(widget->height() >= needed, qPrintable(Where(widget) + QStringLiteral(", needs %1").arg(needed)));
        // Inside its parent, below a group box's title and above its edge.
        QVERIFY2(parent->rect().contains(widget->geometry()), qPrintable(Where(widget)));
        const QRect inside = parent->contentsRect();
        QVERIFY2(widget->y() >= inside.top() && widget->geometry().bottom() <= inside.bottom(),
                 qPrintable(Where(widget)));
        if (!label) QVERIFY2(DrawsItsFrame(widget), qPrintable(Where(widget)));
        for (QWidget* other : controls)
            if (other != widget && other->parentWidget() == parent)
                QVERIFY2(!widget->geometry().intersects(other->geometry()),
                         qPrintable(Where(widget) + QStringLiteral(" on ") + Where(other)));
    }
}

void StyleTest::theWindowGrowsOnlyByWhatThePanelNeeded() {
    QCOMPARE(w->output->size(), QSize(566, 190));
    QCOMPARE(w->pn_top->height(), 41);
    QCOMPARE(w->size(), QSize(568, 396 + w->pn_bottom->height() - 163));
    // The styles the window's places were drawn for keep them.
    const QString style = QApplication::style()->name();
    if (style == QLatin1String("fusion") || style == QLatin1String("windows")) {
        QCOMPARE(w->pn_bottom->height(), 163);
        QCOMPARE(w->GroupBox1->geometry(), QRect(8, 8, 400, 121));
        QCOMPARE(w->ed_daempfung->geometry(), QRect(176, 88, 57, 21));
        QCOMPARE(w->btn_save->geometry(), QRect(8, 128, 113, 25));
    }
    std::printf("style %s at %.2f: bottom panel %d pixels high\n", qPrintable(style), w->devicePixelRatioF(),
                w->pn_bottom->height());
}

namespace {

// Why the test cannot run here, or nothing when it can.
QString MissingPart() {
    const QString style = qEnvironmentVariable("QT_STYLE_OVERRIDE");
    if (!style.isEmpty() && !QStyleFactory::keys().contains(style, Qt::CaseInsensitive))
        return QStringLiteral("the style %1 is not installed (%2)").arg(style, qEnvironmentVariable("KESTRAVO_NEEDS"));
    const QString theme = qEnvironmentVariable("QT_QPA_PLATFORMTHEME");
    const QString plugins = QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platformthemes/");
    if (!theme.isEmpty() && !QFile::exists(plugins + QStringLiteral("libq%1.so").arg(theme)))
        return QStringLiteral("the platform theme %1 is not installed (%2)").arg(theme, qEnvironmentVariable("KESTRAVO_NEEDS"));
    return QString();
}

}  // namespace

int main(int argc, char** argv) {
    RecordingDialogs dialogs;
    kestravo::Application application(argc, argv, dialogs);
    if (const QString missing = MissingPart(); !missing.isEmpty()) {
        std::printf("SKIP: %s\n", qPrintable(missing));
        return 77;
    }
    StyleTest test(dialogs);
    return QTest::qExec(&test, argc, argv);
}

#include "ui_style_test.moc"
