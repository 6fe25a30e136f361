#pragma once

// What the window tests share: dialogs that answer at once and record what
// was shown, and a main that runs a Qt Test object under the tool's own
// application object, so that its top-level handler is the one under test.

#include <QString>
#include <QStringList>
#include <QTest>
#include <optional>
#include <vector>

#include "ui/application.h"
#include "ui/dialogs.h"

namespace kestravo::testing {

struct Box {
    QString title;
    QString text;
};

class RecordingDialogs final : public Dialogs {
public:
    // What the save dialog answers; empty means Cancel.
    QString save_answer;
    QStringList save_started_from;
    // What the export dialog answers; nothing means Cancel.
    std::optional<ExportChoice> export_answer;
    std::vector<ExportChoice> export_started_from;
    // What the export dialog's file chooser answers, and what it was given:
    // the previous name, the filter and the suffix.
    QString export_file_answer;
    std::vector<QStringList> export_file_asked;
    // What a question is answered, and the questions asked.
    bool question_answer = true;
    std::vector<Box> questions;
    std::vector<Box> messages;
    std::vector<Box> errors;

    QString SaveFileName(QWidget*, const QString& previous) override {
        save_started_from << previous;
        return save_answer;
    }
    QString ExportFileName(QWidget*, const QString& previous, const QString& filter, const QString& suffix) override {
        export_file_asked.push_back({previous, filter, suffix});
        return export_file_answer;
    }
    bool Question(const QString& title, const QString& text) override {
        questions.push_back({title, text});
        return question_answer;
    }
    std::optional<ExportChoice> ExportTable(QWidget*, const ExportChoice& previous) override {
        export_started_from.push_back(previous);
        return export_answer;
    }
    void Message(const QString& title, const QString& text) override { messages.push_back({title, text}); }
    void Error(const QString& title, const QString& text) override { errors.push_back({title, text}); }

    void Clear() {
        save_answer.clear();
        save_started_from.clear();
        export_answer.reset();
        export_started_from.clear();
        export_file_answer.clear();
        export_file_asked.clear();
        question_answer = true;
        questions.clear();
        messages.clear();
        errors.clear();
    }
};

}  // namespace kestravo::testing

#define KESTRAVO_UI_TEST_MAIN(TestClass)                                   \
    int main(int argc, char** argv) {                                      \
        kestravo::testing::RecordingDialogs dialogs;                       \
        kestravo::Application application(argc, argv, dialogs);            \
        TestClass test(dialogs);                                           \
        return QTest::qExec(&test, argc, argv);                            \
    }
