#include "MainWinTestSupport.h"

#include "DialogEntriesTestSupport.h"

#include "PictureBox.h"
#include "SumnailSeams.h"
#include "modFileListCtrl.h"
#include "modFolderCtrl.h"
#include "Clipboard.h"
#include "modClipBoard.h"
#include "modPicLoad.h"
#include "modStdLib.h"
#include "Dib.h"
#include "KavrelApi.h"
#include "LibraryBinding.h"

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <functional>
#include <vector>

using namespace mainwin_test;

namespace {

// One row of the menu tree: depth, object name, caption, shortcut, enabled.
struct MenuRow {
    int depth;
    std::string name;
    std::string caption;
    std::string shortcut;
    bool enabled;
    // Compares all five fields, so a change of depth, name, caption, shortcut or enabled state
    // each makes a row differ.
    bool operator==(const MenuRow&) const = default;
};

// GoogleTest prints a mismatched row through this operator. It has to stay in the namespace of
// MenuRow to be found by argument lookup; otherwise a failure shows raw bytes.
std::ostream& operator<<(std::ostream& os, const MenuRow& r)
{
    return os << r.depth << " " << r.name << " \"" << r.caption << "\" " << r.shortcut << (r.enabled ? "" : " disabled");
}

// Appends rows in pre-order: an item comes first, then its whole submenu one level deeper. Order
// and depth together therefore describe the tree without parent links.
void Walk(const QList<QAction*>& actions, int depth, std::vector<MenuRow>& rows)
{
    for (QAction* a : actions) {
        // A separator shows in the tree as the caption "-" that marks one.
        rows.push_back({depth, a->objectName().toStdString(), a->isSeparator() ? "-" : a->text().toStdString(),
                        a->shortcut().toString(QKeySequence::PortableText).toStdString(), a->isEnabled()});
        // A plain item has no menu and ends the recursion here.
        if (a->menu()) Walk(a->menu()->actions(), depth + 1, rows);
    }
}

std::vector<MenuRow> MenuTree(fomKavrel& w)
{
    std::vector<MenuRow> rows;
    Walk(w.menuBar()->actions(), 0, rows);
    return rows;
}

// Four empty subclasses of one fixture give the tests separate suite names, so a group can be run
// by filter while sharing the same setup.
class Layout : public MainWinTest {};
class Toolbar : public MainWinTest {};
class Menus : public MainWinTest {};
class Seams : public MainWinTest {};

} // namespace

// ====================================================================== menus

TEST_F(Menus, TreeNamesCaptionsShortcutsAndStartStates)
{
    const bool on = true, off = false;
    // Rows are compared by position, so moving an item in the window means moving its row here.
    // Object names may repeat: the twelve sort items share mnuViewSortKey and differ only by
    // caption. mnuPopup2SortKey has a single row with no caption, because the tree is read here
    // without a MenuInit call in this test.
    const std::vector<MenuRow> expected = {
        {0, "mnuFile", "ファイル(&F)", "", on},
        {1, "mnuFileShell", "新規作成(&N)", "", off},
        {2, "mnuFileShellFolder", "フォルダ(&F)", "", on},
        {2, "mnuFileShellPart", "-", "", on},
        // The tree reported its current row when the window showed: no new documents there.
        {2, "mnuFileShellNew", "", "", off},
        {1, "mnuFileDelete", "削除(&D)", "", off},
        {1, "mnuFileRename", "名前の変更(&M)", "F2", off},
        {1, "mnuFilePropaty", "プロパティ(&R)", "", off},
        {1, "mnuFilePart3", "-", "", on},
        {1, "mnuFilePrintSetup", "プリンタの設定(&U)...", "", on},
        {1, "mnuFilePrint", "印刷(&P)...", "", on},
        {1, "mnuFilePart2", "-", "", on},
        {1, "mnuFileKeyEdit", "キーワードの編集(&K)...", "", on},
        {1, "mnuFileMemoEdit", "メモの編集(&E)...", "", on},
        {1, "mnuFilePart1", "-", "", on},
        {1, "mnuFileCancel", "予約の中止(&C)", "", off},
        {1, "mnuFilePart0", "-", "", on},
        {1, "mnuFileExit", "Kavrelの終了(&X)", "", on},
        {0, "mnuEdit", "編集(&E)", "", on},
        {1, "mnuEditCut", "切り取り(&T)", "Ctrl+X", off},
        {1, "mnuEditCopy", "コピー(&C)", "Ctrl+C", off},
        {1, "mnuEditPaste", "貼りつけ(&P)", "Ctrl+V", off},
        {1, "mnuEditPart1", "-", "", on},
        {1, "mnuEditAllSel", "全て選択(&A)", "Ctrl+A", on},
        {1, "mnuEditSelRev", "選択の切り替え(&I)", "", on},
        {0, "mnuView", "表示(&V)", "", on},
        {1, "mnuViewSort", "アイコンの整列(&I)", "", on},
        {2, "mnuViewSortKey", "ファイル名順(&N)", "", on},
        {2, "mnuViewSortKey", "フォルダ名順(&F)", "", on},
        {2, "mnuViewSortKey", "サイズ順(&S)", "", on},
        {2, "mnuViewSortKey", "更新日時順(&U)", "", on},
        {2, "mnuViewSortKey", "作成日時順(&C)", "", on},
        {2, "mnuViewSortKey", "色数順(&D)", "", on},
        {2, "mnuViewSortKey", "赤っぽさ順(&R)", "", on},
        {2, "mnuViewSortKey", "色の濃さ順(&K)", "", on},
        {2, "mnuViewSortKey", "明るさ順(&L)", "", on},
        {2, "mnuViewSortKey", "種類順(&T)", "", on},
        {2, "mnuViewSortKey", "画像幅順(&W)", "", on},
        {2, "mnuViewSortKey", "画像高さ順(&H)", "", on},
        {1, "mnuViewPart", "-", "", on},
        {1, "mnuViewReset", "最新の情報に更新(&R)", "F5", on},
        {0, "mnuTool", "ツール(&T)", "", on},
        {1, "mnuEditFileSearch", "ファイル検索(&F)...", "", on},
        {1, "mnuEditSearch", "キーワード検索(&W)...", "", on},
        {1, "mnuEditPicSearch", "画像検索(&P)...", "", on},
        {1, "mnuToolPart3", "-", "", on},
        {1, "mnuToolRename", "名前の一括変更(&N)...", "", on},
        {1, "mnuToolPicConv", "画像の一括変換(&C)...", "", on},
        {1, "mnuToolHtml", "HTML作成(&H)...", "", on},
        {1, "mnuToolPart1", "-", "", on},
        {1, "mnuToolDB", "データベース(&D)", "", on},
        {2, "mnuToolDBMemoWrite", "メモの書き出し(&M)", "", on},
        {2, "mnuToolDBPart1", "-", "", on},
        {2, "mnuDBBackup", "データベースの書き出し(&W)", "", on},
        {2, "mnuDBRollback", "データベースの読み込み(&O)", "", on},
        {2, "mnuDBRestore", "データベースの最適化(&R)", "", on},
        {1, "mnuToolPart", "-", "", on},
        {1, "mnuToolKeyWord", "キーワードの設定(&K)...", "", on},
        {1, "mnuToolProgram", "ソフトウェア設定(&V)...", "", on},
        {1, "mnuToolPicType", "ファイルタイプの設定(&F)...", "", on},
        {1, "mnuToolPart2", "-", "", on},
        {1, "mnuToolOption", "オプション(&O)...", "", on},
        {0, "mnuHelp", "ヘルプ(&H)", "", on},
        {1, "mnuHelpTopic", "トピックの検索(&H)", "", on},
        {1, "mnuHelpSuport", "サポートページを開く(&W)", "", on},
        {1, "mnuHelpPart0", "-", "", on},
        {1, "mnuFileDataBase", "データベース情報(&D)", "", on},
        {1, "mnuHelpPart1", "-", "", on},
        {1, "mnuVersion", "バージョン情報(&V)", "", on},
        {0, "mnuPopup", "ポップアップメニュー", "", on},
        {1, "mnuProg0", "", "", on},
        {2, "mnuWinProg", "", "", on},
        {1, "mnuProg", "", "", on},
        {1, "mnuPart1", "-", "", on},
        {1, "mnuPopupSendto", "送る(&T)", "", on},
        {2, "mnuSendto", "", "", on},
        {1, "mnuPart4", "-", "", on},
        {1, "mnuPopupFileSearch", "ファイル検索(&F)...", "", on},
        {1, "mnuPopupSearch", "キーワード検索(&K)...", "", on},
        {1, "mnuPopupPicSearch", "画像検索(&P)...", "", on},
        {1, "mnuPart2", "-", "", on},
        {1, "mnuPopupSumnailRead", "ファイルの再調査(&S)", "", on},
        {1, "mnuPopupKeyWord", "キーワードの編集(&Y)...", "", on},
        {1, "mnuPopupMemo", "メモの編集(&E)...", "", on},
        {1, "mnuPopupTitle", "タイトル入力(&L)...", "", off},
        {1, "mnuPart3", "-", "", on},
        {1, "mnuPopupDelete", "削除(&D)", "", on},
        {1, "mnuPopupRename", "名前の変更(&M)...", "", on},
        {1, "mnuPart5", "-", "", on},
        {1, "mnuPopupWallPaper", "壁紙に設定(&W)", "", on},
        {2, "mnuPopupWallPaperNormal", "元の大きさ(&N)", "", on},
        {2, "mnuPopupWallPaperAspect", "スクリーンに合わせる(&A)", "", on},
        {2, "mnuPopupWallPaperFitt", "縦横比を固定しないで合わせる(&F)", "", on},
        {1, "mnuPopupClipboardCopy", "画像をクリップボードにコピー(&C)", "", on},
        {1, "mnuPart6", "-", "", on},
        {1, "mnuPopupPropaty", "プロパティ(&R)", "", on},
        {0, "mnuPopup2", "ポップアップメニュー2", "", on},
        {1, "mnuPopup2Prog", "", "", on},
        {1, "mnuPopup2Part1", "-", "", on},
        {1, "mnuPopup2Sort", "アイコンの整列(&I)", "", on},
        {2, "mnuPopup2SortKey", "", "", on},
        {1, "mnuPopup2Part2", "-", "", on},
        {1, "mnuPopup2FileSearch", "ファイル検索(&F)...", "", on},
        {1, "mnuPopup2Search", "キーワード検索(&K)...", "", on},
        {1, "mnuPopup2Part3", "-", "", on},
        {1, "mnuPopup2Reset", "最新の情報に更新(&R)", "", on},
        {0, "mnuPopup3", "ポップアップメニュー3", "", on},
        {1, "mnuPopupCopy", "コピー(&C)", "", on},
    };
    // With every dialog's entry point filled (an empty one disables its items).
    DialogFakes dialogs;
    // Brings the enabled flags in line with the filled entry points, so it has to run while the
    // fakes are alive and before the tree is read.
    W().UpdateDialogItems();
    const std::vector<MenuRow> rows = MenuTree(W());
    // Stops the test on a different count, because the loop below indexes expected with positions
    // taken from rows and could run past its end.
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], expected[i]) << "row " << i;
    // The separators are drawn as lines.
    for (QAction* a : W().findChildren<QAction*>()) {
        // No text beside the line.
        if (a->isSeparator()) {
            // Walk writes "-" for a separator whatever its text is, so the table above cannot
            // notice a stray caption. This check can.
            EXPECT_TRUE(a->text().isEmpty()) << a->objectName().toStdString();
        }
    }
}

// The popup menus hang in the menu bar like the others and are only hidden there by MenuInit. The
// first loop checks that they start visible, so the hiding is shown to come from that call.
TEST_F(Menus, MenuInitHidesThePopupHeadersAndCopiesTheTwelveSortCaptions)
{
    for (QMenu* m : {W().mnuPopup, W().mnuPopup2, W().mnuPopup3}) EXPECT_TRUE(m->menuAction()->isVisible());
    W().MenuInit();
    for (QMenu* m : {W().mnuPopup, W().mnuPopup2, W().mnuPopup3}) EXPECT_FALSE(m->menuAction()->isVisible());
    for (QMenu* m : {W().mnuFile, W().mnuEdit, W().mnuView, W().mnuTool, W().mnuHelp})
        EXPECT_TRUE(m->menuAction()->isVisible());
    ASSERT_EQ(W().mnuPopup2SortKey.size(), 12u);
    // The order inside the menu is checked against the vector as well, since the position in
    // mnuPopup2SortKey is also the number of the sort key.
    const QList<QAction*> inMenu = W().mnuPopup2Sort->actions();
    ASSERT_EQ(inMenu.size(), 12);
    for (size_t i = 0; i < 12; ++i) {
        EXPECT_EQ(W().mnuPopup2SortKey[i]->text(), W().mnuViewSortKey[i]->text()) << i;
        EXPECT_EQ(inMenu[static_cast<int>(i)], W().mnuPopup2SortKey[i]);
        EXPECT_EQ(W().mnuPopup2SortKey[i]->objectName(), "mnuPopup2SortKey");
    }
    // A second run loads nothing more.
    W().MenuInit();
    EXPECT_EQ(W().mnuPopup2Sort->actions().size(), 12);
}

// The ticked item of each sort menu, -1 when none or more than one.
static std::pair<int, int> Ticks(fomKavrel& w)
{
    // Returns the position of the ticked item, which equals its sort key. Callers can thus compare
    // the pair with {key, key}, and a match proves exactly one tick in each menu.
    auto tick = [](const std::vector<QAction*>& items) {
        int at = -1, n = 0;
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i]->isChecked()) at = static_cast<int>(i), ++n;
        return n == 1 ? at : -1;
    };
    return {tick(w.mnuViewSortKey), tick(w.mnuPopup2SortKey)};
}

// Choosing the current key flips the order between 0 (ascending) and 1 (descending), and choosing
// another key starts at 0. Both menus act on the same list state, so a click in one also reverses
// a sort made in the other.
TEST_F(Menus, SortSameKeyReversesAnotherKeySortsAscendingBothMenusTickOne)
{
    W().MenuInit();
    ctlPicList& list = *W().ctlPicList;
    // The steps build on each other, so the test is only meaningful from key 0, ascending.
    ASSERT_EQ(list.SortKey(), 0);
    ASSERT_EQ(list.SortOrder(), 0);
    struct Step {
        std::function<void()> act;
        int key, order;
    };
    // Each step continues from the one before. Key 2 is chosen four times and goes 0, 1, 0, 1. Key
    // 11 is then chosen while the order is 1 and must come out as 0, which shows that a change of
    // key drops the descending order.
    const Step steps[] = {
        {[&] { W().mnuViewSortKey[2]->trigger(); }, 2, 0},
        {[&] { W().mnuViewSortKey[2]->trigger(); }, 2, 1},
        {[&] { W().mnuPopup2SortKey[2]->trigger(); }, 2, 0},
        {[&] { W().mnuPopup2SortKey[2]->trigger(); }, 2, 1},
        {[&] { W().mnuPopup2SortKey[11]->trigger(); }, 11, 0},
        {[&] { W().mnuViewSortKey[0]->trigger(); }, 0, 0},
    };
    for (const Step& s : steps) {
        s.act();
        EXPECT_EQ(list.SortKey(), s.key);
        EXPECT_EQ(list.SortOrder(), s.order) << "key " << s.key;
        EXPECT_TRUE(list.Sorted());
        EXPECT_EQ(Ticks(W()), std::make_pair(s.key, s.key));
    }
}

// MenuInit has to end on the stored key in ascending order whatever the list held before, unlike a
// click, which would reverse a list already on that key.
TEST_F(Menus, MenuInitSortsByTheStoredKeyAscending)
{
    struct Case {
        int32_t stored, listKey, listOrder, key;
    };
    // The stored key last used descending, the list already on it either way, another key, and
    // a stored key that names no sort key.
    const Case cases[] = {{5, 5, 1, 5}, {5, 5, 0, 5}, {7, 0, 1, 7}, {12, 3, 1, 0}, {-1, 0, 0, 0}};
    // With {5, 5, 0, 5} a plain click on key 5 would give order 1, yet 0 is expected. Keys run
    // from 0 to 11, so the stored 12 and -1 both fall back to key 0.
    for (const Case& c : cases) {
        // A new window for each case keeps ticks and list state from carrying over.
        fomKavrel w;
        w.ctlPicList->SetSortKey(c.listKey);
        w.ctlPicList->SetSortOrder(c.listOrder);
        // Settings is shared by all windows, so the stored key is written for each case, and
        // before the MenuInit call that applies it.
        Settings.ViewSortKey = c.stored;
        w.MenuInit();
        EXPECT_EQ(w.ctlPicList->SortKey(), c.key) << "stored " << c.stored;
        EXPECT_EQ(w.ctlPicList->SortOrder(), 0) << "stored " << c.stored;
        EXPECT_TRUE(w.ctlPicList->Sorted());
        EXPECT_EQ(Ticks(w), std::make_pair(c.key, c.key));
    }
}

TEST_F(Menus, SortOrdersTheListedFiles)
{
    const int32_t did = Folder("sort");
    // The files are made in the order b, a, c, so the order of creation cannot pass for a sort by
    // name. The widths 30, 10 and 20 differ too.
    Picture("sort\\b.png", 30, 10, qRgb(0, 0, 200), qRgb(0, 0, 200));
    Picture("sort\\a.png", 10, 10, qRgb(0, 0, 200), qRgb(0, 0, 200));
    Picture("sort\\c.png", 20, 10, qRgb(0, 0, 200), qRgb(0, 0, 200));
    W().MenuInit();
    W().ctlPicList->AddDir(did);
    // Joins the names in list order with a space after each one, which is why the expected strings
    // end in a space.
    auto names = [&] {
        std::string s;
        for (int32_t i = 0; i < W().ctlPicList->ItemCount; ++i) s += W().ctlPicList->Item(i).ItemName + " ";
        return s;
    };
    EXPECT_EQ(names(), "a.png b.png c.png ");
    // Key 0 is already active and ascending after MenuInit, so the first trigger reverses the list
    // and the second restores it.
    W().mnuViewSortKey[0]->trigger();
    EXPECT_EQ(names(), "c.png b.png a.png ");
    W().mnuViewSortKey[0]->trigger();
    EXPECT_EQ(names(), "a.png b.png c.png ");
}

// ====================================================================== toolbar

TEST_F(Toolbar, TooltipsAndPictures)
{
    // In the order of cmdButton: the tip at position i belongs to button i, 17 in all. A new
    // button needs a tip at the same place.
    const char* tips[] = {"予約中止",       "削除",           "キーワード編集",   "メモの編集",
                          "プロパティ",     "ファイル検索",   "キーワード検索",   "画像検索",
                          "名前の一括変更", "画像の一括変換", "HITML作成",        "印刷",
                          "キーワードの設定", "ソフトウェアの設定", "ファイルタイプの設定", "オプション",
                          "ヘルプ"};
    for (int i = 0; i < kButtonCount; ++i) {
        QToolButton* b = W().cmdButton[static_cast<size_t>(i)];
        EXPECT_EQ(b->toolTip().toStdString(), tips[i]) << i;
        EXPECT_EQ(b->size(), QSize(24, 24)) << i;
        EXPECT_EQ(b->iconSize(), QSize(16, 16));
        EXPECT_FALSE(b->icon().isNull()) << i;
    }
    EXPECT_EQ(W().picLogo->size(), QSize(100, 24));
}

// Buttons are 24 wide and come in groups of 5, 3, 4, 4 and 1 with a gap of 8 between groups. A
// group that does not fit moves to the next row as a whole. The logo is 100 wide, so its left edge
// is the window width less 100, and it takes a row of its own when the last group leaves it no
// room.
TEST_F(Toolbar, GroupsWrapWholeAndTheLogoKeepsToTheRightEnd)
{
    struct Case {
        int width;
        std::vector<QPoint> buttons;
        QPoint logo;
        int tray;
    };
    // Adds n button positions, 24 apart, starting at x on the row whose top is y.
    auto row = [](std::vector<QPoint>& v, int x, int y, int n) {
        for (int i = 0; i < n; ++i) v.push_back({x + 24 * i, y});
    };
    std::vector<Case> cases;
    {
        Case c{800, {}, {700, 0}, 24};
        // The starts follow from the group widths: 5 * 24 + 8 = 128, then 128 + 72 + 8 = 208, 208
        // + 96 + 8 = 312 and 312 + 96 + 8 = 416. One row gives a tray height of 24.
        row(c.buttons, 0, 0, 5), row(c.buttons, 128, 0, 3), row(c.buttons, 208, 0, 4), row(c.buttons, 312, 0, 4);
        row(c.buttons, 416, 0, 1);
        cases.push_back(c);
    }
    {
        Case c{300, {}, {200, 48}, 72};
        // The third group would end at 208 + 96 = 304, past 300, so it opens row two. The last
        // group ends there at 232, beyond the logo's left edge of 200, so the logo drops to a
        // third row and the tray becomes 72 high.
        row(c.buttons, 0, 0, 5), row(c.buttons, 128, 0, 3), row(c.buttons, 0, 24, 4), row(c.buttons, 104, 24, 4);
        row(c.buttons, 208, 24, 1);
        cases.push_back(c);
    }
    {
        // Too narrow for the first group: it stays on row 0; every other group takes a row.
        Case c{50, {}, {-50, 120}, 144};
        // The logo stays aligned to the right edge even when that makes its position negative: 50
        // - 100 = -50. Five rows of buttons and one for the logo make 6 * 24 = 144.
        row(c.buttons, 0, 0, 5), row(c.buttons, 0, 24, 3), row(c.buttons, 0, 48, 4), row(c.buttons, 0, 72, 4);
        row(c.buttons, 0, 96, 1);
        cases.push_back(c);
    }
    {
        // The last group ends at 440 (with the gap 448): the logo fits beside it at 548.
        Case c{548, {}, {448, 24}, 48};
        // At 548 the logo's left edge is 448, exactly the end of the last group plus its gap, and
        // it is expected on the second row.
        row(c.buttons, 0, 0, 5), row(c.buttons, 128, 0, 3), row(c.buttons, 208, 0, 4), row(c.buttons, 312, 0, 4);
        row(c.buttons, 416, 0, 1);
        c.logo = {448, 24};
        cases.push_back(c);
        Case d = c;
        // One pixel more puts the logo at 449, past the gap, and it shares the first row again.
        // The pair 548 and 549 pins the comparison to the pixel.
        d.width = 549;
        d.logo = {449, 0};
        d.tray = 24;
        cases.push_back(d);
    }
    for (const Case& c : cases) {
        // The widths go down and then up again on one window, so wrapped rows also have to fold
        // back.
        Inner(c.width, 600);
        for (int i = 0; i < kButtonCount; ++i)
            EXPECT_EQ(W().cmdButton[static_cast<size_t>(i)]->pos(), c.buttons[static_cast<size_t>(i)])
                << "width " << c.width << " button " << i;
        EXPECT_EQ(W().picLogo->pos(), c.logo) << "width " << c.width;
        EXPECT_EQ(Geo(W().picTray), QRect(0, 0, c.width, c.tray)) << "width " << c.width;
        // Everything below the tray starts under it.
        EXPECT_EQ(W().cmdPanel->y(), c.tray);
        EXPECT_EQ(W().picSprit->y(), c.tray);
    }
}

// A width of 0 must leave the horizontal layout as it was; otherwise the groups would wrap one by
// one and the tray would grow.
TEST_F(Toolbar, WidthZeroLaysOutNothing)
{
    Inner(300, 400);
    std::vector<QRect> before;
    // Both passes collect the widgets in the same order, the client's direct children, then the
    // buttons, then the logo, so equal positions in the two lists mean the same widget.
    for (QWidget* w : W().picClient->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) before.push_back(Geo(w));
    for (QToolButton* b : W().cmdButton) before.push_back(Geo(b));
    before.push_back(Geo(W().picLogo));
    Inner(0, 400);
    std::vector<QRect> after;
    for (QWidget* w : W().picClient->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) after.push_back(Geo(w));
    for (QToolButton* b : W().cmdButton) after.push_back(Geo(b));
    after.push_back(Geo(W().picLogo));
    // Only the heights follow the height; nothing moves sideways and no row wraps.
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i].x(), before[i].x()) << i;
        EXPECT_EQ(after[i].width(), before[i].width()) << i;
    }
    // Still the three rows that the width of 300 gave.
    EXPECT_EQ(W().picTray->height(), 72);
}

// The button's menu command counted, and optionally moving the focus away as a dialog would.
struct CommandSpy {
    int runs = 0;
    QMetaObject::Connection c;
    // The lambda keeps a pointer to this object, so a spy must stay where it was built. The
    // optional action is copied into the connection and runs after the count.
    CommandSpy(QAction* a, std::function<void()> also = {})
    {
        c = QObject::connect(a, &QAction::triggered, [this, also] {
            ++runs;
            if (also) also();
        });
    }
    // The actions outlive the spies, and a connection left behind would count into a destroyed
    // object.
    ~CommandSpy() { QObject::disconnect(c); }
};

// The toolbar reacts to the press, not to a full click, and to any of the three mouse buttons
// tried. The menu item's enabled flag alone decides whether anything happens.
TEST_F(Toolbar, AButtonRunsItsMenuOnThePressOnlyWhileTheMenuIsEnabled)
{
    WindowFor(800, 600);
    // The commands behind the buttons open their dialogs: each is closed as it shows.
    QTimer closer;
    // A modal dialog runs its own event loop inside mousePress, which returns only once the dialog
    // closes. Timers still fire in that loop, so this one can close it; between dialogs there is
    // no modal widget and the tick does nothing.
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget* w = QApplication::activeModalWidget()) w->close();
    });
    closer.start(5);
    for (int i = 0; i < kButtonCount; ++i) {
        QAction* menu = W().ButtonMenu(i);
        ASSERT_NE(menu, nullptr) << i;
        ASSERT_EQ(menu->objectName().toStdString(), kButtonMenus[static_cast<size_t>(i)]);
        QToolButton* b = W().cmdButton[static_cast<size_t>(i)];
        // Saved and put back at the end of the round, because the check after the loop relies on
        // the delete item's starting state.
        const bool wasEnabled = menu->isEnabled();
        menu->setEnabled(true);
        CommandSpy spy(menu);
        QTest::mousePress(b, Qt::LeftButton);
        EXPECT_EQ(spy.runs, 1) << "button " << i << " runs on the press";
        QTest::mouseRelease(b, Qt::LeftButton);
        EXPECT_EQ(spy.runs, 1) << "button " << i << " runs nothing on the release";
        QTest::mousePress(b, Qt::RightButton);
        QTest::mouseRelease(b, Qt::RightButton);
        QTest::mousePress(b, Qt::MiddleButton);
        QTest::mouseRelease(b, Qt::MiddleButton);
        // One run from the left button and one each from the right and the middle make three.
        EXPECT_EQ(spy.runs, 3) << "button " << i << " runs on any mouse button";
        menu->setEnabled(false);
        QTest::mousePress(b, Qt::LeftButton);
        QTest::mouseRelease(b, Qt::LeftButton);
        EXPECT_EQ(spy.runs, 3) << "button " << i << " does nothing while its menu is disabled";
        menu->setEnabled(wasEnabled);
    }
    // The delete button as the window starts: its menu is disabled.
    CommandSpy del(W().mnuFileDelete);
    // Position 1 is the delete button. Nothing is enabled by hand here, so the click meets the
    // menu as the window left it.
    QTest::mouseClick(W().cmdButton[1], Qt::LeftButton);
    EXPECT_EQ(del.runs, 0);
}

// A press records in FocusCtl who had the focus, runs the command and then gives the focus back.
// The values seen here are 1 for the folder tree, 2 for the picture list, 3 for the viewer and 0
// for none of them. GetFocusCtl works from the current focus, while FocusCtl keeps the recorded
// one.
TEST_F(Toolbar, TheFocusGoesBackToThePaneOrViewerThatHadIt)
{
    WindowFor(800, 600);
    // The command takes the focus as a dialog would; afterwards it is back.
    W().mnuFileKeyEdit->setEnabled(true);
    // Moving the focus to the splitter inside the command matters: without it the pane might
    // simply have kept the focus, and the checks below would prove nothing.
    CommandSpy spy(W().mnuFileKeyEdit, [&] { W().picSprit->setFocus(); });
    QToolButton* b = W().cmdButton[2];

    W().ctlFolderList->setFocus();
    ASSERT_TRUE(W().ctlFolderList->IsForcus());
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(spy.runs, 1);
    EXPECT_EQ(W().FocusCtl, 1);
    EXPECT_TRUE(W().ctlFolderList->DrawingSurface()->hasFocus());
    EXPECT_EQ(W().GetFocusCtl(), 1);

    W().ctlPicList->picPicList->setFocus();
    ASSERT_TRUE(W().ctlPicList->IsForcus());
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(spy.runs, 2);
    EXPECT_EQ(W().FocusCtl, 2);
    EXPECT_TRUE(W().ctlPicList->picPicList->hasFocus());
    EXPECT_EQ(W().GetFocusCtl(), 2);

    // Neither pane: the viewer when it is shown, else none.
    W().lblDirName->setFocusPolicy(Qt::StrongFocus);
    // The label serves as a focus holder that is neither pane, so GetFocusCtl gives 0 and the
    // choice falls to the viewer.
    W().lblDirName->setFocus();
    ASSERT_EQ(W().GetFocusCtl(), 0);
    viewer_.visible = true;
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(W().FocusCtl, 3);
    ASSERT_FALSE(viewer_.calls.empty());
    EXPECT_EQ(viewer_.calls.back().kind, "SetFocus");
    viewer_.visible = false;
    // Emptied so that the check after the next click speaks for that click alone.
    viewer_.calls.clear();
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(W().FocusCtl, 0);
    EXPECT_TRUE(viewer_.calls.empty());
    // One run for each of the four clicks, so handing back the focus does not run the command
    // again.
    EXPECT_EQ(spy.runs, 4);

    // A disabled pane does not count as focused.
    W().ctlPicList->picPicList->setFocus();
    W().ctlPicList->SetEnabled(false);
    EXPECT_NE(W().GetFocusCtl(), 2);
    W().ctlPicList->SetEnabled(true);
}

TEST_F(Toolbar, TheTrayNeverKeepsTheFocus)
{
    WindowFor(800, 600);
    W().ctlPicList->picPicList->setFocus();
    W().picTray->setFocus();
    // Queued events run first, so a tray that passes the focus on with a delay is judged by its
    // final state.
    QApplication::processEvents();
    EXPECT_FALSE(W().picTray->hasFocus());
    // A disabled widget cannot hold the focus in Qt, so this makes sure the tray did not get rid
    // of it by staying disabled.
    EXPECT_TRUE(W().picTray->isEnabled());
}

TEST_F(Toolbar, CancelButtonEmptiesTheQueueThatWritesTheCaption)
{
    // Stands in for the file catalogue with three known files and an analysis that returns 0 at
    // once, so no real pictures are read.
    SumnailCatalogueStandIn catalogue;
    catalogue.busy = false;
    for (int32_t fid = 1; fid <= 3; ++fid) catalogue.files[fid] = {"X:\\photos\\p" + std::to_string(fid) + ".jpg", -1, -1};
    catalogue.analize = [](int32_t) { return 0; };
    SetSumnailCatalogue(&catalogue);
    ctlSumCtrl& queue = W().ctlPicList->SumCtrl();
    // With no worker threads and the timer stopped, the queue advances only when the test calls
    // timBackGround_Timer itself.
    queue.SetWorkerThreads(0);
    queue.timBackGround.stop();
    WindowFor(800, 600);

    // With nothing queued the button does nothing: its menu is disabled.
    EXPECT_FALSE(W().mnuFileCancel->isEnabled());
    EXPECT_EQ(W().Caption(), "Kavrel");
    QTest::mouseClick(W().cmdButton[0], Qt::LeftButton);
    EXPECT_EQ(W().Caption(), "Kavrel");

    for (int32_t fid = 1; fid <= 3; ++fid) queue.SumnailSet(fid, 0);
    // Stopped again after the requests were queued, so that the tick below is the only one.
    queue.timBackGround.stop();
    queue.timBackGround_Timer();
    // The caption names the file by its host path.
    EXPECT_EQ(W().Caption(), "Kavrel  予約数：3件 － " + x_.Host("photos/p1.jpg"));
    EXPECT_EQ(W().windowHandle()->title().toStdString(), "Kavrel  予約数：3件 － " + x_.Host("photos/p1.jpg"));
    EXPECT_TRUE(W().mnuFileCancel->isEnabled());
    EXPECT_EQ(W().MousePointer(), vbArrowHourglass);

    // The list gets the focus first, so the click also shows that the cancel button returns it
    // there.
    W().ctlPicList->picPicList->setFocus();
    QTest::mouseClick(W().cmdButton[0], Qt::LeftButton);
    // The queue keeps three waiting lists, 0 to 2, and cancelling has to empty them all.
    EXPECT_EQ(queue.Waiting(0) + queue.Waiting(1) + queue.Waiting(2), 0);
    EXPECT_EQ(catalogue.yoyakuCount, 0);
    EXPECT_TRUE(W().ctlPicList->picPicList->hasFocus());
    // The next tick finds nothing: the caption and the menu are back.
    queue.timBackGround_Timer();
    EXPECT_EQ(W().Caption(), "Kavrel");
    EXPECT_FALSE(W().mnuFileCancel->isEnabled());
    // Only file 1 was handled, by the first tick. Files 2 and 3 were dropped by the cancel and did
    // not reach the analysis.
    EXPECT_EQ(catalogue.analysed, std::vector<int32_t>{1});
    // The catalogue is a local object, so it is unregistered before it goes out of scope and
    // leaves a dangling pointer.
    SetSumnailCatalogue(nullptr);
}

// ====================================================================== layout

TEST_F(Layout, At800x600)
{
    WindowFor(800, 600);
    EXPECT_EQ(W().picTray->height(), 24);
    EXPECT_EQ(Geo(W().cmdPanel), QRect(0, 24, 168, 559));
    // Inset by 3 on each side of the panel: 168 - 6 = 162 wide and 559 - 6 = 553 high.
    EXPECT_EQ(Geo(W().ctlFolderList), QRect(3, 27, 162, 553));
    EXPECT_EQ(Geo(W().picSprit), QRect(168, 24, 9, 559));
    EXPECT_EQ(Geo(W().lblDirName), QRect(177, 24, 623, 18));
    // The folder label ends at 24 + 18 = 42 and a gap of 2 follows, so the list starts at 44 and
    // runs to the status line at 583.
    EXPECT_EQ(Geo(W().ctlPicList), QRect(177, 44, 623, 539));
    EXPECT_EQ(Geo(W().lblStatus[0]), QRect(0, 583, 177, 17));
    // The first field ends where the splitter does, at 177. The fields are one pixel apart, and
    // the last one takes the width that remains.
    EXPECT_EQ(Geo(W().lblStatus[1]), QRect(178, 583, 193, 17));
    EXPECT_EQ(Geo(W().lblStatus[2]), QRect(372, 583, 428, 17));
}

// The tray of 24 and the status line of 17 need 41 pixels. At that height or below nothing is left
// for the panes, so the vertical values of the last larger size stay, while widths still follow
// the window.
TEST_F(Layout, AWindowNoTallerThanTheBarsKeepsTheVerticalPositions)
{
    Inner(800, 600);
    const QWidget* tall[] = {W().cmdPanel, W().ctlFolderList, W().picSprit, W().lblDirName, W().ctlPicList,
                             W().lblStatus[0], W().lblStatus[2]};
    std::vector<QRect> before;
    for (const QWidget* w : tall) before.push_back(Geo(w));
    for (int h : {41, 30}) {
        Inner(700, h);
        for (size_t i = 0; i < before.size(); ++i) {
            EXPECT_EQ(Geo(tall[i]).y(), before[i].y()) << "height " << h << " control " << i;
            EXPECT_EQ(Geo(tall[i]).height(), before[i].height()) << "height " << h << " control " << i;
        }
        // The widths use the new 700: 700 - 372 = 328 here and 700 - 177 = 523 for the list.
        EXPECT_EQ(W().lblStatus[2]->width(), 328);
        EXPECT_EQ(W().ctlPicList->width(), 523);
    }
    // One pixel more and everything follows the height again.
    Inner(700, 42);
    // 42 - 41 leaves one pixel for the panel, and the status line sits at 42 - 17 = 25.
    EXPECT_EQ(Geo(W().cmdPanel), QRect(0, 24, 168, 1));
    EXPECT_EQ(W().lblStatus[0]->y(), 25);
}

// The splitter's left edge is held between 60 and the window width less 39, which is its own 9
// plus 30 for the list. In a window too narrow for both limits the lower one wins.
TEST_F(Layout, TheSplitterKeepsItsLimits)
{
    struct Case {
        int width;
        double x; // SpritMove's argument; NaN: only the window's width changes
        int left;
    };
    // NaN marks a case without a move. It does not compare equal even to itself, hence the isnan
    // test in the loop.
    const double none = std::nan("");
    // Width 150 pulls the splitter from 168 back to 150 - 39 = 111. At 80 the upper limit would be
    // 41, so 60 holds. Halves go to the even number: 168.5 becomes 168 and 169.5 becomes 170. At
    // 800 the upper limit is 761, so 762 and 3000 both stop there.
    const Case cases[] = {
        {800, 168, 168}, {150, none, 111}, {80, none, 60}, {800, 40, 60}, {800, 168.5, 168},
        {800, 169.5, 170}, {800, 761, 761}, {800, 762, 761}, {800, 3000, 761},
    };
    for (const Case& c : cases) {
        Inner(c.width, 600);
        if (!std::isnan(c.x)) W().SpritMove(c.x);
        const int a = c.left;
        // The other positions hang on this one value: the panel is as wide as the splitter's left
        // edge, the tree 6 less, and the right side starts 9 further on.
        EXPECT_EQ(W().picSprit->x(), a) << "width " << c.width << " x " << c.x;
        EXPECT_EQ(W().cmdPanel->width(), a);
        EXPECT_EQ(W().ctlFolderList->width(), a - 6);
        EXPECT_EQ(W().ctlPicList->x(), a + 9);
        EXPECT_EQ(W().lblDirName->x(), a + 9);
        // The right side has a width only when the window reaches past the splitter. At 80 that
        // leaves 80 - 60 - 9 = 11 pixels.
        if (c.width > a + 9) {
            EXPECT_EQ(W().ctlPicList->width(), c.width - a - 9);
            EXPECT_EQ(W().lblDirName->width(), c.width - a - 9);
        }
    }
    // At 168 in an 800 window: list and label from 177, 623 wide.
    Inner(800, 600);
    W().SpritMove(168);
    EXPECT_EQ(Geo(W().ctlPicList), QRect(177, 44, 623, 539));
    EXPECT_EQ(Geo(W().lblDirName), QRect(177, 24, 623, 18));
    EXPECT_EQ(W().ctlFolderList->width(), 162);
}

TEST_F(Layout, DraggingTheSplitterStopsAt60AndLeavesNoFocusBehind)
{
    WindowFor(800, 600);
    QWidget* s = W().picSprit;
    ASSERT_EQ(s->x(), 168);
    // The left button pressed 4 pixels into the splitter, moved 50 to the right.
    QTest::mousePress(s, Qt::LeftButton, Qt::NoModifier, QPoint(4, 100));
    EXPECT_TRUE(s->hasFocus()) << "a click gives the splitter the focus";
    // A move event names no button of its own and reports the held ones separately, so the left
    // button goes into the second argument. The position is relative to the splitter: 54 less the
    // 4 where it was grabbed moves it by 50, from 168 to 218.
    QMouseEvent move(QEvent::MouseMove, QPointF(54, 100), s->mapToGlobal(QPointF(54, 100)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(s, &move);
    EXPECT_EQ(s->x(), 218);
    EXPECT_EQ(W().ctlPicList->x(), 227);
    // Moving with the right button too does nothing.
    QMouseEvent both(QEvent::MouseMove, QPointF(30, 100), s->mapToGlobal(QPointF(30, 100)), Qt::NoButton,
                     Qt::LeftButton | Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(s, &both);
    // With the left button alone this position would have given 218 + 30 - 4 = 244.
    EXPECT_EQ(s->x(), 218);
    // Far to the left, then released there.
    QMouseEvent far(QEvent::MouseMove, QPointF(-500, 100), s->mapToGlobal(QPointF(-500, 100)), Qt::NoButton,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(s, &far);
    // 218 - 500 - 4 lies far below zero, so the lower limit of 60 applies during the drag and not
    // only on release.
    EXPECT_EQ(s->x(), 60);
    QTest::mouseRelease(s, Qt::LeftButton, Qt::NoModifier, QPoint(-400, 100));
    EXPECT_EQ(s->x(), 60);
    EXPECT_EQ(W().cmdPanel->width(), 60);
    EXPECT_EQ(W().ctlFolderList->width(), 54);
    EXPECT_EQ(W().ctlPicList->x(), 69);
    // The list gains what the tree gave up: 800 - 60 - 9 = 731.
    EXPECT_EQ(W().ctlPicList->width(), 731);
    EXPECT_FALSE(s->hasFocus()) << "the splitter keeps no focus after the release";
    // Losing the focus must not leave the splitter disabled, or it could not be dragged a second
    // time.
    EXPECT_TRUE(s->isEnabled());
}

// Saves pictures of the filled window for a person to look at. The checks only cover that the
// files were written and that the sizes are right.
TEST_F(Layout, GrabsWithBothPanesFilled)
{
    const int32_t did = Folder("photos");
    // Four colour pairs repeat over the 14 files, while widths grow from 80 to 210 and heights
    // cycle through 60, 80 and 100, so neighbouring thumbnails are easy to tell apart.
    const QRgb colours[][2] = {{qRgb(220, 40, 40), qRgb(250, 200, 60)}, {qRgb(40, 120, 220), qRgb(120, 220, 250)},
                               {qRgb(40, 160, 60), qRgb(200, 240, 120)}, {qRgb(120, 60, 160), qRgb(240, 160, 220)}};
    for (int i = 0; i < 14; ++i) {
        const auto& c = colours[i % 4];
        Picture("photos\\写真" + std::to_string(100 + i) + ".png", 80 + i * 10, 60 + (i % 3) * 20, c[0], c[1]);
    }
    Folder("photos\\旅行");
    // The folders and pictures have to exist before the tree and the list read them, and the sort
    // state has to be set before the list is filled.
    W().ctlFolderList->Init();
    W().MenuInit();
    W().ctlPicList->AddDir(did);
    // Each file is analysed directly here, so the grab does not depend on background work having
    // finished.
    for (int32_t i = 0; i < W().ctlPicList->ItemCount; ++i) FL_PicAnalize(W().ctlPicList->Item(i).FID);
    W().ctlPicList->YoyakuClear();
    W().ctlPicList->SortRefresh();
    // The texts the list's status event will bring, so that the labels show in the picture.
    W().lblDirName->setText(QString::fromStdString(x_.Win("photos")));
    W().lblStatus[0]->setText(QStringLiteral("14 個のﾌｧｲﾙ"));
    W().lblStatus[1]->setText(QStringLiteral("写真100.png"));
    W().lblStatus[2]->setText(QStringLiteral("2,345 Byte  80 x 60"));
    W().ctlPicList->picPicList->setFocus();
    for (const auto& [w, h, name] : {std::tuple{800, 600, "mainwin-800x600"}, std::tuple{300, 400, "mainwin-300x400"}}) {
        WindowFor(w, h);
        // The size has just changed, so the list is drawn again and pending events run before the
        // grab.
        W().ctlPicList->ListView();
        QApplication::processEvents();
        const QImage shot = W().grab().toImage();
        ASSERT_TRUE(shot.save(ShotPath(name)));
        // The tray, the tree's panel and the list all drew something.
        EXPECT_GE(shot.height(), h);
        // WindowFor sets the size of the client area, so that is compared exactly, while the grab
        // of the whole window may be taller.
        EXPECT_EQ(W().picClient->size(), QSize(w, h));
    }
    EXPECT_EQ(W().picTray->height(), 72);
    // The limit at a width of 300 is 261, so the splitter did not have to move.
    EXPECT_EQ(W().picSprit->x(), 168);
    // The button pictures and the logo, three times as large.
    WindowFor(800, 600);
    ASSERT_TRUE(W().picTray->grab().toImage().scaled(2400, 72).save(ShotPath("mainwin-tray")));
}

// ====================================================================== seams

TEST_F(Seams, TheWindowIsWhatTheOtherFoldersReach)
{
    // The window is converted to each interface before comparing, because a base class may sit at
    // a different address inside the object.
    EXPECT_EQ(&MainWindow(), static_cast<IMainWindowSeam*>(&W()));
    EXPECT_EQ(&MainWindowStatus(), static_cast<IMainWindowStatus*>(&W()));
    EXPECT_EQ(PicList(), static_cast<IPicList*>(W().ctlPicList));
    EXPECT_EQ(FolderList(), static_cast<IFolderList*>(W().ctlFolderList));
    for (PictureBox* box : {&W().picTmp(), &W().picTmp2(), &W().picWhiteFileIcon()}) {
        // The work boxes are children of the window, so Qt destroys them with it, and they have to
        // stay hidden since they serve only for drawing.
        EXPECT_EQ(box->parentWidget(), &W());
        EXPECT_FALSE(box->isVisible());
    }
    EXPECT_EQ(W().picWhiteFileIcon().Picture(), WhiteFileIconPicture());
    EXPECT_EQ(W().picWhiteFileIcon().size(), QSize(32, 32));

    // Caption, pointer and cancel item as the catalogue and the queue set them.
    ShowMainWinCaption("Kavrel データベースの最適化中");
    EXPECT_EQ(W().windowHandle()->title().toStdString(), "Kavrel データベースの最適化中");
    // A file name with Qt's modified mark in it reaches the title bar whole.
    ShowMainWinCaption("Kavrel  予約数：1件 － X:\\a[*]b.jpg");
    // Qt treats [*] in a window title as the place for its modified mark and removes it from the
    // shown title. The title is read from the window handle, which holds the text after that
    // treatment.
    EXPECT_EQ(W().windowHandle()->title().toStdString(), "Kavrel  予約数：1件 － X:\\a[*]b.jpg");
    EXPECT_EQ(MainWindowStatus().Caption(), "Kavrel  予約数：1件 － X:\\a[*]b.jpg");
    MainWindowStatus().SetMousePointer(vbHourglass);
    EXPECT_EQ(W().cursor().shape(), Qt::WaitCursor);
    MainWindowStatus().SetMousePointer(vbDefault);
    EXPECT_EQ(W().MousePointer(), vbDefault);
    MainWindowStatus().SetFileCancelEnabled(true);
    EXPECT_TRUE(W().mnuFileCancel->isEnabled());
    EXPECT_EQ(MainWindowStatus().Owner(), &W());

    // Destroys the window, so W() must not be used from here on. The list and the tree then answer
    // null, while the status interface is returned by reference and needs an object behind it.
    win_.reset();
    EXPECT_EQ(PicList(), nullptr);
    EXPECT_EQ(FolderList(), nullptr);
    EXPECT_NE(&MainWindowStatus(), nullptr);
    EXPECT_EQ(MainWindowStatus().Caption(), "Kavrel") << "the stand-in answers again";
}

TEST_F(Seams, TheWorkBoxServesTheIconLoader)
{
    // An icon with a transparent half: drawn on the background colour through picTmp.
    QImage icon(16, 16, QImage::Format_ARGB32);
    // The left 8 columns become opaque blue and the right 8 stay transparent, so both drawing and
    // background show up in one row.
    icon.fill(Qt::transparent);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x) icon.setPixel(x, y, qRgba(0, 0, 255, 255));
    const std::string host = x_.Host("a.ico");
    ASSERT_TRUE(icon.save(QString::fromStdString(host), "ICO"));
    // The loader borrows picTmp and changes its background colour, so the old value is kept for
    // the comparison at the end.
    const int32_t savedBack = W().picTmp().BackColor();
    PicInfoRec rec;
    rec.PicTypeNo = 4;
    const DibHandle dib = LoadPicByType(x_.Win("a.ico"), rec, 0x0000FF); // red
    ASSERT_NE(dib, 0u);
    // The handle is the address of the bitmap header in memory. With 24 bits there is no colour
    // table, so the pixels follow directly after the 40 bytes of the header.
    const auto* h = reinterpret_cast<const BitmapInfoHeader*>(dib);
    EXPECT_EQ(h->biWidth, 16);
    EXPECT_EQ(h->biBitCount, 24);
    // Bottom-up rows of blue, green, red: left blue, right the red background.
    const auto* px = reinterpret_cast<const uint8_t*>(dib) + 40;
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[2], 0);
    // Three bytes a pixel: the last of the 16 pixels starts at byte 45. It belongs to the
    // transparent half, so blue is 0 and red is 255.
    EXPECT_EQ(px[15 * 3 + 0], 0);
    EXPECT_EQ(px[15 * 3 + 2], 255);
    // The caller owns the bitmap and returns it to the library that allocated it.
    KAVREL(PicIO_DibFree)(dib);
    EXPECT_EQ(W().picTmp().BackColor(), savedBack);
}

// The argument picks the reaction to a short drive: 0 asks whether to go on, 1 refuses with a
// message, and 2 returns 0 without showing a box. A result of 0 means go on and -1 means stop.
TEST_F(Seams, FreeSpaceCheckAsksOrRefusesWhenShort)
{
    // Room enough on the program's drive (the test folder's): no question.
    EXPECT_EQ(W().DiskFreeCheck(0), 0);
    EXPECT_EQ(W().DiskFreeCheck(1), 0);
    EXPECT_TRUE(box_.Calls().empty());
    // A catalogue folder whose file system cannot be asked counts as -1 bytes free.
    platform::host::SetEnv("KAVREL_HOME", "/proc/kavrel-nowhere");
    // The catalogue path is worked out again from the changed environment, so this has to follow
    // SetEnv and precede the checks.
    SetDataBasePath();
    box_.Answer(platform::vbNo);
    EXPECT_EQ(W().DiskFreeCheck(0), -1);
    box_.Answer(platform::vbYes);
    EXPECT_EQ(W().DiskFreeCheck(0), 0);
    // Starts at 7, a value the check does not return, so an untouched result would be noticed.
    int32_t result = 7;
    box_.Answer(platform::vbOK);
    MainWindowStatus().CheckFreeSpace(1, result);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(W().DiskFreeCheck(2), 0);
    const auto& shown = box_.Calls();
    // Three boxes: two questions from mode 0 and one refusal from mode 1. Mode 2 added none.
    ASSERT_EQ(shown.size(), 3u);
    // The space asked for is three times the size of the database plus 10485760 bytes, which is 10
    // MiB.
    const std::string need = ByteSizeText(3 * GetDataBaseSize() + 10485760);
    EXPECT_EQ(shown[0].title, "Kavrel 起動の警告");
    EXPECT_EQ(shown[0].text, "ドライブ \\ のディスク残量が不足しています。残り空き容量 " + ByteSizeText(-1) +
                                 "\r\n現在の環境で安全に利用するには " + need +
                                 " 以上の空き容量を\r\n確保することをお勧めします。\r\n\r\nKavrel の起動を続行しますか？");
    // The second button of a Yes/No box is No, so pressing Enter without reading does not continue
    // the start.
    EXPECT_EQ(shown[0].style, platform::vbYesNo | platform::vbExclamation | platform::vbDefaultButton2);
    EXPECT_EQ(shown[2].text,
              "ドライブ \\ のディスク残量が不足しているのでこの機能は使用できません。\r\n残り空き容量 " + ByteSizeText(-1));
    EXPECT_EQ(shown[2].style, platform::vbExclamation);
    EXPECT_EQ(shown[2].title, "");
}

TEST_F(Seams, TheWorkBoxServesTheClipboardCopy)
{
    const int32_t did = Folder("clip");
    ASSERT_GE(did, 0);
    Picture("clip\\a.png", 6, 4, qRgb(255, 0, 0), qRgb(0, 0, 255));
    // The copy works by file number, so the picture is first entered in the catalogue and
    // analysed.
    const int32_t fid = FL_AddFile(x_.Win("clip\\a.png"));
    ASSERT_GE(fid, 0);
    FL_PicAnalize(fid);
    ASSERT_EQ(CopyFileToClipboard(fid), 0);
    const QImage image = platform::ClipboardImage();
    ASSERT_EQ(image.size(), QSize(6, 4));
    // Opposite corners carry the two different colours, so a copy that came out upside down or
    // mirrored would not pass both checks.
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(5, 3), qRgb(0, 0, 255));
    // The window's own work box did it and is small and empty again.
    PictureBox& work = W().picTmp();
    EXPECT_EQ(&MainWindow().picTmp(), &work);
    // The box is shared with the other drawing jobs, so the copy has to give it back shrunk to 1 x
    // 1, without a picture and still hidden.
    EXPECT_EQ(work.size(), QSize(1, 1));
    EXPECT_TRUE(work.Picture().isNull());
    EXPECT_FALSE(work.isVisible());
}
