#include "SearchTestSupport.h"

#include "modKeySearch.h"

#include <QTimer>
#include <QWidget>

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

} // namespace
