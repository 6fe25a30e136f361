#pragma once

// The about dialog `frm_about`: the makers' logo and credit line in white
// fixed-pitch type over a dark tile. A left click closes it with OK, the
// close box with Cancel.

#include <QDialog>

namespace kestravo {

class AboutView;
class BitmapFont;

class Tfrm_about : public QDialog {
    Q_OBJECT

public:
    static constexpr int kClientWidth = 369;
    static constexpr int kClientHeight = 137;

    explicit Tfrm_about(QWidget* parent = nullptr);

    AboutView* rv;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void FormCreate();
    void rvClick();
};

// The dialog's type: 8 x 15 pixel cells, built in.
const BitmapFont& AboutFont();

}  // namespace kestravo
