// "Save Data" where saving fails or a rename cannot serve: the error box
// shows the file error's own text, the old file stays as it was, and a file
// with a second name is saved through both.

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>

#include "files/posix_file.h"
#include "ui/application.h"
#include "ui/main_window.h"
#include "ui_test_support.h"

using kestravo::Tfrm_main;
using kestravo::testing::RecordingDialogs;

namespace {

const QByteArray kOld("old table, not to be lost");

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
}

// The user the save runs as where the point is permission: root writes
// through permission bits.
constexpr uid_t kNobody = 65534;

}  // namespace

class SaveTest : public QObject {
    Q_OBJECT

public:
    explicit SaveTest(RecordingDialogs& dialogs) : dialogs_(dialogs) {}

private slots:
    void init();
    void cleanup();
    void eachPlaceShowsItsOutcome_data();
    void eachPlaceShowsItsOutcome();
    void dashIsAFileName();
    void theWindowsOwnDescriptorsAreNoFiles();

private:
    void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    QString Title() const { return kestravo::ApplicationTitle(QCoreApplication::applicationFilePath()); }

    RecordingDialogs& dialogs_;
    std::unique_ptr<Tfrm_main> w;
};

void SaveTest::init() {
    dialogs_.Clear();
    w = std::make_unique<Tfrm_main>(dialogs_);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
}

void SaveTest::cleanup() { w.reset(); }

void SaveTest::eachPlaceShowsItsOutcome_data() {
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("error");
    QTest::newRow("write-protected file") << "protected" << "Dateizugriff verweigert.";
    QTest::newRow("disk failing") << "eio" << "E/A-Fehler 1005.";
    QTest::newRow("disk full") << "full" << "Zu wenig Speicherplatz.";
    QTest::newRow("file with a second name") << "hard link" << "";
}

void SaveTest::eachPlaceShowsItsOutcome() {
    QFETCH(QString, place);
    QFETCH(QString, error);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(QFile::setPermissions(folder.path(), QFile::Permissions(0x7777)));
    const QString path = folder.filePath(QStringLiteral("sine.bin"));
    const QString twin = folder.filePath(QStringLiteral("twin.bin"));
    WriteAll(path, kOld);

    std::optional<kestravo::FileCallsOverride> failing;
    bool as_nobody = false;
    if (place == QLatin1String("protected")) {
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        if (geteuid() == 0) {
            QCOMPARE(chown(QFile::encodeName(path).constData(), kNobody, kNobody), 0);
            as_nobody = true;
        }
    } else if (place == QLatin1String("eio")) {
        kestravo::FileCalls calls = kestravo::SystemCalls();
        calls.write = [](int, const void*, std::size_t) -> ssize_t {
            errno = EIO;
            return -1;
        };
        failing.emplace(calls);
    } else if (place == QLatin1String("hard link")) {
        QCOMPARE(link(QFile::encodeName(path).constData(), QFile::encodeName(twin).constData()), 0);
    }

    Click(w->Button1);
    dialogs_.save_answer = place == QLatin1String("full") ? QStringLiteral("/dev/full") : path;
    if (as_nobody) QCOMPARE(seteuid(kNobody), 0);
    Click(w->btn_save);
    if (as_nobody) QCOMPARE(seteuid(0), 0);
    failing.reset();

    if (error.isEmpty()) {
        QVERIFY(dialogs_.errors.empty());
        QCOMPARE(dialogs_.messages.size(), 1u);
        QCOMPARE(dialogs_.messages[0].text, QStringLiteral("Sinusdate succesfully saved."));
        QCOMPARE(ReadAll(path).size(), 640);
        QCOMPARE(ReadAll(twin), ReadAll(path));
    } else {
        QVERIFY(dialogs_.messages.empty());
        QCOMPARE(dialogs_.errors.size(), 1u);
        QCOMPARE(dialogs_.errors[0].title, Title());
        QCOMPARE(dialogs_.errors[0].text, error);
        QCOMPARE(ReadAll(path), kOld);
    }
    QStringList expected{QStringLiteral("sine.bin")};
    if (QFile::exists(twin)) expected << QStringLiteral("twin.bin");
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), expected);
}

void SaveTest::dashIsAFileName() {
    // The window has no standard output to write to: "-" is a file in the
    // folder the program runs in.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString was = QDir::currentPath();
    QVERIFY(QDir::setCurrent(folder.path()));
    Click(w->Button1);
    dialogs_.save_answer = QStringLiteral("-");
    Click(w->btn_save);
    QVERIFY(QDir::setCurrent(was));
    QVERIFY(dialogs_.errors.empty());
    QCOMPARE(dialogs_.messages.size(), 1u);
    QCOMPARE(ReadAll(folder.filePath(QStringLiteral("-"))).size(), 640);
}

void SaveTest::theWindowsOwnDescriptorsAreNoFiles() {
    // A pipe the window holds, named as a shell names a descriptor: refused
    // as a file the window may not write, and nothing reaches the pipe.
    int ends[2];
    QCOMPARE(pipe2(ends, O_NONBLOCK | O_CLOEXEC), 0);
    Click(w->Button1);
    dialogs_.save_answer = QStringLiteral("/dev/fd/%1").arg(ends[1]);
    Click(w->btn_save);
    char byte;
    const ssize_t read_back = read(ends[0], &byte, 1);
    close(ends[0]);
    close(ends[1]);
    QCOMPARE(read_back, ssize_t{-1});
    QCOMPARE(dialogs_.errors.size(), 1u);
    QCOMPARE(dialogs_.errors[0].text, QStringLiteral("Dateizugriff verweigert."));
    QVERIFY(dialogs_.messages.empty());
}

KESTRAVO_UI_TEST_MAIN(SaveTest)

#include "ui_save_test.moc"
