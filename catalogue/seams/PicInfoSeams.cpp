/*
 * Passes the file table's picture-information calls to the installed table, or to the built-in one
 * when none is set.
 */
#include "PicInfoSeams.h"

namespace {

FileListPicInfoTable g_real;
IFilePicInfoTable* g_table = nullptr;

IFilePicInfoTable& Table()
{
    return g_table ? *g_table : g_real;
}

} // namespace

// The table is not owned here and must outlive its installation; passing the returned pointer back
// restores the previous choice.
IFilePicInfoTable* SetFilePicInfoTable(IFilePicInfoTable* table)
{
    IFilePicInfoTable* old = g_table;
    g_table = table;
    return old;
}

void FilesFL_DelPicInfo(int32_t FID)
{
    Table().FL_DelPicInfo(FID);
}

void FilesFL_DelPicInfos(const std::vector<int32_t>& FIDs)
{
    Table().FL_DelPicInfos(FIDs);
}

void FilesFL_CopyPicInfo(int32_t destFID, int32_t srcFID)
{
    Table().FL_CopyPicInfo(destFID, srcFID);
}

void FilesResetPicInfoOrder()
{
    Table().ResetPicInfoOrder();
}
