#include "ui/about_dialog.h"

#include <QFile>
#include <QKeyEvent>
#include <QPixmap>
#include <QVBoxLayout>

#include "ui/about_view.h"
#include "ui/centred.h"
#include "ui/guarded.h"

namespace kestravo {

// The font's file, built in (ui/CMakeLists.txt).
extern const unsigned char kAboutFontPsf[];
extern const std::size_t kAboutFontPsfSize;

namespace {

const char* const kCaption = "About - http://www.example.org";

QByteArray ReadResource(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

}  // namespace

const BitmapFont& AboutFont() {
    static const BitmapFont font = BitmapFont::FromPsf(QByteArray::fromRawData(
        reinterpret_cast<const char*>(kAboutFontPsf), static_cast<qsizetype>(kAboutFontPsfSize)));
    return font;
}

Tfrm_about::Tfrm_about(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      rv(new AboutView(this)) {
    setObjectName(QStringLiteral("frm_about"));
    setWindowTitle(QString::fromLatin1(kCaption));
    setFixedSize(kClientWidth, kClientHeight);
    rv->setObjectName(QStringLiteral("rv"));
    rv->SetBitmapFont(AboutFont());
    rv->SetBackground(QPixmap(QStringLiteral(":/about_tile.bmp")));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(rv);
    connect(rv, &AboutView::Clicked, this, Guarded(this, &Tfrm_about::rvClick));
    CentreOnScreenAtFirstShow(this);
    FormCreate();
}

void Tfrm_about::FormCreate() {
    // A blank and a line break: a spacer row holding one blank. Then the
    // logo and the credit line, one text each.
    rv->AddText(QStringLiteral(" \n"));
    QString text = QString::fromUtf8(ReadResource(QStringLiteral(":/about.txt")));
    if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    for (const QString& line : text.split(QLatin1Char('\n'))) rv->AddText(line);
}

void Tfrm_about::rvClick() { accept(); }

void Tfrm_about::keyPressEvent(QKeyEvent* event) {
    // No default and no cancel button: Enter and Escape do nothing, and
    // everything fits, so there is nothing to scroll.
    event->accept();
}

void Tfrm_about::hideEvent(QHideEvent* event) {
    // Centred only the first time: from now on the dialog opens where the
    // user left it.
    move(pos());
    QDialog::hideEvent(event);
}

}  // namespace kestravo
