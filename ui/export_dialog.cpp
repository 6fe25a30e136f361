#include "ui/export_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/dialogs.h"
#include "ui/format_label.h"
#include "ui/guarded.h"

namespace kestravo {

namespace {

constexpr ElementType kTypes[] = {ElementType::S8, ElementType::U8, ElementType::S16, ElementType::U16};

struct RadixRow {
    output::Radix radix;
    const char* name;
};
constexpr RadixRow kRadixes[] = {{output::Radix::Dec, "dec"}, {output::Radix::Hex, "hex"}};

template <typename Widget>
Widget* Named(Widget* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

void SelectData(QComboBox* box, const QVariant& data) {
    const int index = box->findData(data);
    box->setCurrentIndex(index < 0 ? 0 : index);
}

bool IsBinary(const QString& format) {
    const output::FormatInfo* info = output::FindFormat(format.toStdString());
    return info && info->binary();
}

}  // namespace

ExportDialog::ExportDialog(Dialogs& dialogs, const ExportChoice& initial, QWidget* parent)
    : QDialog(parent), dialogs_(dialogs), options_(initial.options) {
    setObjectName(QStringLiteral("frm_export"));
    setWindowTitle(QStringLiteral("Export table"));

    cb_format = Named(new QComboBox(this), "cb_format");
    for (const output::FormatInfo& format : output::Formats())
        cb_format->addItem(FormatLabel(format), FormatName(format));
    const output::FormatInfo* format = output::FindFormat(initial.options.format);
    SelectData(cb_format, format ? FormatName(*format) : QString());

    cb_type = Named(new QComboBox(this), "cb_type");
    for (ElementType type : kTypes) {
        const std::string_view name = NameOf(type);
        cb_type->addItem(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())),
                         static_cast<int>(type));
    }
    SelectData(cb_type, static_cast<int>(initial.type));

    cb_radix = Named(new QComboBox(this), "cb_radix");
    for (const RadixRow& row : kRadixes) cb_radix->addItem(QString::fromLatin1(row.name), static_cast<int>(row.radix));
    SelectData(cb_radix, static_cast<int>(initial.options.radix));

    ed_name = Named(new QLineEdit(QString::fromStdString(initial.options.name), this), "ed_name");
    ed_file = Named(new QLineEdit(initial.path, this), "ed_file");
    ed_file->setMinimumWidth(280);
    btn_browse = Named(new QPushButton(QStringLiteral("Browse…"), this), "btn_browse");

    auto* file_row = new QHBoxLayout;
    file_row->addWidget(ed_file, 1);
    file_row->addWidget(btn_browse);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Format:"), cb_format);
    form->addRow(QStringLiteral("Type:"), cb_type);
    form->addRow(QStringLiteral("Radix:"), cb_radix);
    form->addRow(QStringLiteral("Name:"), ed_name);
    form->addRow(QStringLiteral("File:"), file_row);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    btn_ok = buttons->button(QDialogButtonBox::Ok);
    lb_reason = Named(new QLabel(this), "lb_reason");
    lb_reason->setWordWrap(true);
    auto* button_row = new QHBoxLayout;
    button_row->addWidget(lb_reason, 1);
    button_row->addWidget(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(button_row);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(btn_browse, &QPushButton::clicked, this, Guarded(this, &ExportDialog::btn_browseClick));
    connect(cb_format, &QComboBox::currentIndexChanged, this, [this] { Refresh(); });
    connect(ed_name, &QLineEdit::textChanged, this, [this] { Refresh(); });
    connect(ed_file, &QLineEdit::textChanged, this, [this] { Refresh(); });
    Refresh();
}

ExportChoice ExportDialog::Choice() const {
    ExportChoice choice;
    choice.path = ed_file->text();
    choice.type = static_cast<ElementType>(cb_type->currentData().toInt());
    choice.options = options_;
    choice.options.format = cb_format->currentData().toString().toStdString();
    choice.options.radix = static_cast<output::Radix>(cb_radix->currentData().toInt());
    choice.options.name = ed_name->text().toStdString();
    // A raw form has no name, but the name left in its disabled field must
    // not fail the export.
    if (IsBinary(cb_format->currentData().toString()) && !output::IsValidName(choice.options.name))
        choice.options.name = output::Options{}.name;
    return choice;
}

void ExportDialog::Refresh() {
    // Raw words have no text: neither radix nor name applies to them.
    const bool binary = IsBinary(cb_format->currentData().toString());
    cb_radix->setEnabled(!binary);
    ed_name->setEnabled(!binary);
    const QString reason = Reason();
    lb_reason->setText(reason);
    btn_ok->setEnabled(reason.isEmpty());
}

QString ExportDialog::Reason() const {
    const ExportChoice choice = Choice();
    // What a file chooser returns: a whole path. A relative name would land
    // wherever the program happens to run, and "-" would be no file at all.
    if (choice.path.trimmed().isEmpty()) return QStringLiteral("Choose a file to write.");
    if (!choice.path.startsWith(QLatin1Char('/')))
        return QStringLiteral("The file needs its whole path, beginning with \"/\"; Browse… chooses one.");
    try {
        output::Check(choice.options, choice.type);
    } catch (const output::OptionError& e) {
        return QString::fromStdString(e.what());
    }
    return QString();
}

void ExportDialog::btn_browseClick() {
    const QString name = dialogs_.SaveFileName(this, ed_file->text());
    if (!name.isEmpty()) ed_file->setText(name);
}

}  // namespace kestravo
