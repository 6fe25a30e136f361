#include "ui/export_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <optional>

#include "ui/dialogs.h"
#include "ui/format_label.h"
#include "ui/guarded.h"

namespace kestravo {

namespace {

QString Latin1(std::string_view word) { return QString::fromLatin1(word.data(), static_cast<qsizetype>(word.size())); }

template <typename Widget>
Widget* Named(Widget* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

void SelectData(QComboBox* box, const QVariant& data) {
    const int index = box->findData(data);
    box->setCurrentIndex(index < 0 ? 0 : index);
}

const output::FormatInfo* Format(const QComboBox* box) {
    return output::FindFormat(box->currentData().toString().toStdString());
}

// The Align field's bytes: 0 when empty; nothing when it holds no whole
// number, which output::Check could not put into words.
std::optional<int> AlignOf(const QString& field) {
    const QString text = field.trimmed();
    if (text.isEmpty()) return 0;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    bool ok = false;
    const int align = text.toInt(&ok);
    return ok ? std::optional<int>(align) : std::nullopt;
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
    for (const ElementInfo& row : kElementTypes) cb_type->addItem(Latin1(row.name), static_cast<int>(row.type));
    SelectData(cb_type, static_cast<int>(initial.type));

    cb_overflow = Named(new QComboBox(this), "cb_overflow");
    for (const NamedValue<Overflow>& row : kOverflowNames)
        cb_overflow->addItem(Latin1(row.name), static_cast<int>(row.value));
    SelectData(cb_overflow, static_cast<int>(initial.overflow));

    cb_radix = Named(new QComboBox(this), "cb_radix");
    for (const NamedValue<output::Radix>& row : output::kRadixNames)
        cb_radix->addItem(Latin1(row.name), static_cast<int>(row.value));
    SelectData(cb_radix, static_cast<int>(initial.options.radix));

    ed_name = Named(new QLineEdit(QString::fromStdString(initial.options.name), this), "ed_name");
    ed_section = Named(new QLineEdit(QString::fromStdString(initial.options.section), this), "ed_section");
    ed_align =
        Named(new QLineEdit(initial.options.align == 0 ? QString() : QString::number(initial.options.align), this),
              "ed_align");
    ed_file = Named(new QLineEdit(initial.path, this), "ed_file");
    ed_file->setMinimumWidth(280);
    btn_browse = Named(new QPushButton(QStringLiteral("Browse…"), this), "btn_browse");

    auto* file_row = new QHBoxLayout;
    file_row->addWidget(ed_file, 1);
    file_row->addWidget(btn_browse);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Format:"), cb_format);
    form->addRow(QStringLiteral("Type:"), cb_type);
    form->addRow(QStringLiteral("Overflow:"), cb_overflow);
    form->addRow(QStringLiteral("Radix:"), cb_radix);
    form->addRow(QStringLiteral("Name:"), ed_name);
    form->addRow(QStringLiteral("Section:"), ed_section);
    form->addRow(QStringLiteral("Align:"), ed_align);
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
    connect(ed_section, &QLineEdit::textChanged, this, [this] { Refresh(); });
    connect(ed_align, &QLineEdit::textChanged, this, [this] { Refresh(); });
    connect(ed_file, &QLineEdit::textChanged, this, [this] { Refresh(); });
    connect(cb_type, &QComboBox::currentIndexChanged, this, [this] { Refresh(); });
    Refresh();
}

ExportChoice ExportDialog::Choice() const {
    ExportChoice choice;
    choice.path = ed_file->text();
    choice.type = static_cast<ElementType>(cb_type->currentData().toInt());
    choice.overflow = static_cast<Overflow>(cb_overflow->currentData().toInt());
    choice.options = options_;
    choice.options.format = cb_format->currentData().toString().toStdString();
    choice.options.radix = static_cast<output::Radix>(cb_radix->currentData().toInt());
    choice.options.name = ed_name->text().toStdString();
    // A form that names nothing must not fail for the name left in its
    // disabled field, nor for a section or an alignment it cannot write.
    const output::FormatInfo* format = Format(cb_format);
    if (format && !format->named() && !output::IsValidName(choice.options.name))
        choice.options.name = output::Options{}.name;
    const bool section = format && format->takes_section();
    const bool align = format && format->takes_align();
    choice.options.section = section ? ed_section->text().toStdString() : std::string();
    // Reason() stops OK before a field of no number reaches the -1.
    choice.options.align = align ? AlignOf(ed_align->text()).value_or(-1) : 0;
    return choice;
}

void ExportDialog::Refresh() {
    // Raw words have no text, so no radix; only a form that names the table
    // takes a name.
    const output::FormatInfo* format = Format(cb_format);
    cb_radix->setEnabled(format && !format->binary());
    ed_name->setEnabled(format && format->named());
    const bool section = format && format->takes_section();
    const bool align = format && format->takes_align();
    ed_section->setEnabled(section);
    ed_section->setPlaceholderText(
        section ? QStringLiteral("%1 (default), or none").arg(RowText(format->dialect.section)) : QString());
    ed_align->setEnabled(align);
    ed_align->setPlaceholderText(align ? QStringLiteral("the form's default") : QString());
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
    const output::FormatInfo* format = Format(cb_format);
    if (format && format->takes_align() && !AlignOf(ed_align->text()))
        return QStringLiteral("The alignment is a number of bytes, a power of two up to %1; empty: the form's default.")
            .arg(output::kMaxAlign);
    try {
        output::Check(choice.options, choice.type);
    } catch (const output::OptionError& e) {
        return QString::fromStdString(e.what());
    }
    return QString();
}

void ExportDialog::btn_browseClick() {
    const output::FormatInfo* format = Format(cb_format);
    const FileKind kind = format ? FileKindOf(*format) : FileKind{};
    const QString name = dialogs_.ExportFileName(this, ed_file->text(), kind.filter, kind.suffix);
    if (!name.isEmpty()) ed_file->setText(name);
}

}  // namespace kestravo
