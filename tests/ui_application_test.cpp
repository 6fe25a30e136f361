// The application's one top-level handler and the title of its boxes.

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <climits>
#include <csignal>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>

#include "evaluator/errors.h"
#include "table/errors.h"
#include "ui/application.h"
#include "ui_test_support.h"

using kestravo::testing::RecordingDialogs;

namespace {

// A receiver whose event handler fails the way it is told to.
class Failing : public QObject {
public:
    // Left empty, the handler succeeds, so one receiver can serve both the failing event and the
    // one that follows.
    std::function<void()> fail;
    // Counts QEvent::User events, including those whose handling ends in an exception.
    int events = 0;

    // Everything but QEvent::User goes to QObject::event, so events Qt sends of its own accord
    // neither fail nor change the count.
    bool event(QEvent* e) override {
        if (e->type() != QEvent::User) return QObject::event(e);
        // Counted before fail runs: a throw leaves the function here, and an increment after it
        // would be lost.
        ++events;
        if (fail) fail();
        return true;
    }
};

}  // namespace

// Each _data slot fills a table of rows, and Qt Test runs the slot of the same name without _data
// once per row. The error rows are checked against the recording dialogs, while the box layout is
// checked on a real QMessageBox.
class ApplicationTest : public QObject {
    Q_OBJECT

public:
    // Qt Test puts its own crash handler on SIGPIPE once the tests run, so
    // what the application object made of it is read here, before.
    explicit ApplicationTest(RecordingDialogs& dialogs)
        : dialogs_(dialogs), sigpipe_ignored_(std::signal(SIGPIPE, SIG_IGN) == SIG_IGN) {}

private slots:
    void titleIsTheProgramNameUpToItsFirstStop_data();
    void titleIsTheProgramNameUpToItsFirstStop();
    void errorsFromEventHandlersShowTheErrorBox_data();
    void errorsFromEventHandlersShowTheErrorBox();
    void aBrokenPipeIsAnErrorNotTheEnd();
    void boxesFitTheScreenAndShowTheWholeText_data();
    void boxesFitTheScreenAndShowTheWholeText();

private:
    // Shared by all rows and not owned, so a test that counts boxes has to clear it first.
    RecordingDialogs& dialogs_;
    // std::signal returns the handler that was set before, so this is true if SIGPIPE was already
    // ignored when the test object was built. The application object must therefore exist first.
    bool sigpipe_ignored_;
};

// The folder goes first, then everything from the first stop on, and letters after the first
// become small. "KESTRAVO.EXE" gives "Kestravo", and "/opt/v1.0/ui_Test" gives "ui_test"; looking
// for the stop before dropping the folder would end that one at "/opt/v1".
void ApplicationTest::titleIsTheProgramNameUpToItsFirstStop_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("title");
    QTest::newRow("plain") << "kestravo" << "kestravo";
    QTest::newRow("with folder") << "/usr/local/bin/kestravo" << "kestravo";
    QTest::newRow("capitals and suffix") << "KESTRAVO.EXE" << "Kestravo";
    QTest::newRow("first letter as it is") << "Kestravo" << "Kestravo";
    QTest::newRow("first stop only") << "kestra.vo.bin" << "kestra";
    QTest::newRow("stop in the folder") << "/opt/v1.0/ui_Test" << "ui_test";
}

void ApplicationTest::titleIsTheProgramNameUpToItsFirstStop() {
    QFETCH(QString, file);
    QFETCH(QString, title);
    QCOMPARE(kestravo::ApplicationTitle(file), title);
}

// The rows hold callables, not exceptions, so that each error is thrown afresh from inside the
// event handler.
void ApplicationTest::errorsFromEventHandlersShowTheErrorBox_data() {
    QTest::addColumn<std::function<void()>>("fail");
    QTest::addColumn<QString>("shown");  // empty: no box
    using namespace kestravo;
    QTest::newRow("syntax, ends in a stop") << std::function<void()>([] { RaiseUnknown("x"); })
                                            << "\"x\" unknown.";
    QTest::newRow("arithmetic") << std::function<void()>([] { RaiseZeroDivide(); })
                                << "Gleitkommadivision durch Null.";
    QTest::newRow("conversion") << std::function<void()>([] { RaiseNotInteger("abc"); })
                                << "'abc' ist kein gültiger Integerwert.";
    // The escape byte is expected as octal \033, and bell and newline as \a and \n, so the box
    // shows visible characters in place of control bytes.
    QTest::newRow("syntax, control bytes escaped")
        << std::function<void()>([] { RaiseUnknown("\x1b]0;T\a\n"); }) << "\"\\033]0;T\\a\\n\" unknown.";
    QTest::newRow("any message on one line")
        << std::function<void()>([] { throw std::runtime_error("two\nlines"); }) << "\"two\\nlines\"";
    QTest::newRow("file") << std::function<void()>([] { RaiseInOut(5); }) << "Dateizugriff verweigert.";
    QTest::newRow("other file code") << std::function<void()>([] { RaiseInOut(1234); }) << "E/A-Fehler 1234.";
    QTest::newRow("memory of the core") << std::function<void()>([] { RaiseOutOfMemory(); })
                                        << "Zu wenig Arbeitsspeicher.";
    QTest::newRow("memory of the language") << std::function<void()>([] { throw std::bad_alloc(); })
                                            << "Zu wenig Arbeitsspeicher.";
    // Cancelling is no error to report; the empty text makes the test demand that no box was
    // recorded.
    QTest::newRow("cancelled") << std::function<void()>([] { throw Cancelled(); }) << "";
}

void ApplicationTest::errorsFromEventHandlersShowTheErrorBox() {
    QFETCH(std::function<void()>, fail);
    QFETCH(QString, shown);
    dialogs_.Clear();
    Failing receiver;
    receiver.fail = fail;
    QEvent event(QEvent::User);
    // The receiver throws before it can return true, so the true demanded here has to come from
    // the code that caught the exception.
    QVERIFY(QCoreApplication::sendEvent(&receiver, &event));
    if (shown.isEmpty()) {
        QVERIFY(dialogs_.errors.empty());
    } else {
        // QCOMPARE leaves the function on a mismatch, which keeps the indexing below from reaching
        // into an empty list.
        QCOMPARE(dialogs_.errors.size(), 1u);
        QCOMPARE(dialogs_.errors[0].title, kestravo::ApplicationTitle(QCoreApplication::applicationFilePath()));
        QCOMPARE(dialogs_.errors[0].text, shown);
    }
    // The program carries on: the next event is handled as usual.
    receiver.fail = nullptr;
    QEvent next(QEvent::User);
    QVERIFY(QCoreApplication::sendEvent(&receiver, &next));
    // One event that threw and one that did not: both reached the receiver.
    QCOMPARE(receiver.events, 2);
}

void ApplicationTest::aBrokenPipeIsAnErrorNotTheEnd() {
    // A reader that went away: the write fails with EPIPE, which a save
    // reports, instead of SIGPIPE ending the window.
    QVERIFY(sigpipe_ignored_);
    // Ignored again for the write, since Qt Test's handler is in place by now; kept holds that
    // handler for putting back.
    const auto kept = std::signal(SIGPIPE, SIG_IGN);
    int ends[2];
    QCOMPARE(pipe(ends), 0);
    // With the read end closed, a write to the other end has no reader and fails.
    close(ends[0]);
    errno = 0;
    const ssize_t written = write(ends[1], "x", 1);
    // Copied at once, because the calls that follow may change errno.
    const int error = errno;
    close(ends[1]);
    // Restored before the comparisons, which return early when they fail and would leave the
    // handler unset.
    std::signal(SIGPIPE, kept);
    QCOMPARE(written, ssize_t(-1));
    QCOMPARE(error, EPIPE);
}

// in_details says whether the text is too long for the label and has to appear whole in the box's
// details. The 400 letters without a blank must still wrap inside the label, while 20000 letters
// or 2000 words go to the details.
void ApplicationTest::boxesFitTheScreenAndShowTheWholeText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("in_details");
    const QString unknown = QStringLiteral("\"%1\" unknown.");
    QTest::newRow("short") << unknown.arg(QStringLiteral("foo")) << false;
    QTest::newRow("one word wider than the screen") << unknown.arg(QString(400, QLatin1Char('x'))) << false;
    QTest::newRow("20000 letters") << unknown.arg(QString(20000, QLatin1Char('x'))) << true;
    QTest::newRow("long with blanks") << QStringLiteral("word ").repeated(2000) << true;
    QTest::newRow("markup is text") << QStringLiteral("\"<b>&amp;</b>\" unknown.") << false;
}

void ApplicationTest::boxesFitTheScreenAndShowTheWholeText() {
    QFETCH(QString, text);
    QFETCH(bool, in_details);
    kestravo::StandardDialogs standard;
    bool checked = false;
    // Queued before Error is called, because Error blocks; the timer fires inside the box's own
    // event loop, while the box is the active modal widget.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        // Closed however the checks end.
        const std::unique_ptr<QMessageBox, void (*)(QMessageBox*)> close(box, [](QMessageBox* b) { b->accept(); });
        const QRect screen = box->screen()->availableGeometry();
        QVERIFY2(box->frameGeometry().width() <= screen.width(), qPrintable(QString::number(box->width())));
        QVERIFY2(box->frameGeometry().height() <= screen.height(), qPrintable(QString::number(box->height())));
        // Whole-pixel centres can differ by rounding, hence the two pixels of leeway.
        QVERIFY((box->frameGeometry().center() - screen.center()).manhattanLength() <= 2);
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        QVERIFY(label);
        // What the label holds fits it: nothing cut at its edges.
        QVERIFY(label->width() <= box->width());
        QVERIFY2(label->height() >= label->heightForWidth(label->width()),
                 qPrintable(QStringLiteral("%1 < %2").arg(label->height()).arg(label->heightForWidth(label->width()))));
        // Every line of it fits across, as the label breaks it.
        const QRect needed = label->fontMetrics().boundingRect(QRect(0, 0, label->width(), INT_MAX / 2),
                                                               Qt::TextWordWrap, label->text());
        QVERIFY2(needed.width() <= label->width(),
                 qPrintable(QStringLiteral("%1 > %2").arg(needed.width()).arg(label->width())));
        // The same characters, with places to break between them.
        const QString shown = QString(label->text()).remove(QChar(0x200B));
        if (in_details) {
            QCOMPARE(box->detailedText(), text);
            // The label then holds the beginning of the text and one closing character that is not
            // compared.
            QVERIFY(text.startsWith(shown.chopped(1)));
        } else {
            QCOMPARE(shown, text);
        }
        // A failed check returns from the lambda only, so this flag tells the outer function that
        // all of them passed.
        checked = true;
    });
    standard.Error(QStringLiteral("Kestravo"), text);
    QVERIFY(checked);
}

KESTRAVO_UI_TEST_MAIN(ApplicationTest)

#include "ui_application_test.moc"
