#include "ui/export_dialog.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <optional>

#include "ui/application.h"
#include "ui/centred.h"
#include "ui/dialogs.h"
#include "ui/format_label.h"
#include "ui/guarded.h"
#include "ui/mnemonics.h"
#include "ui/table_export.h"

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

// Why fields are not taken by `format`: "Raw words have no radix or name.",
// "The c form has no section or alignment."
QString NotTaken(const output::FormatInfo& format, const QStringList& nouns) {
    QString list = nouns.front();
    for (qsizetype i = 1; i < nouns.size(); ++i)
        list += (i + 1 == nouns.size() ? QStringLiteral(" or ") : QStringLiteral(", ")) + nouns[i];
    if (format.binary()) return QStringLiteral("Raw words have no %1.").arg(list);
    return QStringLiteral("The %1 form has no %2.").arg(FormatName(format), list);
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
    BuildChoices(initial);
    BuildFields(initial);
    LayOut();
    Connect();
    CentreOnOwnerAtEachShow(this);
    Refresh();
}

void ExportDialog::BuildChoices(const ExportChoice& initial) {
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
    SelectData(cb_radix, static_cast<int>(initial.options.radix.value_or(output::Radix::Dec)));
}

void ExportDialog::BuildFields(const ExportChoice& initial) {
    const output::Options& options = initial.options;
    ed_name = Named(new QLineEdit(QString::fromStdString(options.name), this), "ed_name");
    ed_section = Named(new QLineEdit(QString::fromStdString(options.section), this), "ed_section");
    ed_align = Named(new QLineEdit(options.align ? QString::number(*options.align) : QString(), this), "ed_align");
    ed_file = Named(new QLineEdit(initial.path, this), "ed_file");
    ed_file->setMinimumWidth(280);
    btn_browse = Named(new QPushButton(WithMnemonic("Browse…", 'b'), this), "btn_browse");
    lb_unused = Named(new QLabel(this), "lb_unused");
    lb_unused->setWordWrap(true);
    lb_reason = Named(new QLabel(this), "lb_reason");
    lb_reason->setWordWrap(true);
}

void ExportDialog::LayOut() {
    auto* file_row = new QHBoxLayout;
    file_row->addWidget(ed_file, 1);
    file_row->addWidget(btn_browse);
    struct Row {
        std::string_view label;
        char key;
        QWidget* field;
    };
    // clang-format off
    const Row rows[] = {
        {"Format:", 'f', cb_format}, {"Type:", 't', cb_type},       {"Overflow:", 'v', cb_overflow},
        {"Radix:", 'r', cb_radix},   {"Name:", 'n', ed_name},       {"Section:", 's', ed_section},
        {"Align:", 'a', ed_align},   {"File:", 'i', ed_file},
    };
    // clang-format on
    auto* form = new QFormLayout;
    for (const Row& row : rows) {
        auto* label = new QLabel(WithMnemonic(row.label, row.key), this);
        label->setBuddy(row.field);
        if (row.field == ed_file)
            form->addRow(label, file_row);
        else
            form->addRow(label, row.field);
    }
    form->addRow(lb_unused);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    btn_ok = buttons->button(QDialogButtonBox::Ok);
    btn_ok->setText(WithMnemonic("OK", 'o'));
    buttons->button(QDialogButtonBox::Cancel)->setText(WithMnemonic("Cancel", 'c'));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* button_row = new QHBoxLayout;
    button_row->addWidget(lb_reason, 1);
    button_row->addWidget(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(button_row);
}

void ExportDialog::Connect() {
    connect(btn_browse, &QPushButton::clicked, this, Guarded(this, &ExportDialog::btn_browseClick));
    for (QComboBox* box : {cb_format, cb_type})
        connect(box, &QComboBox::currentIndexChanged, this, [this] { Refresh(); });
    for (QLineEdit* edit : {ed_name, ed_section, ed_align, ed_file})
        connect(edit, &QLineEdit::textChanged, this, [this] { Refresh(); });
}

ExportChoice ExportDialog::Choice() const {
    ExportChoice choice;
    choice.path = ed_file->text();
    choice.type = static_cast<ElementType>(cb_type->currentData().toInt());
    choice.overflow = static_cast<Overflow>(cb_overflow->currentData().toInt());
    choice.options = options_;
    choice.options.format = cb_format->currentData().toString().toStdString();
    choice.options.name = ed_name->text().toStdString();
    // A form that names nothing must not fail for the name left in its
    // disabled field, nor for a radix, a section or an alignment it cannot
    // write.
    const output::FormatInfo* format = Format(cb_format);
    if (format && format->takes_radix())
        choice.options.radix = static_cast<output::Radix>(cb_radix->currentData().toInt());
    else
        choice.options.radix.reset();
    if (format && !format->named() && !output::IsValidName(choice.options.name))
        choice.options.name = output::Options{}.name;
    const bool section = format && format->takes_section();
    const bool align = format && format->takes_align();
    choice.options.section = section ? ed_section->text().toStdString() : std::string();
    // Reason() stops OK before a field of no number reaches the -1; 0, as
    // an empty field, is the form's default.
    const int typed = align ? AlignOf(ed_align->text()).value_or(-1) : 0;
    choice.options.align = typed == 0 ? std::nullopt : std::optional<std::int64_t>(typed);
    return choice;
}

void ExportDialog::Refresh() {
    const output::FormatInfo* format = Format(cb_format);
    ShowWhetherTaken(format);
    const bool section = format && format->takes_section();
    ed_section->setPlaceholderText(
        section ? QStringLiteral("%1 (default), or none").arg(RowText(format->dialect.section)) : QString());
    ed_align->setPlaceholderText(format && format->takes_align() ? QStringLiteral("the form's default") : QString());
    const QString reason = Reason();
    lb_reason->setText(reason);
    btn_ok->setEnabled(reason.isEmpty());
}

void ExportDialog::ShowWhetherTaken(const output::FormatInfo* format) {
    // Raw words have no text, so no radix; only a form that names the table
    // takes a name, and only some assemblers a section or an alignment.
    const struct {
        QWidget* field;
        const char* noun;
        bool taken;
    } fields[] = {
        {cb_radix, format && format->binary() ? "radix" : "choice of radix", format && format->takes_radix()},
        {ed_name, "name", format && format->named()},
        {ed_section, "section", format && format->takes_section()},
        {ed_align, "alignment", format && format->takes_align()},
    };
    QStringList unused;
    for (const auto& f : fields) {
        f.field->setEnabled(f.taken);
        // Said where the pointer finds it and where a screen reader does.
        const QString why = f.taken || !format ? QString() : NotTaken(*format, {QString::fromLatin1(f.noun)});
        f.field->setToolTip(why);
        f.field->setAccessibleDescription(why);
        if (!f.taken) unused << QString::fromLatin1(f.noun);
    }
    lb_unused->setText(format && !unused.isEmpty() ? NotTaken(*format, unused) : QString());
    lb_unused->setVisible(!lb_unused->text().isEmpty());
}

QString ExportDialog::Reason() const {
    const ExportChoice choice = Choice();
    // What a file chooser returns: a whole path. A relative name would land
    // wherever the program happens to run, and "-" would be no file at all.
    if (choice.path.trimmed().isEmpty()) return QStringLiteral("Choose a file to write.");
    if (!choice.path.startsWith(QLatin1Char('/')))
        return QStringLiteral("The file needs its whole path, beginning with \"/\"; Browse… chooses one.");
    if (LeadsToOwnDescriptor(QFile::encodeName(choice.path).toStdString()))
        return QStringLiteral("That name leads to one of the window's own open files: choose a file.");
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

void ExportDialog::accept() {
    // Asked here, so that No comes back to the fields as they were.
    const QFileInfo file(ed_file->text());
    if (file.exists() && !file.isDir() &&
        !dialogs_.Question(ApplicationTitle(QCoreApplication::applicationFilePath()),
                           QStringLiteral("%1 exists. Replace it?").arg(ed_file->text()))) {
        ed_file->setFocus();
        return;
    }
    QDialog::accept();
}

void ExportDialog::btn_browseClick() {
    const output::FormatInfo* format = Format(cb_format);
    const FileKind kind = format ? FileKindOf(*format) : FileKind{};
    const QString name = dialogs_.ExportFileName(this, ed_file->text(), kind.filter, kind.suffix);
    if (!name.isEmpty()) ed_file->setText(name);
}

}  // namespace kestravo
