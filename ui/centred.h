#pragma once

// Top-level windows centred by their frame, the window manager's border and
// caption bar included, as a user sees them: on the screen's free area, or
// on the window they belong to.

#include <QMargins>

class QWidget;

namespace kestravo {

// Moves `window` so that its frame's centre is that of the screen's free
// area. Call it from the window's show event, once its size is final. The
// window manager frames a window only after it is shown, so until then its
// frame is taken to be that of another framed window of the program, and
// the position is corrected once, as soon as the window's own frame is
// known; without a window manager there is no frame and none is added.
void CentreOnScreen(QWidget* window);

// The same, centred on the frame of the window `window` belongs to (its
// parent's window), or on the screen where it has none.
void CentreOnOwner(QWidget* window);

// The first time `window` is shown it is centred on the screen; afterwards
// it opens where it was left.
void CentreOnScreenAtFirstShow(QWidget* window);

// Each time the dialog `window` is shown it is centred on its owner.
void CentreOnOwnerAtEachShow(QWidget* window);

// The window manager's border around `window`: its own once it is framed,
// else that of another framed window of the program, else none.
QMargins LikelyFrame(const QWidget* window);

}  // namespace kestravo
