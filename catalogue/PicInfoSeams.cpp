#include "PicInfoSeams.h"

namespace {

StandInFilePicInfoTable g_standIn;
IFilePicInfoTable* g_table = nullptr;

IFilePicInfoTable& Table()
{
    return g_table ? *g_table : g_standIn;
}

} // namespace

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

void FilesFL_CopyPicInfo(int32_t destFID, int32_t srcFID)
{
    Table().FL_CopyPicInfo(destFID, srcFID);
}

void FilesResetPicInfoOrder()
{
    Table().ResetPicInfoOrder();
}

void StandInFilePicInfoTable::FL_DelPicInfo(int32_t) {}
void StandInFilePicInfoTable::FL_CopyPicInfo(int32_t, int32_t) {}
void StandInFilePicInfoTable::ResetPicInfoOrder() {}
