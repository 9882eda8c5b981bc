// The main window's answers to the folder tree and the picture list, driven through the real
// panes with the mouse and keys where a user would act, and through their events elsewhere.
#include "MainWinTestSupport.h"

#include "KavrelCommandSeams.h"
#include "fomPicViewer.h"
#include "modProgramCtrl.h"
#include "modFileListCtrl.h"
#include "modFolderCtrl.h"
#include "modMoveDelSub.h"
#include "modPicString.h"
#include "modPicTypeCtrl.h"
#include "modStdLib.h"
#include "modVirtualCtrl.h"
#include "modVolumeCtrl.h"

#include <QAction>
#include <QLabel>
#include <QMouseEvent>

#include <algorithm>
#include <set>

using namespace mainwin_test;

namespace {

// The commands' side, recorded.
class RecordingCommands : public IKavrelCommands {
public:
    // Records the argument along with the name, so a test can check which file the menu was built
    // for, such as "PopupMenuMake -1" for a click on no file. The three editors take no argument
    // and leave only their names.
    void PopupMenuMake(int32_t FID) override { calls.push_back("PopupMenuMake " + std::to_string(FID)); }
    void EditKeyWords() override { calls.push_back("EditKeyWords"); }
    void EditMemo() override { calls.push_back("EditMemo"); }
    void EditTitle() override { calls.push_back("EditTitle"); }
    std::vector<std::string> calls;
};

// One call of ExecPopupMenu. The menu is known by its Qt object name, and at is in global screen
// coordinates, so tests compare it with a mapToGlobal result.
struct Popup {
    std::string menu;
    QPoint at;
};

// One call of ExecFiles. Equality compares the files in order, so an expected list of launches
// fixes both the order of the launches and the order of the files inside each.
struct Launch {
    int32_t program;
    std::vector<std::string> files;
    bool operator==(const Launch&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Launch& l)
{
    os << "(" << l.program << ":";
    for (const auto& f : l.files) os << " " << f;
    return os << ")";
}

// Fixture that puts recorders in place of the window's outward calls: the commands' side, the
// popup menus and the program launches. The tests act on the panes by mouse, key or emitted
// signal, then read the recorded vectors and the state of the list, tree and window. Helpers turn
// folder and file IDs into the pixel positions a user would click.
class Panes : public MainWinTest {
protected:
    void SetUp() override
    {
        MainWinTest::SetUp();
        // A fatal assertion inside the base SetUp returns only from that function, so without this
        // check the lines below would go on to use a window that may not have been set up.
        if (HasFatalFailure()) return;
        savedCursolView_ = Settings.CursolViewFlg;
        W().SetCommands(&commands_);
        // Nothing is executed here, so no menu loop waits for a user. duringPopup_ runs while the
        // window is still inside its popup call, which lets a test act as a menu command would
        // before the window carries on.
        W().ExecPopupMenu = [this](QMenu* menu, const QPoint& at) {
            popups_.push_back({menu->objectName().toStdString(), at});
            if (duringPopup_) duringPopup_();
        };
        // Only the first n names count as passed, so n must not exceed files.size(). The returned
        // 0 is what the window sees as the launch result.
        W().ExecFiles = [this](int32_t id, const std::vector<std::string>& files, int32_t n, const std::string&) {
            launches_.push_back({id, std::vector<std::string>(files.begin(), files.begin() + n)});
            return 0;
        };
        // The pointer each time the list reports its state.
        QObject::connect(W().ctlPicList, &ctlPicList::Status, [this](const std::string&, const std::string&,
                                                                     const std::string&, const std::string&, int32_t) {
            // The pointer has to be sampled inside the signal, because by the time an operation
            // returns to the test the hourglass is already gone. The lambda is connected without a
            // receiver object, so it runs directly within the emit.
            pointersAtStatus_.push_back(W().MousePointer());
        });
    }
    void TearDown() override
    {
        // Tests switch this setting freely; the value found at SetUp goes back before the base
        // fixture is torn down.
        Settings.CursolViewFlg = savedCursolView_;
        MainWinTest::TearDown();
    }

    ctlPicList& L() { return *W().ctlPicList; }
    ctlFolderList& T() { return *W().ctlFolderList; }
    // The surface inside the list that takes the mouse and the keys. Its coordinates are offset
    // from the list control's by its own pos(), which matters when popup positions are worked out.
    QWidget* S() { return L().picPicList; }

    // A mouse event on a widget at p (its own coordinates), well apart from the one before.
    static void Send(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButton b, Qt::MouseButtons held,
                     Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        // Both the local and the global position are filled in, so handlers may use either.
        // Advancing QTest's own clock by 1000 ms for each event keeps the time rising across this
        // helper and QTest's mouse functions, and keeps two single clicks from looking like a
        // double click.
        QMouseEvent e(type, QPointF(p), w->mapToGlobal(QPointF(p)), b, held, m);
        QTest::lastMouseTimestamp += 1000;
        e.setTimestamp(static_cast<quint64>(QTest::lastMouseTimestamp));
        QApplication::sendEvent(w, &e);
    }
    static void ClickOn(QWidget* w, QPoint p, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        // Follows Qt's convention for the held buttons: a press already includes its own button, a
        // release no longer does.
        Send(w, QEvent::MouseButtonPress, p, b, b, m);
        Send(w, QEvent::MouseButtonRelease, p, b, Qt::NoButton, m);
    }
    static void DoubleClickOn(QWidget* w, QPoint p)
    {
        // sendEvent goes straight to the widget, so Qt does not make a double click out of two
        // quick presses. The whole sequence of press, release, double click and release is
        // therefore sent by hand.
        Send(w, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
        Send(w, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
        QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(p), w->mapToGlobal(QPointF(p)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
        Send(w, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
    }

    // The middle of item i's picture, checked against the list's own hit test.
    QPoint Cell(int32_t i)
    {
        // Column is i % Cols and row is i / Cols. With a column width of 100, a CellHeight of 150,
        // Cols 3 and TopRow 0, item 4 lies in column 1, row 1, and gives the point (150, 190). The
        // scroll offset is taken off for the widget point and added back for ItemHitTest, which
        // counts from the top of the whole content. A mark code of 0 means that the picture itself
        // was hit.
        const int32_t cw = L().ColumnWidth();
        const QPoint p(cw * (i % L().Cols) + cw / 2, L().CellHeight * (i / L().Cols) - L().TopRow * L().CellHeight + 40);
        int32_t mt = -1;
        EXPECT_EQ(L().ItemHitTest(p.x(), p.y() + L().TopRow * L().CellHeight, mt), i);
        EXPECT_EQ(mt, 0);
        return p;
    }
    // Takes a position in the list, not an ID. The same index can name another file after the list
    // is sorted or refilled.
    int32_t FID(int32_t i) { return L().Item(i).FID; }
    // Sorted by ID, so the result tells what is listed and not in which order. An expected vector
    // must be ascending as well; comparing with the result of Pictures relies on IDs that rise in
    // the order of registration.
    std::vector<int32_t> ListedFIDs()
    {
        std::vector<int32_t> f;
        for (int32_t i = 0; i < L().ItemCount; ++i) f.push_back(FID(i));
        std::sort(f.begin(), f.end());
        return f;
    }

    // The tree's row index of a folder, -1 when not shown; its caption's middle.
    int32_t RowOf(int32_t DID)
    {
        // Drive rows are passed over, so a drive whose DID happens to equal the folder's number is
        // not returned in its place.
        const auto& rows = T().RowTable();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].DID == DID && !rows[i].DriveFlg) return static_cast<int32_t>(i);
        return -1;
    }
    int32_t DriveRow(char letter)
    {
        const auto& rows = T().RowTable();
        // The row names the volume as a file manager does.
        const std::string shown = platform::DriveForPeople(std::string(1, letter) + ":\\");
        // rfind with position 0 tests only the start of the caption, so whatever follows the drive
        // name in the row does not matter.
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].DriveFlg && rows[i].Caption.rfind(shown, 0) == 0) return static_cast<int32_t>(i);
        return -1;
    }
    QPoint CaptionOf(int32_t idx)
    {
        // Only rows of the last painting have a plan. The tree must have been painted since its
        // rows changed, and a row scrolled out of sight is reported as a failure; the point (0, 0)
        // is then returned and the test goes on.
        for (const TreeRowPlan& p : T().LastPlans())
            if (p.Idx == idx) return QPoint(p.CaptionX + 6, p.Y + 8);
        ADD_FAILURE() << "row " << idx << " not drawn";
        return {};
    }
    // The tree shows the folder: its drive row clicked and expanded with the Right key.
    void ShowInTree(int32_t DID)
    {
        // Events are processed after Init and again after the Right key, because CaptionOf needs
        // the rows painted. A folder already visible returns early, since a folder directly on the
        // drive gets its row only once the drive is expanded. The assertions end only this helper,
        // so a caller that depends on the row runs on after a failure.
        T().Init();
        QApplication::processEvents();
        if (RowOf(DID) >= 0) return;
        const int32_t d = DriveRow(x_.Letter());
        ASSERT_GE(d, 0) << T().RowCount();
        ClickOn(T().DrawingSurface(), CaptionOf(d));
        QTest::keyClick(T().DrawingSurface(), Qt::Key_Right);
        QApplication::processEvents();
        ASSERT_GE(RowOf(DID), 0);
    }

    // A folder of pictures, registered; the files' FIDs in name order.
    std::vector<int32_t> Pictures(const std::string& folder, std::initializer_list<const char*> names, bool analyse = true)
    {
        // Each picture is written to the disk before it is registered. Analysing it here gives it
        // its picture information at once, so tests need not run the list's background queue. The
        // IDs come back in the order the names were given.
        std::vector<int32_t> fids;
        for (const char* n : names) {
            const std::string rel = folder + "\\" + n;
            Picture(rel, 40, 30, qRgb(200, 40, 40), qRgb(40, 40, 200));
            const int32_t f = FL_AddFile(x_.Win(rel));
            if (analyse) FL_PicAnalize(f);
            fids.push_back(f);
        }
        return fids;
    }

    RecordingCommands commands_;
    std::vector<Popup> popups_;
    // Empty unless a test sets it. A test that captures its own locals here should clear it again
    // before further popups, or the action is repeated.
    std::function<void()> duringPopup_;
    // Stays empty once a test assigns ExecProgramFiles to ExecFiles, because the recorder is then
    // out of the path.
    std::vector<Launch> launches_;
    // Collects from SetUp on, so a test clears it just before the action it wants to measure;
    // otherwise front() would belong to an earlier status.
    std::vector<int32_t> pointersAtStatus_;

private:
    bool savedCursolView_ = false;
};

} // namespace

// ====================================================================== folder tree

TEST_F(Panes, ADoubleClickInTheTreeOpensTheFolderInTheListUnderTheHourglass)
{
    const int32_t did = Folder("photos");
    const std::vector<int32_t> fids = Pictures("photos", {"a.png", "b.png", "c.png"});
    ShowInTree(did);
    // Selecting and expanding the drive row must not open anything; only the double click below
    // may fill the list.
    ASSERT_EQ(L().ItemCount, 0);
    pointersAtStatus_.clear();

    DoubleClickOn(T().DrawingSurface(), CaptionOf(RowOf(did)));
    EXPECT_EQ(ListedFIDs(), fids);
    ASSERT_FALSE(pointersAtStatus_.empty());
    EXPECT_EQ(pointersAtStatus_.front(), vbHourglass) << "the list filled under the hourglass";
    // Both are checked: the window's own pointer value and the Qt cursor that it should have set
    // from it.
    EXPECT_EQ(W().MousePointer(), vbDefault);
    EXPECT_EQ(W().cursor().shape(), Qt::ArrowCursor);

    // The same again closes it.
    DoubleClickOn(T().DrawingSurface(), CaptionOf(RowOf(did)));
    EXPECT_EQ(L().ItemCount, 0);
    EXPECT_EQ(W().MousePointer(), vbDefault);
}

// Drives the plural signals, which carry a vector and its count, and the signals for virtual
// folders beside the single ones. Each opening is followed by its closing, and the empty list in
// between shows that no files were left behind for the next step.
TEST_F(Panes, SeveralFoldersAlbumsAndSearchResultsOpenAndCloseTogether)
{
    const int32_t a = Folder("a"), b = Folder("b");
    const std::vector<int32_t> fa = Pictures("a", {"1.png", "2.png"});
    const std::vector<int32_t> fb = Pictures("b", {"3.png"});
    const int32_t v1 = AddVFolder("結果1", {fa[0]}, 1);
    const int32_t v2 = AddVFolder("結果2", {fb[0]}, 1);

    emit T().Clicks({a, b}, 2, true);
    EXPECT_EQ(L().ItemCount, 3);
    emit T().Clicks({a, b}, 2, false);
    EXPECT_EQ(L().ItemCount, 0);
    emit T().VClick(v1, true);
    EXPECT_EQ(ListedFIDs(), std::vector<int32_t>{fa[0]});
    emit T().VClick(v1, false);
    EXPECT_EQ(L().ItemCount, 0);
    pointersAtStatus_.clear();
    emit T().VClicks({v1, v2}, 2, true);
    // Can be written in this order because the pictures of a were registered before those of b, so
    // their IDs are ascending as ListedFIDs returns them.
    EXPECT_EQ(ListedFIDs(), (std::vector<int32_t>{fa[0], fb[0]}));
    ASSERT_FALSE(pointersAtStatus_.empty());
    EXPECT_EQ(pointersAtStatus_.front(), vbHourglass);
    emit T().VClicks({v1, v2}, 2, false);
    EXPECT_EQ(L().ItemCount, 0);
    EXPECT_EQ(W().MousePointer(), vbDefault);

    // The tree's Delete of a folder takes its files out of the list.
    emit T().Click(a, true);
    emit T().Click(b, true);
    emit T().Delete(a);
    EXPECT_EQ(ListedFIDs(), fb);
}

// The folder starts with b.png and c.png so that the later a.png tells sorting from appending:
// appended it would stand at index 2, sorted it stands at index 0.
TEST_F(Panes, RefreshRereadsAnOpenFolderAndSortsWithoutTheHourglass)
{
    const int32_t did = Folder("photos");
    Pictures("photos", {"b.png", "c.png"});
    emit T().Click(did, true);
    ASSERT_EQ(L().ItemCount, 2);
    // A file appears on the disk; the tree's rescan reports the folder.
    Picture("photos\\a.png", 40, 30, qRgb(0, 200, 0), qRgb(0, 0, 0));
    pointersAtStatus_.clear();
    emit T().Refresh(did);
    ASSERT_EQ(L().ItemCount, 3);
    EXPECT_EQ(L().Item(0).ItemName, "a.png") << "sorted again";
    for (int32_t p : pointersAtStatus_) EXPECT_EQ(p, vbDefault);

    // A search result the same way.
    const int32_t v = AddVFolder("結果", {}, 0);
    emit T().VClick(v, true);
    AddVFolderFID(v, FL_FindFile(x_.Win("photos\\a.png")));
    // The search result was opened while empty and got a.png only in its record. Closing the
    // folder takes away the other source of that file, so the single item counted below can come
    // only from VRefresh.
    emit T().Click(did, false);
    pointersAtStatus_.clear();
    emit T().VRefresh(v);
    EXPECT_EQ(L().ItemCount, 1);
    for (int32_t p : pointersAtStatus_) EXPECT_EQ(p, vbDefault);
}

// Bits of the mask: 1 enables the New submenu, 2 the items inside it, 4 rename, 8 delete and 16
// properties. 31 is all five together. 32 + 8 shows that a higher bit is ignored and leaves delete
// alone enabled.
TEST_F(Panes, CreateCheckMaskSetsTheFileMenus)
{
    // Two document items in the New submenu, as the start-up fills it.
    W().mnuFileShellNew.push_back(W().mnuFileShell->addAction(QStringLiteral("テキスト")));
    struct Case {
        int32_t mask;
        bool shell, items, rename, del, props;
    };
    const Case cases[] = {
        {0, false, false, false, false, false}, {31, true, true, true, true, true},
        {2, false, true, false, false, false},  {1, true, false, false, false, false},
        {4, false, false, true, false, false},  {8, false, false, false, true, false},
        {16, false, false, false, false, true}, {32 + 8, false, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        W().CreateCheckMenus(c.mask);
        EXPECT_EQ(W().mnuFileShell->menuAction()->isEnabled(), c.shell);
        for (QAction* a : W().mnuFileShellNew) EXPECT_EQ(a->isEnabled(), c.items);
        EXPECT_EQ(W().mnuFileRename->isEnabled(), c.rename);
        EXPECT_EQ(W().mnuFileDelete->isEnabled(), c.del);
        EXPECT_EQ(W().mnuFilePropaty->isEnabled(), c.props);
    }
    // The focus leaving the tree disables only the New submenu.
    W().CreateCheckMenus(31);
    emit T().CtlLostFocus();
    EXPECT_FALSE(W().mnuFileShell->menuAction()->isEnabled());
    // The items keep their own enabled state; only the action that opens the submenu is switched
    // off, so this differs from calling CreateCheckMenus with 0.
    for (QAction* a : W().mnuFileShellNew) EXPECT_TRUE(a->isEnabled());
    EXPECT_TRUE(W().mnuFileRename->isEnabled());
    EXPECT_TRUE(W().mnuFileDelete->isEnabled());
    EXPECT_TRUE(W().mnuFilePropaty->isEnabled());
}

TEST_F(Panes, ClickingTreeRowsSetsTheMenusFromTheRowAndTheListClickFromTheFile)
{
    const int32_t did = Folder("photos");
    Pictures("photos", {"a.png"});
    ShowInTree(did);
    // A folder row: what the tree allows for it.
    ClickOn(T().DrawingSurface(), CaptionOf(RowOf(did)));
    // The expected states are read from the tree's own mask instead of being written down, so the
    // test checks that the window passes the mask on. Only the delete bit is fixed, to prove that
    // the mask is not simply 0.
    const int32_t mask = T().CreateCheck();
    ASSERT_NE(mask & 8, 0) << "a folder can be deleted";
    EXPECT_EQ(W().mnuFileDelete->isEnabled(), (mask & 8) != 0);
    EXPECT_EQ(W().mnuFileRename->isEnabled(), (mask & 4) != 0);
    EXPECT_EQ(W().mnuFilePropaty->isEnabled(), (mask & 16) != 0);
    EXPECT_EQ(W().mnuFileShell->menuAction()->isEnabled(), (mask & 1) != 0);

    // The list's empty area, then a file.
    emit T().Click(did, true);
    // -1 stands for no file, and must switch off what the folder row had enabled just before.
    emit L().Click(-1);
    EXPECT_FALSE(W().mnuFileDelete->isEnabled());
    EXPECT_FALSE(W().mnuFileRename->isEnabled());
    EXPECT_FALSE(W().mnuFilePropaty->isEnabled());
    ClickOn(S(), Cell(0));
    EXPECT_TRUE(W().mnuFileDelete->isEnabled());
    EXPECT_TRUE(W().mnuFileRename->isEnabled());
    EXPECT_TRUE(W().mnuFilePropaty->isEnabled());
}

// ====================================================================== picture list

TEST_F(Panes, TheViewerFollowsTheListOnlyWhenAskedShownAndTheFileThere)
{
    const int32_t did = Folder("photos");
    const std::vector<int32_t> f = Pictures("photos", {"a.png", "b.png"});
    emit T().Click(did, true);
    struct Case {
        bool flag, shown, present, follows;
    };
    // The first case meets all three conditions, and each later one drops exactly one of them. The
    // case with present false must stay last, because it removes b.png from the disk and nothing
    // in the loop puts it back.
    for (const Case& c : {Case{true, true, true, true}, Case{false, true, true, false}, Case{true, false, true, false},
                          Case{true, true, false, false}}) {
        SCOPED_TRACE(std::to_string(c.flag) + std::to_string(c.shown) + std::to_string(c.present));
        Settings.CursolViewFlg = c.flag;
        viewer_.visible = c.shown;
        viewer_.calls.clear();
        if (!c.present) fs::remove(x_.Host("photos\\b.png"));
        emit L().Click(f[1]);
        if (c.follows) {
            ASSERT_EQ(viewer_.calls.size(), 1u);
            EXPECT_EQ(viewer_.calls[0].kind, "ReView");
            EXPECT_EQ(viewer_.calls[0].files, std::vector<std::string>{x_.Win("photos\\b.png")});
        } else {
            EXPECT_TRUE(viewer_.calls.empty());
        }
    }
    // The keys move the list's cursor and the viewer follows.
    Picture("photos\\b.png", 40, 30, qRgb(0, 0, 0), qRgb(0, 0, 0));
    Settings.CursolViewFlg = true;
    viewer_.visible = true;
    ClickOn(S(), Cell(0));
    // The click on the first item can itself make the viewer follow. Clearing here leaves only the
    // calls caused by the Right key.
    viewer_.calls.clear();
    QTest::keyClick(S(), Qt::Key_Right);
    ASSERT_FALSE(viewer_.calls.empty());
    EXPECT_EQ(viewer_.calls.back().files, std::vector<std::string>{x_.Win("photos\\b.png")});
    viewer_.visible = false;
}

// The two types get programs chosen so that list order and launch order differ. The selection J1
// B1 J2 B2 J3 has to become program 1 with B1 B2, then program 100 with J1 J2 J3: program 1 goes
// first although the first listed file belongs to 100, and within a group the list order is kept.
TEST_F(Panes, EnterOpensTheSelectionGroupedByProgramInListOrder)
{
    PicTypeRec jpeg, bmp;
    ASSERT_EQ(GetPicType(jpeg, 2), 0);
    ASSERT_EQ(GetPicType(bmp, 1), 0);
    jpeg.StdProg = 100;
    bmp.StdProg = 1;
    UpdatePicType(jpeg);
    UpdatePicType(bmp);
    const int32_t did = Folder("mix");
    // J1 B1 J2 B2 J3 in name order.
    Pictures("mix", {"1j.jpg", "2b.bmp", "3j.jpg", "4b.bmp", "5j.jpg"});
    emit T().Click(did, true);
    ASSERT_EQ(L().ItemCount, 5);
    L().AllSelect(true);
    L().picPicList->setFocus();
    QTest::keyClick(S(), Qt::Key_Return);
    const auto P = [this](const char* n) { return x_.Win(std::string("mix\\") + n); };
    EXPECT_EQ(launches_, (std::vector<Launch>{{1, {P("2b.bmp"), P("4b.bmp")}}, {100, {P("1j.jpg"), P("3j.jpg"), P("5j.jpg")}}}));

    // Through the real launcher, program 1 is the viewer.
    W().ExecFiles = ExecProgramFiles;
    // With the real launcher in place only the two bitmaps, at indexes 1 and 3 in name order, are
    // selected, so no launch of program 100 is attempted.
    L().AllSelect(false);
    L().SetSel(FID(1), true);
    L().SetSel(FID(3), true);
    viewer_.calls.clear();
    W().OpenSelFiles();
    ASSERT_EQ(viewer_.calls.size(), 1u);
    EXPECT_EQ(viewer_.calls[0].kind, "ViewList");
    EXPECT_EQ(viewer_.calls[0].files, (std::vector<std::string>{P("2b.bmp"), P("4b.bmp")}));
}

// FL_GetPmd tells the states apart: -1 for a file not analysed yet, 0 for one analysed without
// picture information, 1 for a readable picture. Files with 0 go to program 0 one launch each and
// are not grouped; those with -1, or gone from the disk, are left out.
TEST_F(Panes, FilesWithoutPictureInformationOpenOneByOneAndUnreadyOnesAreSkipped)
{
    const int32_t did = Folder("odd");
    // Two files no type reads (analysed, no picture information), one picture not analysed
    // yet, one picture gone from the disk, one picture ready.
    x_.Put("odd\\1.jpg", "not a picture");
    x_.Put("odd\\2.jpg", "nor this");
    Picture("odd\\3.png", 20, 20, qRgb(1, 2, 3), qRgb(4, 5, 6));
    Picture("odd\\4.png", 20, 20, qRgb(1, 2, 3), qRgb(4, 5, 6));
    Picture("odd\\5.png", 20, 20, qRgb(1, 2, 3), qRgb(4, 5, 6));
    emit T().Click(did, true);
    ASSERT_EQ(L().ItemCount, 5);
    // Index 2, 3.png, is left out on purpose so that it stays unanalysed. 4.png is analysed here
    // and removed only afterwards, so its absence from the disk is the one reason to skip it.
    for (int32_t i : {0, 1, 3, 4}) FL_PicAnalize(FID(i));
    ASSERT_EQ(FL_GetPmd(FID(0)), 0);
    ASSERT_EQ(FL_GetPmd(FID(2)), -1);
    fs::remove(x_.Host("odd\\4.png"));
    L().AllSelect(true);
    W().OpenSelFiles();
    const auto P = [this](const char* n) { return x_.Win(std::string("odd\\") + n); };
    EXPECT_EQ(launches_, (std::vector<Launch>{{0, {P("1.jpg")}}, {0, {P("2.jpg")}}, {1, {P("5.png")}}}));

    // Nothing selected: nothing at all.
    launches_.clear();
    L().AllSelect(false);
    W().OpenSelFiles();
    EXPECT_TRUE(launches_.empty());
}

// The mark code picks the editor: 1 the memo, 2 the keywords, 3 the title. Codes 4 and -1 reach no
// editor, and none of the five launches a program.
TEST_F(Panes, DoubleClicksOnTheMarksReachTheEditors)
{
    const int32_t did = Folder("p");
    const std::vector<int32_t> f = Pictures("p", {"a.png"});
    emit T().Click(did, true);
    for (int32_t mt : {1, 2, 3, 4, -1}) emit L().DblClick(f[0], mt);
    EXPECT_EQ(commands_.calls, (std::vector<std::string>{"EditMemo", "EditKeyWords", "EditTitle"}));
    EXPECT_TRUE(launches_.empty());
    // Without the commands' side nothing happens.
    W().SetCommands(nullptr);
    for (int32_t mt : {1, 2, 3}) emit L().DblClick(f[0], mt);
    EXPECT_EQ(commands_.calls.size(), 3u);
}

TEST_F(Panes, RightClicksPopTheMenusUpWhereTheListWasClicked)
{
    const int32_t did = Folder("p");
    const std::vector<int32_t> f = Pictures("p", {"a.png", "b.png"});
    emit T().Click(did, true);
    // A few pixels off the middle, so that a popup placed at the cell's centre instead of at the
    // click would be noticed.
    const QPoint onFile = Cell(1) + QPoint(3, 2);
    ClickOn(S(), onFile, Qt::RightButton);
    ASSERT_EQ(popups_.size(), 1u);
    EXPECT_EQ(popups_[0].menu, "mnuPopup");
    // The click is in surface coordinates. Adding the surface's position in the list and the
    // list's position in picClient gives a picClient point, which is then mapped to the screen.
    EXPECT_EQ(popups_[0].at, W().picClient->mapToGlobal(L().pos() + S()->pos() + onFile));
    EXPECT_EQ(commands_.calls, std::vector<std::string>{"PopupMenuMake " + std::to_string(f[1])});

    // A point in the third row. Two files fill at most two rows even with a single column, so no
    // file can lie here.
    const QPoint empty(L().ColumnWidth() * 2 + 10, L().CellHeight * 2 + 10);
    ClickOn(S(), empty, Qt::RightButton);
    ASSERT_EQ(popups_.size(), 2u);
    EXPECT_EQ(popups_[1].menu, "mnuPopup2");
    EXPECT_EQ(popups_[1].at, W().picClient->mapToGlobal(L().pos() + S()->pos() + empty));
    EXPECT_EQ(commands_.calls.back(), "PopupMenuMake -1");

    // The event's own numbers, as the list's menu key reports them.
    emit L().RightClick(f[0], 12.0f, 30.0f);
    // The signal's numbers are already relative to the list control, so only the list's own
    // position is added and not that of the surface inside it.
    EXPECT_EQ(popups_.back().at, W().picClient->mapToGlobal(L().pos() + QPoint(12, 30)));
    // Without the commands' side the menu still shows.
    W().SetCommands(nullptr);
    emit L().RightClick(-1, 0.0f, 0.0f);
    EXPECT_EQ(popups_.size(), 4u);
}

// FileRightClick compares the file's path before and after the popup: 0 when it is the same, 1
// when a command run from the menu changed it. With -1 there is no path to compare, and the result
// is 0 with the other menu.
TEST_F(Panes, FileRightClickTellsWhetherThePathChangedMeanwhile)
{
    const int32_t did = Folder("p");
    const std::vector<int32_t> f = Pictures("p", {"a.png"});
    emit T().Click(did, true);
    EXPECT_EQ(W().FileRightClick(f[0]), 0);
    EXPECT_EQ(popups_.back().menu, "mnuPopup");
    // A command of the menu renamed the file.
    duringPopup_ = [&] { FL_SetName(f[0], "z.png"); };
    EXPECT_EQ(W().FileRightClick(f[0]), 1);
    // Cleared so that the next popup does not rename again, and so that the lambda, which refers
    // to the local f, is not kept beyond this test.
    duringPopup_ = nullptr;
    EXPECT_EQ(W().FileRightClick(-1), 0);
    EXPECT_EQ(popups_.back().menu, "mnuPopup2");
    EXPECT_EQ(commands_.calls.back(), "PopupMenuMake -1");
}

TEST_F(Panes, StatusTextsReachTheLabelsAndOnlyOneNameOrTheFolderIsOfferedForCopying)
{
    const int32_t did = Folder("photos");
    Pictures("photos", {"a.png", "b.png"});
    emit T().Click(did, true);
    ClickOn(S(), Cell(0));
    // What the list reported for one current file.
    EXPECT_EQ(W().NameText, "a.png");
    EXPECT_EQ(W().DirNameText, x_.Host("photos")); // the host path a terminal understands
    // The label shows the name with a blank in front, while NameText, the source of the copied
    // text, holds it without one.
    EXPECT_EQ(W().lblStatus[1]->text().toStdString(), " a.png");

    // A right-button release on the name label: the copy popup at the pointer.
    const QPoint at(20, 5);
    ClickOn(W().lblStatus[1], at, Qt::RightButton);
    ASSERT_EQ(popups_.size(), 1u);
    EXPECT_EQ(popups_[0].menu, "mnuPopup3");
    EXPECT_EQ(popups_[0].at, W().lblStatus[1]->mapToGlobal(at));
    EXPECT_EQ(W().CopyText, "a.png");
    // The left button, and the count and size labels: nothing.
    ClickOn(W().lblStatus[1], at, Qt::LeftButton);
    ClickOn(W().lblStatus[0], at, Qt::RightButton);
    ClickOn(W().lblStatus[2], at, Qt::RightButton);
    EXPECT_EQ(popups_.size(), 1u);
    // The folder label.
    ClickOn(W().lblDirName, at, Qt::RightButton);
    ASSERT_EQ(popups_.size(), 2u);
    EXPECT_EQ(popups_[1].at, W().lblDirName->mapToGlobal(at));
    EXPECT_EQ(W().CopyText, x_.Host("photos"));

    // Two files selected: no name to copy.
    ClickOn(S(), Cell(1), Qt::LeftButton, Qt::ControlModifier);
    // An empty NameText is what holds the copy popup back: the right click below leaves the count
    // at 2.
    EXPECT_EQ(W().NameText, "");
    ClickOn(W().lblStatus[1], at, Qt::RightButton);
    EXPECT_EQ(popups_.size(), 2u);
}

TEST_F(Panes, StatusLabelsGetABlankBeforeEachTextAndTheFolderIsFittedToItsLabel)
{
    emit L().Status("3 個のﾌｧｲﾙ", "a.jpg", "1.2 KB", "X:\\photos\\", 1);
    EXPECT_EQ(W().lblStatus[0]->text().toStdString(), " 3 個のﾌｧｲﾙ");
    EXPECT_EQ(W().lblStatus[1]->text().toStdString(), " a.jpg");
    EXPECT_EQ(W().lblStatus[2]->text().toStdString(), " 1.2 KB");
    // The host path whole where it fits (a long TMPDIR may not).
    {
        // The expected text is computed with the label's present width and font, because both vary
        // between machines. The literal comparison is made only if the result contains no "...",
        // meaning the path was not shortened.
        const FontTextSurface surface(W().font());
        const std::string shown = FitPathForPeople(&surface, static_cast<float>(W().lblDirName->contentsRect().width()),
                                                   "X:\\photos\\", " ");
        EXPECT_EQ(W().lblDirName->text().toStdString(), shown);
        if (shown.find("...") == std::string::npos) {
            EXPECT_EQ(shown, " " + x_.Host("photos/"));
        }
    }
    EXPECT_EQ(W().NameText, "a.jpg");

    const std::string deep = "X:\\写真\\2024年\\春の旅行\\京都\\嵐山\\竹林の小径\\朝\\";
    const std::string deepHost = x_.Host("写真/2024年/春の旅行/京都/嵐山/竹林の小径/朝/");
    WindowFor(300, 400);
    emit L().Status("", "", "", deep, 2);
    // Measured after the window was narrowed and the status set, so the width is the one the label
    // has now. The two checks on fitted make sure that the path really was shortened, or the label
    // comparison would prove nothing about fitting.
    const FontTextSurface surface(W().font());
    const std::string fitted =
        FitPathText(&surface, static_cast<float>(W().lblDirName->contentsRect().width()), " " + deepHost, '/');
    EXPECT_NE(fitted, " " + deepHost);
    EXPECT_NE(fitted.find("..."), std::string::npos);
    EXPECT_EQ(W().lblDirName->text().toStdString(), fitted);
    EXPECT_EQ(W().NameText, "");
    // The label is shortened, but the text kept for copying is the whole host path.
    EXPECT_EQ(W().DirNameText, deepHost);
    // An empty folder text offers nothing.
    emit L().Status("", "", "", "", 0);
    ClickOn(W().lblDirName, QPoint(5, 5), Qt::RightButton);
    EXPECT_TRUE(popups_.empty());
}

// The tree's own open state, set with Opn and VOpn, is what the rebuild must follow. Folder c is
// opened in the list only through an emitted Click, so the tree does not count it as open; its
// picture survives the rebuild because the search result v holds it too.
TEST_F(Panes, InitPListReopensExactlyWhatTheTreeHasOpen)
{
    const int32_t a = Folder("a"), b = Folder("b"), c = Folder("c");
    const std::vector<int32_t> fa = Pictures("a", {"1.png"});
    const std::vector<int32_t> fb = Pictures("b", {"2.png"});
    const std::vector<int32_t> fc = Pictures("c", {"3.png"});
    const int32_t v = AddVFolder("結果", {fc[0]}, 1);
    ShowInTree(a);
    ASSERT_GE(RowOf(b), 0);
    T().Opn(a, true);
    T().Opn(b, true);
    T().VOpn(v, true);
    // The list holds something else before.
    emit T().Click(c, true);
    L().Add(fa[0]);
    pointersAtStatus_.clear();
    // The display settings changed: the list asks its host to rebuild it.
    L().Refresh();
    std::vector<int32_t> expected{fa[0], fb[0], fc[0]};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ListedFIDs(), expected);
    ASSERT_FALSE(pointersAtStatus_.empty());
    EXPECT_EQ(W().MousePointer(), vbDefault);
    // Closing c now empties nothing that the rebuild did not open.
    emit T().Click(c, false);
    // The picture of c is now listed on behalf of v, so closing c must leave it there.
    EXPECT_EQ(ListedFIDs(), expected);
    // The commands reach the same rebuild through the seam.
    ASSERT_EQ(W().Panes(), static_cast<IKavrelPanes*>(&W()));
    T().Opn(b, false);
    W().Panes()->ReloadPicList();
    expected = {fa[0], fc[0]};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ListedFIDs(), expected);
}

// ====================================================================== deleting

TEST_F(Panes, DeletingTheSelectionRemovesFilesAndRecords)
{
    const int32_t did = Folder("p");
    const std::vector<int32_t> f = Pictures("p", {"a.png", "b.png", "c.png"});
    emit T().Click(did, true);
    fs::permissions(x_.Host("p\\b.png"), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    // The list's delete, after its question: the files go for good, read-only ones too.
    L().DeleteList({f[0], f[1]}, 2, 0);
    EXPECT_FALSE(x_.Exists("p\\a.png"));
    EXPECT_FALSE(x_.Exists("p\\b.png"));
    EXPECT_TRUE(x_.Exists("p\\c.png"));
    // An empty path from FL_GetPath means that the record is gone, so file and record are both
    // checked for the two deleted pictures.
    EXPECT_EQ(FL_GetPath(f[0]), "");
    EXPECT_EQ(FL_GetPath(f[1]), "");
    EXPECT_EQ(ListedFIDs(), std::vector<int32_t>{f[2]});
}

// The list keeps the folder path in each item. When a folder higher up is renamed those paths must
// change as well, or a later delete would look for the file under the old path.
TEST_F(Panes, RenamingAParentOfTheOpenFolderTakesTheListAlongAndDeleteThenWorks)
{
    const int32_t pictures = Folder("Pictures"), many = Folder("Pictures\\many");
    const std::vector<int32_t> f = Pictures("Pictures\\many", {"a.png", "b.png"});
    ShowInTree(pictures);
    ClickOn(T().DrawingSurface(), CaptionOf(RowOf(pictures)));
    QTest::keyClick(T().DrawingSurface(), Qt::Key_Right);
    QApplication::processEvents();
    ASSERT_GE(RowOf(many), 0);
    DoubleClickOn(T().DrawingSurface(), CaptionOf(RowOf(many)));
    ASSERT_EQ(ListedFIDs(), f);

    // Pictures takes a new name in the tree while Pictures\many is shown.
    QTest::keyClick(T().DrawingSurface(), Qt::Key_Up);
    ASSERT_EQ(T().CurrentIndex(), RowOf(pictures));
    // Moving the tree's cursor up to the parent must not change what the list shows; otherwise the
    // rename would not be tested with the subfolder open.
    ASSERT_EQ(ListedFIDs(), f);
    T().DirNameChange();
    ASSERT_TRUE(T().NameEditBox()->isVisible());
    T().NameEditBox()->setText(QStringLiteral("Photos"));
    QTest::keyClick(T().NameEditBox(), Qt::Key_Return);
    ASSERT_TRUE(x_.Exists("Photos\\many\\a.png"));
    for (int32_t i = 0; i < L().ItemCount; ++i) EXPECT_EQ(L().Item(i).DirPath, x_.Win("Photos\\many\\"));

    // Delete on an item asks and deletes it.
    const int32_t delMode = Settings.DelMode;
    Settings.DelMode = 1;
    std::vector<std::string> asked;
    // Answers 1, which lets the deletion go ahead, and keeps the question for counting. The lambda
    // refers to the local asked, so the former function has to be put back before this test
    // returns.
    const DeleteQuestionFn old = SetDeleteQuestion([&](int32_t, const std::string&, const std::string& question) {
        asked.push_back(question);
        return 1;
    });
    L().AllSelect(false);
    L().SetSel(f[0], true);
    L().DeleteSelect(0);
    SetDeleteQuestion(old);
    Settings.DelMode = delMode;
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_FALSE(x_.Exists("Photos\\many\\a.png"));
    EXPECT_TRUE(x_.Exists("Photos\\many\\b.png"));
}

// A file's record belongs to a volume, told apart here by serial and label, and not just to a
// path. With another card in the drive IsFIDExist is false although a file lies at the same path,
// so KillFiles must touch neither file nor record. With its own card back, a file that is gone
// from the disk does lose its record.
TEST_F(Panes, KillFilesLeavesAnotherMediumsFileAtTheSamePathAlone)
{
    MediaDrive r('R', platform::DriveType::Removable, "CARD", 0x11112222);
    r.Dir("dcim");
    r.Put("dcim\\a.jpg", "picture bytes");
    r.Put("dcim\\b.jpg", "picture bytes");
    ASSERT_GE(AddFolder(r.Win("dcim"), -1), 0);
    const int32_t a = FL_AddFile(r.Win("dcim\\a.jpg"));
    const int32_t b = FL_AddFile(r.Win("dcim\\b.jpg"));
    ASSERT_TRUE(IsFIDExist(a));

    // Another card in the drive, with files at the same paths.
    r.Facts().serial = 0x33334444;
    r.Facts().label = "OTHER";
    r.Map();
    // Changing the facts and mapping the drive again is not enough: volume data remembered from
    // the first card has to be dropped before the new serial counts.
    ClearVolumeCaches();
    ASSERT_FALSE(IsFIDExist(a));
    // The last argument chooses the way of deleting, 0 for good and 1 to the trash; both must hold
    // back.
    emit L().KillFiles({a}, 1, 0);
    emit L().KillFiles({b}, 1, 1);
    EXPECT_EQ(r.Get("dcim\\a.jpg"), "picture bytes") << "an unrelated file is never deleted";
    EXPECT_TRUE(r.Exists("dcim\\b.jpg")) << "nor sent to the trash";
    EXPECT_EQ(FL_GetPath(a), r.Win("dcim\\a.jpg")) << "the record waits for its own card";

    // The card back: a file already gone loses its record, a present one is deleted.
    r.Facts().serial = 0x11112222;
    r.Facts().label = "CARD";
    r.Map();
    ClearVolumeCaches();
    fs::remove(r.Host("dcim\\b.jpg"));
    // The -1 stands for no file. It is passed along with two valid IDs to show that such an entry
    // does not disturb the others.
    emit L().KillFiles({a, b, -1}, 3, 0);
    EXPECT_FALSE(r.Exists("dcim\\a.jpg"));
    EXPECT_EQ(FL_GetPath(a), "");
    EXPECT_EQ(FL_GetPath(b), "");
}

// ====================================================================== the whole road

// Photographs in a folder: the tree opens it, the thumbnails fill in, a range selected with the
// mouse opens in the real viewer with Enter, and the viewer's keys move through it.
TEST_F(Panes, FromTheTreeThroughTheThumbnailsIntoTheViewer)
{
    // The recording viewer is taken out first and the real window installed; together with
    // ExecProgramFiles below, Enter in the list then reaches an actual viewer.
    SetPicViewer(nullptr);
    InstallPicViewerWindow();
    ASSERT_TRUE(PicViewerInstalled());
    W().ExecFiles = ExecProgramFiles;
    const int32_t did = Folder("旅行");
    const char* owl = "/usr/share/gtk-doc/html/libvips/owl.jpg";
    // The photograph is used only if this machine has it, so n is 4 or 3. The later steps use
    // indexes up to 2 and n - 1, which exist in both cases.
    const bool photo = fs::exists(owl);
    if (photo) fs::copy_file(owl, x_.Host("旅行\\owl.jpg"));
    Picture("旅行\\夕焼け.jpg", 640, 480, qRgb(240, 120, 40), qRgb(60, 30, 90));
    Picture("旅行\\海.jpg", 480, 640, qRgb(20, 90, 200), qRgb(200, 230, 250));
    Picture("旅行\\森.png", 300, 200, qRgb(30, 120, 40), qRgb(160, 200, 90));
    const int32_t n = photo ? 4 : 3;
    WindowFor(800, 600);
    ShowInTree(did);
    DoubleClickOn(T().DrawingSurface(), CaptionOf(RowOf(did)));
    ASSERT_EQ(L().ItemCount, n);

    // The background queue, one file per tick.
    L().SumCtrl().SetWorkerThreads(0);
    // With no worker threads the timer slot is called by hand until the three queues are empty.
    // The limit of 100 turns a queue that never empties into failures of the checks below instead
    // of an endless loop.
    for (int guard = 0; guard < 100 && L().SumCtrl().Waiting(0) + L().SumCtrl().Waiting(1) + L().SumCtrl().Waiting(2) > 0;
         ++guard)
        L().SumCtrl().timBackGround_Timer();
    QApplication::processEvents();
    for (int32_t i = 0; i < n; ++i) EXPECT_EQ(FL_GetPmd(FID(i)), 1) << L().Item(i).ItemName;
    L().ListView();
    W().grab().save(ShotPath("panes-road-main"));

    // First to last with Shift, then Enter: the viewer gets them all in list order.
    ClickOn(S(), Cell(0));
    ClickOn(S(), Cell(n - 1), Qt::LeftButton, Qt::ShiftModifier);
    ASSERT_EQ(L().SelCount, n);
    QTest::keyClick(S(), Qt::Key_Return);
    fomPicViewer* v = PicViewerWindow();
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(v->isVisible());
    ASSERT_EQ(v->FileCount, n);
    EXPECT_EQ(v->FileNames[0], L().Item(0).DirPath + L().Item(0).ItemName);
    EXPECT_EQ(v->FileIndex, 0);
    // Return goes from 0 to 1, the first C back to 0, and the second C to 1 again. C therefore
    // switches between the last two pictures and does not step backwards.
    QTest::keyClick(v, Qt::Key_Return);
    EXPECT_EQ(v->FileIndex, 1);
    QTest::keyClick(v, Qt::Key_C);
    EXPECT_EQ(v->FileIndex, 0);
    QTest::keyClick(v, Qt::Key_C);
    EXPECT_EQ(v->FileIndex, 1);
    QTest::keyClick(v, Qt::Key_Right);
    QApplication::processEvents();
    v->grab().save(ShotPath("panes-road-viewer"));

    // The list's cursor moves and the shown viewer follows it when asked.
    Settings.CursolViewFlg = true;
    ClickOn(S(), Cell(2));
    // The viewer's timer slot is called directly instead of waiting for the timer. The check then
    // compares the file name and not the index, so it holds wherever the file stands in the
    // viewer's list.
    v->timView_Timer();
    EXPECT_EQ(v->FileNames[static_cast<size_t>(v->FileIndex)], L().Item(2).DirPath + L().Item(2).ItemName);
    QTest::keyClick(v, Qt::Key_Escape);
    EXPECT_FALSE(v->isVisible());
}
