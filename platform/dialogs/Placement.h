#pragma once

#include <QPoint>
#include <QRect>

class QWidget;

// Where the windows' dialogs open: centred on their owner's window when that
// is on show, else on the screen, and always inside the screen's available
// area. GUI thread only.
namespace tracelet::dialogs {

// The top left corner of a window of `size` centred on `over` and then moved
// as little as needed to lie inside `screen` (its top left corner inside
// when it is larger than the screen).
QPoint centredInside(QSize size, const QRect& over, const QRect& screen);

// The window of `owner` when it is on show, else the nearest window on show
// that owns it; nullptr when there is none.
QWidget* shownOwner(QWidget* owner);

// Moves `window`, about to be shown, centred on the shown window of `owner`
// (on the screen without one) and inside the screen. A window that chose
// its own place keeps it, moved inside the screen where it lies outside.
void place(QWidget& window, QWidget* owner);

} // namespace tracelet::dialogs
