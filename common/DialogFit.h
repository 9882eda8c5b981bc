// Dialogs on any screen. A dialog's body (its controls) lies in a scroll area that scrolls only
// where the screen's free area is too small for the dialog; its command buttons stand outside
// the scrolled part and so stay in view; the whole frame, title bar included, is placed inside
// the screen's free area. One way for every dialog of both programs.
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <initializer_list>

class QDialog;
class QLayout;
class QScrollArea;
class QWidget;

namespace kvform {

// Where the command buttons stand beside the body.
enum class ButtonsAt { Bottom, Right };

// Lays the dialog out: the body in a scroll area (object name "scrBody") and the buttons' layout
// below it or at its right, outside the scrolled part. The scroll area asks for the body's
// whole laid-out size, so the dialog opens at that size wherever it fits. The dialog is fitted
// into its screen each time it is shown (FitOnShow). Returns the scroll area.
QScrollArea* ScrollingBody(QDialog* dialog, QWidget* body, QLayout* buttons, ButtonsAt at = ButtonsAt::Bottom);

// Keeps the widgets, which stand outside the panel (command buttons outside a scrolling body),
// enabled and disabled with it, as they were when they lay on it.
void EnableWith(QWidget* panel, std::initializer_list<QWidget*> widgets);

// A scroll area for a body that the caller lays out itself (the same size rules as above).
QScrollArea* BodyScrollArea(QWidget* body, QWidget* parent);

// The frame of a window of the laid-out client size `laidOut` (at least `minimum`) inside the
// area: at most the area's size, centred on `centre`, then moved inside the area, its top-left
// corner first.
QRect FitFrame(QSize laidOut, QSize minimum, const QMargins& frame, const QRect& area, QPoint centre);

// Sizes and places the window inside the area: at its laid-out size where that fits, else as
// large as the area (the body scrolling), centred over its owner (the area's centre without
// one) and moved inside the area. The window never grows beyond its laid-out size.
void FitInArea(QWidget* window, const QRect& area);

// The free area of the screen the window's owner is on (the window's own without an owner).
QRect FreeAreaFor(const QWidget* window);

// Fits the window into FreeAreaFor(window) each time it is shown, and again once the window
// manager has framed it (the frame is known only then).
void FitOnShow(QWidget* window);

} // namespace kvform
