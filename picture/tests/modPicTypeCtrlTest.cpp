/*
 * Tests the table that maps file name patterns to picture types, and the wildcard matcher behind
 * it. Rows live in the global DataBase.PicTypes, and their order decides which one wins when
 * several match. The fixture loads the default rows before each of its tests and clears them
 * afterwards, so added, swapped or disabled rows do not reach the next test. Functions that take
 * an ID look the row up first and answer an unknown ID with a neutral value or -1.
 */
#include "PicTypeTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using picture_test::DefaultTypes;
using picture_test::TypeRow;

namespace {

class PicTypeTable : public ::testing::Test {
protected:
    void SetUp() override { DefaultTypes(); }
    void TearDown() override { DataBase.PicTypes.Clear(); }
};

TEST_F(PicTypeTable, DefaultRowsFindTheirFiles)
{
    EXPECT_EQ(DataBase.PicTypes.Count, 6);
    // The array has one slot more than there are rows, so loops must go by Count and not by Size.
    EXPECT_EQ(DataBase.PicTypes.Recs.Size(), 7u);
    EXPECT_EQ(FindPicTypeOfFile("C:\\Photos\\IMG_0001.JPG"), 2);
    EXPECT_EQ(FindPicTypeOfFile("C:\\Photos\\photo.jpg.txt"), -1);
    // The two lookups report a miss differently: FindPicTypeOfFile gives -1 and MatchPicType gives
    // 0.
    EXPECT_EQ(MatchPicType("C:\\Photos\\photo.jpg.txt"), 0);
    EXPECT_EQ(MatchPicType("C:\\a.ＪＰＧ"), 0); // full-width letters are not folded
    EXPECT_EQ(MatchPicType("D:\\x\\y.tiff"), 5);
    EXPECT_EQ(GetPicTypeName(3), "GIFF イメージ");
}

TEST(PicTypeLike, PatternRules)
{
    struct Case {
        const char* name;
        const char* pattern;
        bool match;
    };
    // A ? takes one character and not one byte, so it matches 写, and # takes one digit. A hyphen
    // at the end of a list stands for itself, and [[] matches a bracket. For "abcabd" with "*ab?"
    // the star must first try the earlier "ab", fail on the rest, and then stretch to the later
    // one.
    const Case cases[] = {
        {"a.jpe", "*.jp?", true},     {"a.jpeg", "*.jp?", false},   {"写.bmp", "?.bmp", true},
        {"ab.bmp", "?.bmp", false},   {"b7.png", "[a-c]#.png", true}, {"bx.png", "[a-c]#.png", false},
        {"d7.png", "[a-c]#.png", false}, {"a.gif", "[!a]*.gif", false}, {"b.gif", "[!a]*.gif", true},
        {"bmp", "bmp", true},         {"x.bmp", "bmp", false},      {"", "*", true},
        {"abc", "[abc", false},       {"a.b.c", "*.*.*", true},     {"a.ｊｐｇ", "*.jpg", false},
        {"abcabd", "*ab?", true},     {"ab", "a*b*", true},         {"a", "a*?", false},
        {"x[y", "x[[]y", true},       {"x-", "x[a-]", true},        {"x-", "x[!a-]", false},
    };
    for (const Case& c : cases) EXPECT_EQ(LikeMatch(c.name, c.pattern), c.match) << c.name << " ~ " << c.pattern;
    // Many stars against a long name that almost matches: answered at once.
    EXPECT_FALSE(LikeMatch(std::string(250, 'a'), "*a*a*a*a*a*a*a*a*a*a*a*a*b"));
    // The matching twin of the case above shows that the quick answer does not come from giving up
    // early.
    EXPECT_TRUE(LikeMatch(std::string(250, 'a') + "b", "*a*a*a*a*a*a*a*a*a*a*a*a*b"));
}

TEST_F(PicTypeTable, UpperRowWinsAndListingSkipsDisabledRows)
{
    const int32_t jpgToo = AddPicType(TypeRow(0, "Also JPEG", {"*.JPG"}));
    // Added rows are numbered from 100 up, clear of the built-in types.
    EXPECT_EQ(jpgToo, 100);
    PicTypeRec stored;
    ASSERT_EQ(GetPicType(stored, 100), 0);
    EXPECT_EQ(stored.SfxList[0], "*.jpg"); // stored lower-cased
    EXPECT_EQ(FindPicTypeOfFile("C:\\p\\x.jpg"), 2);
    // The old content shows that a successful listing replaces the vector instead of appending to
    // it.
    std::vector<int32_t> ids{42};
    EXPECT_EQ(ListPicTypesOfFile(ids, "C:\\p\\x.jpg"), 2);
    EXPECT_EQ(ids, (std::vector<int32_t>{2, 100}));

    ASSERT_EQ(SetPicTypeEnabled(2, 0), 0);
    EXPECT_EQ(FindPicTypeOfFile("C:\\p\\x.jpg"), 2); // still identifies its files
    EXPECT_EQ(ListPicTypesOfFile(ids, "C:\\p\\x.jpg"), 1);
    EXPECT_EQ(ids, (std::vector<int32_t>{100}));

    // Without a match the count is 0 and the vector keeps its old content, so callers must check
    // the count before they use it.
    std::vector<int32_t> untouched{7, 8};
    EXPECT_EQ(ListPicTypesOfFile(untouched, "C:\\p\\x.zzz"), 0);
    EXPECT_EQ(untouched, (std::vector<int32_t>{7, 8}));
}

TEST_F(PicTypeTable, UnclosedListDoesNotStopTheSearch)
{
    PicTypeRec broken = TypeRow(0, "Broken", {"[abc", "*.zz"});
    const int32_t id = AddPicType(broken);
    ASSERT_EQ(SwapPicType(id, 1), 0); // the broken row first
    // The unclosed list matches nothing, not even the text that follows its bracket.
    EXPECT_EQ(FindPicTypeOfFile("C:\\abc"), -1);
    EXPECT_EQ(FindPicTypeOfFile("C:\\q.bmp"), 1);
    // The second pattern of the broken row is still tried after the first one fails.
    EXPECT_EQ(FindPicTypeOfFile("C:\\q.zz"), id);
}

TEST_F(PicTypeTable, AddDeleteReuseAndSwap)
{
    // The ID in the passed record is ignored, so type 5 is not overwritten.
    EXPECT_EQ(AddPicType(TypeRow(5, "A", {"*.a"})), 100);
    EXPECT_EQ(AddPicType(TypeRow(5, "B", {"*.b"})), 101);
    EXPECT_EQ(DataBase.PicTypes.Count, 8);
    EXPECT_EQ(PicTypeIndex(101), 7);
    EXPECT_EQ(DeletePicType(101), 0);
    EXPECT_EQ(DeletePicType(101), -1);
    // 100 is the largest ID left after the deletion, so the next one is 101 again.
    EXPECT_EQ(AddPicType(TypeRow(0, "C", {"*.c"})), 101);
    EXPECT_EQ(PicTypeIndex(101), 7); // the freed slot
    EXPECT_EQ(DataBase.PicTypes.Count, 8);
    EXPECT_EQ(DataBase.PicTypes.Recs.Size(), 9u);

    EXPECT_EQ(SwapPicType(3, 3), -1);
    EXPECT_EQ(SwapPicType(3, 999), -1);
    // The rows trade places but keep their IDs, which changes only their rank in the search.
    EXPECT_EQ(SwapPicType(3, 4), 0);
    std::vector<int32_t> ids;
    EXPECT_EQ(ListPicType(ids), 8);
    EXPECT_EQ(ids.size(), 9u);
    // The ninth element belongs to the spare slot and is left out of the comparison.
    EXPECT_EQ(std::vector<int32_t>(ids.begin(), ids.begin() + 8), (std::vector<int32_t>{1, 2, 4, 3, 5, 6, 100, 101}));

    EXPECT_EQ(GetPicTypeProgram(3), 1);
    EXPECT_EQ(GetPicTypeProgram(0), 0);
    EXPECT_EQ(GetPicTypeProgram(555), 0);
    EXPECT_EQ(GetPicTypeEnabled(555), -1);
    EXPECT_EQ(GetPicTypeName(555), "");
    EXPECT_EQ(PicTypeIndex(-1), -1); // a free slot is never found
}

TEST_F(PicTypeTable, UpdateOfADeletedIdAddsAndPluginRowsAreFoundByName)
{
    PicTypeRec r = TypeRow(0, "Plug", {"*.kft"});
    r.SpiFlg = 1;
    r.SpiFile = "KVGOOD.SPI";
    const int32_t id = AddPicType(r);
    EXPECT_EQ(GetPicTypePlugin(id), "KVGOOD.SPI");
    EXPECT_EQ(GetPicTypePlugin(2), "");
    // Plug-in names are compared without regard to case.
    EXPECT_EQ(FindPluginPicType("kvgood.spi"), id);
    EXPECT_EQ(FindPluginPicType("other.spi"), -1);
    ASSERT_EQ(DeletePicType(id), 0);
    r.ID = id;
    // An update of an absent row adds it under a newly assigned ID, so callers should go by the
    // returned one.
    EXPECT_EQ(UpdatePicType(r), id); // the largest ID was freed, so it comes back
    r.TypeName = "Renamed";
    EXPECT_EQ(UpdatePicType(r), id);
    EXPECT_EQ(GetPicTypeName(id), "Renamed");
}

TEST(PicTypeEmpty, EmptyTable)
{
    DataBase.PicTypes.Clear();
    std::vector<int32_t> ids{9};
    EXPECT_EQ(FindPicTypeOfFile("C:\\a.bmp"), -1);
    EXPECT_EQ(MatchPicType("C:\\a.bmp"), 0);
    EXPECT_EQ(ListPicType(ids), 0);
    EXPECT_EQ(ids.size(), 1u);
    // Refilled because ListPicType may have written to the vector.
    ids = {9};
    EXPECT_EQ(ListPicTypesOfFile(ids, "C:\\a.bmp"), 0);
    EXPECT_EQ(ids, (std::vector<int32_t>{9}));
}

} // namespace
