/*
 * Exercises a table of numbered, named folders, each holding a list of integer members. The
 * fixture empties the table before and after each test, because the functions under test share it
 * and new IDs depend on what is left in it. Tests change it through the add, delete, swap and
 * rename calls, then read it back through the listing calls or Members.
 */
#include "modVirtualCtrl.h"

#include <gtest/gtest.h>

#include <random>

namespace {

class VFolders : public ::testing::Test {
protected:
    void SetUp() override { ClearVFolders(); }
    void TearDown() override { ClearVFolders(); }

    static std::vector<int32_t> Members(int32_t vfid)
    {
        std::vector<int32_t> out;
        GetVFolderFIDs(vfid, out);
        return out;
    }
};

TEST_F(VFolders, IdsAreTheLargestPlusOneAndTheTableKeepsItsOrder)
{
    EXPECT_EQ(GetVFolderCount(), 0);
    EXPECT_EQ(AddVFolder("a", {}, 0), 0);
    EXPECT_EQ(Members(0), std::vector<int32_t>{});
    EXPECT_EQ(AddVFolder("b", {1, 2, 3}, 2), 1);
    EXPECT_EQ(Members(1), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(AddVFolder("c", {9}, 5), 2); // n beyond the list is the list
    // IDs 0 and 1 remain, so the next one is 2 again: an ID freed at the top is handed out a
    // second time.
    DeleteVFolder(2);
    EXPECT_EQ(AddVFolder("c2", {}, 0), 2);
    DeleteVFolder(0);
    std::vector<int32_t> ids;
    std::vector<std::string> names;
    EXPECT_EQ(ListVFolder(ids, names), 2);
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(names, (std::vector<std::string>{"b", "c2"}));
    // With 1 and 2 left the gap at 0 is not filled; the largest plus one is 3.
    EXPECT_EQ(AddVFolder("d", {}, 0), 3);

    SwapVFolder(1, 3);
    ListVFolder(ids, names);
    EXPECT_EQ(ids, (std::vector<int32_t>{3, 2, 1}));
    SwapVFolder(1, 42); // one unregistered: nothing
    ListVFolder(ids, names);
    EXPECT_EQ(ids, (std::vector<int32_t>{3, 2, 1}));

    EXPECT_EQ(RenameVFolder(2, "検索結果"), 0);
    EXPECT_EQ(GetVFolderName(2), "検索結果");
    EXPECT_EQ(RenameVFolder(42, "x"), -1);
    EXPECT_EQ(GetVFolderName(42), "");
    EXPECT_EQ(GetVFolderName(-1), "");
    EXPECT_EQ(VFolderIndex(-1), -1);
    std::vector<int32_t> out{5};
    EXPECT_EQ(GetVFolderFIDs(42, out), -1);
    DeleteVFolder(42);
    EXPECT_EQ(GetVFolderCount(), 3);
    ClearVFolders();
    EXPECT_EQ(GetVFolderCount(), 0);
    EXPECT_EQ(AddVFolder("again", {}, 0), 0);
}

TEST_F(VFolders, MembersAreAddedOnceAndRemovedByTheLastTakingTheirPlace)
{
    const int32_t v = AddVFolder("v", {5, 6, 7}, 3);
    EXPECT_EQ(AddVFolderFID(v, 6), 0);
    EXPECT_EQ(Members(v), (std::vector<int32_t>{5, 6, 7}));
    EXPECT_EQ(AddVFolderFID(42, 6), -1);
    DeleteVFolderFID(6);
    EXPECT_EQ(Members(v), (std::vector<int32_t>{5, 7}));
    const int32_t w = AddVFolder("w", {5, 6, 7}, 3);
    // Reaches both folders. In w the 7 moves into the place of 5, giving 7, 6 and not 6, 7.
    DeleteVFolderFID(5);
    EXPECT_EQ(Members(w), (std::vector<int32_t>{7, 6}));
    EXPECT_EQ(Members(v), (std::vector<int32_t>{7}));
    EXPECT_EQ(AddVFolderFID(w, 8), 0);
    EXPECT_EQ(Members(w), (std::vector<int32_t>{7, 6, 8}));
}

TEST_F(VFolders, RemovingManyAtOnceGivesWhatRemovingEachInTurnGives)
{
    std::mt19937 rng(3);
    for (int round = 0; round < 50; ++round) {
        std::vector<int32_t> members, drop;
        // Thirty draws from 20 values must repeat some, and the drops, up to 24, may name absent
        // members. Order counts in the comparison, since each removal moves the last member.
        for (int i = 0; i < 30; ++i) members.push_back(static_cast<int32_t>(rng() % 20));
        for (int i = 0; i < 8; ++i) drop.push_back(static_cast<int32_t>(rng() % 25));
        // One by one, then all at once, on the same folder.
        ClearVFolders();
        const int32_t a = AddVFolder("a", members, static_cast<int32_t>(members.size()));
        for (int32_t f : drop) DeleteVFolderFID(f);
        const std::vector<int32_t> oneByOne = Members(a);
        ClearVFolders();
        AddVFolder("a", members, static_cast<int32_t>(members.size()));
        DeleteVFolderFIDs(drop);
        EXPECT_EQ(Members(a), oneByOne) << "round " << round;
    }
}

} // namespace
