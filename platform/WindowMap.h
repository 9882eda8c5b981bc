// A program's main window reaching the screen. Under X a shown top-level window is mapped by
// the window manager, which gets the program's map request and frames the window; a request the
// window manager never handles (one made while a window manager was starting or being replaced,
// as at the start of a desktop session or on a loaded machine) leaves the window unmapped for
// good, while the program takes it for shown and waits for input that cannot come.
#pragma once

class QWidget;

namespace platform {

// Watches the shown top-level window until it reaches the screen: while the X server says it is
// still unmapped and no window manager has taken it (it has no WM_STATE, or a withdrawn one), the
// map is asked for again, after half a second and then at growing intervals for about two
// minutes. It ends once the window is mapped, is held as an icon by the window manager (a window
// shown minimised), or is hidden by the program. A later call replaces an earlier one. Nothing is
// done on a platform other than X (the tests' off-screen one included).
void MapUntilShown(QWidget* window);

} // namespace platform
