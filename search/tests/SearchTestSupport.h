// What the search tests share: a catalogue of their own on a test drive, recording panes put in
// place of the main window's, scripted message boxes, and a search that yields after every
// record so that a test can act between any two.
#pragma once

#include "CatalogueTestSupport.h"
#include "SearchCommon.h"
#include "TestDrive.h"

#include "modAlbumCtrl.h"
#include "modKeyWordCtrl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace searchtest {

class SearchTest : public CatalogueTest {
protected:
    SearchTest() : CatalogueTest("Search") {}
    void SetUp() override
    {
        CatalogueTest::SetUp();
        DataBase.Bunruis.Clear();
        DataBase.KeyWords.Clear();
        Settings.AutoSearchMode = 1;
        InitSearchSettings(Settings.Search);
        oldPanes_ = SetSearchPanes(&panes);
        SetSearchYieldBudget(0);
        SearchAbortFlg = 0;
        BusyFlg = 0;
    }
    void TearDown() override
    {
        SetSearchYieldBudget(10);
        SetSearchPanes(oldPanes_);
        DataBase.Bunruis.Clear();
        DataBase.KeyWords.Clear();
        InitSearchSettings(Settings.Search);
        Settings.AutoSearchMode = 1;
        SearchAbortFlg = 0;
        BusyFlg = 0;
        CatalogueTest::TearDown();
    }

    // Registers a file at rel on the test drive ("a\\x.jpg"): its FID.
    int32_t File(const std::string& rel) { return FL_AddFile(drive.Win(rel)); }
    // The DID of the folder at rel, registered when new.
    int32_t Dir(const std::string& rel) { return AddFolder(drive.Win(rel), -1); }
    // Gives a file a file-info record in the next slot: its keywords and memo.
    void Info(int32_t FID, std::vector<int32_t> keys, std::string memo = "")
    {
        Table<FileInfoRec>& t = FileInfoDB.Data;
        const size_t slot = static_cast<size_t>(t.Count);
        if (t.Recs.Size() < slot + 2) t.Recs.Items.resize(slot + 2);
        t.Recs.Sized = true;
        FileInfoRec& r = t.Recs[slot];
        r = FileInfoRec{};
        r.FID = FID;
        r.KeyCount = static_cast<int32_t>(keys.size());
        r.KeyIDs.ReDim(keys.size() + 1);
        for (size_t i = 0; i < keys.size(); ++i) r.KeyIDs[i] = keys[i];
        r.FileMemo = std::move(memo);
        t.Recs[slot + 1].FID = -1;
        ++t.Count;
    }
    // A new album over the folders, with its search mode.
    int32_t Album(const std::string& name, const std::vector<int32_t>& DIDs, int32_t mode = kAlbumSearchAlways)
    {
        const int32_t AID = CreateAlbum(name);
        for (int32_t d : DIDs) AddAlbumDID(AID, d);
        SetAlbumSearchMode(AID, mode);
        return AID;
    }

    TestDrive drive{'S'};
    RecordingSearchPanes panes;

private:
    ISearchPanes* oldPanes_ = nullptr;
};

} // namespace searchtest
