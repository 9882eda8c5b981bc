// What the catalogue asks of the folder tree. The folder tree is built later than the catalogue,
// so the catalogue declares the calls it makes and the tree control implements them; the
// main window hands the tree to the catalogue with SetFolderList.
#pragma once

#include <cstdint>

class IFolderList {
public:
    virtual ~IFolderList() = default;
    // A folder left the catalogue or the disk: drop it from every album and every tree row
    // that shows it. Answers 0; reports no failure.
    virtual int32_t DelFolderInfoDID(int32_t DID) = 0;
    // Builds the whole tree anew from the catalogue and reselects the rows its position text
    // records; after a successful restore. A tree that has nothing to rebuild (a test's
    // stand-in) may leave it as it is.
    virtual void Init() {}
    // Has the tree rescan the drives and its open drive rows soon: md 0 after a short delay,
    // md 1 after a longer one (a volume that just arrived needs time to settle); any other
    // value does nothing. A tree that shows no drives (a test's stand-in) may ignore it.
    virtual void RefreshFolderList(int32_t md) { (void)md; }
};

// The folder tree, told when a folder leaves the catalogue; none until the main window sets it.
void SetFolderList(IFolderList* tree);
IFolderList* FolderList();
