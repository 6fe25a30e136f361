// The plot's context menu and the export dialog: what reaches the clipboard
// and the exported file's bytes, with the dialogs answered by RecordingDialogs.

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>
#include <optional>
#include <vector>

#include "table/output/output.h"
#include "table/sinks.h"
#include "ui/export_dialog.h"
#include "ui/main_window.h"
#include "ui/plot.h"
#include "ui/table_menu.h"
#include "ui_test_support.h"

using kestravo::ElementType;
using kestravo::ExportChoice;
using kestravo::ExportDialog;
using kestravo::SineTable;
using kestravo::Tfrm_main;
using kestravo::testing::RecordingDialogs;
namespace output = kestravo::output;

namespace {

// The core's own text for a table of these element values: what the window
// must hand on unchanged.
QByteArray CoreOutput(ElementType type, const std::vector<std::int16_t>& elements, const output::Options& options) {
    SineTable table;
    table.values.assign(elements.begin(), elements.end());
    table.fit = {type, kestravo::Overflow::Wrap};
    kestravo::StringSink sink;
    output::Write(table, options, sink);
    return QByteArray::fromStdString(sink.text);
}

ElementType TypeNamed(const QString& name) {
    for (ElementType type : {ElementType::S8, ElementType::U8, ElementType::S16, ElementType::U16})
        if (QString::fromLatin1(kestravo::NameOf(type).data()) == name) return type;
    qFatal("no element type %s", qPrintable(name));
}

output::Radix RadixNamed(const QString& name) {
    return name == QLatin1String("hex") ? output::Radix::Hex : output::Radix::Dec;
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return "<missing>";
    return file.readAll();
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QStringList EntryFormats(const QMenu* menu) {
    QStringList formats;
    for (const QAction* entry : menu->actions()) formats << entry->data().toString();
    return formats;
}

}  // namespace

class ExportTest : public QObject {
    Q_OBJECT

public:
    explicit ExportTest(RecordingDialogs& dialogs) : dialogs_(dialogs) {}

private slots:
    void init();
    void cleanup();

    void menuOffersEveryTextFormatAndExport();
    void copyPutsTheWholeTextOnTheClipboard_data();
    void copyPutsTheWholeTextOnTheClipboard();
    void copyAndExportDoNothingWithoutATable();
    void exportWritesTheChosenForm_data();
    void exportWritesTheChosenForm();
    void exportStartsFromThePreviousChoiceAndCancelWritesNothing();
    void exportFailureShowsTheErrorBoxAndKeepsTheOldFile_data();
    void exportFailureShowsTheErrorBoxAndKeepsTheOldFile();

    void dialogStartsFromTheChoiceAndReturnsWhatIsShown();
    void dialogOkWaitsForAFileAndAValidName_data();
    void dialogOkWaitsForAFileAndAValidName();
    void dialogBrowsesWithTheSaveDialog();
    void standardDialogReturnsTheChoiceOnOkAndNothingOnCancel();

private:
    void Popup();
    void Copy(const QString& format);
    // Formula mode: -300, -150, 0, 150, 300, which no 8-bit element holds.
    void GenerateWideTable();
    QString Title() const { return kestravo::ApplicationTitle(QCoreApplication::applicationFilePath()); }

    RecordingDialogs& dialogs_;
    std::unique_ptr<Tfrm_main> w;
};

void ExportTest::init() {
    dialogs_.Clear();
    w = std::make_unique<Tfrm_main>(dialogs_);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
}

void ExportTest::cleanup() {
    w.reset();
}

void ExportTest::Popup() {
    const QPoint at(40, 40);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, w->output->mapToGlobal(at));
    QCoreApplication::sendEvent(w->output, &event);
}

void ExportTest::Copy(const QString& format) {
    for (QAction* entry : w->pm_table->mi_copy->actions())
        if (entry->data().toString() == format) return entry->trigger();
    QFAIL(qPrintable(QStringLiteral("no entry for ") + format));
}

void ExportTest::GenerateWideTable() {
    w->page->setCurrentWidget(w->adv);
    w->ed_anzahl->setText(QStringLiteral("5"));
    w->ed_formel->setEditText(QStringLiteral("(%x-2)*150"));
    QTest::mouseClick(w->Button1, Qt::LeftButton);
    QCOMPARE(w->Count(), 5);
}

void ExportTest::menuOffersEveryTextFormatAndExport() {
    Popup();
    QVERIFY(w->pm_table->isVisible());
    QCOMPARE(w->pm_table->mi_copy->title(), QStringLiteral("Copy table as"));
    QCOMPARE(w->pm_table->mi_export->text(), QStringLiteral("Export table…"));
    // Every form that is text, in the output layer's order.
    QStringList text_forms;
    for (const output::FormatInfo& f : output::Formats())
        if (!f.binary()) text_forms << QString::fromLatin1(f.name.data(), static_cast<qsizetype>(f.name.size()));
    QCOMPARE(text_forms.mid(0, 4), (QStringList{"text", "c", "h", "motorola"}));
    QCOMPARE(EntryFormats(w->pm_table->mi_copy), text_forms);
    // Without a table the entries are there but disabled.
    QVERIFY(!w->pm_table->mi_copy->menuAction()->isEnabled());
    QVERIFY(!w->pm_table->mi_export->isEnabled());
    w->pm_table->hide();

    QTest::mouseClick(w->Button1, Qt::LeftButton);
    Popup();
    QVERIFY(w->pm_table->isVisible());
    QVERIFY(w->pm_table->mi_copy->menuAction()->isEnabled());
    for (const QAction* entry : w->pm_table->mi_copy->actions()) QVERIFY(entry->isEnabled());
    QVERIFY(w->pm_table->mi_export->isEnabled());
    w->pm_table->hide();
}

void ExportTest::copyPutsTheWholeTextOnTheClipboard_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("fragment");
    // s16 and decimal: the negative values as such, no hex.
    QTest::newRow("text") << "text" << "\n-150\n";
    QTest::newRow("c") << "c" << "int16_t sine_table[5] = {";
    QTest::newRow("motorola") << "motorola" << "dc.w\t-300,";
    QTest::newRow("z80") << "z80" << "defw\t-300,";
}

void ExportTest::copyPutsTheWholeTextOnTheClipboard() {
    QFETCH(QString, format);
    QFETCH(QString, fragment);
    GenerateWideTable();
    Copy(format);
    QVERIFY(dialogs_.errors.empty());
    output::Options options;
    options.format = format.toStdString();
    const QByteArray expected = CoreOutput(ElementType::S16, {-300, -150, 0, 150, 300}, options);
    const QString clipboard = QGuiApplication::clipboard()->text();
    QCOMPARE(clipboard.toUtf8(), expected);
    QVERIFY2(clipboard.contains(fragment), qPrintable(clipboard));
}

void ExportTest::copyAndExportDoNothingWithoutATable() {
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    Copy(QStringLiteral("c"));
    w->pm_table->mi_export->trigger();
    // A zero-sample table is no table either.
    w->page->setCurrentWidget(w->adv);
    w->ed_anzahl->setText(QStringLiteral("0"));
    QTest::mouseClick(w->Button1, Qt::LeftButton);
    Copy(QStringLiteral("c"));
    w->pm_table->mi_export->trigger();

    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
    QVERIFY(dialogs_.export_started_from.empty());
    QVERIFY(dialogs_.errors.empty());
}

void ExportTest::exportWritesTheChosenForm_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("radix");
    // The element values the file holds: the low bits of -300, -150, 0, 150, 300.
    QTest::addColumn<QList<int>>("elements");
    // For the raw forms, the bytes themselves.
    QTest::addColumn<QByteArray>("bytes");
    const QList<int> s16{-300, -150, 0, 150, 300};
    const QList<int> u16{65236, 65386, 0, 150, 300};
    const QList<int> s8{-44, 106, 0, -106, 44};
    const QList<int> u8{212, 106, 0, 150, 44};
    QTest::newRow("be s16") << "be" << "s16" << "dec" << s16 << QByteArray::fromHex("FED4FF6A00000096012C");
    QTest::newRow("le s16") << "le" << "s16" << "dec" << s16 << QByteArray::fromHex("D4FE6AFF000096002C01");
    QTest::newRow("be u16") << "be" << "u16" << "dec" << u16 << QByteArray::fromHex("FED4FF6A00000096012C");
    QTest::newRow("be s8") << "be" << "s8" << "dec" << s8 << QByteArray::fromHex("D46A00962C");
    QTest::newRow("le u8") << "le" << "u8" << "dec" << u8 << QByteArray::fromHex("D46A00962C");
    QTest::newRow("text s8") << "text" << "s8" << "dec" << s8 << QByteArray();
    QTest::newRow("c u8 hex") << "c" << "u8" << "hex" << u8 << QByteArray();
    QTest::newRow("h u16") << "h" << "u16" << "dec" << u16 << QByteArray();
    QTest::newRow("acme s16 hex") << "acme" << "s16" << "hex" << s16 << QByteArray();
    QTest::newRow("nasm s8") << "nasm" << "s8" << "dec" << s8 << QByteArray();
}

void ExportTest::exportWritesTheChosenForm() {
    QFETCH(QString, format);
    QFETCH(QString, type);
    QFETCH(QString, radix);
    QFETCH(QList<int>, elements);
    QFETCH(QByteArray, bytes);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("wave.out"));
    WriteFile(path, QByteArray(5000, 'x'));  // replaced without a question

    GenerateWideTable();
    const std::vector<std::int16_t> before(w->Table().begin(), w->Table().end());
    ExportChoice choice;
    choice.path = path;
    choice.type = TypeNamed(type);
    choice.options.format = format.toStdString();
    choice.options.radix = RadixNamed(radix);
    choice.options.name = "wave";
    dialogs_.export_answer = choice;
    w->pm_table->mi_export->trigger();

    QVERIFY(dialogs_.errors.empty());
    QVERIFY(dialogs_.messages.empty());
    std::vector<std::int16_t> expected_slots;
    for (int value : elements) expected_slots.push_back(static_cast<std::int16_t>(value));
    const QByteArray expected =
        bytes.isEmpty() ? CoreOutput(choice.type, expected_slots, choice.options) : bytes;
    QCOMPARE(ReadFile(path), expected);
    // The window's table is not changed by exporting it as another type.
    QCOMPARE(std::vector<std::int16_t>(w->Table().begin(), w->Table().end()), before);
}

void ExportTest::exportStartsFromThePreviousChoiceAndCancelWritesNothing() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QTest::mouseClick(w->Button1, Qt::LeftButton);

    // Cancelled: nothing written, nothing shown.
    w->pm_table->mi_export->trigger();
    QCOMPARE(dialogs_.export_started_from.size(), 1u);
    const ExportChoice first = dialogs_.export_started_from[0];
    QVERIFY(first.path.isEmpty());
    QCOMPARE(first.type, ElementType::S16);
    QCOMPARE(first.options.format, std::string("be"));
    QCOMPARE(first.options.name, std::string("sine_table"));
    QVERIFY(first.options.command.empty());

    ExportChoice choice;
    choice.path = folder.filePath(QStringLiteral("sine.inc"));
    choice.type = ElementType::U8;
    choice.options.format = "kickass";
    choice.options.radix = output::Radix::Hex;
    choice.options.name = "wave";
    dialogs_.export_answer = choice;
    w->pm_table->mi_export->trigger();
    QVERIFY(QFile::exists(choice.path));

    dialogs_.export_answer.reset();
    w->pm_table->mi_export->trigger();
    QCOMPARE(dialogs_.export_started_from.size(), 3u);
    const ExportChoice& again = dialogs_.export_started_from[2];
    QCOMPARE(again.path, choice.path);
    QCOMPARE(again.type, ElementType::U8);
    QCOMPARE(again.options.format, std::string("kickass"));
    QCOMPARE(again.options.radix, output::Radix::Hex);
    QCOMPARE(again.options.name, std::string("wave"));
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{"sine.inc"});
    QVERIFY(dialogs_.messages.empty());
    QVERIFY(dialogs_.errors.empty());
}

void ExportTest::exportFailureShowsTheErrorBoxAndKeepsTheOldFile_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("name");
    // The start of the message: the core words its own.
    QTest::addColumn<QString>("message");
    QTest::newRow("missing folder") << "no-such-folder/t.s" << "gas" << "sine_table" << "Ungültiger Dateiname.";
    QTest::newRow("a folder") << "." << "be" << "sine_table" << "Dateizugriff verweigert.";
    QTest::newRow("bad name") << "old.c" << "c" << "9lives" << "invalid name \"9lives\"";
    QTest::newRow("unknown format") << "old.c" << "cobol" << "sine_table" << "unknown format \"cobol\"";
}

void ExportTest::exportFailureShowsTheErrorBoxAndKeepsTheOldFile() {
    QFETCH(QString, file);
    QFETCH(QString, format);
    QFETCH(QString, name);
    QFETCH(QString, message);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString old_path = folder.filePath(QStringLiteral("old.c"));
    WriteFile(old_path, "old contents");
    QTest::mouseClick(w->Button1, Qt::LeftButton);

    ExportChoice choice;
    choice.path = folder.filePath(file);
    choice.options.format = format.toStdString();
    choice.options.name = name.toStdString();
    dialogs_.export_answer = choice;
    w->pm_table->mi_export->trigger();

    QCOMPARE(dialogs_.errors.size(), 1u);
    QCOMPARE(dialogs_.errors[0].title, Title());
    QVERIFY2(dialogs_.errors[0].text.startsWith(message), qPrintable(dialogs_.errors[0].text));
    QVERIFY(dialogs_.messages.empty());
    QCOMPARE(ReadFile(old_path), QByteArray("old contents"));
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{"old.c"});
    QCOMPARE(w->Count(), 320);
}

void ExportTest::dialogStartsFromTheChoiceAndReturnsWhatIsShown() {
    ExportChoice initial;
    initial.path = QStringLiteral("/tmp/wave.inc");
    initial.type = ElementType::U8;
    initial.options.format = "ca65";
    initial.options.radix = output::Radix::Hex;
    initial.options.name = "wave";
    initial.options.per_line = 8;
    ExportDialog dialog(dialogs_, initial);
    QCOMPARE(dialog.cb_format->currentData().toString(), QStringLiteral("ca65"));
    QCOMPARE(dialog.cb_type->currentText(), QStringLiteral("u8"));
    QCOMPARE(dialog.cb_radix->currentText(), QStringLiteral("hex"));
    QCOMPARE(dialog.ed_name->text(), QStringLiteral("wave"));
    QCOMPARE(dialog.ed_file->text(), initial.path);
    QCOMPARE(dialog.cb_format->count(), static_cast<int>(output::Formats().size()));

    dialog.cb_format->setCurrentIndex(dialog.cb_format->findData(QStringLiteral("h")));
    dialog.cb_type->setCurrentText(QStringLiteral("s8"));
    dialog.cb_radix->setCurrentText(QStringLiteral("dec"));
    dialog.ed_name->setText(QStringLiteral("curve"));
    dialog.ed_file->setText(QStringLiteral("/tmp/curve.h"));
    const ExportChoice choice = dialog.Choice();
    QCOMPARE(choice.path, QStringLiteral("/tmp/curve.h"));
    QCOMPARE(choice.type, ElementType::S8);
    QCOMPARE(choice.options.format, std::string("h"));
    QCOMPARE(choice.options.radix, output::Radix::Dec);
    QCOMPARE(choice.options.name, std::string("curve"));
    // What the dialog does not show passes through.
    QCOMPARE(choice.options.per_line, 8);

    // An alias selects its format.
    initial.options.format = "be16";
    ExportDialog aliased(dialogs_, initial);
    QCOMPARE(aliased.cb_format->currentData().toString(), QStringLiteral("be"));
}

void ExportTest::dialogOkWaitsForAFileAndAValidName_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("reason");
    const QString whole = QStringLiteral("The file needs its whole path, beginning with \"/\"; Browse… chooses one.");
    const QString choose = QStringLiteral("Choose a file to write.");
    // clang-format off
    QTest::newRow("all there") << "c" << "sine_table" << "/tmp/t.c" << true << "";
    QTest::newRow("no file") << "c" << "sine_table" << "" << false << choose;
    QTest::newRow("blanks for a file") << "c" << "sine_table" << "   " << false << choose;
    QTest::newRow("relative file") << "c" << "sine_table" << "t.c" << false << whole;
    QTest::newRow("standard output") << "c" << "sine_table" << "-" << false << whole;
    QTest::newRow("blank, then a whole path") << "c" << "sine_table" << " /tmp/t.c" << false << whole;
    QTest::newRow("no name") << "gas" << "" << "/tmp/t.s" << false << "invalid name \"\"";
    QTest::newRow("digit first") << "gas" << "9lives" << "/tmp/t.s" << false << "invalid name \"9lives\"";
    QTest::newRow("C keyword") << "c" << "int" << "/tmp/t.c" << false << "--name int: a C keyword";
    // Raw words have no name to check.
    QTest::newRow("raw, bad name") << "le" << "9lives" << "/tmp/t.bin" << true << "";
    // clang-format on
}

void ExportTest::dialogOkWaitsForAFileAndAValidName() {
    QFETCH(QString, format);
    QFETCH(QString, name);
    QFETCH(QString, file);
    QFETCH(bool, ok);
    QFETCH(QString, reason);
    ExportDialog dialog(dialogs_, ExportChoice{});
    dialog.cb_format->setCurrentIndex(dialog.cb_format->findData(format));
    dialog.ed_name->setText(name);
    dialog.ed_file->setText(file);
    QCOMPARE(dialog.btn_ok->isEnabled(), ok);
    // Beside a disabled OK, why.
    QVERIFY2(reason.isEmpty() || dialog.lb_reason->text().startsWith(reason), qPrintable(dialog.lb_reason->text()));
    QCOMPARE(dialog.lb_reason->text().isEmpty(), ok);
    const bool binary = output::FindFormat(format.toStdString())->binary();
    QCOMPARE(dialog.ed_name->isEnabled(), !binary);
    QCOMPARE(dialog.cb_radix->isEnabled(), !binary);
    if (ok) {
        // What OK hands on passes the core's check.
        output::Check(dialog.Choice().options, SineTable{}.fit.type);
    }
}

void ExportTest::dialogBrowsesWithTheSaveDialog() {
    ExportChoice initial;
    initial.path = QStringLiteral("a.txt");
    ExportDialog dialog(dialogs_, initial);
    dialogs_.save_answer = QStringLiteral("b.inc");
    QTest::mouseClick(dialog.btn_browse, Qt::LeftButton);
    QCOMPARE(dialog.ed_file->text(), QStringLiteral("b.inc"));
    // Cancelled: the file stays.
    dialogs_.save_answer.clear();
    QTest::mouseClick(dialog.btn_browse, Qt::LeftButton);
    QCOMPARE(dialog.ed_file->text(), QStringLiteral("b.inc"));
    QCOMPARE(dialogs_.save_started_from, (QStringList{"a.txt", "b.inc"}));
}

void ExportTest::standardDialogReturnsTheChoiceOnOkAndNothingOnCancel() {
    kestravo::StandardDialogs standard;
    ExportChoice initial;
    initial.options.format = "gas";
    // Answers the modal dialog once it runs: a file, then OK or Cancel.
    const auto answer = [](bool ok) {
        QTimer::singleShot(0, [ok] {
            auto* dialog = qobject_cast<ExportDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->ed_file->setText(QStringLiteral("/tmp/t.s"));
            if (ok)
                QTest::mouseClick(dialog->btn_ok, Qt::LeftButton);
            else
                dialog->reject();
        });
    };
    answer(true);
    const std::optional<ExportChoice> chosen = standard.ExportTable(w.get(), initial);
    QVERIFY(chosen);
    QCOMPARE(chosen->path, QStringLiteral("/tmp/t.s"));
    QCOMPARE(chosen->options.format, std::string("gas"));
    answer(false);
    QVERIFY(!standard.ExportTable(w.get(), initial));
}

KESTRAVO_UI_TEST_MAIN(ExportTest)

#include "ui_export_test.moc"
