#pragma once

// The about dialog's text view `rv`: paragraphs of white text laid out one
// font height apart from the top, within 5-pixel margins, wrapped at the last
// blank that fits, over a tile repeated from the top-left corner. It shows no
// scroll bars, allows no selection and reports a left click.

#include <QFont>
#include <QPixmap>
#include <QStringList>
#include <QWidget>
#include <vector>

class QFontMetrics;

namespace kestravo {

struct TextRow {
    int x;
    int y;  // top of the row
    QString text;
    bool operator==(const TextRow&) const = default;
};

// The rows of `paragraphs` in a view `width` pixels wide.
std::vector<TextRow> LayoutRows(const QStringList& paragraphs, const QFontMetrics& metrics, int width,
                                int margin);

class AboutView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMargin = 5;

    explicit AboutView(QWidget* parent = nullptr);

    void SetBackground(const QPixmap& tile);
    // Adds `text` starting on a new line, one paragraph for each of its lines.
    void AddText(const QString& text);

    const QStringList& Paragraphs() const { return paragraphs_; }
    const std::vector<TextRow>& Rows() const { return rows_; }

signals:
    // The left button was pressed and released inside the view.
    void Clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Layout();

    QPixmap tile_;
    QStringList paragraphs_;
    std::vector<TextRow> rows_;
    bool left_pressed_ = false;
};

}  // namespace kestravo
