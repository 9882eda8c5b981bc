/*
 * Holds one folder-tree pointer without owning it; it is null until set.
 */
#include "IFolderList.h"

namespace {
IFolderList* g_folderList = nullptr;
}

void SetFolderList(IFolderList* tree) { g_folderList = tree; }
IFolderList* FolderList() { return g_folderList; }
