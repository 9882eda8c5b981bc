#include "MainWindowSeams.h"

namespace {

IMainWindowStatus* g_window = nullptr;

MainWindowStatusStandIn& StandIn()
{
    static MainWindowStatusStandIn standIn;
    return standIn;
}

} // namespace

void MainWindowStatusStandIn::CheckFreeSpace(int32_t mode, int32_t& result)
{
    // The count before the push is this call's index: with answers {0, -1} the second call gets -1
    // and the third gets 0.
    const size_t asked = freeSpaceModes.size();
    freeSpaceModes.push_back(mode);
    result = asked < freeSpaceAnswers.size() ? freeSpaceAnswers[asked] : 0;
}

IMainWindowStatus& MainWindowStatus() { return g_window ? *g_window : StandIn(); }

IMainWindowStatus* SetMainWindowStatus(IMainWindowStatus* window)
{
    IMainWindowStatus* old = g_window;
    g_window = window;
    return old;
}

void ShowMainWinCaption(const std::string& caption)
{
    IMainWindowStatus& win = MainWindowStatus();
    win.SetCaption(caption);
    win.Refresh();
}
