/*
 * Checks the shared parts of the searches from outside: how progress is rounded and worded, what a
 * run does to the flags and the caption, how often progress yields, and which locations and result
 * folders come out. The tests on the fixture start with a yield budget of zero, recording panes in
 * place and both flags cleared. Scoped objects are tested by reading their effects inside a block
 * and again after it. Whatever clock or panes a test puts in, it swaps back for the old ones,
 * because later tests use the same ones.
 */
#include "SearchTestSupport.h"

#include "modVirtualCtrl.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QTimer>

using namespace searchtest;

namespace {

TEST(SearchPercent, HalvesGoToEven)
{
    struct Case {
        int64_t i, n;
        int32_t pct;
    };
    // 12.5 gives 12 but 37.5 gives 38, and 0.5 gives 0 but 1.5 gives 2. So 199 of 200 already
    // reads 100, and a total of zero gives 0 instead of a division.
    const Case cases[] = {{0, 8, 0}, {1, 8, 12}, {3, 8, 38}, {5, 8, 62}, {7, 8, 88}, {1, 200, 0}, {3, 200, 2},
                          {199, 200, 100}, {37, 100, 37}, {1, 0, 0}};
    for (const Case& c : cases) EXPECT_EQ(SearchPercent(c.i, c.n), c.pct) << c.i << "/" << c.n;
}

TEST(SearchProgressText, HitsShowOnceThereAreAny)
{
    EXPECT_EQ(SearchProgressText("ｷｰﾜｰﾄﾞ検索 - ", kPhaseSearch, 37, 12), "ｷｰﾜｰﾄﾞ検索 - 検索中(37 ％)  該当 12 件");
    // Without hits the text still ends in the space after the bracket.
    EXPECT_EQ(SearchProgressText("ｷｰﾜｰﾄﾞ検索 - ", kPhaseNarrow, 5, 0), "ｷｰﾜｰﾄﾞ検索 - 絞り込み中(5 ％) ");
}

class SearchCommon : public SearchTest {};

TEST_F(SearchCommon, ARunSetsTheFlagsAndPutsTheCaptionBack)
{
    QWidget w;
    w.setWindowTitle(QStringLiteral("ｷｰﾜｰﾄﾞ検索"));
    // A stale abort, so that the 0 read inside the block must come from the start of the run.
    SearchAbortFlg = -1;
    // Six in the morning is a quarter of a day, hence the 0.25 below; whole days are counted from
    // 30 December 1899.
    platform::FakeClock clock(QDateTime(QDate(2026, 12, 13), QTime(6, 0)));
    platform::Clock* old = platform::SetClock(&clock);
    {
        SearchRun run(&w);
        EXPECT_DOUBLE_EQ(SearchStartTime, FL_Now()); // the start, for the file search's periods
        EXPECT_DOUBLE_EQ(SearchStartTime, static_cast<double>(QDate(1899, 12, 30).daysTo(QDate(2026, 12, 13))) + 0.25);
        EXPECT_EQ(BusyFlg, -1);
        EXPECT_EQ(SearchAbortFlg, 0);
        EXPECT_EQ(run.Prefix(), "ｷｰﾜｰﾄﾞ検索 - ");
        run.Show("検索候補抽出");
        EXPECT_EQ(w.windowTitle().toStdString(), "ｷｰﾜｰﾄﾞ検索 - 検索候補抽出");
        SearchAbortFlg = -1;
    }
    platform::SetClock(old);
    EXPECT_EQ(BusyFlg, 0);
    EXPECT_EQ(SearchAbortFlg, -1); // stays as the last writer left it
    EXPECT_EQ(w.windowTitle().toStdString(), "ｷｰﾜｰﾄﾞ検索");
}

TEST_F(SearchCommon, ProgressShowsChangedFiguresAtItsYieldsAndStopsOnAbort)
{
    QWidget w;
    std::vector<std::string> shown;
    QObject::connect(&w, &QWidget::windowTitleChanged, [&](const QString& t) { shown.push_back(t.toStdString()); });
    SearchProgress p(&w, "X - ", kPhaseSearch);
    EXPECT_TRUE(p.Step(0, 8, 0));
    EXPECT_TRUE(p.Step(0, 8, 0)); // same figures: no rewrite
    EXPECT_TRUE(p.Step(1, 8, 1));
    // A cancel queued for the next yield is seen at once.
    QTimer::singleShot(0, [] { SearchAbortFlg = -1; });
    EXPECT_FALSE(p.Step(2, 8, 1));
    // The refused step still writes its figures: 2 of 8 gives 25 %, so there is a third title
    // although Step returned false.
    EXPECT_EQ(shown, (std::vector<std::string>{"X - 検索中(0 ％) ", "X - 検索中(12 ％)  該当 1 件", "X - 検索中(25 ％)  該当 1 件"}));
}

// A stopped fake clock, a yield budget of 10 ms, and a window whose title changes are counted.
struct BudgetedWindow {
    platform::FakeClock clock;
    // Members are built in the order written, so the clock exists before it is put in; the old one
    // is kept for the destructor.
    platform::Clock* old = platform::SetClock(&clock);
    QWidget w;
    int titles = 0;

    BudgetedWindow()
    {
        SetSearchYieldBudget(10);
        QObject::connect(&w, &QWidget::windowTitleChanged, [this] { ++titles; });
    }
    // Runs before the members are destroyed, so the clock in use is not a dead one.
    ~BudgetedWindow() { platform::SetClock(old); }
};

TEST_F(SearchCommon, WithATimeBudgetOnlyTheFirstRecordYieldsOnAStoppedClock)
{
    BudgetedWindow b;
    int& titles = b.titles;
    SearchProgress p(&b.w, "X - ", kPhaseSearch);
    // The figures change with each step, so every yield would add a title; one title means one
    // yield.
    for (int i = 0; i < 100; ++i) EXPECT_TRUE(p.Step(i, 100, i));
    EXPECT_EQ(titles, 1);
    b.clock.Advance(10);
    // Ten milliseconds use up the budget. The sixteen steps carry the same figures, so they add
    // one title; the loop is there to reach the next reading of the clock.
    for (int i = 0; i < 16; ++i) p.Step(50, 100, 3);
    EXPECT_EQ(titles, 2);
}

TEST_F(SearchCommon, AWalkOfQuickRecordsReadsTheClockMoreRarely)
{
    BudgetedWindow b;
    int& titles = b.titles;
    SearchProgress p(&b.w, "X - ", kPhaseSearch, 64);
    p.Step(0, 100, 0);
    EXPECT_EQ(titles, 1);
    b.clock.Advance(10);
    // Steps 1 to 63 lie within the stride of 64, so the time that has passed goes unnoticed until
    // step 64.
    for (int i = 1; i < 64; ++i) p.Step(i, 100, 0);
    EXPECT_EQ(titles, 1); // the budget has run out, but the clock was not read yet
    p.Step(64, 100, 0);
    EXPECT_EQ(titles, 2);
    // Without a budget every record yields, whatever the walk said.
    SetSearchYieldBudget(0);
    SearchProgress q(&b.w, "X - ", kPhaseSearch, 64);
    // 0 %, 33 % and 67 % differ from each other and from the 64 % that p left, so three yields
    // give 2 + 3 = 5 titles.
    for (int i = 0; i < 3; ++i) q.Step(i, 3, i);
    EXPECT_EQ(titles, 5);
}

TEST_F(SearchCommon, TheRunningLookDisablesThePanelAndSetsThePointers)
{
    QDialog d;
    auto* panel = new QWidget(&d);
    auto* cancel = new QPushButton(&d);
    {
        // The button is a child of the dialog and not of the panel. Disabling a widget disables
        // its children too, so inside the panel it could not be clicked during a run.
        SearchRunLook look(&d, panel, cancel);
        EXPECT_FALSE(panel->isEnabled());
        EXPECT_TRUE(cancel->isEnabled());
        EXPECT_EQ(d.cursor().shape(), Qt::WaitCursor);
        EXPECT_EQ(cancel->cursor().shape(), Qt::BusyCursor);
    }
    EXPECT_TRUE(panel->isEnabled());
    EXPECT_EQ(d.cursor().shape(), Qt::ArrowCursor);
    // The button's own cursor is taken off, not set to an arrow, so it follows its parent's again.
    EXPECT_FALSE(cancel->testAttribute(Qt::WA_SetCursor));
}

TEST_F(SearchCommon, LocationsListTheSearchableAlbumsBetweenTheFixedEntries)
{
    const int32_t d = Dir("a\\");
    Album("旅行", {d});
    const int32_t never = Album("仕事", {d}, kAlbumSearchNever);
    const int32_t closed = Album("閉", {d}, kAlbumSearchWhileOpen);
    const int32_t family = Album("家族", {d});
    (void)never;
    (void)closed;
    QComboBox box;
    auto texts = [&] {
        std::vector<std::pair<std::string, int32_t>> out;
        for (int i = 0; i < box.count(); ++i) out.emplace_back(box.itemText(i).toStdString(), box.itemData(i).toInt());
        return out;
    };
    // Negative data marks the fixed entries, other entries carry the album's AID. The album that
    // is searched while open is left out because nothing here opens it.
    FillSearchLocations(&box, 3, true);
    using V = std::vector<std::pair<std::string, int32_t>>;
    EXPECT_EQ(texts(), (V{{"（アルバム全体）", -1}, {"（表示中ファイルから絞込み）", -2}, {"旅行", 0}, {"家族", family},
                          {"（データベース全体）", -3}}));
    FillSearchLocations(&box, 0, false);
    EXPECT_EQ(texts(), (V{{"（アルバム全体）", -1}, {"旅行", 0}, {"家族", family}}));
    // Counted in the shorter list just filled: 0 is all albums, 1 is 旅行, 2 is 家族.
    EXPECT_EQ(FindSearchLocation(&box, family), 2);
    EXPECT_EQ(FindSearchLocation(&box, -2), 0); // not listed: the first entry
    box.setCurrentIndex(2);
    EXPECT_EQ(SearchLocationOf(&box), family);
}

TEST_F(SearchCommon, TheResultFolderOpensOrIsOnlyListedAfterAutoSearchMode)
{
    const std::vector<int32_t> fids = {4, 7, 9};
    Settings.AutoSearchMode = 1;
    // The count of 2 takes the first two of the three FIDs, so 9 stays out of the folder.
    const int32_t v1 = MakeSearchResult(panes, "ｷｰﾜｰﾄﾞ該当 ", fids, 2);
    using C = RecordingSearchPanes::Call;
    EXPECT_EQ(panes.Calls(), (std::vector<C>{{"AllClose", -1}, {"VOpn", v1}}));
    std::vector<int32_t> got;
    EXPECT_EQ(GetVFolderFIDs(v1, got), 2);
    EXPECT_EQ(got, (std::vector<int32_t>{4, 7}));
    EXPECT_EQ(GetVFolderName(v1), "ｷｰﾜｰﾄﾞ該当 ");

    panes.Clear();
    Settings.AutoSearchMode = 0;
    const int32_t v2 = MakeSearchResult(panes, "t", fids, 3);
    EXPECT_NE(v2, v1);
    EXPECT_EQ(panes.Calls(), (std::vector<C>{{"RefreshSearchList", -1}}));
}

TEST_F(SearchCommon, TheTwoMessages)
{
    ShowSearchNothing();
    ShowSearchFound(12);
    ASSERT_EQ(box_.Calls().size(), 2u);
    EXPECT_EQ(box_.Calls()[0].text, "該当するファイルはありませんでした");
    EXPECT_EQ(box_.Calls()[1].text, "12 件のファイルが見つかりました");
    for (const auto& c : box_.Calls()) {
        EXPECT_EQ(c.style, platform::vbOKOnly | platform::vbInformation);
        EXPECT_EQ(c.title, "検索結果");
    }
}

TEST_F(SearchCommon, PanesAreTheOnesSetElseNone)
{
    EXPECT_EQ(&SearchPanes(), &panes);
    // The call hands back the panes it replaces, which are put in again at the end of the test.
    ISearchPanes* mine = SetSearchPanes(nullptr);
    ISearchPanes& none = SearchPanes();
    std::vector<int32_t> shown = {1};
    EXPECT_EQ(none.ViewList(shown), 0);
    EXPECT_TRUE(shown.empty());
    none.AllClose(); // no tree: nothing happens
    SetSearchPanes(mine);
}

} // namespace

#include "ctlFolderList.h"
#include "ctlPicList.h"

namespace {

TEST_F(SearchCommon, TheAdapterReachesTheRealTreeAndList)
{
    const int32_t v1 = AddVFolder("一", {}, 0);
    ctlFolderList tree;
    tree.Init();
    ctlPicList list;
    PaneSearchAdapter a(&tree, &list);
    std::vector<std::pair<int32_t, bool>> clicks;
    QObject::connect(&tree, &ctlFolderList::VClick, [&](int32_t id, bool open) { clicks.emplace_back(id, open); });
    QObject::connect(&tree, &ctlFolderList::VClicks, [&](const std::vector<int32_t>& ids, int32_t n, bool open) {
        for (int32_t i = 0; i < n; ++i) clicks.emplace_back(ids[static_cast<size_t>(i)], open);
    });
    a.VOpn(v1);
    // Asked of the tree itself, VOpn tells whether the folder is open and adds no click, so the
    // clicks below number three.
    EXPECT_TRUE(tree.VOpn(v1));
    a.AllClose();
    EXPECT_FALSE(tree.VOpn(v1));
    // A result made after the tree was built shows once the branch is rebuilt.
    const int32_t v2 = AddVFolder("二", {}, 0);
    a.RefreshSearchList();
    a.VOpn(v2);
    EXPECT_TRUE(tree.VOpn(v2));
    EXPECT_EQ(clicks, (std::vector<std::pair<int32_t, bool>>{{v1, true}, {v1, false}, {v2, true}}));
    std::vector<int32_t> shown = {5};
    EXPECT_EQ(a.ViewList(shown), 0);
    EXPECT_TRUE(shown.empty());
}

} // namespace
