/*
 * Passes captions to a borrowed window; the caption is set before the repaint, which can then show
 * it.
 */
#include "MainWinCaption.h"

namespace {
IMainWinCaption* g_window = nullptr;
} // namespace

IMainWinCaption* SetMainWinCaption(IMainWinCaption* window)
{
    IMainWinCaption* old = g_window;
    g_window = window;
    return old;
}

void ShowMainWinCaption(const std::string& caption)
{
    if (!g_window) return;
    g_window->SetCaption(caption);
    g_window->Refresh();
}
