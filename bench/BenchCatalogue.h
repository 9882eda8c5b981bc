// A fresh catalogue for the benchmarks that open folders: the given picture types, empty file,
// picture-information and thumbnail tables, the picture services bound, and drive B: mapped to
// a folder as a fixed disk. The caller has set the data folder (`SetDataBasePath`) first.
#pragma once

#include "DriveTable.h"
#include "PictureServices.h"
#include "modDataBase.h"
#include "modFileListCtrl.h"
#include "modPicTypeCtrl.h"
#include "modSettings.h"
#include "modSumCtrl.h"

#include <string>
#include <utility>
#include <vector>

namespace kavrel_bench {

// `types` holds a type name and its one name pattern each; IDs count from 1.
inline void FreshCatalogueOnDriveB(const std::vector<std::pair<const char*, const char*>>& types, const std::string& disk)
{
    DataBase.PicTypes.Clear();
    for (size_t i = 0; i < types.size(); ++i) {
        PicTypeRec r;
        InitPicTypeRec(r);
        r.ID = static_cast<int32_t>(i) + 1;
        r.TypeName = types[i].first;
        r.nSfx = 1;
        r.SfxList.ReDim(2);
        r.SfxList[0] = types[i].second;
        PutPicType(r);
    }
    Settings.VolumeMode = 0;
    InitFileDB(FileDB);
    InitPicInfoDB(PicInfoDB);
    InitSumnailDB(SumnailDB);
    ResetSumnailStore();
    FL_ResetIndex();
    BindPictureServices();
    platform::VolumeFacts facts;
    facts.type = platform::DriveType::Fixed;
    platform::DriveTable::Instance().MapTestDrive('B', disk, facts);
}

} // namespace kavrel_bench
