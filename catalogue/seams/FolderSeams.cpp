/*
 * Forwards the folder table's two file-table calls to the installed object, looked up anew on each
 * call, so a swap takes effect from the next call on.
 */
#include "FolderSeams.h"

namespace {

FileListFolderTable g_real;
IFolderFileTable* g_table = nullptr;

IFolderFileTable& Installed()
{
    return g_table ? *g_table : g_real;
}

} // namespace

IFolderFileTable* SetFolderFileTable(IFolderFileTable* table)
{
    IFolderFileTable* old = g_table;
    g_table = table;
    return old;
}

int32_t FolderFL_GetDirFIDs(std::vector<int32_t>& FIDs, int32_t DID)
{
    return Installed().FL_GetDirFIDs(FIDs, DID);
}

void FolderFL_Delete(const std::vector<int32_t>& FIDs, int32_t n)
{
    Installed().FL_Delete(FIDs, n);
}
