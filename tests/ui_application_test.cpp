// The application's one top-level handler and the title of its boxes.

#include <errno.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QTest>
#include <functional>
#include <new>

#include "evaluator/errors.h"
#include "table/errors.h"
#include "ui/application.h"
#include "ui_test_support.h"

using kestravo::testing::RecordingDialogs;

namespace {

// A receiver whose event handler fails the way it is told to.
class Failing : public QObject {
public:
    std::function<void()> fail;
    int events = 0;

    bool event(QEvent* e) override {
        if (e->type() != QEvent::User) return QObject::event(e);
        ++events;
        if (fail) fail();
        return true;
    }
};

}  // namespace

class ApplicationTest : public QObject {
    Q_OBJECT

public:
    explicit ApplicationTest(RecordingDialogs& dialogs) : dialogs_(dialogs) {}

private slots:
    void titleIsTheProgramNameUpToItsFirstStop_data();
    void titleIsTheProgramNameUpToItsFirstStop();
    void errorsFromEventHandlersShowTheErrorBox_data();
    void errorsFromEventHandlersShowTheErrorBox();
    void aBrokenPipeIsAnErrorNotTheEnd();

private:
    RecordingDialogs& dialogs_;
};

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
    QTest::newRow("file") << std::function<void()>([] { RaiseInOut(5); }) << "Dateizugriff verweigert.";
    QTest::newRow("other file code") << std::function<void()>([] { RaiseInOut(1234); }) << "E/A-Fehler 1234.";
    QTest::newRow("memory of the core") << std::function<void()>([] { RaiseOutOfMemory(); })
                                        << "Zu wenig Arbeitsspeicher.";
    QTest::newRow("memory of the language") << std::function<void()>([] { throw std::bad_alloc(); })
                                            << "Zu wenig Arbeitsspeicher.";
    QTest::newRow("cancelled") << std::function<void()>([] { throw Cancelled(); }) << "";
}

void ApplicationTest::errorsFromEventHandlersShowTheErrorBox() {
    QFETCH(std::function<void()>, fail);
    QFETCH(QString, shown);
    dialogs_.Clear();
    Failing receiver;
    receiver.fail = fail;
    QEvent event(QEvent::User);
    QVERIFY(QCoreApplication::sendEvent(&receiver, &event));
    if (shown.isEmpty()) {
        QVERIFY(dialogs_.errors.empty());
    } else {
        QCOMPARE(dialogs_.errors.size(), 1u);
        QCOMPARE(dialogs_.errors[0].title, kestravo::ApplicationTitle(QCoreApplication::applicationFilePath()));
        QCOMPARE(dialogs_.errors[0].text, shown);
    }
    // The program carries on: the next event is handled as usual.
    receiver.fail = nullptr;
    QEvent next(QEvent::User);
    QVERIFY(QCoreApplication::sendEvent(&receiver, &next));
    QCOMPARE(receiver.events, 2);
}

void ApplicationTest::aBrokenPipeIsAnErrorNotTheEnd() {
    // A reader that went away: the write fails with EPIPE, which a save
    // reports, instead of SIGPIPE ending the window.
    int ends[2];
    QCOMPARE(pipe(ends), 0);
    close(ends[0]);
    errno = 0;
    QCOMPARE(write(ends[1], "x", 1), ssize_t(-1));
    QCOMPARE(errno, EPIPE);
    close(ends[1]);
}

KESTRAVO_UI_TEST_MAIN(ApplicationTest)

#include "ui_application_test.moc"
