#include "SearchTestSupport.h"

#include "modKeySearch.h"

#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <string>
#include <vector>

using namespace searchtest;

namespace {

class KeySearchEngine : public SearchTest {
protected:
    // The file table A, B, C, D; A carries keywords 0 and 1, B keyword 1, C has no file-info
    // record, D the memo "Sunset"; the file-info slots hold D, B, A in that order.
    void Fixture()
    {
        A = File("p\\A.jpg");
        B = File("p\\B.jpg");
        C = File("p\\C.jpg");
        D = File("p\\D.jpg");
        Info(D, {}, "Sunset");
        Info(B, {1});
        Info(A, {0, 1});
    }
    std::vector<int32_t> Run(KeySearchCond c)
    {
        std::vector<int32_t> FIDs;
        const int32_t n = SearchKeyWord(c, FIDs);
        EXPECT_EQ(n, static_cast<int32_t>(FIDs.size()));
        return FIDs;
    }
    static KeySearchCond Cond(int32_t kind, std::vector<int32_t> keys, std::string memo, int32_t loc = kLocDataBase,
                              bool sub = true)
    {
        KeySearchCond c;
        c.Kind = kind;
        c.nKey = static_cast<int32_t>(keys.size());
        c.Keys = std::move(keys);
        c.Memo = std::move(memo);
        c.Location = loc;
        c.SubFlg = sub;
        return c;
    }
    int32_t A = -1, B = -1, C = -1, D = -1;
};

TEST_F(KeySearchEngine, KeywordAndMemoTestsInTheOrderOfTheirWalk)
{
    Fixture();
    struct Case {
        const char* name;
        int32_t kind;
        std::vector<int32_t> keys;
        std::string memo;
        std::vector<int32_t> hits;
    };
    const std::vector<Case> cases = {
        {"AND{0,1}", kKeyAnd, {0, 1}, "", {A}},
        {"OR{1}: file-info order", kKeyOr, {1}, "", {B, A}},
        {"NOT{0}: file-table order, C without record included", kKeyNot, {0}, "", {B, C, D}},
        {"NOT{0} + Sun", kKeyNot, {0}, "Sun", {D}},
        {"NOT{}", kKeyNot, {}, "", {}},
        {"NOT{} + Sun", kKeyNot, {}, "Sun", {D}},
        {"OR{} + Sun", kKeyOr, {}, "Sun", {D}},
        {"OR{} + sun: case counts", kKeyOr, {}, "sun", {}},
        {"OR{}: every file in file-table order", kKeyOr, {}, "", {A, B, C, D}},
        {"AND{}: the same", kKeyAnd, {}, "", {A, B, C, D}},
        {"AND{1} + memo: both tests", kKeyAnd, {1}, "Sun", {}},
        {"kind 5 is NOT", 5, {0}, "", {B, C, D}},
        {"a keyword nobody carries", kKeyOr, {9}, "", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Run(Cond(c.kind, c.keys, c.memo)), c.hits) << c.name;
    EXPECT_EQ(BusyFlg, 0);
}

TEST_F(KeySearchEngine, FreeSlotsAreNeverCandidates)
{
    Fixture();
    FileInfoDB.Data.Recs[1].FID = -1; // B's record freed
    FileDB.Data.Recs[static_cast<size_t>(FL_FileIndex(C))].FID = -1;
    FL_ResetIndex();
    EXPECT_EQ(Run(Cond(kKeyOr, {1}, "")), (std::vector<int32_t>{A}));
    EXPECT_EQ(Run(Cond(kKeyNot, {0}, "")), (std::vector<int32_t>{B, D}));
    EXPECT_EQ(Run(Cond(kKeyOr, {}, "")), (std::vector<int32_t>{A, B, D}));
}

TEST_F(KeySearchEngine, AlbumFoldersReachTheirSubfoldersOnlyWithTheFlag)
{
    const int32_t top = File("alb\\top.jpg");
    const int32_t deep = File("alb\\sub\\deep.jpg");
    const int32_t out = File("other\\out.jpg");
    const int32_t AID = Album("旅行", {Dir("alb\\")});
    struct Case {
        int32_t loc;
        bool sub;
        std::vector<int32_t> hits;
    };
    const Case cases[] = {{kLocAllAlbums, false, {top}}, {kLocAllAlbums, true, {top, deep}}, {AID, false, {top}},
                          {AID, true, {top, deep}}};
    for (const Case& c : cases) EXPECT_EQ(Run(Cond(kKeyOr, {}, "", c.loc, c.sub)), c.hits) << c.loc << " " << c.sub;
    (void)out;
}

// Folders of one parent share the parent's answer; siblings of a listed folder and the folders
// below them keep their own.
TEST_F(KeySearchEngine, FoldersOfOneParentShareItsAnswerAndNoOther)
{
    const int32_t ax = File("alb\\a\\x\\1.jpg");
    const int32_t bx = File("alb\\b\\x\\2.jpg");
    const int32_t ay = File("alb\\a\\y\\3.jpg");
    const int32_t by = File("alb\\b\\y\\4.jpg");
    const int32_t axz = File("alb\\a\\x\\z\\5.jpg");
    const int32_t bxz = File("alb\\b\\x\\z\\6.jpg");
    const int32_t b = File("alb\\b\\7.jpg");
    const int32_t AID = Album("旅行", {Dir("alb\\a\\"), Dir("alb\\b\\y\\")});
    for (const int32_t loc : {AID, kLocAllAlbums}) {
        EXPECT_EQ(Run(Cond(kKeyOr, {}, "", loc, true)), (std::vector<int32_t>{ax, ay, by, axz})) << loc;
        EXPECT_EQ(Run(Cond(kKeyOr, {}, "", loc, false)), (std::vector<int32_t>{by})) << loc;
    }
    (void)bx, (void)bxz, (void)b;
}

TEST_F(KeySearchEngine, AnAlbumSearchedOnlyWhileOpenFindsNothingWhenClosed)
{
    const int32_t f = File("alb\\x.jpg");
    const int32_t AID = Album("時々", {Dir("alb\\")}, kAlbumSearchWhileOpen);
    SetAlbumOpen(AID, false);
    EXPECT_TRUE(Run(Cond(kKeyOr, {}, "", AID)).empty());
    EXPECT_TRUE(Run(Cond(kKeyOr, {}, "", kLocAllAlbums)).empty());
    SetAlbumOpen(AID, true);
    EXPECT_EQ(Run(Cond(kKeyOr, {}, "", AID)), (std::vector<int32_t>{f}));
    EXPECT_TRUE(Run(Cond(kKeyOr, {}, "", 77)).empty()); // no such album
}

TEST_F(KeySearchEngine, TheWholeCatalogueLeavesOutWhatLiesBelowANeverAlbum)
{
    const int32_t in = File("hide\\a\\b\\in.jpg");
    const int32_t top = File("hide\\top.jpg");
    const int32_t out = File("show\\out.jpg");
    const int32_t kept = File("alb\\k.jpg");
    Album("秘密", {Dir("hide\\")}, kAlbumSearchNever);
    Album("普通", {Dir("alb\\")});
    for (bool sub : {false, true})
        EXPECT_EQ(Run(Cond(kKeyOr, {}, "", kLocDataBase, sub)), (std::vector<int32_t>{out, kept})) << sub;
    (void)in;
    (void)top;
}

TEST_F(KeySearchEngine, TheShownFilesKeepOnlyThoseShownWhenTheSearchStarted)
{
    Fixture();
    KeySearchCond c = Cond(kKeyOr, {}, "", kLocShown);
    c.ViewFIDs = {D, B, 99};
    c.nViewFID = 2; // only the first two count
    EXPECT_EQ(Run(c), (std::vector<int32_t>{B, D}));
}

TEST_F(KeySearchEngine, TheCaptionShowsTheProgressOfBothWalksAndComesBack)
{
    // 100 file-info records, the first 12 with the memo: at record 37 the caption shows 37 ％
    // and 12 candidates.
    std::vector<int32_t> fids;
    for (int i = 0; i < 100; ++i) {
        fids.push_back(File("p\\f" + std::to_string(i) + ".jpg"));
        Info(fids.back(), {}, i < 12 ? "Sun" : "Moon");
    }
    QWidget w;
    w.setWindowTitle(QStringLiteral("ｷｰﾜｰﾄﾞ検索"));
    std::vector<std::string> titles;
    std::vector<int16_t> busy;
    QObject::connect(&w, &QWidget::windowTitleChanged, [&](const QString& t) {
        titles.push_back(t.toStdString());
        busy.push_back(BusyFlg);
    });
    KeySearchCond c = Cond(kKeyOr, {}, "Sun", kLocDataBase);
    c.Dialog = &w;
    EXPECT_EQ(Run(c).size(), 12u);
    auto has = [&](const std::string& s) { return std::find(titles.begin(), titles.end(), s) != titles.end(); };
    EXPECT_TRUE(has("ｷｰﾜｰﾄﾞ検索 - 検索中(0 ％) "));
    EXPECT_TRUE(has("ｷｰﾜｰﾄﾞ検索 - 検索中(37 ％)  該当 12 件"));
    EXPECT_TRUE(has("ｷｰﾜｰﾄﾞ検索 - 絞り込み中(0 ％) "));
    EXPECT_TRUE(has("ｷｰﾜｰﾄﾞ検索 - 絞り込み中(50 ％)  該当 6 件"));
    EXPECT_EQ(titles.back(), "ｷｰﾜｰﾄﾞ検索");
    // Busy through the run, not after it.
    EXPECT_TRUE(std::all_of(busy.begin(), busy.end() - 1, [](int16_t b) { return b == -1; }));
    EXPECT_EQ(BusyFlg, 0);
    // Rewritten only when a figure changed.
    for (size_t i = 1; i < titles.size(); ++i) EXPECT_NE(titles[i], titles[i - 1]);
}

TEST_F(KeySearchEngine, ACancelDuringTheFirstWalkFindsNothing)
{
    Fixture();
    QWidget w;
    w.setWindowTitle(QStringLiteral("ｷｰﾜｰﾄﾞ検索"));
    for (int32_t kind : {kKeyOr, kKeyNot}) {
        KeySearchCond c = Cond(kind, {1}, "", kLocDataBase);
        c.Dialog = &w;
        QTimer::singleShot(0, [] { SearchAbortFlg = -1; });
        EXPECT_TRUE(Run(c).empty()) << kind;
        EXPECT_EQ(w.windowTitle().toStdString(), "ｷｰﾜｰﾄﾞ検索");
        EXPECT_EQ(BusyFlg, 0);
    }
}

TEST_F(KeySearchEngine, ManyCandidatesAreDecidedAsAFewAre)
{
    // 300 files: enough for the location to be decided through one pass over the file table.
    // Without and with a stray huge FID (a table by FID would not do then).
    for (bool stray : {false, true}) {
        InitFileDB(FileDB);
        InitFileInfoDB(FileInfoDB);
        DataBase.Albums.Clear();
        FL_ResetIndex();
        std::vector<int32_t> top, sub, hidden;
        for (int i = 0; i < 100; ++i) {
            top.push_back(File("alb\\t" + std::to_string(i) + ".jpg"));
            sub.push_back(File("alb\\s\\u" + std::to_string(i) + ".jpg"));
            hidden.push_back(File("hid\\h" + std::to_string(i) + ".jpg"));
        }
        if (stray) {
            FileDB.Data.Recs[static_cast<size_t>(FL_FileIndex(top[0]))].FID = 2000000000;
            top[0] = 2000000000;
            FL_ResetIndex();
        }
        const int32_t AID = Album("旅行", {Dir("alb\\")});
        Album("秘密", {Dir("hid\\")}, kAlbumSearchNever);
        std::vector<int32_t> both = top;
        both.insert(both.end(), sub.begin(), sub.end());
        // The file table's slots hold the files in the order they were made: t, u, h.
        auto inOrder = [&](const std::vector<int32_t>& keep) {
            std::vector<int32_t> out;
            for (int i = 0; i < 100; ++i)
                for (const std::vector<int32_t>* v : {&top, &sub, &hidden})
                    if (std::find(keep.begin(), keep.end(), (*v)[static_cast<size_t>(i)]) != keep.end())
                        out.push_back((*v)[static_cast<size_t>(i)]);
            return out;
        };
        EXPECT_EQ(Run(Cond(kKeyOr, {}, "", AID, false)), inOrder(top)) << stray;
        EXPECT_EQ(Run(Cond(kKeyOr, {}, "", kLocAllAlbums, true)), inOrder(both)) << stray;
        EXPECT_EQ(Run(Cond(kKeyOr, {}, "", kLocDataBase)), inOrder(both)) << stray;
        // NOT over many: the carriers are left out through the same kind of set.
        Info(sub[5], {3});
        Info(top[0], {3});
        std::vector<int32_t> rest;
        for (int32_t f : both)
            if (f != sub[5] && f != top[0]) rest.push_back(f);
        EXPECT_EQ(Run(Cond(kKeyNot, {3}, "", kLocAllAlbums)), inOrder(rest)) << stray;
    }
}

TEST_F(KeySearchEngine, AFileInfoRecordOfNoRegisteredFileIsNeverAHit)
{
    Fixture();
    Info(4242, {1}, "Sun");
    EXPECT_EQ(Run(Cond(kKeyOr, {1}, "", kLocDataBase)), (std::vector<int32_t>{B, A}));
    EXPECT_EQ(Run(Cond(kKeyOr, {}, "Sun", kLocDataBase)), (std::vector<int32_t>{D}));
}

TEST_F(KeySearchEngine, TheMemoTextIsFoundByteForByteWhereverItLies)
{
    const int32_t F = File("p\\m.jpg");
    Info(F, {}, "");
    struct Case {
        const char* memo;
        const char* text;
        bool found;
    };
    const Case cases[] = {
        {"Sunset", "Sun", true},
        {"Sunset", "sun", false},                  // case counts
        {"SUN", "ＳＵＮ", false},                  // full-width is another character
        {"ＳＵＮ", "SUN", false},
        {"ｶﾒﾗ", "カメラ", false},                  // so is half-width kana
        {"新しいカメラ", "カメラ", true},
        {"旅行の写真", "写", true},
        {"旅行の写真", "真", true},                // at the very end
        {"旅行の写真", "旅", true},                // at the very start
        {"一行目\r\n二行目", "目\r\n二", true},    // across the line break
        {"一行目\r\n二行目", "目\n二", false},
        {"一行目\r\n二行目", "\r\n", true},
        {"", "a", false},
        {"abc", "abcd", false},                    // longer than the memo
        {"abc", "abc", true},                      // the whole memo
        {"aaab", "aab", true},                     // the first byte again before the place
        {"abab abab abab abab abac", "abac", true},
        {"abab abab abab abab abac", "abad", false},
        {"xxxxa twenty-one bytes longyy", "a twenty-one bytes long", true},
        {"xxxxa twenty-one bytes longyy", "a twenty-one bytez long", false}, // one byte off in the middle
        {"Moon Sun", "n S", true},
    };
    for (const Case& c : cases) {
        FileInfoDB.Data.Recs[0].FileMemo = c.memo;
        EXPECT_EQ(Run(Cond(kKeyOr, {}, c.text)), c.found ? std::vector<int32_t>{F} : std::vector<int32_t>{})
            << c.memo << " / " << c.text;
    }
    // Every piece of a mixed memo is found, and the piece with its last or middle byte changed
    // is found exactly when the memo holds that too.
    const std::string memo = "ab\r\nｶﾒﾗ写真 Sun ＳＵＮ 0123456789abcdefghij\r\n末尾 Sun";
    FileInfoDB.Data.Recs[0].FileMemo = memo;
    for (size_t at = 0; at < memo.size(); ++at) {
        for (size_t len = 1; len <= 24 && at + len <= memo.size(); ++len) {
            const std::string piece = memo.substr(at, len);
            ASSERT_EQ(Run(Cond(kKeyOr, {}, piece)).size(), 1u) << at << " " << len;
            for (size_t k : {len - 1, len / 2}) {
                std::string off = piece;
                off[k] = static_cast<char>(off[k] ^ 0x01);
                const size_t expected = memo.find(off) != std::string::npos ? 1u : 0u;
                ASSERT_EQ(Run(Cond(kKeyOr, {}, off)).size(), expected) << at << " " << len << " " << k;
            }
        }
    }
}

TEST_F(KeySearchEngine, FewAndManyCandidatesArePlacedAlike)
{
    // 600 files made in turn in an album's folder, its subfolder, a never-searched album's
    // folder and a folder of no album: the slot's remainder by 4 tells which. With the FIDs
    // spread over the slots out of step, the slot of a candidate cannot be told from the one
    // before. Candidates in file-info order: 5 (each looked up), 70 (looked up until the
    // lookups are many, then placed in one pass) and all 600 (placed in one pass).
    constexpr int kFiles = 600;
    for (bool scrambled : {false, true}) {
        InitFileDB(FileDB);
        InitFileInfoDB(FileInfoDB);
        DataBase.Albums.Clear();
        FL_ResetIndex();
        const char* dirs[] = {"alb\\", "alb\\s\\", "hid\\", "other\\"};
        std::vector<int32_t> made;
        for (int i = 0; i < kFiles; ++i) made.push_back(File(std::string(dirs[i % 4]) + "f" + std::to_string(i) + ".jpg"));
        std::vector<int32_t> bySlot(kFiles);
        for (int s = 0; s < kFiles; ++s) {
            bySlot[static_cast<size_t>(s)] = scrambled ? made[static_cast<size_t>((s * 7) % kFiles)] : made[static_cast<size_t>(s)];
            FileDB.Data.Recs[static_cast<size_t>(s)].FID = bySlot[static_cast<size_t>(s)];
        }
        FL_ResetIndex();
        const int32_t AID = Album("旅行", {Dir("alb\\")});
        Album("秘密", {Dir("hid\\")}, kAlbumSearchNever);
        std::vector<int> kindOf(static_cast<size_t>(*std::max_element(made.begin(), made.end()) + 1), -1);
        for (int s = 0; s < kFiles; ++s) kindOf[static_cast<size_t>(bySlot[static_cast<size_t>(s)])] = s % 4;

        // The candidates: memo "a" on 5 files, "b" on 70, "c" on all, in descending FID order
        // (reverse slot order when not scrambled); one record of a file never registered.
        std::vector<int32_t> order = made;
        std::sort(order.rbegin(), order.rend());
        Info(999999, {}, "abc");
        for (size_t i = 0; i < order.size(); ++i)
            Info(order[i], {}, i % 121 == 7 ? "abc" : i % 7 == 3 && i < 455 ? "bc" : "c");
        struct Scope {
            int32_t loc;
            bool sub;
            std::vector<int> kinds; // the folders whose files pass
        };
        const Scope scopes[] = {{AID, false, {0}},          {AID, true, {0, 1}},          {kLocAllAlbums, false, {0}},
                                {kLocAllAlbums, true, {0, 1}}, {kLocDataBase, false, {0, 1, 3}}};
        for (const char* text : {"a", "b", "c"}) {
            std::vector<int32_t> cands;
            for (size_t i = 0; i < order.size(); ++i)
                if (FileInfoDB.Data.Recs[i + 1].FileMemo.find(text) != std::string::npos) cands.push_back(order[i]);
            for (const Scope& sc : scopes) {
                std::vector<int32_t> expected;
                for (int32_t f : cands)
                    if (std::count(sc.kinds.begin(), sc.kinds.end(), kindOf[static_cast<size_t>(f)]) != 0)
                        expected.push_back(f);
                EXPECT_EQ(Run(Cond(kKeyOr, {}, text, sc.loc, sc.sub)), expected)
                    << scrambled << " " << text << " " << sc.loc << " " << sc.sub;
            }
        }
    }
}

} // namespace
