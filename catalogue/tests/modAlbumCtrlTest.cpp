/*
 * Checks the album functions against the global album table, by their return values and by the
 * records they leave behind. The fixture empties the table around each test, so AIDs start at 0
 * and the tests can name them outright. Albums are addressed by AID, while Slot reads the table by
 * position; the two part ways as soon as an album is deleted or swapped. Arrays are expected to
 * hold one element beyond their count, so the returned count says how much of a list is valid.
 */
#include "modAlbumCtrl.h"

#include "HostFile.h"
#include "modDataBase.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class Albums : public ::testing::Test {
protected:
    // The table is global and outlives the fixture: without the clearing, AIDs and counts of one
    // test would shift those of the next.
    void SetUp() override { DataBase.Albums.Clear(); }
    void TearDown() override { DataBase.Albums.Clear(); }
    // Takes a position in the table, not an AID.
    static const AlbumRec& Slot(size_t i) { return DataBase.Albums.Recs[i]; }
};

TEST_F(Albums, CreateDeleteAndIdsAreNeverReusedWhileTheirAlbumExists)
{
    EXPECT_EQ(CreateAlbum("A"), 0);
    EXPECT_EQ(DataBase.Albums.Count, 1);
    // One album, two elements: the array keeps a spare one behind the Count, as DIDs does below
    // with nDID 0 and size 1.
    EXPECT_EQ(DataBase.Albums.Recs.Size(), 2u);
    const AlbumRec& a = Slot(0);
    EXPECT_EQ(a.Name, "A");
    EXPECT_EQ(a.Color, 0);
    EXPECT_EQ(a.Flags, 0);
    EXPECT_EQ(a.SearchMode, 0);
    EXPECT_EQ(a.nDID, 0);
    EXPECT_EQ(a.DIDs.Size(), 1u);
    EXPECT_EQ(CreateAlbum("B"), 1);
    EXPECT_EQ(DeleteAlbum(0), 1);
    // The result is the number of albums removed, so a second try on the same AID gives 0.
    EXPECT_EQ(DeleteAlbum(0), 0);
    EXPECT_EQ(DataBase.Albums.Count, 1);
    // The later records move down, so B now stands at position 0 with its AID 1 unchanged.
    EXPECT_EQ(Slot(0).AID, 1);
    EXPECT_EQ(Slot(0).Name, "B");
    // The new AID is 2 although 0 is free again; its position is 1, behind B.
    EXPECT_EQ(CreateAlbum("C"), 2);
    EXPECT_EQ(GetAlbumIndex(2), 1);
}

TEST_F(Albums, AFreeSlotInsideTheCountIsReusedFirst)
{
    CreateAlbum("A");
    CreateAlbum("B");
    CreateAlbum("C");
    // Frees the middle slot by hand. Count stays 3, so D must fill position 1 instead of growing
    // the table, and its AID is 3, above the 2 still in use.
    DataBase.Albums.Recs[1].AID = -1;
    EXPECT_EQ(CreateAlbum("D"), 3);
    EXPECT_EQ(Slot(1).AID, 3);
    EXPECT_EQ(Slot(1).Name, "D");
    EXPECT_EQ(DataBase.Albums.Count, 3);
    // A negative AID never finds the free slot.
    DataBase.Albums.Recs[2].AID = -1;
    EXPECT_EQ(GetAlbumIndex(-1), -1);
    EXPECT_EQ(GetAlbumName(-1), "");
    EXPECT_EQ(RenameAlbum(-1, "x"), -1);
    EXPECT_EQ(DeleteAlbum(-1), 0);
    EXPECT_EQ(DataBase.Albums.Count, 3);
}

TEST_F(Albums, PropertiesAndUnregisteredAnswers)
{
    const int32_t a = CreateAlbum("A");
    EXPECT_EQ(RenameAlbum(a, "写真"), 0);
    EXPECT_EQ(GetAlbumName(a), "写真");
    EXPECT_EQ(SetAlbumColor(a, 4), 0);
    EXPECT_EQ(GetAlbumColor(a), 4);
    EXPECT_EQ(SetAlbumSearchMode(a, 1), 0);
    EXPECT_EQ(GetAlbumSearchMode(a), 1);
    // Open is bit 0 of Flags. With 6 (bits 1 and 2) already there, opening gives 7 and closing
    // gives 6 again: the other bits must survive.
    DataBase.Albums.Recs[0].Flags = 6;
    EXPECT_EQ(SetAlbumOpen(a, true), 0);
    EXPECT_TRUE(GetAlbumOpen(a));
    EXPECT_EQ(Slot(0).Flags, 7);
    EXPECT_EQ(SetAlbumOpen(a, false), 0);
    EXPECT_EQ(Slot(0).Flags, 6);

    // An AID no album has. The setters answer -1, but the getters differ: -1 for the colour, 0 for
    // the search mode, an empty name, false for open.
    const int32_t none = 42;
    EXPECT_EQ(RenameAlbum(none, "x"), -1);
    EXPECT_EQ(GetAlbumName(none), "");
    EXPECT_EQ(GetAlbumColor(none), -1);
    EXPECT_EQ(SetAlbumColor(none, 1), -1);
    EXPECT_EQ(GetAlbumSearchMode(none), 0);
    EXPECT_EQ(SetAlbumSearchMode(none, 1), -1);
    EXPECT_FALSE(GetAlbumOpen(none));
    EXPECT_EQ(SetAlbumOpen(none, true), -1);
    EXPECT_FALSE(IsAlbumSearch(none));
    std::vector<int32_t> dids = {9};
    EXPECT_EQ(GetAlbumDIDs(none, dids), -1);
    // A failed call leaves the caller's array as it was.
    EXPECT_EQ(dids, std::vector<int32_t>{9});
}

TEST_F(Albums, SearchabilityByModeAndOpenFlag)
{
    // Mode 0 is searchable open or closed, mode 1 only while open, and the other values tried, 2
    // and -3, not even then.
    const struct {
        int32_t mode;
        bool open;
        bool searchable;
    } cases[] = {{0, false, true}, {0, true, true}, {1, false, false}, {1, true, true}, {2, true, false}, {-3, true, false}};
    for (const auto& c : cases) {
        DataBase.Albums.Clear();
        const int32_t a = CreateAlbum("A");
        SetAlbumSearchMode(a, c.mode);
        SetAlbumOpen(a, c.open);
        EXPECT_EQ(IsAlbumSearch(a), c.searchable) << c.mode << " " << c.open;
    }
}

TEST_F(Albums, FolderListsAddRemoveAndSwap)
{
    const int32_t a = CreateAlbum("A");
    const int32_t b = CreateAlbum("B");
    // AddAlbumDID answers 1 for added, 0 for already listed and -1 for a negative DID or an
    // unknown album.
    EXPECT_EQ(AddAlbumDID(a, 5), 1);
    EXPECT_EQ(AddAlbumDID(a, 7), 1);
    EXPECT_EQ(AddAlbumDID(a, 5), 0);
    EXPECT_EQ(AddAlbumDID(a, -1), -1);
    EXPECT_EQ(AddAlbumDID(99, 1), -1);
    EXPECT_EQ(AddAlbumDID(a, 9), 1);
    EXPECT_EQ(Slot(0).DIDs.Size(), 4u);
    EXPECT_EQ(AddAlbumDID(b, 7), 1);

    std::vector<int32_t> dids;
    EXPECT_EQ(GetAlbumDIDs(a, dids), 3);
    // The trailing 0 is the spare element, not a folder; only the first 3 count.
    EXPECT_EQ(dids, (std::vector<int32_t>{5, 7, 9, 0}));
    EXPECT_EQ(SwapAlbumDID(a, 5, 9), 0);
    // One of the two DIDs is not in the list, so nothing is swapped; the order read below shows
    // the first swap alone.
    EXPECT_EQ(SwapAlbumDID(a, 5, 8), -1);
    EXPECT_EQ(SwapAlbumDID(99, 5, 9), -1);
    GetAlbumDIDs(a, dids);
    EXPECT_EQ(dids, (std::vector<int32_t>{9, 7, 5, 0}));

    EXPECT_EQ(DelAlbumDID(a, 8), 0);
    EXPECT_EQ(DelAlbumDID(99, 7), -1);
    // Counts the albums that lost the folder: 7 was in both a and b.
    EXPECT_EQ(DelAlbumDIDAll(7), 2);
    EXPECT_EQ(DelAlbumDIDAll(7), 0);
    EXPECT_EQ(GetAlbumDIDs(a, dids), 2);
    EXPECT_EQ(dids, (std::vector<int32_t>{9, 5, 0}));
    EXPECT_EQ(GetAlbumDIDs(b, dids), 0);
    EXPECT_EQ(dids, std::vector<int32_t>{0});
}

TEST_F(Albums, SwapAlbumMovesWholeRecords)
{
    const int32_t a = CreateAlbum("A");
    const int32_t b = CreateAlbum("B");
    AddAlbumDID(a, 3);
    const DataBaseRec before = DataBase;
    // Swapping an album with itself succeeds and must not alter the table.
    EXPECT_EQ(SwapAlbum(a, a), 0);
    EXPECT_TRUE(DataBase.Albums == before.Albums);
    EXPECT_EQ(SwapAlbum(a, b), 0);
    EXPECT_EQ(Slot(0).AID, b);
    EXPECT_EQ(Slot(1).AID, a);
    // The folder list travels with its album, here to position 1.
    EXPECT_EQ(Slot(1).nDID, 1);
    EXPECT_EQ(SwapAlbum(a, 9), -1);
}

TEST_F(Albums, ListsOfAlbumsAndDistinctFolders)
{
    const int32_t a = CreateAlbum("A");
    const int32_t b = CreateAlbum("B");
    const int32_t c = CreateAlbum("C");
    // The lists overlap on purpose: 5 is in a and b, 3 in a and c.
    for (int32_t d : {3, 5}) AddAlbumDID(a, d);
    for (int32_t d : {5, 9}) AddAlbumDID(b, d);
    for (int32_t d : {4, 3}) AddAlbumDID(c, d);
    SetAlbumSearchMode(c, 2);

    std::vector<int32_t> ids;
    EXPECT_EQ(ListAlbum(ids), 3);
    EXPECT_EQ(ids, (std::vector<int32_t>{a, b, c, 0}));
    EXPECT_EQ(ListSearchAlbum(ids), 2);
    EXPECT_EQ(ids, (std::vector<int32_t>{a, b, 0}));

    std::vector<int32_t> dids;
    // a gives 3 and 5, b adds 9; its 5 is already listed. The order is that of first appearance,
    // and only the counted part is compared.
    ASSERT_EQ(ListSearchAlbumDID(dids), 3);
    EXPECT_EQ(std::vector<int32_t>(dids.begin(), dids.begin() + 3), (std::vector<int32_t>{3, 5, 9}));
    ASSERT_EQ(ListAlbumDID(dids), 4);
    EXPECT_EQ(std::vector<int32_t>(dids.begin(), dids.begin() + 4), (std::vector<int32_t>{3, 5, 9, 4}));
    // Folder 3 is listed although the searchable album a holds it too: only the lists of
    // unsearchable albums are looked at.
    ASSERT_EQ(ListNoSearchAlbumDID(dids), 2);
    EXPECT_EQ(std::vector<int32_t>(dids.begin(), dids.begin() + 2), (std::vector<int32_t>{4, 3}));

    // No album qualifies: the array stays as it was.
    SetAlbumSearchMode(c, 0);
    dids = {7, 7};
    EXPECT_EQ(ListNoSearchAlbumDID(dids), 0);
    EXPECT_EQ(dids, (std::vector<int32_t>{7, 7}));
}

TEST_F(Albums, OpenFolderTexts)
{
    const int32_t a = CreateAlbum("A");
    std::vector<int32_t> dids;
    SetAlbumOpenDIDs(a, {5, 12}, 2);
    // The prefix, the count, then each DID, every field closed by a colon.
    EXPECT_EQ(Slot(0).OpenText, "OF0:2:5:12:");
    EXPECT_EQ(GetAlbumOpenDIDs(a, dids), 2);
    EXPECT_EQ(dids, (std::vector<int32_t>{5, 12}));
    SetAlbumOpenDIDs(a, {5, 12}, 0);
    EXPECT_EQ(Slot(0).OpenText, "");
    SetAlbumOpenDIDs(77, {1}, 1);
    EXPECT_EQ(GetAlbumOpenDIDs(77, dids), 0);
    SetAlbumOpenDIDs(a, {1}, 1);
    ClearAlbumOpenDIDs();
    EXPECT_EQ(Slot(0).OpenText, "");

    // The stated count is only an upper limit: 3 with two numbers gives two, and 2000000000 with
    // one gives one. An empty or non-numeric field ends the list, as does a number without its
    // closing colon, so "OF0:2:4:5" yields 4 alone. A count that does not fit 32 bits yields
    // nothing.
    const struct {
        const char* text;
        std::vector<int32_t> dids;
    } cases[] = {
        {"OF0:2:5:12:", {5, 12}},
        {"OF0:3:7:8:", {7, 8}},
        {"OF1:2:5:12:", {}},
        {"OF0:0:", {}},
        {"OF0:-1:4:", {}},
        {"", {}},
        {"OF0::5:", {}},
        {"OF0:x:5:", {}},
        {"OF0:2000000000:1:", {1}},
        {"OF0:99999999999:1:", {}},
        {"OF0:3:4:x:6:", {4}},
        {"OF0:3:4::6:", {4}},
        {"OF0:2:4:5", {4}},
        {"OF0:1:4:5:", {4}},
        {"OF0:2:-3:2147483647:", {-3, 2147483647}},
    };
    for (const auto& c : cases) {
        std::vector<int32_t> out = {42};
        const int32_t n = ParseOpenDIDText(c.text, out);
        EXPECT_EQ(n, static_cast<int32_t>(c.dids.size())) << c.text;
        // With no DIDs found, only the returned 0 is checked, not what the array holds.
        if (n > 0) {
            EXPECT_EQ(out, c.dids) << c.text;
        }
    }
    EXPECT_EQ(MakeOpenDIDText({5, 12}, 2), "OF0:2:5:12:");
    // A count above the list's length is cut to it, so 5 is written as 2.
    EXPECT_EQ(MakeOpenDIDText({5, 12}, 5), "OF0:2:5:12:");
    EXPECT_EQ(MakeOpenDIDText({}, -1), "");
}

} // namespace
