// The frame the desktop's window manager puts around a program's windows. A window that places
// itself on the screen must place its whole frame, title bar included, inside the screen's
// available area; but the frame is known only once the window manager has framed the shown
// window, which happens after show() returns.
#pragma once

#include <QMargins>

#include <functional>

class QWidget;

namespace platform {

// The margins the frame adds around a top-level window: its own once the window is framed (a
// hidden window keeps those it was last shown with); before, those of another shown framed
// window of the program (its owner's first), as a window manager frames one program's windows
// alike; none where no window is framed (no window manager, or nothing shown yet).
QMargins FrameMarginsOf(const QWidget* window);

// Calls `place` as soon as the shown window is framed, so that a window placed before the
// window manager framed it is placed again with its real frame; and again each time the frame
// known for the window changes while it stays shown (the first one known may not be the window
// manager's), never for a move or resize that keeps the frame. A later call replaces an earlier
// one; hiding the window forgets it. A window never framed (no window manager) has nothing to
// correct and is never called.
void PlaceAgainOnceFramed(QWidget* window, std::function<void()> place);

} // namespace platform
