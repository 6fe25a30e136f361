#include "ui/dialogs.h"

#include <QFileDialog>
#include <QLayout>
#include <QMessageBox>
#include <QScreen>
#include <QShowEvent>

#include "ui/centred.h"
#include "ui/export_dialog.h"

namespace kestravo {

namespace {

// The save dialog, which replaces without a question: Save Data replaces
// silently, and Export asks itself, whether the name was chosen or typed.
// Centred on the window it is for; a native chooser places itself.
QString ChooseFileToSave(QWidget* parent, const QString& previous, const QString& filter, const QString& suffix) {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!filter.isEmpty()) dialog.setNameFilter(filter);
    dialog.setDefaultSuffix(suffix);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!previous.isEmpty()) dialog.selectFile(previous);
    CentreOnOwnerAtEachShow(&dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().front();
}

}  // namespace

QString StandardDialogs::SaveFileName(QWidget* parent, const QString& previous) {
    // No filter and no default suffix: the name is taken as typed.
    return ChooseFileToSave(parent, previous, QString(), QString());
}

QString StandardDialogs::ExportFileName(QWidget* parent, const QString& previous, const QString& filter,
                                        const QString& suffix) {
    return ChooseFileToSave(parent, previous, filter, suffix);
}

std::optional<ExportChoice> StandardDialogs::ExportTable(QWidget* parent, const ExportChoice& previous) {
    ExportDialog dialog(*this, previous, parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.Choice();
}

namespace {

// Past this many characters the box shows the text's beginning, and the
// whole text in its details, where it scrolls.
constexpr qsizetype kShownLength = 1000;

// A zero-width space after every so many characters of a word, where the
// box may break a word too wide for it; it would cut it at its edge instead.
QString Breakable(const QString& text) {
    constexpr int kRun = 16;
    QString out;
    out.reserve(text.size() + text.size() / kRun);
    int run = 0;
    for (const QChar c : text) {
        out += c;
        run = c.isSpace() ? 0 : run + 1;
        if (run == kRun) {
            out += QChar(0x200B);
            run = 0;
        }
    }
    return out;
}

// A simple message box centred on the screen by its frame, no wider than
// the screen, every character of its text shown or in reach.
class Box : public QMessageBox {
public:
    Box(Icon icon, const QString& title, const QString& text, StandardButtons buttons = Ok)
        : QMessageBox(icon, title, QString(), buttons) {
        setTextFormat(Qt::PlainText);
        if (text.size() <= kShownLength) {
            setText(Breakable(text));
        } else {
            setText(Breakable(text.left(kShownLength) + QChar(0x2026)));
            setDetailedText(text);
        }
    }

protected:
    void showEvent(QShowEvent* event) override {
        // The box takes its size here, as wide as the screen at most, which
        // its frame would pass.
        QMessageBox::showEvent(event);
        if (event->spontaneous()) return;
        const QMargins frame = LikelyFrame(this);
        const int widest = screen()->availableGeometry().width() - frame.left() - frame.right();
        if (width() > widest && layout())
            setFixedSize(widest, layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(widest)
                                                               : layout()->totalMinimumSize().height());
        CentreOnScreen(this);
    }
};

// exec makes the box modal to the whole application.
void ShowBox(QMessageBox::Icon icon, const QString& title, const QString& text) {
    Box box(icon, title, text);
    box.exec();
}

}  // namespace

void StandardDialogs::Message(const QString& title, const QString& text) { ShowBox(QMessageBox::NoIcon, title, text); }

void StandardDialogs::Error(const QString& title, const QString& text) { ShowBox(QMessageBox::Critical, title, text); }

bool StandardDialogs::Question(const QString& title, const QString& text) {
    Box box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

}  // namespace kestravo
