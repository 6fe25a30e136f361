#pragma once

// The about dialog's text view `rv`: paragraphs of white text laid out one
// font height apart from the top, within 5-pixel margins, wrapped at the last
// blank that fits, over a tile repeated from the top-left corner. It shows no
// scroll bars, allows no selection and reports a left click.
//
// Tile and text are composed into one picture at one pixel per logical
// pixel, which is then scaled as a whole to the screen's pixel ratio: the
// bitmap type and its spacing grow together, and the logo stays in one piece.

#include <QImage>
#include <QPixmap>
#include <QStringList>
#include <QWidget>
#include <vector>

#include "ui/bitmap_font.h"

namespace kestravo {

struct TextRow {
    int x;
    int y;  // top of the row
    QString text;
    bool operator==(const TextRow&) const = default;
};

// The rows of `paragraphs` in fixed-pitch cells of `cell` in a view `width`
// pixels wide.
std::vector<TextRow> LayoutRows(const QStringList& paragraphs, QSize cell, int width, int margin);

class AboutView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMargin = 5;

    explicit AboutView(QWidget* parent = nullptr);

    void SetBackground(const QPixmap& tile);
    void SetBitmapFont(const BitmapFont& font);
    // Adds `text` starting on a new line, one paragraph for each of its lines.
    void AddText(const QString& text);

    const QStringList& Paragraphs() const { return paragraphs_; }
    const std::vector<TextRow>& Rows() const { return rows_; }
    QSize Cell() const { return font_.Cell(); }
    // Tile and text at one pixel per logical pixel, as the view shows them.
    const QImage& Picture() const { return picture_; }

signals:
    // The left button was pressed and released inside the view.
    void Clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Layout();
    void Compose();

    QPixmap tile_;
    BitmapFont font_;
    QStringList paragraphs_;
    std::vector<TextRow> rows_;
    QImage picture_;
    bool left_pressed_ = false;
};

}  // namespace kestravo
