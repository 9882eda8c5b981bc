// What the files of the folder tree share beyond its measures (TreeMetrics.h): the noting of
// open rows. Private to foldertree/; one copy for a unity batch of these files.
#pragma once

#include "ctlFolderList.h"

#include "TreeMetrics.h"

#include <cstdint>
#include <vector>

// Each file uses some of the helpers; the rest stay unused there by design.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"

namespace {

// An open folder or virtual-folder row adds its ID to the matching list.
void NoteOpen(const FolderListRec& r, std::vector<int32_t>& DIDs, std::vector<int32_t>& VFIDs)
{
    if (!r.Opn) return;
    if (r.DID >= 0)
        DIDs.push_back(r.DID);
    else if (r.VFID >= 0)
        VFIDs.push_back(r.VFID);
}

} // namespace

#pragma GCC diagnostic pop
