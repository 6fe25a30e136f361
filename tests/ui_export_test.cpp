// The plot's context menu and the export dialog: what reaches the clipboard
// and the exported file's bytes, with the dialogs answered by RecordingDialogs.

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>
#include <optional>
#include <vector>

#include "forms/output.h"
#include "forms/shell_command.h"
#include "files/sinks.h"
#include "ui/export_dialog.h"
#include "ui/format_label.h"
#include "ui/main_window.h"
#include "ui/mnemonics.h"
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
    for (ElementType type :
         {ElementType::S8, ElementType::U8, ElementType::S16, ElementType::U16, ElementType::S32, ElementType::U32})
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

// The command line that remakes GenerateWideTable's table with these output
// options, as the window writes it into a source form.
std::string WideRemake(std::vector<std::string> output_words) {
    std::vector<std::string> words = {"kestravo-cli", "formula", "--values", "5", "--formula", "(%x-2)*150"};
    words.insert(words.end(), output_words.begin(), output_words.end());
    return output::ShellCommand(words);
}

// A caption as it reads: its mnemonic's mark is no letter of it.
QString Shown(const QString& caption) { return kestravo::WithoutMnemonic(caption); }

bool UsesName(const QString& format) { return output::FindFormat(format.toStdString())->named(); }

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

    void exportFitsTheTableByTheChosenPolicy_data();
    void exportFitsTheTableByTheChosenPolicy();
    void dialogAsksBeforeReplacingAFileAndNoReturnsToIt();
    void exportNeverWritesIntoTheWindowsOwnDescriptors_data();
    void exportNeverWritesIntoTheWindowsOwnDescriptors();
    void misfitErrorNamesTheSamplesPlaceInTheTable();
    void exportedSourceIsRemadeByItsCommand();
    void exportedSectionAndAlignmentAreTheCommandLines();
    void copyRefusesATextTooLongForTheClipboard();

    void dialogStartsFromTheChoiceAndReturnsWhatIsShown();
    void dialogOkWaitsForAFileAndAValidName_data();
    void dialogOkWaitsForAFileAndAValidName();
    void dialogOffersSectionAndAlignWhereTheFormTakesThem_data();
    void dialogOffersSectionAndAlignWhereTheFormTakesThem();
    void dialogOkWaitsForASectionAndAnAlignmentTheFormCanWrite_data();
    void dialogOkWaitsForASectionAndAnAlignmentTheFormCanWrite();
    void dialogBrowsesWithAChooserThatKnowsTheForm();
    void standardDialogReturnsTheChoiceOnOkAndNothingOnCancel();
    void dialogSaysWhyAFieldIsNotTaken_data();
    void dialogSaysWhyAFieldIsNotTaken();
    void dialogAndMenusHaveUniqueMnemonics();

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
    QCOMPARE(Shown(w->pm_table->mi_copy->title()), QStringLiteral("Copy table as"));
    QCOMPARE(Shown(w->pm_table->mi_export->text()), QStringLiteral("Export table…"));
    // Every form that is text, in the output layer's order.
    QStringList text_forms;
    for (const output::FormatInfo& f : output::Formats())
        if (!f.binary()) text_forms << QString::fromLatin1(f.name.data(), static_cast<qsizetype>(f.name.size()));
    QCOMPARE(text_forms.mid(0, 4), (QStringList{"text", "c", "h", "motorola"}));
    QCOMPARE(EntryFormats(w->pm_table->mi_copy), text_forms);
    // Each reads as what it is, with the form's name in brackets.
    for (const QAction* entry : w->pm_table->mi_copy->actions()) {
        const output::FormatInfo* format = output::FindFormat(entry->data().toString().toStdString());
        QCOMPARE(Shown(entry->text()), QString::fromUtf8(format->description.data(), format->description.size()) +
                                    QStringLiteral(" (") + entry->data().toString() + QLatin1Char(')'));
    }
    QCOMPARE(w->pm_table->mi_copy->actions()[1]->text(), QStringLiteral("a C definition: const NAME[LENGTH] (&c)"));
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
    // The remake comment, of the window's own fields.
    std::vector<std::string> out = {"--format",   options.format, "--type",  "s16",
                                    "--overflow", "wrap",         "--radix", "dec"};
    if (UsesName(format)) out.insert(out.end(), {"--name", "sine_table"});
    options.command = WideRemake(out);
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
    // What the confirmation adds about samples that did not fit.
    QTest::addColumn<QString>("note");
    const QList<int> s16{-300, -150, 0, 150, 300};
    const QList<int> u16{65236, 65386, 0, 150, 300};
    const QList<int> s8{-44, 106, 0, -106, 44};
    const QList<int> u8{212, 106, 0, 150, 44};
    const QString s8_note = QStringLiteral("4 samples lay outside -128..127 and were wrapped.");
    const QString u8_note = QStringLiteral("3 samples lay outside 0..255 and were wrapped.");
    const QString u16_note = QStringLiteral("2 samples lay outside 0..65535 and were wrapped.");
    // clang-format off
    QTest::newRow("be s16") << "be" << "s16" << "dec" << s16 << QByteArray::fromHex("FED4FF6A00000096012C") << "";
    QTest::newRow("le s16") << "le" << "s16" << "dec" << s16 << QByteArray::fromHex("D4FE6AFF000096002C01") << "";
    QTest::newRow("be u16") << "be" << "u16" << "dec" << u16 << QByteArray::fromHex("FED4FF6A00000096012C") << u16_note;
    QTest::newRow("be s8") << "be" << "s8" << "dec" << s8 << QByteArray::fromHex("D46A00962C") << s8_note;
    QTest::newRow("le u8") << "le" << "u8" << "dec" << u8 << QByteArray::fromHex("D46A00962C") << u8_note;
    QTest::newRow("le s32") << "le" << "s32" << "dec" << s16 << QByteArray::fromHex("D4FEFFFF6AFFFFFF00000000960000002C010000") << "";
    QTest::newRow("text s8") << "text" << "s8" << "dec" << s8 << QByteArray() << s8_note;
    QTest::newRow("c u8 hex") << "c" << "u8" << "hex" << u8 << QByteArray() << u8_note;
    QTest::newRow("h u16") << "h" << "u16" << "dec" << u16 << QByteArray() << u16_note;
    QTest::newRow("acme s16 hex") << "acme" << "s16" << "hex" << s16 << QByteArray() << "";
    QTest::newRow("nasm s8") << "nasm" << "s8" << "dec" << s8 << QByteArray() << s8_note;
    // clang-format on
}

void ExportTest::exportWritesTheChosenForm() {
    QFETCH(QString, format);
    QFETCH(QString, type);
    QFETCH(QString, radix);
    QFETCH(QList<int>, elements);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, note);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("wave.out"));
    WriteFile(path, QByteArray(5000, 'x'));  // replaced once the user says so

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
    // The dialog asked, before it returned the choice.
    QVERIFY(dialogs_.questions.empty());
    QCOMPARE(dialogs_.messages.size(), 1u);
    QCOMPARE(dialogs_.messages[0].title, Title());
    QCOMPARE(dialogs_.messages[0].text, QStringLiteral("Table successfully exported.") +
                                            (note.isEmpty() ? QString() : QStringLiteral("\n") + note));
    std::vector<std::string> out = {"--format",         choice.options.format, "--type",
                                    type.toStdString(), "--overflow",          "wrap",
                                    "--radix",          radix.toStdString()};
    if (UsesName(format)) out.insert(out.end(), {"--name", "wave"});
    out.insert(out.end(), {"-o", path.toStdString()});
    choice.options.command = WideRemake(out);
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
    // The one export that ran confirmed itself; no file was there to replace.
    QCOMPARE(dialogs_.messages.size(), 1u);
    QVERIFY(dialogs_.questions.empty());
    QVERIFY(dialogs_.errors.empty());
}

void ExportTest::exportFailureShowsTheErrorBoxAndKeepsTheOldFile_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("name");
    // The start of the message: the core words its own. A file's error
    // names the file (PATH), as the command line's does.
    QTest::addColumn<QString>("message");
    QTest::newRow("missing folder") << "no-such-folder/t.s" << "gas" << "sine_table"
                                    << "PATH: Ungültiger Dateiname (No such file or directory).";
    QTest::newRow("a folder") << "." << "be" << "sine_table" << "PATH: Dateizugriff verweigert (Is a directory).";
    QTest::newRow("bad name") << "old.c" << "c" << "9lives" << "name \"9lives\": a name of c begins";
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
    message.replace(QStringLiteral("PATH"), choice.path);
    QVERIFY2(dialogs_.errors[0].text.startsWith(message), qPrintable(dialogs_.errors[0].text));
    QVERIFY(dialogs_.messages.empty());
    QCOMPARE(ReadFile(old_path), QByteArray("old contents"));
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{"old.c"});
    QCOMPARE(w->Count(), 320);
    // The table lent to the failed write came back.
    QCOMPARE(w->Table().size(), 320u);
    QCOMPARE(w->Table()[29], 30);
}

void ExportTest::exportFitsTheTableByTheChosenPolicy_data() {
    QTest::addColumn<int>("overflow");
    QTest::addColumn<QByteArray>("bytes");  // empty: refused
    QTest::addColumn<QString>("shown");
    // -300, -150, 0, 150, 300 as u8.
    const QString done = QStringLiteral("Table successfully exported.\n");
    // clang-format off
    QTest::newRow("wrap") << int(kestravo::Overflow::Wrap) << QByteArray::fromHex("D46A00962C")
                          << done + "3 samples lay outside 0..255 and were wrapped.";
    QTest::newRow("clamp") << int(kestravo::Overflow::Clamp) << QByteArray::fromHex("00000096FF")
                           << done + "3 samples lay outside 0..255 and were clamped to its limits.";
    QTest::newRow("error") << int(kestravo::Overflow::Error) << QByteArray() << "sample 0 is -300, outside 0..255 (u8)";
    // clang-format on
}

void ExportTest::exportFitsTheTableByTheChosenPolicy() {
    QFETCH(int, overflow);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    GenerateWideTable();
    ExportChoice choice;
    choice.path = folder.filePath(QStringLiteral("wave.bin"));
    choice.type = ElementType::U8;
    choice.overflow = static_cast<kestravo::Overflow>(overflow);
    choice.options.format = "le";
    dialogs_.export_answer = choice;
    w->pm_table->mi_export->trigger();
    if (bytes.isEmpty()) {
        // Refused as the command line refuses it, and nothing written.
        QCOMPARE(dialogs_.errors.size(), 1u);
        QCOMPARE(dialogs_.errors[0].text, shown);
        QVERIFY(dialogs_.messages.empty());
        QVERIFY(!QFile::exists(choice.path));
    } else {
        QVERIFY(dialogs_.errors.empty());
        QCOMPARE(dialogs_.messages.size(), 1u);
        QCOMPARE(dialogs_.messages[0].text, shown);
        QCOMPARE(ReadFile(choice.path), bytes);
    }
}

void ExportTest::dialogAsksBeforeReplacingAFileAndNoReturnsToIt() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("old.c"));
    WriteFile(path, "old contents");
    ExportDialog dialog(dialogs_, ExportChoice{}, w.get());
    dialog.cb_format->setCurrentIndex(dialog.cb_format->findData(QStringLiteral("c")));
    dialog.cb_type->setCurrentText(QStringLiteral("u8"));
    dialog.ed_name->setText(QStringLiteral("wave"));
    dialog.ed_file->setText(path);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // No: the dialog stays, every field as it was, the file untouched.
    dialogs_.question_answer = false;
    QTest::mouseClick(dialog.btn_ok, Qt::LeftButton);
    QCOMPARE(dialogs_.questions.size(), 1u);
    QCOMPARE(dialogs_.questions[0].title, Title());
    QCOMPARE(dialogs_.questions[0].text, path + QStringLiteral(" exists. Replace it?"));
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.cb_format->currentData().toString(), QStringLiteral("c"));
    QCOMPARE(dialog.cb_type->currentText(), QStringLiteral("u8"));
    QCOMPARE(dialog.ed_name->text(), QStringLiteral("wave"));
    QCOMPARE(dialog.ed_file->text(), path);
    QCOMPARE(ReadFile(path), QByteArray("old contents"));
    // Yes: the choice goes out.
    dialogs_.question_answer = true;
    QTest::mouseClick(dialog.btn_ok, Qt::LeftButton);
    QCOMPARE(dialogs_.questions.size(), 2u);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // A new file, or a folder's name, is no question.
    dialog.ed_file->setText(folder.filePath(QStringLiteral("new.c")));
    dialog.show();
    QTest::mouseClick(dialog.btn_ok, Qt::LeftButton);
    QCOMPARE(dialogs_.questions.size(), 2u);
    QVERIFY(!dialog.isVisible());
}

void ExportTest::exportNeverWritesIntoTheWindowsOwnDescriptors_data() {
    QTest::addColumn<QString>("name");
    // N is the write end of a pipe the window holds; PID and TID its own.
    QTest::newRow("/dev/fd/N") << "/dev/fd/N";
    QTest::newRow("/proc/self/fd/N") << "/proc/self/fd/N";
    QTest::newRow("/proc/PID/fd/N") << "/proc/PID/fd/N";
    QTest::newRow("/proc/thread-self/fd/N") << "/proc/thread-self/fd/N";
    QTest::newRow("a link to /dev/fd/N") << "LINK";
    QTest::newRow("/dev/stdout, fd 1 the pipe") << "/dev/stdout";
}

void ExportTest::exportNeverWritesIntoTheWindowsOwnDescriptors() {
    QFETCH(QString, name);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    int pipe_ends[2];
    QCOMPARE(pipe2(pipe_ends, O_NONBLOCK | O_CLOEXEC), 0);
    const int reader = pipe_ends[0];
    int writer = pipe_ends[1];
    // Standard output made the pipe for the row that names it.
    const int saved_stdout = name == QLatin1String("/dev/stdout") ? dup(1) : -1;
    if (saved_stdout >= 0) {
        QVERIFY(dup2(writer, 1) == 1);
        close(writer);
        writer = 1;
    }
    const QString fd = QString::number(writer);
    QString path = name;
    path.replace(QStringLiteral("PID"), QString::number(getpid())).replace(QStringLiteral("/N"), QLatin1Char('/') + fd);
    if (name == QLatin1String("LINK")) {
        path = folder.filePath(QStringLiteral("out"));
        QVERIFY(QFile::link(QStringLiteral("/dev/fd/") + fd, path));
    }
    QTest::mouseClick(w->Button1, Qt::LeftButton);
    ExportChoice choice;
    choice.path = path;
    choice.options.format = "text";
    dialogs_.export_answer = choice;
    w->pm_table->mi_export->trigger();
    char byte;
    const ssize_t read_back = read(reader, &byte, 1);
    const int read_error = errno;
    if (saved_stdout >= 0) {
        dup2(saved_stdout, 1);
        close(saved_stdout);
    } else {
        close(writer);
    }
    close(reader);
    // Refused before anything is written, as a file the window may not write.
    QCOMPARE(read_back, ssize_t{-1});
    QCOMPARE(read_error, EAGAIN);
    QCOMPARE(dialogs_.errors.size(), 1u);
    QCOMPARE(dialogs_.errors[0].text, path + QStringLiteral(": Dateizugriff verweigert (Permission denied)."));
    QVERIFY(dialogs_.messages.empty());
    // The dialog says so before OK.
    ExportDialog dialog(dialogs_, choice);
    dialog.ed_file->setText(path);
    QVERIFY(!dialog.btn_ok->isEnabled());
    QVERIFY2(dialog.lb_reason->text().contains(QStringLiteral("the window's own")), qPrintable(dialog.lb_reason->text()));
}

void ExportTest::misfitErrorNamesTheSamplesPlaceInTheTable() {
    // The table is fitted a block of 4096 samples at a time; the first that
    // does not fit an s8 is sample 4100, the fifth of the second block.
    w->page->setCurrentWidget(w->adv);
    w->ed_anzahl->setText(QStringLiteral("4101"));
    w->ed_formel->setEditText(QStringLiteral("exp(%x-4100)*200"));
    QTest::mouseClick(w->Button1, Qt::LeftButton);
    QCOMPARE(w->Count(), 4101);
    QCOMPARE(w->Table()[4099], 74);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    ExportChoice choice;
    choice.path = folder.filePath(QStringLiteral("wave.bin"));
    choice.type = ElementType::S8;
    choice.overflow = kestravo::Overflow::Error;
    choice.options.format = "be";
    dialogs_.export_answer = choice;
    w->pm_table->mi_export->trigger();
    QCOMPARE(dialogs_.errors.size(), 1u);
    QCOMPARE(dialogs_.errors[0].text, QStringLiteral("sample 4100 is 200, outside -128..127 (s8)"));
    QVERIFY(!QFile::exists(choice.path));
}

void ExportTest::exportedSourceIsRemadeByItsCommand() {
    // The command in the header, run by a shell with kestravo-cli on its
    // path, writes the same file again: fields, type, policy and name.
#ifndef KESTRAVO_CLI
    QSKIP("built without the command line");
#else
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    GenerateWideTable();
    w->ed_formel->setEditText(QStringLiteral("(%x-2)*150 + 0*$1F"));
    QTest::mouseClick(w->Button1, Qt::LeftButton);
    ExportChoice choice;
    choice.path = folder.filePath(QStringLiteral("it's a wave.c"));
    choice.type = ElementType::U8;
    choice.overflow = kestravo::Overflow::Clamp;
    choice.options.format = "c";
    choice.options.radix = output::Radix::Hex;
    choice.options.name = "wave";
    dialogs_.export_answer = choice;
    w->pm_table->mi_export->trigger();
    QVERIFY(dialogs_.errors.empty());
    const QByteArray made = ReadFile(choice.path);
    const QList<QByteArray> lines = made.split('\n');
    QVERIFY2(lines.size() > 2 && lines[1].startsWith("   kestravo-cli formula "), made.constData());
    QVERIFY(QFile::remove(choice.path));

    QProcess shell;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"), QFileInfo(QStringLiteral(KESTRAVO_CLI)).absolutePath() +
                                                   QLatin1Char(':') + environment.value(QStringLiteral("PATH")));
    shell.setProcessEnvironment(environment);
    // A long command goes on over further lines of the comment, each ended
    // by a backslash, as the shell reads them; its quoting may be bash's.
    QByteArray command;
    for (qsizetype k = 1; k < lines.size() && lines[k] != " */"; ++k) command += lines[k] + '\n';
    shell.start(QStringLiteral("bash"), {QStringLiteral("-c"), QString::fromUtf8(command)});
    QVERIFY(shell.waitForFinished(30000));
    QCOMPARE(shell.exitCode(), 0);
    QCOMPARE(ReadFile(choice.path), made);
#endif
}

void ExportTest::exportedSectionAndAlignmentAreTheCommandLines() {
    // Chosen in the dialog, the section and the alignment reach both the
    // table and the remake command: the file is the one the command line
    // writes when given them.
#ifndef KESTRAVO_CLI
    QSKIP("built without the command line");
#else
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("wave.s"));
    GenerateWideTable();
    ExportDialog dialog(dialogs_, ExportChoice{});
    dialog.cb_format->setCurrentIndex(dialog.cb_format->findData(QStringLiteral("ca65")));
    dialog.ed_name->setText(QStringLiteral("wave"));
    dialog.ed_section->setText(QStringLiteral("DATA"));
    dialog.ed_align->setText(QStringLiteral("256"));
    dialog.ed_file->setText(path);
    QVERIFY2(dialog.btn_ok->isEnabled(), qPrintable(dialog.lb_reason->text()));
    dialogs_.export_answer = dialog.Choice();
    w->pm_table->mi_export->trigger();
    QVERIFY(dialogs_.errors.empty());
    const QByteArray made = ReadFile(path);
    QVERIFY2(made.contains("\t.segment\t\"DATA\"\n") && made.contains("\t.align\t256\n"), made.constData());
    QVERIFY(QFile::remove(path));

    QProcess cli;
    cli.start(QStringLiteral(KESTRAVO_CLI),
              {"formula", "--values",  "5",          "--formula", "(%x-2)*150", "--format", "ca65",
               "--type",  "s16",       "--overflow", "wrap",      "--radix",    "dec",      "--name",
               "wave",    "--section", "DATA",       "--align",   "256",        "-o",       path});
    QVERIFY(cli.waitForFinished(30000));
    QCOMPARE(cli.exitCode(), 0);
    QCOMPARE(ReadFile(path), made);
#endif
}

void ExportTest::copyRefusesATextTooLongForTheClipboard() {
    // 10^7 lines of "-30000" pass 64 MiB as text.
    w->page->setCurrentWidget(w->adv);
    w->ed_anzahl->setText(QStringLiteral("10000000"));
    w->ed_formel->setEditText(QStringLiteral("-30000"));
    QTest::mouseClick(w->Button1, Qt::LeftButton);
    QCOMPARE(w->Count(), 10000000);
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    Copy(QStringLiteral("text"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
    QCOMPARE(dialogs_.errors.size(), 1u);
    QCOMPARE(dialogs_.errors[0].text, QStringLiteral("The table's text would pass 64 MiB, more than the clipboard "
                                                     "should hold: write it to a file with \"Export table…\"."));
}

void ExportTest::dialogStartsFromTheChoiceAndReturnsWhatIsShown() {
    ExportChoice initial;
    initial.path = QStringLiteral("/tmp/wave.inc");
    initial.type = ElementType::U8;
    initial.options.format = "ca65";
    initial.options.radix = output::Radix::Hex;
    initial.options.name = "wave";
    initial.options.per_line = 8;
    initial.options.section = "DATA";
    initial.options.align = 256;
    initial.overflow = kestravo::Overflow::Clamp;
    ExportDialog dialog(dialogs_, initial);
    QCOMPARE(dialog.ed_section->text(), QStringLiteral("DATA"));
    QCOMPARE(dialog.ed_align->text(), QStringLiteral("256"));
    QCOMPARE(dialog.Choice().options.section, std::string("DATA"));
    QCOMPARE(dialog.Choice().options.align, 256);
    QCOMPARE(dialog.cb_overflow->currentText(), QStringLiteral("clamp"));
    QCOMPARE(dialog.cb_format->currentData().toString(), QStringLiteral("ca65"));
    QCOMPARE(dialog.cb_type->currentText(), QStringLiteral("u8"));
    QCOMPARE(dialog.cb_radix->currentText(), QStringLiteral("hex"));
    QCOMPARE(dialog.ed_name->text(), QStringLiteral("wave"));
    QCOMPARE(dialog.ed_file->text(), initial.path);
    QCOMPARE(dialog.cb_format->count(), static_cast<int>(output::Formats().size()));

    dialog.cb_format->setCurrentIndex(dialog.cb_format->findData(QStringLiteral("h")));
    dialog.cb_type->setCurrentText(QStringLiteral("s8"));
    dialog.cb_radix->setCurrentText(QStringLiteral("dec"));
    dialog.cb_overflow->setCurrentText(QStringLiteral("error"));
    dialog.ed_name->setText(QStringLiteral("curve"));
    dialog.ed_file->setText(QStringLiteral("/tmp/curve.h"));
    const ExportChoice choice = dialog.Choice();
    QCOMPARE(choice.path, QStringLiteral("/tmp/curve.h"));
    QCOMPARE(choice.type, ElementType::S8);
    QCOMPARE(choice.overflow, kestravo::Overflow::Error);
    QCOMPARE(choice.options.format, std::string("h"));
    QCOMPARE(choice.options.radix, output::Radix::Dec);
    QCOMPARE(choice.options.name, std::string("curve"));
    // What the dialog does not show passes through.
    QCOMPARE(choice.options.per_line, 8);

    // The form's default shows as an empty field.
    initial.options.align.reset();
    QVERIFY(ExportDialog(dialogs_, initial).ed_align->text().isEmpty());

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
    QTest::newRow("no name") << "gas" << "" << "/tmp/t.s" << false << "name \"\": a name of gas begins";
    QTest::newRow("digit first") << "gas" << "9lives" << "/tmp/t.s" << false << "name \"9lives\": a name of gas begins";
    QTest::newRow("C keyword") << "c" << "int" << "/tmp/t.c" << false << "name \"int\": a C keyword";
    // Raw words and text have no name to check.
    QTest::newRow("raw, bad name") << "le" << "9lives" << "/tmp/t.bin" << true << "";
    QTest::newRow("text, bad name") << "text" << "9lives" << "/tmp/t.txt" << true << "";
    QTest::newRow("header, bad name") << "h" << "9lives" << "/tmp/t.h" << false << "name \"9lives\": a name of h begins";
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
    QCOMPARE(dialog.ed_name->isEnabled(), UsesName(format));
    QCOMPARE(dialog.cb_radix->isEnabled(), !binary);
    if (ok) {
        // What OK hands on passes the core's check.
        output::Check(dialog.Choice().options, SineTable{}.fit.type);
    }
}

void ExportTest::dialogOffersSectionAndAlignWhereTheFormTakesThem_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("section");
    QTest::addColumn<bool>("align");
    // clang-format off
    QTest::newRow("ca65") << "ca65" << true << true;
    QTest::newRow("gas") << "gas" << true << true;
    QTest::newRow("motorola") << "motorola" << true << true;
    QTest::newRow("nasm") << "nasm" << true << true;
    // Single files: aligned where the assembler can say so, never placed.
    QTest::newRow("64tass") << "64tass" << false << true;
    QTest::newRow("kickass") << "kickass" << false << true;
    QTest::newRow("acme") << "acme" << false << true;
    QTest::newRow("dasm") << "dasm" << false << true;
    QTest::newRow("xa") << "xa" << false << false;
    QTest::newRow("z80") << "z80" << false << false;
    // C: written for the compilers that can place a table.
    QTest::newRow("c") << "c" << true << true;
    QTest::newRow("h") << "h" << true << true;
    QTest::newRow("be") << "be" << false << false;
    QTest::newRow("text") << "text" << false << false;
    QTest::newRow("mem") << "mem" << false << false;
    // clang-format on
}

void ExportTest::dialogOffersSectionAndAlignWhereTheFormTakesThem() {
    QFETCH(QString, format);
    QFETCH(bool, section);
    QFETCH(bool, align);
    ExportChoice initial;
    initial.path = QStringLiteral("/tmp/t.out");
    ExportDialog dialog(dialogs_, initial);
    dialog.ed_section->setText(QStringLiteral("DATA"));
    dialog.ed_align->setText(QStringLiteral("256"));
    // A radix every form with a text has: mem has no decimal.
    dialog.cb_radix->setCurrentText(QStringLiteral("hex"));
    dialog.cb_format->setCurrentIndex(dialog.cb_format->findData(format));
    QCOMPARE(dialog.ed_section->isEnabled(), section);
    QCOMPARE(dialog.ed_align->isEnabled(), align);
    // What a disabled field holds is kept for another form but not used.
    QVERIFY2(dialog.btn_ok->isEnabled(), qPrintable(dialog.lb_reason->text()));
    const output::Options options = dialog.Choice().options;
    QCOMPARE(options.section, section ? std::string("DATA") : std::string());
    QCOMPARE(options.align, align ? std::optional<std::int64_t>(256) : std::nullopt);
    QCOMPARE(dialog.ed_section->text(), QStringLiteral("DATA"));
    output::Check(options, SineTable{}.fit.type);
}

void ExportTest::dialogOkWaitsForASectionAndAnAlignmentTheFormCanWrite_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("align");
    QTest::addColumn<QString>("reason");  // empty: OK
    const QString no_number = QStringLiteral(
        "The alignment is a number of bytes, a power of two up to 4096; empty: "
        "the form's default.");
    // clang-format off
    QTest::newRow("defaults") << "ca65" << "" << "" << "";
    QTest::newRow("no section") << "ca65" << "none" << "" << "";
    QTest::newRow("0 is the default") << "gas" << "" << "0" << "";
    QTest::newRow("1: unaligned") << "gas" << "" << "1" << "";
    QTest::newRow("a page") << "acme" << "" << "256" << "";
    QTest::newRow("the largest") << "nasm" << ".data" << "4096" << "";
    QTest::newRow("not a power of two") << "ca65" << "" << "3" << "an alignment is a power of two from 1 to 4096, not 3";
    QTest::newRow("past the largest") << "gas" << "" << "8192" << "an alignment is a power of two from 1 to 4096, not 8192";
    QTest::newRow("no number") << "ca65" << "" << "2k" << no_number;
    QTest::newRow("negative") << "gas" << "" << "-2" << no_number;
    QTest::newRow("past an int") << "gas" << "" << "99999999999" << no_number;
    QTest::newRow("digit first") << "gas" << "1data" << "" << "invalid section \"1data\" for gas";
    QTest::newRow("ca65 takes no dot") << "ca65" << ".data" << "" << "invalid section \".data\" for ca65";
    // clang-format on
}

void ExportTest::dialogOkWaitsForASectionAndAnAlignmentTheFormCanWrite() {
    QFETCH(QString, format);
    QFETCH(QString, section);
    QFETCH(QString, align);
    QFETCH(QString, reason);
    ExportChoice initial;
    initial.path = QStringLiteral("/tmp/t.s");
    ExportDialog dialog(dialogs_, initial);
    dialog.cb_format->setCurrentIndex(dialog.cb_format->findData(format));
    dialog.ed_section->setText(section);
    dialog.ed_align->setText(align);
    QCOMPARE(dialog.btn_ok->isEnabled(), reason.isEmpty());
    QVERIFY2(reason.isEmpty() || dialog.lb_reason->text().startsWith(reason), qPrintable(dialog.lb_reason->text()));
    QCOMPARE(dialog.lb_reason->text().isEmpty(), reason.isEmpty());
    if (reason.isEmpty()) output::Check(dialog.Choice().options, SineTable{}.fit.type);
}

void ExportTest::dialogBrowsesWithAChooserThatKnowsTheForm() {
    ExportChoice initial;
    initial.path = QStringLiteral("/tmp/a.txt");
    initial.options.format = "c";
    ExportDialog dialog(dialogs_, initial);
    dialogs_.export_file_answer = QStringLiteral("/tmp/b.c");
    QTest::mouseClick(dialog.btn_browse, Qt::LeftButton);
    QCOMPARE(dialog.ed_file->text(), QStringLiteral("/tmp/b.c"));
    // Cancelled: the file stays.
    dialogs_.export_file_answer.clear();
    dialog.cb_format->setCurrentIndex(dialog.cb_format->findData(QStringLiteral("le")));
    QTest::mouseClick(dialog.btn_browse, Qt::LeftButton);
    QCOMPARE(dialog.ed_file->text(), QStringLiteral("/tmp/b.c"));
    QCOMPARE(dialogs_.export_file_asked.size(), 2u);
    QCOMPARE(
        dialogs_.export_file_asked[0],
        (QStringList{"/tmp/a.txt", "a C definition: const NAME[LENGTH] (*.c *.cpp *.cc *.cxx *.c++);;All files (*)", "c"}));
    // Raw words have no usual extension.
    QCOMPARE(dialogs_.export_file_asked[1], (QStringList{"/tmp/b.c", "All files (*)", ""}));
    QVERIFY(dialogs_.save_started_from.isEmpty());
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

void ExportTest::dialogSaysWhyAFieldIsNotTaken_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("note");
    // clang-format off
    QTest::newRow("be") << "be" << "Raw words have no radix, name, section or alignment.";
    QTest::newRow("text") << "text" << "The text form has no name, section or alignment.";
    QTest::newRow("c") << "c" << "";
    QTest::newRow("mem") << "mem" << "The mem form has no choice of radix, name, section or alignment.";
    QTest::newRow("64tass") << "64tass" << "The 64tass form has no section.";
    QTest::newRow("ca65") << "ca65" << "";
    // clang-format on
}

void ExportTest::dialogSaysWhyAFieldIsNotTaken() {
    QFETCH(QString, format);
    QFETCH(QString, note);
    ExportDialog dialog(dialogs_, ExportChoice{});
    dialog.show();
    dialog.cb_format->setCurrentIndex(dialog.cb_format->findData(format));
    QCOMPARE(dialog.lb_unused->text(), note);
    QCOMPARE(dialog.lb_unused->isVisible(), !note.isEmpty());
    // Each field not taken says so itself, to the pointer and to a screen
    // reader, with its own noun.
    const std::pair<QWidget*, const char*> fields[] = {
        {dialog.cb_radix, "radix"}, {dialog.ed_name, "name"}, {dialog.ed_section, "section"}, {dialog.ed_align, "alignment"}};
    for (const auto& [field, noun] : fields) {
        const QString why = field->toolTip();
        QCOMPARE(field->accessibleDescription(), why);
        QCOMPARE(why.isEmpty(), field->isEnabled());
        QCOMPARE(field->isEnabled(), !note.contains(QString::fromLatin1(noun)));
        if (!why.isEmpty()) QVERIFY2(why.contains(QStringLiteral(" no ")) && why.endsWith(QStringLiteral("%1.").arg(QString::fromLatin1(noun))), qPrintable(why));
    }
    // What the fields hold by default, the form's own where it takes none,
    // is a choice the form can write.
    dialog.ed_file->setText(QStringLiteral("/tmp/kestravo-export-never-written"));
    QVERIFY2(dialog.btn_ok->isEnabled(), qPrintable(dialog.lb_reason->text()));
}

void ExportTest::dialogAndMenusHaveUniqueMnemonics() {
    const auto unique = [](const QStringList& captions) {
        QStringList keys;
        for (const QString& caption : captions) {
            const QString key = QKeySequence::mnemonic(caption).toString();
            if (key.isEmpty() || keys.contains(key)) return caption;
            keys << key;
        }
        return QString();
    };
    ExportDialog dialog(dialogs_, ExportChoice{});
    QStringList captions;
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
        if (!label->buddy()) continue;
        captions << label->text();
    }
    QCOMPARE(captions.size(), 8);
    for (const QPushButton* button : dialog.findChildren<QPushButton*>()) captions << button->text();
    QCOMPARE(unique(captions), QString());
    // The plot's menu, and the list of forms in it. Every entry's letter
    // is its own, whatever entry is added.
    captions.clear();
    for (const QAction* entry : w->pm_table->actions()) captions << entry->text();
    QCOMPARE(unique(captions), QString());
    captions.clear();
    for (const QAction* entry : w->pm_table->mi_copy->actions()) captions << entry->text();
    QCOMPARE(unique(captions), QString());

    // Alt and the letter take the focus to the field.
    dialog.show();
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    for (const auto& [key, field] : {std::pair{Qt::Key_I, static_cast<QWidget*>(dialog.ed_file)},
                                     std::pair{Qt::Key_T, static_cast<QWidget*>(dialog.cb_type)},
                                     std::pair{Qt::Key_F, static_cast<QWidget*>(dialog.cb_format)}}) {
        QTest::keyClick(&dialog, key, Qt::AltModifier);
        QCOMPARE(QApplication::focusWidget(), field);
    }
}

KESTRAVO_UI_TEST_MAIN(ExportTest)

#include "ui_export_test.moc"
