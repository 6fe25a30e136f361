#include "ui/main_window.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <climits>
#include <functional>

#include "forms/binary.h"
#include "forms/shell_command.h"
#include "table/generate.h"
#include "table/preview.h"
#include "ui/about_dialog.h"
#include "ui/application.h"
#include "ui/centred.h"
#include "ui/dialogs.h"
#include "ui/format_label.h"
#include "ui/generation_progress.h"
#include "ui/guarded.h"
#include "ui/plot.h"
#include "ui/report_dialog.h"
#include "ui/table_export.h"
#include "ui/table_menu.h"

namespace kestravo {

namespace {

// The client area: 41 + 192 + 163 pixels high.
constexpr int kClientWidth = 568;
constexpr int kClientHeight = 396;
constexpr int kTopHeight = 41;
constexpr int kBottomHeight = 163;
constexpr int kButtonColumnWidth = 132;

// The fonts are asked for by name; where they are missing Qt picks its
// nearest sans.
QFont WindowFont() { return QFont(QStringLiteral("MS Sans Serif"), 8); }

QFont BannerFont() {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(19);
    font.setItalic(true);
    return font;
}

template <typename Widget>
Widget* Named(Widget* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// A panel with a raised one-pixel border, as the window's panels have.
QFrame* Panel(QWidget* parent, const char* name) {
    auto* panel = Named(new QFrame(parent), name);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(1);
    return panel;
}

QLabel* LabelAt(QWidget* parent, const char* name, const char* text, int left, int top) {
    auto* label = Named(new QLabel(QString::fromLatin1(text), parent), name);
    label->move(left, top);
    label->adjustSize();
    return label;
}

QLineEdit* EditAt(QWidget* parent, const char* name, const std::string& text, int left, int top, int width) {
    auto* edit = Named(new QLineEdit(QString::fromStdString(text), parent), name);
    // Texts of any length: Qt's default cap is lifted.
    edit->setMaxLength(INT_MAX);
    edit->setGeometry(left, top, width, 21);
    return edit;
}

QPushButton* ButtonAt(QWidget* parent, const char* name, const char* text, int top) {
    auto* button = Named(new QPushButton(QString::fromLatin1(text), parent), name);
    button->setGeometry(8, top, 113, 25);
    return button;
}

QGroupBox* GroupBoxAt(QWidget* parent, const char* name, const char* title) {
    auto* box = Named(new QGroupBox(QString::fromLatin1(title), parent), name);
    box->setGeometry(8, 8, 400, 121);
    return box;
}

std::string Text(const QLineEdit* edit) { return edit->text().toStdString(); }

}  // namespace

Tfrm_main::Tfrm_main(Dialogs& dialogs, QWidget* parent)
    : QWidget(parent), dialogs_(dialogs), progress_delay_(GenerationProgress::kDefaultDelay) {
    setObjectName(QStringLiteral("frm_main"));
    setWindowTitle(QStringLiteral("Orvandel V1.0"));
    setFont(WindowFont());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Resizable without limits: the panels may be squeezed below their sizes.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    BuildTop();
    BuildMiddle();
    BuildBottom();
    layout->addWidget(pn_top);
    layout->addWidget(pn_middl, 1);
    layout->addWidget(pn_bottom);
    SetFocusOrder();

    Timer1 = Named(new QTimer(this), "Timer1");
    Timer1->setInterval(10);
    connect(Timer1, &QTimer::timeout, this, Guarded(this, &Tfrm_main::Timer1Timer));

    resize(kClientWidth, kClientHeight);

    // The about dialog is made at start-up, after the main window, and
    // waits hidden; it has no parent so that it centres on the screen.
    frm_about = std::make_unique<Tfrm_about>();
}

Tfrm_main::~Tfrm_main() = default;

void Tfrm_main::BuildTop() {
    pn_top = Named(new QLabel(QStringLiteral("Kestravo V1.0"), this), "pn_top");
    pn_top->setFrameStyle(QFrame::Panel | QFrame::Raised);
    pn_top->setLineWidth(1);
    pn_top->setAlignment(Qt::AlignCenter);
    pn_top->setFont(BannerFont());
    pn_top->setFixedHeight(kTopHeight);
}

void Tfrm_main::BuildMiddle() {
    pn_middl = Panel(this, "pn_middl");
    // Before the first table the plot is transparent and this colour shows.
    pn_middl->setBackgroundRole(QPalette::Button);
    pn_middl->setAutoFillBackground(true);
    output = Named(new Plot(pn_middl), "output");
    auto* layout = new QVBoxLayout(pn_middl);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(output);
    connect(output, &Plot::MouseMoved, this, Guarded(this, &Tfrm_main::outputMouseMove));
    connect(output, &Plot::Resized, this, Guarded(this, &Tfrm_main::outputResize));
    pm_table = Named(new TableMenu(this), "pm_table");
    connect(output, &Plot::MenuRequested, this, Guarded(this, &Tfrm_main::outputContextPopup));
    connect(pm_table, &TableMenu::CopyChosen, this, Guarded(this, &Tfrm_main::mi_copyClick));
    connect(pm_table, &TableMenu::ExportChosen, this, Guarded(this, &Tfrm_main::mi_exportClick));
    connect(pm_table, &TableMenu::ReportChosen, this, Guarded(this, &Tfrm_main::mi_reportClick));
}

void Tfrm_main::BuildBottom() {
    pn_bottom = Panel(this, "pn_bottom");
    pn_bottom->setFixedHeight(kBottomHeight);
    page = Named(new QTabWidget(pn_bottom), "page");
    BuildNormalPage();
    BuildAdvancedPage();
    page->setCurrentWidget(normal);
    BuildButtons();
    auto* layout = new QHBoxLayout(pn_bottom);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(page, 1);
    layout->addWidget(pn_func);
}

// Enter on a focused button clicks it, as Space does: Qt does so only in
// dialogs.
class EnterClicks : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || key->isAutoRepeat())
            return false;
        static_cast<QPushButton*>(watched)->click();
        return true;
    }
};

void Tfrm_main::BuildNormalPage() {
    const SineFields initial;
    normal = Named(new QWidget(), "normal");
    page->addTab(normal, QStringLiteral("Normal Options"));
    GroupBox1 = GroupBoxAt(normal, "GroupBox1", "Parameter");
    Label1 = LabelAt(GroupBox1, "Label1", "Values:", 8, 24);
    ed_werte = EditAt(GroupBox1, "ed_werte", initial.values, 8, 40, 57);
    Amp = LabelAt(GroupBox1, "Amp", "Amplitude", 98, 24);
    ed_amp = EditAt(GroupBox1, "ed_amp", initial.amplitude, 96, 40, 65);
    Label2 = LabelAt(GroupBox1, "Label2", "Frequency:", 178, 24);
    ed_freq = EditAt(GroupBox1, "ed_freq", initial.frequency, 176, 40, 65);
    Label3 = LabelAt(GroupBox1, "Label3", "Angle:", 8, 72);
    ed_phasenwinkel = EditAt(GroupBox1, "ed_phasenwinkel", initial.angle, 8, 88, 73);
    Label4 = LabelAt(GroupBox1, "Label4", "Offset", 96, 72);
    ed_offset = EditAt(GroupBox1, "ed_offset", initial.offset, 96, 88, 49);
    Label7 = LabelAt(GroupBox1, "Label7", "Soften:", 176, 72);
    ed_daempfung = EditAt(GroupBox1, "ed_daempfung", initial.soften, 176, 88, 57);
    // Enter in a field generates the page's table, as Generate does.
    for (QLineEdit* edit : {ed_werte, ed_amp, ed_freq, ed_phasenwinkel, ed_offset, ed_daempfung})
        connect(edit, &QLineEdit::returnPressed, this, Guarded(this, &Tfrm_main::GenerateSine));
}

void Tfrm_main::BuildAdvancedPage() {
    adv = Named(new QWidget(), "adv");
    page->addTab(adv, QStringLiteral("Advanced Options"));
    GroupBox2 = GroupBoxAt(adv, "GroupBox2", "Advanced parameters:");
    Label5 = LabelAt(GroupBox2, "Label5", "Values (%x):", 8, 24);
    ed_anzahl = EditAt(GroupBox2, "ed_anzahl", kInitialCount, 8, 40, 57);
    Label6 = LabelAt(GroupBox2, "Label6", "Formula:", 8, 72);
    ed_formel = Named(new QComboBox(GroupBox2), "ed_formel");
    ed_formel->setEditable(true);
    ed_formel->setCompleter(nullptr);  // typing gives exactly what was typed
    // Typed texts never join the list: it stays the four formulas.
    ed_formel->setInsertPolicy(QComboBox::NoInsert);
    ed_formel->lineEdit()->setMaxLength(INT_MAX);
    for (const char* formula : kFormulaList) ed_formel->addItem(QString::fromLatin1(formula));
    ed_formel->setCurrentIndex(0);
    ed_formel->setGeometry(8, 88, 377, 21);
    for (QLineEdit* edit : {ed_anzahl, ed_formel->lineEdit()})
        connect(edit, &QLineEdit::returnPressed, this, Guarded(this, &Tfrm_main::GenerateFormula));
}

void Tfrm_main::BuildButtons() {
    pn_func = Panel(pn_bottom, "pn_func");
    pn_func->setFixedWidth(kButtonColumnWidth);
    koords = LabelAt(pn_func, "koords", "koords", 8, 8);
    Button1 = ButtonAt(pn_func, "Button1", "Generate", 32);
    btn_tst = ButtonAt(pn_func, "btn_tst", "Test", 64);
    Button2 = ButtonAt(pn_func, "Button2", "About", 96);
    btn_save = ButtonAt(pn_func, "btn_save", "Save Data", 128);
    auto* enter_clicks = new EnterClicks(this);
    for (QPushButton* button : {Button1, btn_tst, Button2, btn_save}) button->installEventFilter(enter_clicks);
    connect(Button1, &QPushButton::clicked, this, Guarded(this, &Tfrm_main::Button1Click));
    connect(btn_tst, &QPushButton::clicked, this, Guarded(this, &Tfrm_main::btn_tstClick));
    connect(Button2, &QPushButton::clicked, this, Guarded(this, &Tfrm_main::Button2Click));
    connect(btn_save, &QPushButton::clicked, this, Guarded(this, &Tfrm_main::btn_saveClick));
}

void Tfrm_main::SetFocusOrder() {
    QWidget* const order[] = {page,      ed_werte,  ed_amp,   ed_freq, ed_phasenwinkel, ed_offset, ed_daempfung,
                              ed_formel, ed_anzahl, btn_save, Button1, btn_tst,         Button2,   output};
    for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

void Tfrm_main::Button1Click() {
    if (page->currentWidget() == normal)
        GenerateSine();
    else
        GenerateFormula();
}

void Tfrm_main::GenerateSine() {
    const SineFields fields{Text(ed_werte),        Text(ed_amp),    Text(ed_freq),
                            Text(ed_phasenwinkel), Text(ed_offset), Text(ed_daempfung)};
    Generate(
        [this, fields](const Progress& progress, UnroundedValues* unrounded) {
            SineTable table;
            GenerateSineInto(table, calc1, fields, progress, Engine{}, Fit{}, unrounded);
            return table;
        },
        {"kestravo-cli", "sine", "--values", fields.values, "--amplitude", fields.amplitude, "--frequency",
         fields.frequency, "--angle", fields.angle, "--offset", fields.offset, "--soften", fields.soften});
}

void Tfrm_main::GenerateFormula() {
    const std::string count = Text(ed_anzahl);
    const std::string formula = ed_formel->currentText().toStdString();
    Generate(
        [count, formula](const Progress& progress, UnroundedValues* unrounded) {
            SineTable table;
            GenerateFormulaInto(table, count, formula, progress, Engine{}, Fit{}, unrounded);
            return table;
        },
        {"kestravo-cli", "formula", "--values", count, "--formula", formula});
}

void Tfrm_main::Generate(Recipe recipe, std::vector<std::string> command) {
    SetTable(Computed([&](const Progress& progress) { return recipe(progress, nullptr); }));
    remake_ = std::move(command);
    recipe_ = std::move(recipe);
    DrawTable();
}

SineTable Tfrm_main::Computed(const std::function<SineTable(const Progress&)>& generator) {
    GenerationProgress progress(this, progress_delay_);
    running_ = &progress;
    // However the generation ends, a close asked for meanwhile comes next.
    struct Finish {
        Tfrm_main* window;
        ~Finish() {
            window->running_ = nullptr;
            if (window->close_asked_) QTimer::singleShot(0, window, &QWidget::close);
        }
    } finish{this};
    return generator(progress.Callback());
}

void Tfrm_main::SetTable(SineTable table) {
    TableData = std::move(table.values);
    TableCount = static_cast<std::int32_t>(TableData.size());
}

void Tfrm_main::DrawTable() {
    if (TableData.empty()) return;
    output->DrawTable(TableData);
}

void Tfrm_main::outputResize() {
    // A running test draws at the new size on its next tick.
    if (!Timer1->isActive()) DrawTable();
}

void Tfrm_main::btn_saveClick() {
    if (TableData.empty()) return;
    const QString name = dialogs_.SaveFileName(this, save_name_);
    if (name.isEmpty()) return;
    save_name_ = name;
    WriteTableFile(PlainPath(QFile::encodeName(name).toStdString()), TableData);
    dialogs_.Message(ApplicationTitle(QCoreApplication::applicationFilePath()),
                     QStringLiteral("Sinusdate succesfully saved."));
}

void Tfrm_main::outputContextPopup(const QPoint& pos) {
    // The Menu key may come as a key and as a menu request both.
    if (pm_table->isVisible()) return;
    pm_table->SetTableAvailable(!TableData.empty());
    pm_table->popup(output->mapToGlobal(pos));
}

std::string Tfrm_main::RemakeCommand(const output::Options& options, const Fit& fit, const std::string& path) const {
    std::vector<std::string> words = remake_;
    const auto add = [&](const char* option, std::string_view value) {
        words.emplace_back(option);
        words.emplace_back(value);
    };
    add("--format", options.format);
    add("--type", NameOf(fit.type));
    add("--overflow", NameOf<Overflow>(kOverflowNames, fit.overflow));
    add("--radix", NameOf<output::Radix>(output::kRadixNames, options.radix));
    const output::FormatInfo* format = output::FindFormat(options.format);
    if (format && format->named()) add("--name", options.name);
    if (options.per_line != 0) add("--per-line", std::to_string(options.per_line));
    if (options.split != output::Split::None) add("--split", NameOf<output::Split>(output::kSplitNames, options.split));
    if (!options.section.empty()) add("--section", options.section);
    if (options.align != 0) add("--align", std::to_string(options.align));
    if (!path.empty()) add("-o", path);
    return output::ShellCommand(words);
}

// Copies with the window's own element and decimal numbers.
void Tfrm_main::mi_copyClick(const QString& format) {
    if (TableData.empty()) return;
    output::Options options;
    options.format = format.toStdString();
    const Fit fit;
    options.command = RemakeCommand(options, fit, {});
    std::optional<QString> text;
    WithTableAs(fit, [&](const SineTable& table) { text = TableText(table, options); });
    if (!text) {
        dialogs_.Error(ApplicationTitle(QCoreApplication::applicationFilePath()),
                       QStringLiteral("The table's text would pass %1 MiB, more than the clipboard should hold: "
                                      "write it to a file with \"Export table…\".")
                           .arg(kClipboardLimit >> 20));
        return;
    }
    QGuiApplication::clipboard()->setText(*text);
}

void Tfrm_main::mi_exportClick() {
    if (TableData.empty()) return;
    const std::optional<ExportChoice> choice = dialogs_.ExportTable(this, export_choice_);
    if (!choice) return;
    export_choice_ = *choice;
    const QString title = ApplicationTitle(QCoreApplication::applicationFilePath());
    if (QFileInfo::exists(choice->path) && !QFileInfo(choice->path).isDir() &&
        !dialogs_.Question(title, QStringLiteral("%1 exists. Replace it?").arg(choice->path)))
        return;
    const Fit fit{choice->type, choice->overflow};
    output::Options options = choice->options;
    const std::string path = QFile::encodeName(choice->path).toStdString();
    options.command = RemakeCommand(options, fit, path);
    std::string note;
    // Under the error policy a sample that does not fit fails in the
    // conversion, before the file is touched.
    WithTableAs(fit, [&](const SineTable& table) {
        ExportTableFile(path, table, options);
        note = MisfitNote(table);
    });
    dialogs_.Message(title, QStringLiteral("Table successfully exported.") +
                                (note.empty() ? QString() : QStringLiteral("\n") + QString::fromStdString(note)));
}

void Tfrm_main::mi_reportClick() {
    if (TableData.empty() || !recipe_) return;
    // The same recipe makes the same table, with what rounding did to it.
    UnroundedValues unrounded;
    const SineTable table = Computed([&](const Progress& progress) { return recipe_(progress, &unrounded); });
    report::Figures figures;
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        struct Restore {
            ~Restore() { QApplication::restoreOverrideCursor(); }
        } restore;
        figures = report::Measure(report::StoredValues(table), {unrounded.data(), unrounded.size()});
    }
    ReportDialog dialog(std::move(figures), this);
    dialog.exec();
}

void Tfrm_main::WithTableAs(const Fit& fit, const std::function<void(const SineTable&)>& use) {
    if (fit.type != ElementType::S16) {
        use(TableAs(TableData, fit));
        return;
    }
    // Every value already is an s16: the table itself is lent for the write,
    // which handles no events, so no tick can find it gone, and it comes
    // back however the write ends.
    SineTable lent;
    lent.fit = fit;
    lent.values.swap(TableData);
    struct GiveBack {
        Samples& owner;
        Samples& lent;
        ~GiveBack() { owner.swap(lent); }
    } give_back{TableData, lent.values};
    use(lent);
}

void Tfrm_main::btn_tstClick() {
    if (TableData.empty()) return;
    if (Timer1->isActive()) {
        Timer1->stop();
        DrawTable();
        btn_tst->setText(QStringLiteral("Test"));
    } else {
        Timer1->start();
        ScrollOffset = 0;
        btn_tst->setText(QStringLiteral("End Test"));
    }
}

void Tfrm_main::Button2Click() { frm_about->exec(); }

void Tfrm_main::outputMouseMove(int x, int y) {
    const int h = output->height() / 2;
    koords->setText(QStringLiteral("X:%1 - Y:%2").arg(x).arg(h - y));
    koords->adjustSize();
}

void Tfrm_main::Timer1Timer() {
    if (TableData.empty()) return;
    output->DrawFrame(TableData, ScrollOffset);
    ScrollOffset = NextScrollOffset(ScrollOffset, TableCount);
}

void Tfrm_main::showEvent(QShowEvent* event) {
    if (!event->spontaneous() && !centred_) {
        centred_ = true;
        CentreOnScreen(this);
    }
    QWidget::showEvent(event);
}

void Tfrm_main::closeEvent(QCloseEvent* event) {
    if (running_) {
        // The generation's loop is below us on the stack: stop it, and close
        // once it has unwound.
        close_asked_ = true;
        running_->Cancel();
        event->ignore();
        return;
    }
    close_asked_ = false;
    FormClose();
    QWidget::closeEvent(event);
}

void Tfrm_main::FormClose() {
    // From now on there is no table, so a late tick draws nothing.
    Samples().swap(TableData);
    TableCount = 0;
}

}  // namespace kestravo
