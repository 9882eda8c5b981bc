#include "PicViewerSeam.h"

namespace {

IPicViewer* g_viewer = nullptr;

} // namespace

IPicViewer& PicViewer()
{
    static PicViewerStandIn standIn;
    return g_viewer ? *g_viewer : standIn;
}

void SetPicViewer(IPicViewer* viewer) { g_viewer = viewer; }

bool PicViewerInstalled() { return g_viewer != nullptr; }
