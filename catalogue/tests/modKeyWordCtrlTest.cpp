/*
 * Checks the keyword table and the table of classes that group the keywords: finding, adding,
 * renaming, regrouping, swapping, sorting and deleting. Each test starts from the default contents
 * that InitDataBaseRec puts into the global DataBase. A record's ID and its slot are separate
 * things: lists and sorts follow the slots, while callers hold IDs. The helpers therefore turn the
 * slots into short texts, or build a table from such texts, so that a whole table can be compared
 * at once.
 */
#include "modKeyWordCtrl.h"

#include "LibraryBinding.h"
#include "modDataBase.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The running catalogue as a new one starts: its default classes and keywords.
class KeyWords : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::SetKavrelLibraryFolder(KAVREL_BIN_DIR);
        InitDataBaseRec(DataBase);
    }
    // DataBase is global, so the changes a test made are wiped before another suite can see them.
    void TearDown() override { InitDataBaseRec(DataBase); }

    static std::vector<int32_t> Keys(int32_t bunrui)
    {
        std::vector<int32_t> ids;
        // The list function fills ids with one spare entry at the end and returns the count
        // without it; the resize cuts the spare off. The argument is evaluated first, so ids is
        // already filled when resize runs. A negative count would turn into a huge size here.
        ids.resize(static_cast<size_t>(ListKeyWord(bunrui, ids)));
        return ids;
    }
    static std::vector<int32_t> Classes()
    {
        std::vector<int32_t> ids;
        ids.resize(static_cast<size_t>(ListBunrui(ids)));
        return ids;
    }
    static std::vector<std::string> Names(int32_t bunrui)
    {
        std::vector<std::string> out;
        for (int32_t id : Keys(bunrui)) out.push_back(GetKeyWordName(id));
        return out;
    }
    // The keyword table's slots as "name/class", free slots as "free".
    static std::vector<std::string> SlotTexts()
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < DataBase.KeyWords.Count; ++i) {
            const KeyWordRec& k = DataBase.KeyWords.Recs[static_cast<size_t>(i)];
            out.push_back(k.ID < 0 ? "free" : k.Name + "/" + std::to_string(k.BunruiID));
        }
        return out;
    }
    // A keyword table of the given slots ("name/class" or "free"), IDs by slot.
    static void SetSlots(const std::vector<std::string>& slots)
    {
        DataBase.KeyWords.Count = static_cast<int32_t>(slots.size());
        // One element more than Count, the spare entry that the table keeps at its end.
        DataBase.KeyWords.Recs.ReDim(slots.size() + 1);
        for (size_t i = 0; i < slots.size(); ++i) {
            KeyWordRec& k = DataBase.KeyWords.Recs[i];
            // Puts the slot into the free state first, so a "free" entry needs nothing more and
            // the fields not named in the text have their defaults.
            InitKeyWordRec(k);
            if (slots[i] == "free") continue;
            const size_t slash = slots[i].find('/');
            // ID and slot start out equal, which lets a test look up later from which slot a moved
            // record came.
            k.ID = static_cast<int32_t>(i);
            k.Name = slots[i].substr(0, slash);
            k.BunruiID = std::stoi(slots[i].substr(slash + 1));
        }
    }
};

TEST_F(KeyWords, ANewCatalogueHoldsTheDefaultClassesAndKeywordsInOrder)
{
    EXPECT_EQ(Classes(), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(GetBunruiName(0), "種類");
    EXPECT_EQ(GetBunruiName(1), "内容");
    // A negative class number stands for all classes.
    EXPECT_EQ(Keys(-1), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Names(-1), (std::vector<std::string>{"写真", "絵画", "漫画", "人物", "動物", "植物", "建物"}));
    EXPECT_EQ(Keys(0), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(Keys(1), (std::vector<int32_t>{3, 4, 5, 6}));
    // The lists keep one spare entry, and so does each table.
    std::vector<int32_t> ids;
    EXPECT_EQ(ListBunrui(ids), 2);
    // Two classes and one spare entry make three elements, while the returned count is 2.
    EXPECT_EQ(ids.size(), 3u);
    EXPECT_EQ(DataBase.KeyWords.Count, 7);
    EXPECT_GE(DataBase.KeyWords.Recs.Size(), 8u);
    EXPECT_GE(DataBase.Bunruis.Recs.Size(), 3u);
}

// A table of single operations. Each case runs on freshly set defaults, compares the returned
// number and then may look at the tables as the operation left them. For renames, -2 means that
// the name is already in use, even by the record itself, and -1 that the ID is not registered.
TEST_F(KeyWords, OperationsOnTheDefaultTables)
{
    struct Case {
        const char* what;
        std::function<int32_t()> op;
        int32_t result;
        std::function<void()> then;
    };
    const std::vector<Case> cases = {
        {"a name with blanks finds the keyword of another class", [] { return AddKeyWord(" 写真 ", 1); }, 0,
         [] {
             EXPECT_EQ(DataBase.KeyWords.Count, 7);
             EXPECT_EQ(Keys(0), (std::vector<int32_t>{0, 1, 2}));
         }},
        {"find trims", [] { return FindKeyWord(" 写真"); }, 0, nullptr},
        {"find trims the ideographic space", [] { return FindKeyWord("\u3000写真\u3000"); }, 0, nullptr},
        {"find of an unknown name", [] { return FindKeyWord("写 真"); }, -1, nullptr},
        {"case and width make three keywords", [] { return AddKeyWord("abc", 0); }, 7,
         [] {
             // These two additions go on from the operation's own "abc" with ID 7, so their IDs 8
             // and 9 depend on the order of the lines.
             EXPECT_EQ(AddKeyWord("ABC", 0), 8);
             EXPECT_EQ(AddKeyWord("ａｂｃ", 0), 9);
             EXPECT_EQ(Names(0), (std::vector<std::string>{"写真", "絵画", "漫画", "abc", "ABC", "ａｂｃ"}));
         }},
        {"renaming a keyword to its own name", [] { return RenameKeyWord(3, "人物"); }, -2, nullptr},
        {"renaming to a name in use elsewhere", [] { return RenameKeyWord(3, " 写真"); }, -2,
         [] { EXPECT_EQ(GetKeyWordName(3), "人物"); }},
        {"renaming an unregistered keyword", [] { return RenameKeyWord(7, "新"); }, -1, nullptr},
        {"renaming stores the trimmed name", [] { return RenameKeyWord(3, "  人  "); }, 0,
         [] { EXPECT_EQ(GetKeyWordName(3), "人"); }},
        {"a keyword to an unregistered class", [] { return SetKeyWordBunrui(3, 2); }, -1,
         [] { EXPECT_EQ(Keys(1), (std::vector<int32_t>{3, 4, 5, 6})); }},
        {"an unregistered keyword to a class", [] { return SetKeyWordBunrui(9, 0); }, -1, nullptr},
        {"a keyword to another class keeps its slot", [] { return SetKeyWordBunrui(4, 0); }, 0,
         [] {
             // Keyword 4 stays in slot 4 when its class changes, so it comes last in the list of
             // class 0 and leaves a gap in that of class 1.
             EXPECT_EQ(Keys(0), (std::vector<int32_t>{0, 1, 2, 4}));
             EXPECT_EQ(Keys(1), (std::vector<int32_t>{3, 5, 6}));
         }},
        {"swapping a keyword with itself", [] { return SwapKeyWord(2, 2); }, -1, nullptr},
        {"swapping with an unregistered keyword", [] { return SwapKeyWord(2, 7); }, -1, nullptr},
        {"swapping exchanges the records", [] { return SwapKeyWord(0, 5); }, 0,
         [] {
             // The records change places and keep their IDs: ID 0 now sits in slot 5 and ID 5 in
             // slot 0. The lists run by slot, so 0 moves to the end of its class and 5 to the
             // front of its own.
             EXPECT_EQ(KeyWordIndex(0), 5);
             EXPECT_EQ(KeyWordIndex(5), 0);
             EXPECT_EQ(Keys(0), (std::vector<int32_t>{1, 2, 0}));
             EXPECT_EQ(Keys(1), (std::vector<int32_t>{5, 3, 4, 6}));
         }},
        {"deleting the highest ID hands it out again", [] { DeleteKeyWord(6); return AddKeyWord("乗物", 1); }, 6,
         [] { EXPECT_EQ(KeyWordIndex(6), 6); }},
        {"deleting another keeps the next ID, the new one takes the free slot",
         [] { DeleteKeyWord(3); return AddKeyWord("風景", 1); }, 7,
         [] {
             // The next ID is the highest in use plus one, 6 + 1 = 7, while the record goes into
             // slot 3, freed by the deletion. The table does not grow.
             EXPECT_EQ(KeyWordIndex(7), 3);
             EXPECT_EQ(DataBase.KeyWords.Count, 7);
             EXPECT_EQ(Names(1), (std::vector<std::string>{"風景", "動物", "植物", "建物"}));
         }},
        {"a class name with blanks finds the class", [] { return AddBunrui(" 内容\u3000"); }, 1,
         [] { EXPECT_EQ(DataBase.Bunruis.Count, 2); }},
        {"a new class", [] { return AddBunrui("場所"); }, 2, [] { EXPECT_EQ(Classes(), (std::vector<int32_t>{0, 1, 2})); }},
        {"renaming a class to its own name", [] { return RenameBunrui(0, "種類 "); }, -2, nullptr},
        {"renaming an unregistered class", [] { return RenameBunrui(5, "x"); }, -1, nullptr},
        {"renaming a class", [] { return RenameBunrui(0, "分類"); }, 0, [] { EXPECT_EQ(FindBunrui("分類"), 0); }},
        {"deleting a class leaves its keywords", [] { DeleteBunrui(1); return BunruiIndex(1); }, -1,
         [] {
             // The keywords keep the number of the deleted class and can still be listed by it,
             // although the class has no name any more.
             EXPECT_EQ(Classes(), (std::vector<int32_t>{0}));
             EXPECT_EQ(GetBunruiName(1), "");
             EXPECT_EQ(Keys(1), (std::vector<int32_t>{3, 4, 5, 6}));
         }},
        {"a deleted class's slot is taken next, its ID was the highest", [] { DeleteBunrui(1); return AddBunrui("場所"); }, 1,
         [] { EXPECT_EQ(DataBase.Bunruis.Count, 2); }},
        {"sorting one keyword changes nothing",
         [] { AddBunrui("単"); AddKeyWord("z", 2); return SortKeyWord(2, 1); }, 0,
         [] { EXPECT_EQ(Keys(2), (std::vector<int32_t>{7})); }},
        {"sorting an empty class", [] { return SortKeyWord(9, 0); }, 0,
         [] { EXPECT_EQ(Keys(-1), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6})); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InitDataBaseRec(DataBase);
        EXPECT_EQ(c.op(), c.result);
        // Cases without a follow-up hold an empty function, and calling one would throw.
        if (c.then) c.then();
    }
}

TEST_F(KeyWords, SortingMovesOnlyTheClassWithinItsOwnSlots)
{
    struct Case {
        const char* what;
        int32_t bunrui, order;
        std::vector<std::string> slots, sorted;
    };
    // Class 0 owns slots 0, 2 and 4. Ascending, the names a, b, c are dealt out to just those
    // slots, so x of class 1 stays in slot 1 and the free slot 3 stays free.
    const std::vector<std::string> mixed = {"b/0", "x/1", "a/0", "free", "c/0"};
    const std::vector<Case> cases = {
        {"ascending", 0, 0, mixed, {"a/0", "x/1", "b/0", "free", "c/0"}},
        {"descending", 0, 1, mixed, {"c/0", "x/1", "b/0", "free", "a/0"}},
        {"any other order is descending", 0, -5, mixed, {"c/0", "x/1", "b/0", "free", "a/0"}},
        {"one keyword", 1, 0, mixed, mixed},
        {"a negative class spans the table", -1, 0, mixed, {"a/0", "b/0", "c/0", "free", "x/1"}},
        // UTF-16 code units: the surrogate pair of U+20BB7 (D842) before U+FF71; its UTF-8 bytes
        // (F0 ...) would sort after those of U+FF71 (EF ...).
        {"code units, not bytes", 0, 0, {"ｱ/0", "𠮷/0", "あ/0"}, {"あ/0", "𠮷/0", "ｱ/0"}},
        {"case and width are plain code units", 0, 0, {"ａ/0", "a/0", "B/0"}, {"B/0", "a/0", "ａ/0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetSlots(c.slots);
        EXPECT_EQ(SortKeyWord(c.bunrui, c.order), 0);
        EXPECT_EQ(SlotTexts(), c.sorted);
        // IDs travel with their records.
        for (int32_t i = 0; i < DataBase.KeyWords.Count; ++i) {
            const KeyWordRec& k = DataBase.KeyWords.Recs[static_cast<size_t>(i)];
            if (k.ID >= 0) {
                // The ID is the slot in which the record began. In the ascending case "a/0" ends
                // in slot 0 with ID 2, and c.slots[2] is "a/0" again, so name, class and ID moved
                // together.
                EXPECT_EQ(c.slots[static_cast<size_t>(k.ID)], k.Name + "/" + std::to_string(k.BunruiID));
            }
        }
    }
}

TEST_F(KeyWords, ANegativeIDIsNeverRegisteredEvenWithFreeSlots)
{
    // The free slots hold the ID -1 and an empty name, exactly what a careless search for -1 or ""
    // would match.
    SetSlots({"free", "a/0", "free"});
    InitBunruiRec(DataBase.Bunruis.Recs[0]); // class 0 freed: both tables start with a free slot
    // A full copy of the catalogue, compared after the calls, shows that a refused ID changes
    // nothing at all.
    const auto before = DataBase;
    EXPECT_EQ(KeyWordIndex(-1), -1);
    EXPECT_EQ(BunruiIndex(-1), -1);
    EXPECT_EQ(GetKeyWordName(-1), "");
    EXPECT_EQ(GetBunruiName(-1), "");
    EXPECT_EQ(RenameKeyWord(-1, "x"), -1);
    EXPECT_EQ(RenameBunrui(-1, "x"), -1);
    EXPECT_EQ(SetKeyWordBunrui(-1, 1), -1);
    EXPECT_EQ(SetKeyWordBunrui(1, -1), -1);
    EXPECT_EQ(SwapKeyWord(-1, 1), -1);
    EXPECT_EQ(SwapKeyWord(-1, -1), -1);
    DeleteKeyWord(-1);
    DeleteBunrui(-1);
    // Nor does an empty name find a free slot's empty name.
    EXPECT_EQ(FindKeyWord(""), -1);
    EXPECT_EQ(FindBunrui(" "), -1);
    EXPECT_EQ(DataBase, before);
    // A negative class still lists and sorts every keyword.
    EXPECT_EQ(Keys(-1), (std::vector<int32_t>{1}));
    // Any negative class number means all classes, not -1 alone.
    EXPECT_EQ(Keys(-7), (std::vector<int32_t>{1}));
}

TEST_F(KeyWords, EmptyNamesAndDamagedTables)
{
    // This table accepts an empty name; a text of blanks is one.
    EXPECT_EQ(AddKeyWord("   ", 0), 7);
    EXPECT_EQ(GetKeyWordName(7), "");
    EXPECT_EQ(FindKeyWord(""), 7);
    // An ideographic space is trimmed to an empty name, which keyword 7 already holds, so the
    // rename is refused as a duplicate.
    EXPECT_EQ(RenameKeyWord(0, "\u3000"), -2);
    // A count beyond the array (a damaged table) reads the array: its free slot is taken, then
    // the table grows past the array and the count follows.
    DataBase.KeyWords.Count = 50;
    // Count now says 50 while the array has nine elements: slots 0 to 7 are in use and 8 is made
    // free below. Eight keywords are listed, the first addition takes slot 8, and the second
    // extends the table, which brings Count to 10.
    DataBase.KeyWords.Recs.Items.resize(9);
    InitKeyWordRec(DataBase.KeyWords.Recs[8]);
    EXPECT_EQ(Keys(-1).size(), 8u);
    EXPECT_EQ(AddKeyWord("新", 1), 8);
    EXPECT_EQ(KeyWordIndex(8), 8);
    EXPECT_EQ(AddKeyWord("更", 1), 9);
    EXPECT_EQ(KeyWordIndex(9), 9);
    EXPECT_EQ(DataBase.KeyWords.Count, 10);
    EXPECT_GT(DataBase.KeyWords.Recs.Size(), 10u);
    // Duplicate IDs: a sort moves both records and loses neither.
    const Table<KeyWordRec> saved = DataBase.KeyWords;
    SetSlots({"b/0", "x/1", "a/0"});
    // Slots 0 and 2 now share the ID 0. A sort that looked its records up by ID would write one of
    // them twice and lose the other.
    DataBase.KeyWords.Recs[2].ID = 0;
    EXPECT_EQ(SortKeyWord(0, 0), 0);
    EXPECT_EQ(SlotTexts(), (std::vector<std::string>{"a/0", "x/1", "b/0"}));
    // The checks that follow need the keyword table as it was before the duplicate.
    DataBase.KeyWords = saved;
    // Elements beyond the count are never read: a leftover there is reset before it is used.
    DataBase.Bunruis.Recs.Items.resize(6);
    // Index 2 lies beyond the Count of 2. The leftover must not be found by name, and its ID 5
    // must not raise the next one: the new class gets 1 + 1 = 2.
    DataBase.Bunruis.Recs[2] = BunruiRec{5, "古", "r", "", "", 1, 2, 3};
    EXPECT_EQ(FindBunrui("古"), -1);
    EXPECT_EQ(AddBunrui("新"), 2);
    EXPECT_EQ(DataBase.Bunruis.Recs[2], (BunruiRec{2, "新", "", "", "", 0, 0, 0}));
    // The last ID given, no further one.
    DataBase.KeyWords.Recs[0].ID = INT32_MAX;
    // The next ID would be one more than the largest 32-bit value, an overflow. The addition
    // returns -1 and stores nothing.
    EXPECT_EQ(AddKeyWord("溢", 0), -1);
    EXPECT_EQ(FindKeyWord("溢"), -1);
}

TEST_F(KeyWords, FreeStatesAndTrim)
{
    // Each field starts with a value other than its free state, so a field that the reset skipped
    // would show in the comparison.
    KeyWordRec k{4, 2, "x", 1, 2, 3};
    InitKeyWordRec(k);
    EXPECT_EQ(k, (KeyWordRec{-1, -1, "", 0, 0, 0}));
    BunruiRec b{4, "x", "a", "b", "c", 1, 2, 3};
    InitBunruiRec(b);
    EXPECT_EQ(b, (BunruiRec{-1, "", "", "", "", 0, 0, 0}));
    // Ordinary and ideographic spaces go from both ends in any mixture; the blank between the two
    // characters is part of the name and stays.
    EXPECT_EQ(TrimSpaces(" \u3000 人 物\u3000 "), "人 物");
    EXPECT_EQ(TrimSpaces("\t人\n"), "\t人\n"); // only blanks
}

} // namespace
