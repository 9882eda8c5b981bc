// A fresh catalogue for the benchmarks that open folders: the given picture types, empty file,
// picture-information and thumbnail tables and the picture services bound. The caller has set the
// data folder (`SetDataBasePath`) first.
#pragma once

#include "BenchStandIns.h"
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

// `types` holds a type name and its one name pattern each; IDs count from 1. Returns the Windows
// path of the folder `disk` (the pictures' folder), without a trailing separator.
inline std::string FreshCatalogue(const std::vector<std::pair<const char*, const char*>>& types, const std::string& disk)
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
    return DiskWin() = WinFolder(disk);
}

} // namespace kavrel_bench
