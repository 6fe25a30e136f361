#include "ui/report_dialog.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "report/picture.h"
#include "report/report_text.h"
#include "ui/centred.h"

namespace kestravo {

namespace {

const QColor kFundamental(0x00, 0x7a, 0x33);
const QColor kSpur(0xc0, 0x00, 0x00);
const QColor kStems(0x1f, 0x4e, 0x9a);

QString Latin1(std::string_view text) { return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())); }

// Where the spectrum is drawn: bins 1 to `bins` across the plot, levels
// from the floor at its bottom to 0 dBc at its top.
struct SpectrumFrame {
    QRect plot;
    double floor;
    std::int64_t bins;
    int line;  // a line of text's height

    double Y(double db) const { return plot.bottom() - (std::max(db, floor) - floor) / -floor * plot.height(); }
    double X(double bin) const { return plot.left() + (bin - 0.5) / static_cast<double>(bins) * plot.width(); }
};

// The frame, its unit and its ticks with their labels.
void DrawAxes(QPainter& painter, const SpectrumFrame& f) {
    painter.drawRect(f.plot);
    painter.drawText(QRect(0, 0, f.plot.left(), f.line + 4), Qt::AlignHCenter | Qt::AlignVCenter,
                     QStringLiteral("dBc"));
    const std::vector<double> y_ticks = report::Ticks(f.floor, 0, 5);
    for (double t : y_ticks) {
        const double y = f.Y(t);
        painter.drawLine(QPointF(f.plot.left() - 4, y), QPointF(f.plot.left(), y));
        const QString label =
            QString::fromStdString(report::TickLabel(t, y_ticks.size() > 1 ? y_ticks[1] - y_ticks[0] : 1));
        painter.drawText(QRectF(0, y - f.line / 2.0, f.plot.left() - 6, f.line), Qt::AlignRight | Qt::AlignVCenter,
                         label);
    }
    const std::vector<double> x_ticks = report::Ticks(0.5, static_cast<double>(f.bins) + 0.5, 6, 1);
    for (double t : x_ticks) {
        const double x = f.X(t);
        painter.drawLine(QPointF(x, f.plot.bottom()), QPointF(x, f.plot.bottom() + 4));
        painter.drawText(
            QRectF(x - 40, f.plot.bottom() + 5, 80, f.line), Qt::AlignHCenter | Qt::AlignTop,
            QString::fromStdString(report::TickLabel(t, x_ticks.size() > 1 ? x_ticks[1] - x_ticks[0] : 1)));
    }
}

// A stem a bin where they fit, else a column's loudest.
void DrawStems(QPainter& painter, const SpectrumFrame& f, const report::Spectrum& s) {
    painter.setPen(kStems);
    const auto stem = [&](double x, double db) {
        if (db > f.floor) painter.drawLine(QPointF(x, f.plot.bottom()), QPointF(x, f.Y(db)));
    };
    const int columns = std::max(f.plot.width(), 1);
    if (f.bins <= columns) {
        for (std::int64_t k = 1; k <= f.bins; ++k) stem(f.X(static_cast<double>(k)), report::Level(s, k));
    } else {
        const std::vector<report::Span> spans =
            report::Columns(f.bins, columns, [&](std::int64_t i) { return report::Level(s, i + 1); });
        for (int c = 0; c < columns; ++c) stem(f.plot.left() + c + 0.5, spans[static_cast<std::size_t>(c)].hi);
    }
}

// The fundamental and the largest spur, ringed.
void DrawMarks(QPainter& painter, const SpectrumFrame& f, const report::Spectrum& s) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    const auto mark = [&](std::int64_t k, const QColor& colour) {
        painter.setPen(QPen(colour, 2));
        painter.drawEllipse(QPointF(f.X(static_cast<double>(k)), f.Y(report::Level(s, k))), 4, 4);
    };
    mark(s.fundamental_bin, kFundamental);
    if (s.spur_bin != 0) mark(s.spur_bin, kSpur);
}

}  // namespace

SpectrumView::SpectrumView(const report::Figures& figures, QWidget* parent) : QWidget(parent), figures_(figures) {
    setObjectName(QStringLiteral("sp_spectrum"));
    setAccessibleName(QStringLiteral("Spectrum"));
    setAccessibleDescription(Legend());
    setMinimumSize(320, 160);
}

QSize SpectrumView::sizeHint() const { return {520, 240}; }

QString SpectrumView::Legend() const {
    if (!figures_.spectrum) return QStringLiteral("no spectrum: ") + Latin1(figures_.no_spectrum);
    const report::Spectrum& s = *figures_.spectrum;
    QString legend = QStringLiteral("fundamental: bin %1").arg(s.fundamental_bin);
    if (s.spur_bin == 0) return legend + QStringLiteral("; ") + Latin1(report::why::Pure);
    return legend + QStringLiteral("; largest spur: bin %1, %2 dBc")
                        .arg(s.spur_bin)
                        .arg(QString::fromStdString(report::TickLabel(report::Level(s, s.spur_bin), 0.01)));
}

void SpectrumView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(Qt::black);
    const QFontMetrics metrics(font());
    const int line = metrics.height();
    if (!figures_.spectrum) {
        painter.drawText(rect(), Qt::AlignCenter, Legend());
        return;
    }
    const report::Spectrum& s = *figures_.spectrum;
    const SpectrumFrame frame{
        rect().adjusted(metrics.horizontalAdvance(QStringLiteral("-300")) + 10, line + 6, -10, -(line + 8)),
        report::Floor(s), static_cast<std::int64_t>(s.power.size()) - 1, line};
    DrawAxes(painter, frame);
    DrawStems(painter, frame, s);
    DrawMarks(painter, frame, s);
    painter.setPen(s.spur_bin != 0 ? kSpur : Qt::black);
    painter.drawText(QRect(frame.plot.left(), 0, frame.plot.width(), line + 4), Qt::AlignRight | Qt::AlignVCenter,
                     Legend());
}

ReportDialog::ReportDialog(report::Figures figures, QWidget* parent) : QDialog(parent), figures_(std::move(figures)) {
    setObjectName(QStringLiteral("frm_report"));
    setWindowTitle(QStringLiteral("Report"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    for (const report::Shown& shown : report::Listing(figures_)) {
        auto* value = new QLabel(QString::fromStdString(report::ShownText(shown)), this);
        value->setObjectName(QStringLiteral("lb_") + Latin1(shown.name));
        // Each figure can be reached and copied from the keyboard.
        value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        value->setFocusPolicy(Qt::TabFocus);
        auto* name = new QLabel(Latin1(shown.name) + QLatin1Char(':'), this);
        name->setBuddy(value);
        form->addRow(name, value);
    }
    layout->addLayout(form);
    sp_spectrum = new SpectrumView(figures_, this);
    layout->addWidget(sp_spectrum, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    btn_close = buttons->button(QDialogButtonBox::Close);
    btn_close->setObjectName(QStringLiteral("btn_close"));
    btn_close->setDefault(true);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    btn_close->setFocus();
    // As the window's other dialogs: on the window it reports on.
    CentreOnOwnerAtEachShow(this);
}

QLabel* ReportDialog::Figure(const QString& name) const {
    return findChild<QLabel*>(QStringLiteral("lb_") + name, Qt::FindDirectChildrenOnly);
}

}  // namespace kestravo
