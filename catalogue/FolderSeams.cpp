#include "FolderSeams.h"

namespace {

StandInFolderFileTable g_standIn;
IFolderFileTable* g_table = nullptr;

IFolderFileTable& Table()
{
    return g_table ? *g_table : g_standIn;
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
    return Table().FL_GetDirFIDs(FIDs, DID);
}

void FolderFL_Delete(const std::vector<int32_t>& FIDs, int32_t n)
{
    Table().FL_Delete(FIDs, n);
}

int32_t StandInFolderFileTable::FL_GetDirFIDs(std::vector<int32_t>& FIDs, int32_t)
{
    FIDs.clear();
    return 0;
}

void StandInFolderFileTable::FL_Delete(const std::vector<int32_t>&, int32_t) {}
