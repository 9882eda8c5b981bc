#include "modForeWindow.h"

#include <QWidget>

namespace {

void SetStaysOnTop(QWidget* window, bool on)
{
    if (!window) return;
    QWidget* top = window->window();
    if (top->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == on) return;
    // Changing a window's flags hides it; a shown window is shown again at once.
    const bool shown = top->isVisible();
    top->setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (shown) top->show();
}

} // namespace

void WindowToFront(QWidget* window)
{
    if (!window) return;
    QWidget* top = window->window();
    SetStaysOnTop(top, false);
    top->raise();
    top->activateWindow();
}

void SetTopMost(QWidget* window)
{
    SetStaysOnTop(window, true);
}

void ResetTopMost(QWidget* window)
{
    SetStaysOnTop(window, false);
}
