#include "modSearchList.h"

#include "FileSearchTestSupport.h"

#include <gtest/gtest.h>

namespace {

using fstest::Sorted;

class Candidates : public fstest::SearchCatalogue {
protected:
    Candidates() : SearchCatalogue("cand") {}

    std::vector<int32_t> List(int32_t location, int16_t flag)
    {
        std::vector<int32_t> fids;
        const int32_t n = ListSearchFID(fids, location, flag);
        fids.resize(static_cast<size_t>(n));
        return fids;
    }
    // The folder of each listed file, in list order.
    static std::vector<int32_t> FolderOrder(const std::vector<int32_t>& fids)
    {
        std::vector<int32_t> dids;
        for (int32_t f : fids) dids.push_back(FL_GetDID(f));
        return dids;
    }
};

TEST_F(Candidates, SharedFolderOfTwoAlbumsListsItsFilesOnceInFolderOrder)
{
    const int32_t a = Folder("A"), b = Folder("B"), c = Folder("C");
    const auto fa = Files(a, {"a1.jpg", "a2.jpg"});
    const auto fb = Files(b, {"b1.jpg", "b2.txt", "b3.png"});
    const auto fc = Files(c, {"c1.jpg"});
    // The albums list their folders out of order; the candidates come by ascending folder.
    Album("one", {c, b});
    Album("two", {b, a});

    const auto all = List(-1, 0);
    EXPECT_EQ(Sorted(all), Sorted({fa[0], fa[1], fb[0], fb[1], fb[2], fc[0]}));
    const auto order = FolderOrder(all);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    const auto one = List(0, 0);
    EXPECT_EQ(Sorted(one), Sorted({fb[0], fb[1], fb[2], fc[0]}));
}

// Within a folder the files come in the order the file table holds them, however the files of
// the folders were added, moved and deleted between each other.
TEST_F(Candidates, WithinAFolderTheFilesComeInTableOrder)
{
    const int32_t a = Folder("A"), b = Folder("B"), c = Folder("C");
    std::vector<int32_t> fa, fb, fc;
    for (int round = 0; round < 8; ++round) {
        const std::string name = "f" + std::to_string(round) + ".jpg";
        fc.push_back(File(c, name));
        fb.push_back(File(b, name));
        fa.push_back(File(a, name));
    }
    // The first file of C moves to A (its record stays where it is); one of B's goes.
    ASSERT_EQ(FL_Rename(a, {fc[0]}, {"moved.jpg"}, 1), 0);
    FL_Delete({fb[3]}, 1);
    const int32_t aid = Album("album", {b, a});

    std::vector<int32_t> expected = {fc[0]};
    expected.insert(expected.end(), fa.begin(), fa.end());
    for (size_t i = 0; i < fb.size(); ++i)
        if (i != 3) expected.push_back(fb[i]);
    EXPECT_EQ(List(aid, 0), expected);
    std::vector<int32_t> positions;
    std::vector<int32_t> fids;
    ASSERT_EQ(ListSearchFIDSlots(fids, positions, aid, 0), static_cast<int32_t>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(positions[i], FL_FileIndex(fids[i])) << i;
}

TEST_F(Candidates, SubfolderThatIsAlsoAnAlbumFolderListsItsFilesOnce)
{
    const int32_t a = Folder("A"), ab = Folder("A\\B"), abc = Folder("A\\B\\C"), other = Folder("D");
    const auto fa = Files(a, {"1.jpg"});
    const auto fab = Files(ab, {"2.jpg", "3.jpg"});
    const auto fabc = Files(abc, {"4.jpg"});
    Files(other, {"5.jpg"});
    const int32_t aid = Album("album", {a, ab});

    std::vector<int32_t> dids;
    ASSERT_EQ(ListSearchDID(dids, aid, -1), 5); // A, A\B, then below A: A\B, A\B\C; below A\B: A\B\C
    EXPECT_EQ(Sorted({dids.begin(), dids.begin() + 5}), Sorted({a, ab, ab, abc, abc}));

    EXPECT_EQ(Sorted(List(aid, -1)), Sorted({fa[0], fab[0], fab[1], fabc[0]}));
    // Any non-zero flag counts as set; without it only the album's own folders.
    EXPECT_EQ(Sorted(List(aid, 1)), Sorted({fa[0], fab[0], fab[1], fabc[0]}));
    EXPECT_EQ(Sorted(List(aid, 0)), Sorted({fa[0], fab[0], fab[1]}));
}

TEST_F(Candidates, FolderWithNothingBelowGivesItsOwnFiles)
{
    const int32_t a = Folder("A");
    const auto fa = Files(a, {"x.jpg", "y.jpg"});
    const int32_t aid = Album("album", {a});
    EXPECT_EQ(Sorted(List(aid, -1)), Sorted(fa));
}

TEST_F(Candidates, AlbumsThatMayNotBeSearchedNowGiveNothing)
{
    const int32_t a = Folder("A"), b = Folder("B"), c = Folder("C");
    const auto fa = Files(a, {"a.jpg"});
    const auto fb = Files(b, {"b.jpg"});
    Files(c, {"c.jpg"});
    const int32_t always = Album("always", {a});
    const int32_t whileOpen = Album("while open", {b}, kAlbumSearchWhileOpen);
    const int32_t never = Album("never", {c}, kAlbumSearchNever);

    EXPECT_TRUE(List(whileOpen, -1).empty());
    EXPECT_TRUE(List(never, -1).empty());
    EXPECT_EQ(List(-1, -1), fa);
    SetAlbumOpen(whileOpen, true);
    EXPECT_EQ(List(whileOpen, -1), fb);
    EXPECT_EQ(Sorted(List(-1, -1)), Sorted({fa[0], fb[0]}));
    EXPECT_EQ(List(always, 0), fa);
}

TEST_F(Candidates, UnregisteredAlbumLeavesTheListUntouched)
{
    const int32_t a = Folder("A");
    Files(a, {"a.jpg"});
    Album("album", {a});
    std::vector<int32_t> fids = {7, 8};
    EXPECT_EQ(ListSearchFID(fids, 99, -1), 0);
    EXPECT_EQ(fids, (std::vector<int32_t>{7, 8}));
    // No searchable album at all.
    SetAlbumSearchMode(0, kAlbumSearchNever);
    EXPECT_EQ(ListSearchFID(fids, -1, -1), 0);
    EXPECT_EQ(fids, (std::vector<int32_t>{7, 8}));
}

TEST_F(Candidates, DeletedAndNeverRegisteredFilesAreNoCandidates)
{
    const int32_t a = Folder("A", true);
    const auto fa = Files(a, {"keep.jpg", "gone.jpg", "also.jpg"});
    FL_Delete({fa[1]}, 1); // the slot stays as a hole
    // On the disk but never registered.
    drive_.Put("A\\new.jpg", "x");
    const int32_t aid = Album("album", {a});
    EXPECT_EQ(Sorted(List(aid, -1)), Sorted({fa[0], fa[2]}));
}

TEST_F(Candidates, ManyFilesGrowTheListPastItsFirstRoom)
{
    const int32_t a = Folder("A"), b = Folder("B");
    std::vector<std::string> names;
    for (int i = 0; i < 1500; ++i) names.push_back("f" + std::to_string(i) + ".jpg");
    const auto fb = Files(b, names);
    const auto fa = Files(a, names);
    const int32_t aid = Album("album", {b, a});
    const auto all = List(aid, 0);
    ASSERT_EQ(all.size(), 3000u);
    // Folder A (the lower DID) first.
    EXPECT_EQ(Sorted({all.begin(), all.begin() + 1500}), Sorted(fa));
    EXPECT_EQ(Sorted({all.begin() + 1500, all.end()}), Sorted(fb));
}

} // namespace
