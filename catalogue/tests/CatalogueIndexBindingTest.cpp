/*
 * Clicks the debug window's file buttons against the shared file table and checks what each click
 * reports. The order array is intact at first, then damaged by a swap, then rebuilt, and a
 * scripted message box collects the answers. The index link and the box are process-wide, so the
 * test keeps the previous ones and puts them back.
 */
#include "CatalogueIndexBinding.h"

#include "CatalogueIndexLink.h"
#include "DataBaseRec.h"
#include "SystemServices.h"
#include "fomDebug.h"
#include "modDataBase.h"
#include "modFileListCtrl.h"
#include "modFolderCtrl.h"

#include <gtest/gtest.h>

#include <QPushButton>

#include <utility>

namespace {

// A file table of three records in one folder, its orders built.
void ThreeFiles()
{
    InitFileDB(FileDB);
    auto& t = FileDB.Data;
    // One slot more than Count, so the table has a spare record past its end.
    t.Recs.Items.resize(4);
    t.Recs.Sized = true;
    t.Count = 3;
    const char* names[] = {"a.jpg", "b.jpg", "c.jpg"};
    for (int32_t i = 0; i < 3; ++i) {
        FileRec& r = t.Recs[static_cast<size_t>(i)];
        r = FileRec{};
        r.FID = i;
        r.DID = 0;
        r.FileName = names[i];
    }
    FL_ResetIndex();
}

} // namespace

TEST(CatalogueIndexBinding, TheDebugWindowChecksTheRealTables)
{
    CatalogueIndexLink* const old = SetCatalogueIndex(nullptr);
    BindCatalogueIndex();
    ThreeFiles();
    ResetFolderIndex();

    platform::ScriptedMessageBox box;
    platform::MessageBoxService* const oldBox = platform::SetMessageBoxService(&box);
    {
        fomDebug f;
        f.cmdDB_File->click();
        ASSERT_GE(FileOrderCount, 2);
        // The ends differ only with two or more entries, hence the assertion before it.
        std::swap(FileKeyOrder[0], FileKeyOrder[static_cast<size_t>(FileOrderCount) - 1]);
        f.cmdDB_File->click();
        f.cmdDB_FileRes->click(); // the rebuild mends the order
        f.cmdDB_File->click();
    }
    platform::SetMessageBoxService(oldBox);
    // Four clicks but three boxes: the rebuild shows none.
    ASSERT_EQ(box.Calls().size(), 3u);
    EXPECT_EQ(box.Calls()[0].text, "OK");
    EXPECT_EQ(box.Calls()[1].text, "Error!");
    EXPECT_EQ(box.Calls()[2].text, "OK");
    EXPECT_EQ(FL_CheckIndex(), 0);

    InitFileDB(FileDB);
    FL_ResetIndex();
    SetCatalogueIndex(old);
}
