// Thumbnails beyond opening a folder: the analysis of a folder tree (its files registered, the
// thumbnails missing or out of date reserved), a thumbnail arriving from the queue, and the
// recheck of one file against the disk. Reaches the catalogue and the queue; repaints the list.
#include "ctlPicList.h"

#include "ctlPicListInternal.h"
#include "FileComEntries.h"
#include "fomCalendarSelect.h"
#include "modDataBase.h"
#include "modDirList.h"
#include "modFileListCtrl.h"
#include "modFolderCtrl.h"
#include "modStdLib.h"

#include <QDate>

#include <string>
#include <vector>

namespace {

bool SameSecond(double a, double b)
{
    QDate da, db;
    int32_t sa = 0, sb = 0;
    kvdate::OleDateParts(a, da, sa);
    kvdate::OleDateParts(b, db, sb);
    return da == db && sa == sb;
}

} // namespace

void ctlPicList::CollectTreeFiles(std::vector<std::string>& paths, int32_t DID, int32_t depth)
{
    // Real folders only (links to folders are never listed); the depth bound is a last guard.
    if (depth > 512) return;
    const std::string path = GetFolderPath(DID);
    if (path.empty()) return;
    std::vector<std::string> names;
    const int32_t n = ListDirFiles(path, names);
    for (int32_t i = 0; i < n; ++i) paths.push_back(path + names[static_cast<size_t>(i)]);
    std::vector<int32_t> subs;
    const int32_t m = ScanSubDIDs(DID, subs);
    for (int32_t i = 0; i < m; ++i) CollectTreeFiles(paths, subs[static_cast<size_t>(i)], depth + 1);
}

void ctlPicList::FolderTreeAnalysis(int32_t DID)
{
    try {
        std::vector<std::string> paths;
        CollectTreeFiles(paths, DID, 0);
        AnalyseTreeFiles(paths);
    } catch (...) {
    }
}

void ctlPicList::AnalyseTreeFiles(std::vector<std::string>& paths)
{
    const auto n = static_cast<int32_t>(paths.size());
    if (n == 0) return;
    SortNameList(paths, n);
    std::vector<int32_t> FIDs;
    FL_AddFiles(FIDs, paths, n);
    FIDs.resize(paths.size(), -1);
    for (int32_t i = 0; i < n; ++i) {
        const int32_t FID = FIDs[static_cast<size_t>(i)];
        FileRec rec;
        if (FID < 0 || FL_GetRec(rec, FID) != 0) continue;
        PicInfoRec pic;
        int32_t state = FL_GetPicInfo(pic, FID);
        if (state == 1) {
            // A file that vanished since the listing is passed over; the walk goes on.
            FileStatRec st;
            if (GetFileStat(paths[static_cast<size_t>(i)], st) != 0 || st.IsFolder) continue;
            if (!SameSecond(st.Written, rec.FileDate) || st.Size != rec.FileSize) {
                FL_UpdateStat(FID);
                FL_ClearPicInfo(FID);
                FL_SetDate(FID, 1, 0);
                state = -1;
            }
        }
        if (state < 0) queue_->SumnailSet(FID, 0);
    }
}

// ==================================================================== thumbnail arrival

void ctlPicList::YoyakuClear() { queue_->SumnailClear(); }

void ctlPicList::PicReView(int32_t FID)
{
    try {
        const int32_t i = FindItem(FID);
        if (i < 0) return;
        FillItem(Items[static_cast<size_t>(i)], FID);
        PictueReView(FID);
    } catch (...) {
    }
}

// A file whose bytes changed: its size and time taken again, its picture record cleared and
// its thumbnail made again first, its date marked.
void ctlPicList::Reanalyse(int32_t FID)
{
    FL_UpdateStat(FID);
    FL_ClearPicInfo(FID);
    queue_->SumnailSet(FID, 0);
    FL_SetDate(FID, 1, 0);
}

void ctlPicList::ItemRecheck(int32_t FID)
{
    try {
        const int32_t i = FindItem(FID);
        if (i < 0 || !IsFIDExist(FID)) return;
        const ListItemRec& item = Items[static_cast<size_t>(i)];
        const std::string path = item.DirPath + item.ItemName;
        FileRec rec;
        if (FL_GetRec(rec, FID) != 0 || !IsFileExist(path)) return;
        FileStatRec st;
        if (GetFileStat(path, st) != 0) return;
        if (MinuteSecond(rec.FileDate) == MinuteSecond(st.Written) && rec.FileSize == st.Size) return;
        Reanalyse(FID);
        ListReView(true);
    } catch (...) {
    }
}
