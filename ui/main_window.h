#pragma once

// The main window `frm_main`: the banner, the plot, the two option pages and
// the column of buttons. It builds the controls, wires their events and holds
// the sine table; generation, drawing and the file live in the core and in
// their own widgets. Its handlers catch nothing: a failure ends the handler
// and reaches the application's top-level handler.

#include <QString>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "evaluator/calc.h"
#include "table/generate.h"
#include "table/sine_table.h"
#include "ui/export_choice.h"
#include "ui/fixed_layout.h"

class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTimer;

namespace kestravo {

class Dialogs;
class GenerationProgress;
class PageControl;
class Plot;
class PlotPanel;
class TableMenu;
class Tfrm_about;

class Tfrm_main : public QWidget {
    Q_OBJECT

public:
    explicit Tfrm_main(Dialogs& dialogs, QWidget* parent = nullptr);
    ~Tfrm_main() override;

    std::span<const std::int16_t> Table() const { return TableData; }
    std::int32_t Count() const { return TableCount; }
    std::int32_t Offset() const { return ScrollOffset; }
    Tfrm_about& About() { return *frm_about; }
    // How long a generation runs before its progress dialog appears.
    void SetProgressDelay(std::chrono::milliseconds delay) { progress_delay_ = delay; }

    QLabel* pn_top;
    PlotPanel* pn_middl;
    Plot* output;
    QFrame* pn_bottom;
    PageControl* page;
    QWidget* normal;
    QGroupBox* GroupBox1;
    QLabel* Label1;
    QLineEdit* ed_werte;
    QLabel* Amp;
    QLineEdit* ed_amp;
    QLabel* Label2;
    QLineEdit* ed_freq;
    QLabel* Label3;
    QLineEdit* ed_phasenwinkel;
    QLabel* Label4;
    QLineEdit* ed_offset;
    QLabel* Label7;
    QLineEdit* ed_daempfung;
    QWidget* adv;
    QGroupBox* GroupBox2;
    QLabel* Label5;
    QLineEdit* ed_anzahl;
    QLabel* Label6;
    QComboBox* ed_formel;
    QFrame* pn_func;
    QLabel* koords;
    QPushButton* Button1;
    QPushButton* btn_tst;
    QPushButton* Button2;
    QPushButton* btn_save;
    QTimer* Timer1;
    TableMenu* pm_table;

public slots:
    void Button1Click();
    void btn_saveClick();
    void btn_tstClick();
    void Button2Click();
    void outputMouseMove(int x, int y);
    void outputContextPopup(const QPoint& pos);
    void mi_copyClick(const QString& format);
    void mi_exportClick();
    void mi_reportClick();
    void Timer1Timer();

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildTop();
    void BuildMiddle();
    void BuildBottom();
    void BuildNormalPage();
    void BuildAdvancedPage();
    void BuildButtons();
    void SetFocusOrder();
    // The bottom panel, and the window with it, as tall as the style needs
    // to draw every control whole; never less than their own heights.
    void FitToStyle();

    void GenerateSine();
    void GenerateFormula();
    // Makes a table, and each sample's unrounded value where asked for them.
    using Recipe = std::function<SineTable(const Progress&, UnroundedValues*)>;
    // Runs a recipe; on success its table, the recipe and the command line
    // that remakes it become the window's.
    void Generate(Recipe recipe, std::vector<std::string> command);
    // Runs a generator under the progress dialog, however long it takes; a
    // close asked for meanwhile comes once it ends.
    SineTable Computed(const std::function<SineTable(const Progress&)>& generator);
    // The command that remakes the table in this form, for the source
    // forms' header comment.
    std::string RemakeCommand(const output::Options& options, const Fit& fit, const std::string& path) const;
    // Hands the table as `fit` makes it to `use`, without a copy where it
    // already is one.
    void WithTableAs(const Fit& fit, const std::function<void(const SineTable&)>& use);
    // Runs `work` with the test animation standing still: no tick moves it
    // until `work` ends, however it ends.
    void Held(const std::function<void()>& work);
    void SetTable(SineTable table);
    void DrawTable();
    void outputResize();
    void FormClose();

    Dialogs& dialogs_;
    Tcalc calc1;
    // The sine table: replaced as a whole by a generation that succeeds.
    Samples TableData;
    std::int32_t TableCount = 0;
    std::int32_t ScrollOffset = 0;
    // kestravo-cli and the generating verb with the fields it was given.
    std::vector<std::string> remake_;
    // What made the table, for its report, which needs what the table does
    // not keep: every sample before it was rounded.
    Recipe recipe_;
    QString save_name_;
    ExportChoice export_choice_;
    std::chrono::milliseconds progress_delay_;
    // The generation under way, if any, and whether the window was asked to
    // close meanwhile.
    GenerationProgress* running_ = nullptr;
    bool close_asked_ = false;
    // Generations and writes under way, during which no tick draws.
    int holds_ = 0;
    FixedLayout fixed_;
    bool fit_pending_ = false;
    std::unique_ptr<Tfrm_about> frm_about;
};

}  // namespace kestravo
