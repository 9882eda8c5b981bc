// The file-type table as a new catalogue holds it, for the tests of its users.
#pragma once

#include "NamePattern.h"
#include "modDataBase.h"
#include "modPicTypeCtrl.h"

#include <initializer_list>
#include <string>

namespace picture_test {

inline PicTypeRec TypeRow(int32_t id, const std::string& name, std::initializer_list<const char*> patterns)
{
    PicTypeRec r;
    InitPicTypeRec(r);
    r.ID = id;
    r.StdProg = 1;
    r.TypeName = name;
    r.nSfx = static_cast<int32_t>(patterns.size());
    r.SfxList.ReDim(patterns.size() + 1);
    size_t k = 0;
    for (const char* p : patterns) r.SfxList[k++] = p;
    return r;
}

// An empty table, then the six default rows in their order.
inline void DefaultTypes()
{
    DataBase.PicTypes.Clear();
    PutPicType(TypeRow(1, "Bitmap イメージ", {"*.bmp"}));
    PutPicType(TypeRow(2, "JPEG イメージ", {"*.jpg", "*.jpeg", "*.jpe"}));
    PutPicType(TypeRow(3, "GIFF イメージ", {"*.gif", "*.giff"}));
    PutPicType(TypeRow(4, "ICON イメージ", {"*.ico"}));
    PutPicType(TypeRow(5, "TIFF イメージ", {"*.tif", "*.tiff"}));
    PutPicType(TypeRow(6, "PNG イメージ", {"*.png"}));
}

} // namespace picture_test
