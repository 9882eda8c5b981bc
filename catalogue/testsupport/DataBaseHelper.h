// The change the save helper makes before it saves, shared with the test that predicts the
// bytes of the new files.
#pragma once

#include "modDataBase.h"
#include "modFileListCtrl.h"
#include "modKeyWordCtrl.h"

#include <string>

// Marks every record of the running catalogue with the tag, so that each of the six files
// differs from its previous version.
inline void ChangeForSave(int tag)
{
    DataBase.FolderListPos = "tag " + std::to_string(tag);
    for (auto& r : SumnailDB.Data.Recs.Items) r.Reserved1 = tag;
    for (auto& r : FileDB.Data.Recs.Items) r.Reserved1 = tag;
    for (auto& r : FileInfoDB.Data.Recs.Items) r.Reserved1 = tag;
    for (auto& r : FileExDB.Data.Recs.Items) r.Longs[0] = tag;
    for (auto& r : PicInfoDB.Data.Recs.Items) r.Reserved1 = tag;
}

// The keyword the commit tests delete between the old catalogue and the new one.
constexpr const char* kDoomedKeyWord = "消える語";

// Deletes that keyword from the keyword table and from every file that has it, and marks every
// record with the tag (ChangeForSave): a change whose halves mean nothing apart.
inline void DeleteKeyWordForSave(int tag)
{
    const int32_t id = FindKeyWord(kDoomedKeyWord);
    if (id >= 0) {
        FL_DelKeyWord(id);
        DeleteKeyWord(id);
    }
    ChangeForSave(tag);
}
