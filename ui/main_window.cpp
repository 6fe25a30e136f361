#include "ui/main_window.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <climits>
#include <functional>

#include "forms/binary.h"
#include "forms/shell_command.h"
#include "report/memory.h"
#include "table/generate.h"
#include "table/preview.h"
#include "ui/about_dialog.h"
#include "ui/application.h"
#include "ui/centred.h"
#include "ui/dialogs.h"
#include "ui/fixed_layout.h"
#include "ui/format_label.h"
#include "ui/generation_progress.h"
#include "ui/guarded.h"
#include "ui/mnemonics.h"
#include "ui/plot.h"
#include "ui/report_dialog.h"
#include "ui/table_export.h"
#include "ui/table_menu.h"

namespace kestravo {

namespace {

// The client area: 41 + 192 + 163 pixels high, where the style fits the
// controls in their places.
constexpr int kClientWidth = 568;
constexpr int kClientHeight = 396;
constexpr int kTopHeight = 41;
constexpr int kBottomHeight = 163;
constexpr int kButtonColumnWidth = 132;
// A field's label stands this far above its field, the button column's
// label above the first button.
constexpr int kFieldLabelRoom = 16;
constexpr int kColumnLabelRoom = 24;
// The group box's top in its page; a page made taller for the style leaves
// the box as much room below it.
constexpr int kBoxTop = 8;
constexpr std::string_view kTestCaption = "Test";
constexpr std::string_view kEndTestCaption = "End Test";

// The fonts are asked for by name; where they are missing Qt picks its
// nearest sans.
QFont WindowFont() { return QFont(QStringLiteral("MS Sans Serif"), 8); }

// Sized in pixels, unlike the window font's points, so that the text keeps its proportion to the
// fixed 41-pixel banner whatever the screen's DPI.
QFont BannerFont() {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(19);
    font.setItalic(true);
    return font;
}

// Returns the pointer with its own type, so that a widget can be created, named and stored in one
// expression.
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

QLineEdit* Edit(QWidget* parent, const char* name, const std::string& text) {
    auto* edit = Named(new QLineEdit(QString::fromStdString(text), parent), name);
    // Texts of any length: Qt's default cap is lifted.
    edit->setMaxLength(INT_MAX);
    return edit;
}

// Gives the text as UTF-8, the encoding EditAt reads when it fills a field.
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
    // The window opens in its first field, not on the plot, where the focus
    // would show nowhere.
    ed_werte->setFocus();

    Timer1 = Named(new QTimer(this), "Timer1");
    Timer1->setInterval(10);
    connect(Timer1, &QTimer::timeout, this, Guarded(this, &Tfrm_main::Timer1Timer));

    resize(kClientWidth, kClientHeight);
    ensurePolished();
    FitToStyle();
    CentreOnScreenAtFirstShow(this);

    // The about dialog is made at start-up, after the main window, and
    // waits hidden; it has no parent so that it centres on the screen.
    frm_about = std::make_unique<Tfrm_about>();
}

// Defined here and not in the header, because deleting the about dialog through its unique_ptr
// needs the complete type, which the header only forward-declares.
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
    pn_middl = Named(new PlotPanel(this), "pn_middl");
    output = Named(pn_middl->plot(), "output");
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
    page = Named(new PageControl(pn_bottom), "page");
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
    // Returning true consumes the key press, false lets the button handle it as usual. The
    // keypad's Enter carries KeypadModifier, so that one modifier is masked out; Ctrl+Enter, for
    // example, is passed on. Auto-repeat is passed on too, so a held key clicks once. The cast
    // relies on the filter being installed on push buttons alone, as BuildButtons does.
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

namespace {

// A field of a page: its label, with the letter Alt takes to the field, and
// the field's place; the label stands at the field's left, kFieldLabelRoom
// above it, unless `label_left` says otherwise.
struct FieldPlace {
    const char* label_name;
    std::string_view label;
    char key;
    const char* field_name;
    QRect place;
    int label_left = -1;
};

// The caption of a page, a button or a label, with its mnemonic.
QString Caption(std::string_view text, char key) { return WithMnemonic(text, key); }

// The field and its label, which names it to a screen reader and takes
// Alt and its letter to it.
QLabel* PlaceField(FixedLayout& fixed, QWidget* box, const FieldPlace& f, QWidget* field) {
    Named(field, f.field_name);
    auto* label = Named(new QLabel(Caption(f.label, f.key), box), f.label_name);
    label->setBuddy(field);
    fixed.Place(label, QRect(f.label_left < 0 ? f.place.left() : f.label_left, f.place.top() - kFieldLabelRoom, 0,
                             kFieldLabelRoom));
    fixed.Place(field, f.place);
    return label;
}

QGroupBox* PlaceBox(FixedLayout& fixed, QWidget* tab, const char* name, const char* title) {
    auto* box = Named(new QGroupBox(QString::fromLatin1(title), tab), name);
    fixed.Place(box, QRect(8, kBoxTop, 400, 121));
    return box;
}

}  // namespace

void Tfrm_main::BuildNormalPage() {
    const SineFields initial;
    normal = Named(new QWidget(), "normal");
    page->addTab(normal, Caption("Normal Options", 'n'));
    GroupBox1 = PlaceBox(fixed_, normal, "GroupBox1", "Parameter");
    // clang-format off
    const FieldPlace fields[] = {
        {"Label1", kSineCountLabel, 'v', "ed_werte",        {8, 40, 57, 21}},
        {"Amp",    "Amplitude",     'm', "ed_amp",          {96, 40, 65, 21}, 98},
        {"Label2", "Frequency:",    'f', "ed_freq",         {176, 40, 65, 21}, 178},
        {"Label3", "Angle:",        'l', "ed_phasenwinkel", {8, 88, 73, 21}},
        {"Label4", "Offset",        'o', "ed_offset",       {96, 88, 49, 21}},
        {"Label7", "Soften:",       's', "ed_daempfung",    {176, 88, 57, 21}},
    };
    // clang-format on
    QLineEdit** const edits[] = {&ed_werte, &ed_amp, &ed_freq, &ed_phasenwinkel, &ed_offset, &ed_daempfung};
    QLabel** const labels[] = {&Label1, &Amp, &Label2, &Label3, &Label4, &Label7};
    const std::string* const texts[] = {&initial.values, &initial.amplitude, &initial.frequency,
                                        &initial.angle,  &initial.offset,    &initial.soften};
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        *edits[i] = Edit(GroupBox1, fields[i].field_name, *texts[i]);
        *labels[i] = PlaceField(fixed_, GroupBox1, fields[i], *edits[i]);
        // Enter in a field generates the page's table, as Generate does.
        connect(*edits[i], &QLineEdit::returnPressed, this, Guarded(this, &Tfrm_main::GenerateSine));
    }
}

void Tfrm_main::BuildAdvancedPage() {
    adv = Named(new QWidget(), "adv");
    page->addTab(adv, Caption("Advanced Options", 'a'));
    GroupBox2 = PlaceBox(fixed_, adv, "GroupBox2", "Advanced parameters:");
    ed_anzahl = Edit(GroupBox2, "ed_anzahl", kInitialCount);
    Label5 =
        PlaceField(fixed_, GroupBox2, {"Label5", kFormulaCountLabel, 'v', "ed_anzahl", {8, 40, 57, 21}}, ed_anzahl);
    ed_formel = new QComboBox(GroupBox2);
    ed_formel->setEditable(true);
    ed_formel->setCompleter(nullptr);  // typing gives exactly what was typed
    // Typed texts never join the list: it stays the four formulas.
    ed_formel->setInsertPolicy(QComboBox::NoInsert);
    ed_formel->lineEdit()->setMaxLength(INT_MAX);
    for (const char* formula : kFormulaList) ed_formel->addItem(QString::fromLatin1(formula));
    ed_formel->setCurrentIndex(0);
    Label6 = PlaceField(fixed_, GroupBox2, {"Label6", "Formula:", 'f', "ed_formel", {8, 88, 377, 21}}, ed_formel);
    // The label names the box; the text in it, which no label can have as
    // its buddy, takes the label's words.
    ed_formel->lineEdit()->setAccessibleName(WithoutMnemonic(Label6->text()));
    for (QLineEdit* edit : {ed_anzahl, ed_formel->lineEdit()})
        connect(edit, &QLineEdit::returnPressed, this, Guarded(this, &Tfrm_main::GenerateFormula));
}

void Tfrm_main::BuildButtons() {
    pn_func = Panel(pn_bottom, "pn_func");
    pn_func->setFixedWidth(kButtonColumnWidth);
    koords = Named(new QLabel(QStringLiteral("koords"), pn_func), "koords");
    fixed_.Place(koords, QRect(8, 8, 0, kColumnLabelRoom));
    struct ButtonPlace {
        QPushButton** button;
        const char* name;
        std::string_view caption;
        char key;
    };
    const ButtonPlace buttons[] = {{&Button1, "Button1", "Generate", 'g'},
                                   {&btn_tst, "btn_tst", kTestCaption, 't'},
                                   {&Button2, "Button2", "About", 'b'},
                                   {&btn_save, "btn_save", "Save Data", 'd'}};
    auto* enter_clicks = new EnterClicks(this);
    int top = 32;
    for (const ButtonPlace& b : buttons) {
        *b.button = Named(new QPushButton(Caption(b.caption, b.key), pn_func), b.name);
        fixed_.Place(*b.button, QRect(8, top, 113, 25));
        (*b.button)->installEventFilter(enter_clicks);
        top += 32;
    }
    connect(Button1, &QPushButton::clicked, this, Guarded(this, &Tfrm_main::Button1Click));
    connect(btn_tst, &QPushButton::clicked, this, Guarded(this, &Tfrm_main::btn_tstClick));
    connect(Button2, &QPushButton::clicked, this, Guarded(this, &Tfrm_main::Button2Click));
    connect(btn_save, &QPushButton::clicked, this, Guarded(this, &Tfrm_main::btn_saveClick));
}

// Each setTabOrder call links one pair, so the pairs must be chained from front to back, and the
// widgets must already share this window. The loop starts at 1 because it links each entry to the
// one before. The formula comes before the count although it lies below it on the page.
void Tfrm_main::SetFocusOrder() {
    QWidget* const order[] = {page,      ed_werte,  ed_amp,   ed_freq, ed_phasenwinkel, ed_offset, ed_daempfung,
                              ed_formel, ed_anzahl, btn_save, Button1, btn_tst,         Button2,   output};
    for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

void Tfrm_main::FitToStyle() {
    fit_pending_ = false;
    // The page needs room for the taller of the two group boxes; where the
    // page control's own parts leave it too little, it gets the box's
    // bottom plus as much again as lies above the box.
    const int box_bottom = kBoxTop + 121 + std::max(fixed_.Fit(normal), fixed_.Fit(adv));
    const int page_height = page->PageHeightAt(kBottomHeight - 2);
    const int for_pages = page_height >= box_bottom ? 0 : box_bottom + kBoxTop - page_height;
    const int for_buttons = fixed_.Fit(pn_func);
    const int bottom = kBottomHeight + std::max(for_pages, for_buttons);
    const int grown = bottom - pn_bottom->height();
    if (grown == 0) return;
    pn_bottom->setFixedHeight(bottom);
    // The plot keeps its size: the window takes what the panel took.
    resize(width(), height() + grown);
}

// The page in front decides which generator runs; the fields of the other page are ignored.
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
    SineTable table;
    Held([&] { table = generator(progress.Callback()); });
    return table;
}

void Tfrm_main::SetTable(SineTable table) {
    TableData = std::move(table.values);
    TableCount = static_cast<std::int32_t>(TableData.size());
    output->TableChanged();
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
    Held([&] { WriteTableFile(WindowFile(QFile::encodeName(name).toStdString()), TableData); });
    dialogs_.Message(ApplicationTitle(QCoreApplication::applicationFilePath()),
                     QStringLiteral("Sinusdate succesfully saved."));
}

void Tfrm_main::outputContextPopup(const QPoint& pos) {
    // The Menu key may come as a key and as a menu request both.
    if (pm_table->isVisible()) return;
    // Set at each opening, because the table may have come since the last one. The choice arrives
    // later through the menu's signals.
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
    const output::FormatInfo* format = output::FindFormat(options.format);
    if (format) add("--radix", NameOf<output::Radix>(output::kRadixNames, output::RadixOf(*format, options)));
    if (format && format->named()) add("--name", options.name);
    if (options.per_line) add("--per-line", std::to_string(*options.per_line));
    if (options.split != output::Split::None) add("--split", NameOf<output::Split>(output::kSplitNames, options.split));
    if (!options.section.empty()) add("--section", options.section);
    if (options.align) add("--align", std::to_string(*options.align));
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
    // Stays unset when the text is too large, which keeps that case apart from an empty text. The
    // error is shown after WithTableAs has returned because a message box handles events, and the
    // samples must be back in TableData by then.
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
    // The dialog asked before it let an existing file be replaced.
    const Fit fit{choice->type, choice->overflow};
    output::Options options = choice->options;
    const std::string path = QFile::encodeName(choice->path).toStdString();
    options.command = RemakeCommand(options, fit, path);
    std::string note;
    // Under the error policy a sample that does not fit fails in the
    // conversion, before the file is touched.
    Held([&] {
        WithTableAs(fit, [&](const SineTable& table) {
            ExportTableFile(path, table, options);
            note = MisfitNote(table);
        });
    });
    dialogs_.Message(ApplicationTitle(QCoreApplication::applicationFilePath()),
                     QStringLiteral("Table successfully exported.") +
                         (note.empty() ? QString() : QStringLiteral("\n") + QString::fromStdString(note)));
}

void Tfrm_main::mi_reportClick() {
    if (TableData.empty() || !recipe_) return;
    // The same recipe makes the same table, with what rounding did to it.
    UnroundedValues unrounded;
    const SineTable table =
        Computed([&](const Progress& progress) { return recipe_(report::MindingMemory(progress), &unrounded); });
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

// For other element types, use gets a converted temporary that lives until it returns, and
// TableData stays put. For s16 the samples are swapped out, so during the call TableData is empty:
// use must work from its argument alone and must not handle events.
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
    // Declared after lent, so its destructor runs while lent still exists. It swaps the samples
    // back on a normal return and on an exception alike, and the swaps copy no elements.
    struct GiveBack {
        Samples& owner;
        Samples& lent;
        ~GiveBack() { owner.swap(lent); }
    } give_back{TableData, lent.values};
    use(lent);
}

void Tfrm_main::Held(const std::function<void()>& work) {
    ++holds_;
    struct Release {
        int& holds;
        ~Release() { --holds; }
    } release{holds_};
    work();
}

void Tfrm_main::btn_tstClick() {
    if (TableData.empty()) return;
    if (Timer1->isActive()) {
        Timer1->stop();
        DrawTable();
        btn_tst->setText(Caption(kTestCaption, 't'));
    } else {
        Timer1->start();
        ScrollOffset = 0;
        btn_tst->setText(Caption(kEndTestCaption, 't'));
    }
}

void Tfrm_main::Button2Click() { frm_about->exec(); }

// Turns the widget's downward y into a height above the middle: in a plot 192 high, h is 96, so y
// = 0 shows as 96 and y = 191 as -95. The label is resized because its text changes length.
void Tfrm_main::outputMouseMove(int x, int y) {
    const int h = output->height() / 2;
    koords->setText(QStringLiteral("X:%1 - Y:%2").arg(x).arg(h - y));
    koords->adjustSize();
}

void Tfrm_main::Timer1Timer() {
    // A generation's progress and a save let events through, ticks among
    // them; the animation waits until they are done.
    if (TableData.empty() || holds_ > 0) return;
    output->DrawFrame(TableData, ScrollOffset);
    ScrollOffset = NextScrollOffset(ScrollOffset, TableCount);
}

void Tfrm_main::changeEvent(QEvent* event) {
    // Every widget hears of a new style in turn: the fit waits until all
    // have, so that it measures them in the new one.
    if (event->type() == QEvent::StyleChange && !fit_pending_) {
        fit_pending_ = true;
        QTimer::singleShot(0, this, [this] { FitToStyle(); });
    }
    QWidget::changeEvent(event);
}

// May run in the middle of a generation, from the events its progress report handles. Ignoring the
// event keeps the window, and the generator's frames beneath, alive; Generate repeats the close
// afterwards.
void Tfrm_main::closeEvent(QCloseEvent* event) {
    if (running_) {
        // The generation's loop is below us on the stack: stop it, and close
        // once it has unwound.
        close_asked_ = true;
        running_->Cancel();
        event->ignore();
        return;
    }
    // Cleared so that a later generation, should the window be shown again, does not close it.
    close_asked_ = false;
    FormClose();
    QWidget::closeEvent(event);
}

// Swapping with an empty temporary releases the samples' memory, while clear() would keep the
// capacity. A running timer is not stopped here; its ticks return at the empty check.
void Tfrm_main::FormClose() {
    // From now on there is no table, so a late tick draws nothing.
    Samples().swap(TableData);
    TableCount = 0;
}

}  // namespace kestravo
