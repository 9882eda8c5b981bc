// What the tests of the search candidates, the file search engine and its dialog share: a
// catalogue of their own on a test drive, with folders, files and albums made in one call each.
#pragma once

#include "../../catalogue/tests/CatalogueTestSupport.h"

#include "TestDrive.h"
#include "modAlbumCtrl.h"

#include <algorithm>
#include <string>
#include <vector>

namespace fstest {

class SearchCatalogue : public CatalogueTest {
protected:
    explicit SearchCatalogue(std::string prefix, std::optional<QDateTime> now = std::nullopt)
        : CatalogueTest(std::move(prefix), now)
    {
    }
    void SetUp() override
    {
        CatalogueTest::SetUp();
        if (HasFatalFailure()) return;
        SetFolderList(&tree_);
        FL_ResetIndex();
    }
    void TearDown() override
    {
        SetFolderList(nullptr);
        CatalogueTest::TearDown();
    }

    // The DID of folder T:\rel\ (made on the disk too when `onDisk`).
    int32_t Folder(const std::string& rel, bool onDisk = false)
    {
        if (onDisk) drive_.Dir(rel);
        return AddFolder(drive_.Win(rel), -1);
    }
    // Registers the names in the folder (nothing is made on the disk): their FIDs.
    std::vector<int32_t> Files(int32_t DID, const std::vector<std::string>& names)
    {
        std::vector<int32_t> fids;
        FL_AddDirFiles(fids, DID, names, static_cast<int32_t>(names.size()));
        fids.resize(names.size());
        return fids;
    }
    int32_t File(int32_t DID, const std::string& name) { return Files(DID, {name})[0]; }
    // A new album over the folders, with its search mode.
    int32_t Album(const std::string& name, const std::vector<int32_t>& DIDs, int32_t mode = kAlbumSearchAlways)
    {
        const int32_t aid = CreateAlbum(name);
        for (int32_t d : DIDs) AddAlbumDID(aid, d);
        SetAlbumSearchMode(aid, mode);
        return aid;
    }

    FakeTree tree_;
    TestDrive drive_{'T'};
};

inline std::vector<int32_t> Sorted(std::vector<int32_t> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

} // namespace fstest
