// The tree's interface and open state, and what the mouse, the keys and the focus do: driven
// with real Qt events on the drawing surface.
#include "FolderTreeTestSupport.h"

#include "modStdLib.h"
#include "modTreePosition.h"

#include <QFocusEvent>
#include <QMouseEvent>
#include <QTest>

#include <filesystem>

namespace fs = std::filesystem;

using platform::DriveType;

namespace {

// Exercises a live tree with synthetic Qt input and checks the outcome through the row table and
// the logs of raised events and calls. A typical test builds drives, folders, albums and search
// results first, calls Init, expands the rows it needs, then sends keys or mouse events to the
// drawing surface. The helpers turn a row index into a surface point and set the two times
// involved: the test clock for drags and type-ahead, and Qt's mouse timestamp for double-clicks.
// TakeEvents and TakeCalls empty their logs as they are read, so a test discards set-up noise
// before the step it checks. The last test needs no tree and checks the stored position text
// alone.
class TreeInput : public TreeTest {
protected:
    QWidget* S() { return t().DrawingSurface(); }
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(S(), key, mods); }
    // The middle of a row's caption (or of column col, counted from 0).
    QPoint At(int32_t idx, int32_t col = -1) const
    {
        // Columns are 16 pixels wide. A row of level 2 has its expand mark in column 1, its
        // picture in column 2 and its caption from column 3, so the default point is x = 3 * 16 +
        // 8 = 56.
        const int32_t c = col >= 0 ? col : tree_->GetRowLevel(idx) + 1;
        // The point is relative to the scrolled view, so the row must be on the visible page for
        // an event there to reach it.
        return QPoint(c * 16 + 8, (idx - tree_->TopIndex()) * 16 + 8);
    }
    void Send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held,
              Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QMouseEvent e(type, QPointF(at), QPointF(S()->mapToGlobal(at)), button, held, mods);
        // Each of these presses stands well apart from the one before (no double-click).
        QTest::lastMouseTimestamp += 1000;
        e.setTimestamp(static_cast<quint64>(QTest::lastMouseTimestamp));
        QApplication::sendEvent(S(), &e);
    }
    void Press(QPoint at, Qt::MouseButton b = Qt::LeftButton) { Send(QEvent::MouseButtonPress, at, b, b); }
    // Qt reports the buttons still held after the event, so a release names its button but holds
    // none, while a press has the same button in both places.
    void Release(QPoint at, Qt::MouseButton b = Qt::LeftButton) { Send(QEvent::MouseButtonRelease, at, b, Qt::NoButton); }
    void Drag(QPoint at) { Send(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton); }
    void Hover(QPoint at) { Send(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton); }
    void Focus(QEvent::Type type, Qt::FocusReason reason = Qt::OtherFocusReason)
    {
        QFocusEvent e(type, reason);
        QApplication::sendEvent(S(), &e);
    }
    // The date is the same for every call, so a smaller time of day moves the clock back instead
    // of on to the next day.
    void SetClock(int h, int m, int s, int ms) { clock_.SetNow(QDateTime(QDate(2026, 5, 1), QTime(h, m, s, ms))); }
    std::string D(int32_t id) const { return std::to_string(id); }
};

} // namespace

// ---------------------------------------------------------------- stored open state

TEST_F(TreeInput, ThePositionTextNamesTheCurrentRowItsAlbumAndItsFolder)
{
    MediaDrive d('T', DriveType::Fixed, "", 0x7E570001);
    const int32_t x = Folder(d, "X");
    const int32_t aid = Album("旅行", {x}, true);
    t().Init();
    const std::string album = D(t().ByCaption("旅行").RowID);
    struct Case {
        const char* caption;
        std::string text;
    };
    // The fields are RowID, album ID and folder ID, each closed by a colon, with -1 where the row
    // has no such thing. A folder in an album carries all three, because the same folder can also
    // stand under its drive.
    const Case cases[] = {
        {"マイコンピュータ", "0:-1:-1:"},
        {"検索結果", "2:-1:-1:"},
        {"旅行", album + ":" + D(aid) + ":-1:"},
        {"X", D(t().ByCaption("X").RowID) + ":" + D(aid) + ":" + D(x) + ":"},
    };
    for (const Case& c : cases) {
        t().CrntIdx = t().Idx(c.caption);
        EXPECT_EQ(t().OpenList(), 0);
        EXPECT_EQ(DataBase.FolderListPos, c.text) << c.caption;
    }
    t().CrntIdx = -1;
    t().OpenList();
    EXPECT_EQ(DataBase.FolderListPos, "");
}

// Two positions for the same folder are recorded first, one inside the album and one under the
// drive, and each is then fed back through DataBase.FolderListPos before a fresh Init. RowIDs
// taken before the loop are compared with rows built inside it, so the album row must get the same
// RowID from every Init.
TEST_F(TreeInput, InitMakesTheStoredRowCurrentWhereItStillStands)
{
    MediaDrive d('T', DriveType::Fixed, "", 0x7E570001);
    const int32_t x = Folder(d, "X");
    Album("a0", {});
    Album("a1", {});
    Album("a2", {});
    const int32_t a3 = Album("a3", {x}, true);
    // The literal position "12:3:" below names album 3, so the case means nothing unless a3 really
    // has that ID.
    ASSERT_EQ(a3, 3);
    t().letters = "T";
    t().Init();
    t().ExpandRow(t().ByCaption(DriveRow('T')).RowID);
    const int32_t inAlbum = t().FindRowIdx(t().FindRowInRoot(x, t().ByCaption("a3").RowID));
    t().CrntIdx = inAlbum;
    t().OpenList();
    const std::string albumFolder = DataBase.FolderListPos;
    t().CrntIdx = t().FindRowIdx(t().FindRowInRoot(x, 0));
    t().OpenList();
    const std::string computerFolder = DataBase.FolderListPos;

    struct Case {
        std::string pos;
        bool albumOpen;
        int32_t rowID;   // the row that must be current, by RowID (-1: the album folder)
        bool selected;
        const char* events;
    };
    const int32_t a3Row = t().ByCaption("a3").RowID;
    // The album's folder is found only while the album is open. Closed, its row does not exist and
    // the computer row becomes current instead. The folder under the drive falls back the same
    // way, since Init leaves the drive collapsed. An empty text also gives row 0, but without
    // selection or event, unlike the unreadable "x:y", which selects it.
    const Case cases[] = {
        {albumFolder, true, -1, true, "SelFolder"},
        {albumFolder, false, 0, true, "SelFolder"},
        {computerFolder, true, 0, true, "SelFolder"},
        {"", true, 0, false, ""},
        {"12:3:", true, a3Row, true, "SelFolder"},
        {"x:y", true, 0, true, "SelFolder"},
        {"2:-1:-1:", true, 2, true, "SelFolder"},
    };
    for (const Case& c : cases) {
        DataBase.FolderListPos = c.pos;
        SetAlbumOpen(a3, c.albumOpen);
        // Drops what earlier steps logged, so that the events compared below come from this Init
        // alone.
        t().TakeEvents();
        t().Init();
        ASSERT_GE(t().CurrentIndex(), 0) << c.pos;
        const FolderListRec& r = t().R(t().CurrentIndex());
        if (c.rowID < 0) {
            EXPECT_EQ(r.DID, x) << c.pos;
            EXPECT_EQ(r.RootID, a3Row) << c.pos;
        } else {
            EXPECT_EQ(r.RowID, c.rowID) << c.pos;
        }
        EXPECT_EQ(r.Sel, c.selected) << c.pos;
        EXPECT_EQ(t().TakeEvents(), c.events) << c.pos;
    }
}

// OpenList writes one list of expanded folders per album, in row order with the parent before its
// child, and Init reads the lists back. The parent has to come first, because Y has no row until X
// is expanded.
TEST_F(TreeInput, OpenListStoresEachAlbumsExpandedFoldersAndTheNextInitShowsThem)
{
    MediaDrive d('T', DriveType::Fixed, "", 0x7E570001);
    const int32_t x = Folder(d, "X"), y = Folder(d, "X\\Y");
    Folder(d, "X\\Y\\Z");
    const int32_t q = Folder(d, "Q");
    const int32_t a = Album("A", {x}, true);
    const int32_t b = Album("B", {q}, false, {q}); // an old list, nothing expanded now
    t().Init();
    t().ExpandRow(t().ByCaption("X").RowID);
    t().ExpandRow(t().ByCaption("Y").RowID);
    t().OpenList();
    std::vector<int32_t> open;
    ASSERT_EQ(GetAlbumOpenDIDs(a, open), 2);
    EXPECT_EQ(open[0], x);
    EXPECT_EQ(open[1], y);
    // The stored list is replaced, not added to: B began with Q in it and now has none, as nothing
    // in B is expanded.
    EXPECT_EQ(GetAlbumOpenDIDs(b, open), 0);
    t().Init();
    EXPECT_GT(t().ByCaption("X").ChildCount, 0);
    EXPECT_GT(t().ByCaption("Y").ChildCount, 0);
    EXPECT_SOUND(t());
}

// CreateCheck returns a sum of bits for the current row, and the popup's items are enabled from
// them. The cases cover the row kinds together with absent drives and folders.
TEST_F(TreeInput, CreateCheckTellsWhatTheCurrentRowAllows)
{
    MediaDrive e('E', DriveType::CdRom, "", 0x33334444);
    MediaDrive g('G', DriveType::Removable, "", 0x77778888);
    MediaDrive tt('T', DriveType::Fixed, "", 0x7E570001);
    MediaDrive m('M', DriveType::Removable, "", 0x9999AAAA);
    Folder(tt, "X");
    const int32_t gone = Folder(m, "Out");
    Album("アルバム", {gone}, true);
    AddVFolder("結果", {}, 0);
    m.Unmap();
    t().letters = "EGT";
    t().Init();
    t().ExpandRow(t().ByCaption(DriveRow('T')).RowID);
    t().ExpandRow(2);
    // The caption is read while G is mounted, since the row still carries it at that point. After
    // the refresh the row is called "G:\\", the name used in the cases.
    const std::string mountedG = DriveRow('G');
    g.Unmap();
    Later();
    t().RefreshFolderRow(t().ByCaption(mountedG).RowID);
    struct Case {
        std::string caption;
        int32_t value;
    };
    // An ordinary folder gives 31 = 1 + 2 + 4 + 8 + 16, and the fixed drive gives 51 = 1 + 2 + 16
    // + 32, so the drive lacks 4 and 8. The CD-ROM keeps only 16 + 32, the absent drive only 32,
    // and the absent folder in the album nothing.
    const Case cases[] = {
        {"マイコンピュータ", 0}, {"ごみ箱", 0}, {"検索結果", 1}, {"結果", 12}, {"アルバム", 28}, {"X", 31},
        {DriveRow('T'), 51}, {DriveRow('E'), 48}, {"Out", 0}, {"G:\\", 32},
    };
    for (const Case& c : cases) {
        t().CrntIdx = t().Idx(c.caption);
        ASSERT_NE(t().CurrentIndex(), -1) << c.caption;
        EXPECT_EQ(t().CreateCheck(), c.value) << c.caption;
    }
    t().CrntIdx = -1;
    EXPECT_EQ(t().CreateCheck(), 0);
    EXPECT_EQ(t().SelectDirID(), -1);

    // The popup's items follow the bits when the current row changes.
    t().CrntIdx = t().Idx(DriveRow('T'));
    // A move by zero rows stays on the row but runs the handling of a changed current row, which
    // assigning CrntIdx does not stand in for.
    t().MoveCrnt(0);
    // Items are looked up by object name, and findChild returns null for an unknown one, so
    // renaming an action breaks the checks below with a null access.
    auto item = [&](const char* name) { return t().PopupMenu()->findChild<QAction*>(name); };
    EXPECT_TRUE(item("mnuFolderNew")->isEnabled());
    EXPECT_FALSE(item("mnuFolderReName")->isEnabled());
    EXPECT_FALSE(item("mnuFolderDel")->isEnabled());
    EXPECT_TRUE(item("mnuFolderProperties")->isEnabled());
    EXPECT_TRUE(item("mnuFolderTitle")->isEnabled());
    EXPECT_EQ(item("mnuFolderDel")->text(), QStringLiteral("選択ﾌｫﾙﾀﾞを削除(&D)"));
}

TEST_F(TreeInput, OpenMarksFromOutside)
{
    MediaDrive d('T', DriveType::Fixed, "", 0x7E570001);
    const int32_t x = Folder(d, "X");
    Album("一", {x}, true);
    Album("二", {x}, true);
    const int32_t v = AddVFolder("結果", {}, 0);
    t().Init();
    std::vector<int32_t> dids, vfids;
    int32_t nd = -1, nv = -1;
    t().AllOpenList(dids, nd, vfids, nv);
    EXPECT_EQ(nd, 0);
    EXPECT_EQ(nv, 0);
    // The arrays hold one element more than the count, here one for zero open folders and later
    // two for one. Callers must go by the counts, not by size().
    EXPECT_EQ(dids.size(), 1u);
    EXPECT_EQ(vfids.size(), 1u);

    EXPECT_FALSE(t().ByCaption("検索結果").Opn);
    t().TakeEvents();
    t().VOpn(v, true);
    EXPECT_TRUE(t().ByCaption("検索結果").Opn);
    EXPECT_TRUE(t().VOpn(v));
    EXPECT_EQ(t().TakeEvents(), "VAppend VClick(" + D(v) + ",1)");
    t().VOpn(v, true);
    // Opening a search result that is already open raises both events again.
    EXPECT_EQ(t().TakeEvents(), "VAppend VClick(" + D(v) + ",1)");

    // Sel and Opn act on the first row of the folder only.
    t().Sel(x, true);
    t().Opn(x, true);
    std::vector<int32_t> rows;
    for (const FolderListRec& r : t().RowTable())
        if (r.DID == x) rows.push_back(r.Sel * 2 + r.Opn);
    // Each row is packed as Sel * 2 + Opn, so 3 means selected and open. The folder's second row,
    // in the other album, stays 0.
    EXPECT_EQ(rows, (std::vector<int32_t>{3, 0}));
    t().AllOpenList(dids, nd, vfids, nv);
    EXPECT_EQ(nd, 1);
    EXPECT_EQ(nv, 1);
    EXPECT_EQ(dids.size(), 2u);
}

// ---------------------------------------------------------------- opening by keys

TEST_F(TreeInput, EnterOpensInSingleFolderModeAfterClosingTheRest)
{
    MediaDrive d('T', DriveType::Fixed, "", 0x7E570001);
    const int32_t x = Folder(d, "X"), w = Folder(d, "W"), q = Folder(d, "Q"), r = Folder(d, "R"), s = Folder(d, "S");
    const int32_t v = AddVFolder("結果", {}, 0);
    t().letters = "T";
    t().Init();
    t().ExpandRow(t().ByCaption(DriveRow('T')).RowID);
    t().ExpandRow(2);
    t().Opn(x, true);
    t().Opn(w, true);
    t().VOpn(v, true);
    t().CrntIdx = t().Idx("Q");
    t().TakeEvents();
    Key(Qt::Key_Return);
    // The folders to close come in row order, W before X, although X was opened first. Folders
    // close first, then search results, and only then does the new folder open.
    EXPECT_EQ(t().TakeEvents(), "Clicks([" + D(w) + "," + D(x) + "],0) VClicks([" + D(v) + "],0) Click(" + D(q) + ",1)");
    // The pointer is set to 11 once and put back to 0. A missing reset would leave the list one
    // entry short.
    EXPECT_EQ(window_.pointers, (std::vector<int32_t>{11, 0}));
    t().CrntIdx = t().Idx("R");
    Key(Qt::Key_Return, Qt::ShiftModifier);
    // Shift adds R to the open folders without closing Q, so no Clicks event comes first.
    EXPECT_EQ(t().TakeEvents(), "Click(" + D(r) + ",1)");
    EXPECT_TRUE(t().Opn(q));
    // Several-folder mode: the roles swap.
    Settings.FolderMode = 1;
    t().CrntIdx = t().Idx("S");
    Key(Qt::Key_Space);
    EXPECT_EQ(t().TakeEvents(), "Click(" + D(s) + ",1)");
    t().CrntIdx = t().Idx("X");
    Key(Qt::Key_Return, Qt::ShiftModifier);
    // With FolderMode 1 a plain key adds a folder, as Space did for S, and Shift closes the other
    // open folders before opening this one.
    EXPECT_EQ(t().TakeEvents(), "Clicks([" + D(q) + "," + D(r) + "," + D(s) + "],0) Click(" + D(x) + ",1)");
    // Enter again closes.
    Key(Qt::Key_Return);
    EXPECT_EQ(t().TakeEvents(), "Click(" + D(x) + ",0)");
}

// Whether an absent folder opens depends on where its row stands: Enter does nothing on the row
// under the drive but opens the same folder from its album. On an album row Enter toggles the
// album, and the new state is stored at once.
TEST_F(TreeInput, EnterOnAbsentFoldersAlbumsAndTheBinAndClosingEverything)
{
    MediaDrive m('M', DriveType::Removable, "", 0x9999AAAA);
    const int32_t out = Folder(m, "Out");
    Folder(m, "Out\\In");
    const int32_t aid = Album("写真", {out}, false);
    const int32_t v = AddVFolder("結果", {}, 0);
    t().letters = "M";
    t().Init();
    t().ExpandRow(t().R(1).RowID);
    m.Unmap();
    Later();
    t().TakeEvents();
    t().CrntIdx = t().Idx("Out");
    Key(Qt::Key_Return);
    EXPECT_EQ(t().TakeEvents(), "");
    EXPECT_FALSE(t().R(t().Idx("Out")).Opn);

    t().CrntIdx = t().Idx("写真");
    Key(Qt::Key_Return);
    EXPECT_TRUE(t().ByCaption("写真").Opn);
    EXPECT_TRUE(GetAlbumOpen(aid));
    // FindRowInRoot gives a RowID and FindRowIdx turns it into an index. Looking up the caption
    // would find the row under the drive first.
    t().CrntIdx = t().FindRowIdx(t().FindRowInRoot(out, t().ByCaption("写真").RowID));
    Key(Qt::Key_Return);
    EXPECT_EQ(t().TakeEvents(), "Click(" + D(out) + ",1)");
    t().CrntIdx = t().Idx("写真");
    Key(Qt::Key_Return);
    EXPECT_FALSE(t().ByCaption("写真").Opn);
    EXPECT_FALSE(GetAlbumOpen(aid));
    // Collapsing the album also closes the open folder inside it, so no folder stays open behind a
    // closed album.
    EXPECT_EQ(t().TakeEvents(), "Clicks([" + D(out) + "],0)");

    t().CrntIdx = t().Idx("ごみ箱");
    Key(Qt::Key_Return);
    EXPECT_EQ(t().TakeCalls(), "OpenTrash");

    // AllClose: folders, then search results; what is expanded stays so.
    t().CrntIdx = t().Idx("写真");
    Key(Qt::Key_Return);
    t().ExpandRow(t().ByCaption("Out").RowID);
    t().Opn(out, true);
    t().VOpn(v, true);
    t().TakeEvents();
    t().AllClose();
    EXPECT_EQ(t().TakeEvents(), "Clicks([" + D(out) + "],0) VClicks([" + D(v) + "],0)");
    EXPECT_TRUE(t().ByCaption("写真").Opn);
    EXPECT_TRUE(t().ByCaption("検索結果").Opn);
    EXPECT_TRUE(t().ByCaption("マイコンピュータ").Opn);
    t().AllClose();
    EXPECT_EQ(t().TakeEvents(), "");
}

// ---------------------------------------------------------------- moving by keys

TEST_F(TreeInput, LeftCollapsesThenClimbsRightExpandsThenDescends)
{
    MediaDrive d('T', DriveType::Fixed, "", 0x7E570001);
    Folder(d, "P");
    const int32_t a = Folder(d, "P\\a");
    // The numbers run from 10 to 16, so that all have two digits and sorting by name keeps z16
    // last.
    for (int i = 0; i < 7; ++i) Folder(d, "P\\z" + std::to_string(10 + i));
    t().letters = "T";
    t().Init();
    t().ExpandRow(t().ByCaption(DriveRow('T')).RowID);
    t().CrntIdx = t().Idx("P");
    Key(Qt::Key_Right);
    // The computer, drive T and P are rows 0 to 2, and the eight children take rows 3 to 10. A
    // page holds rows 0 to 9, so z16 at index 10 comes into view only if the tree scrolls.
    EXPECT_EQ(t().ByCaption("P").ChildCount, 8);
    // The last new child is in view, and so is the current row.
    const int32_t last = t().Idx("z16");
    EXPECT_GE(last, t().TopIndex());
    EXPECT_LT(last, t().TopIndex() + t().PageRows);
    EXPECT_EQ(t().CurrentIndex(), t().Idx("P"));
    Key(Qt::Key_Right);
    EXPECT_EQ(t().CurrentIndex(), t().Idx("a"));

    t().Opn(a, true);
    t().CrntIdx = t().Idx("P");
    t().TakeEvents();
    Key(Qt::Key_Left);
    EXPECT_EQ(t().ByCaption("P").ChildCount, 0);
    // Collapsing P closes the open folder below it and reports it, but P stays current and no
    // SelFolder is raised.
    EXPECT_EQ(t().TakeEvents(), "Clicks([" + D(a) + "],0)");
    EXPECT_EQ(t().CurrentIndex(), t().Idx("P"));
    Key(Qt::Key_Left);
    EXPECT_EQ(t().CurrentIndex(), t().Idx(DriveRow('T')));
    EXPECT_EQ(t().TakeEvents(), "SelFolder");

    t().CrntIdx = 0;
    Key(Qt::Key_Left);
    // Collapsing the computer row also changes the setting, so the choice outlasts this tree's
    // rows.
    EXPECT_FALSE(Settings.DesktopOpenFlg);
    EXPECT_FALSE(t().R(0).Opn);
    EXPECT_EQ(t().Captions(), "マイコンピュータ|検索結果|ごみ箱");
    Key(Qt::Key_Right);
    EXPECT_TRUE(Settings.DesktopOpenFlg);
    EXPECT_SOUND(t());
}

// There are 33 rows: the computer, the search results, 30 virtual folders and the bin. A page step
// is the height less one 16 pixel row, divided by 16, so 160 pixels give (160 - 16) / 16 = 9 rows
// and 32 pixels give 1. Steps past the end stop at the last row.
TEST_F(TreeInput, PagesMoveByThePanelHeightAndModifiersKeepTheSelectionOrOnlyScroll)
{
    Settings.DesktopOpenFlg = false;
    for (int i = 0; i < 30; ++i) AddVFolder("v" + std::to_string(i), {}, 0);
    t().resize(240, 160);
    t().Init();
    t().ExpandRow(2);
    t().CrntIdx = 0;
    Key(Qt::Key_PageDown);
    EXPECT_EQ(t().CurrentIndex(), 9);
    t().CrntIdx = t().RowCount() - 4;
    Key(Qt::Key_PageDown);
    EXPECT_EQ(t().CurrentIndex(), t().RowCount() - 1);
    Key(Qt::Key_PageDown);
    EXPECT_EQ(t().CurrentIndex(), t().RowCount() - 1);
    Key(Qt::Key_PageUp);
    EXPECT_EQ(t().CurrentIndex(), t().RowCount() - 10);

    t().resize(240, 32);
    // Qt holds back the resize event of a hidden widget until it is shown, so the handler is
    // called directly to make the new height count at once.
    t().UserControl_Resize();
    t().CrntIdx = 3;
    Key(Qt::Key_PageDown);
    EXPECT_EQ(t().CurrentIndex(), 4);

    t().resize(240, 160);
    t().UserControl_Resize();
    // Shift onto a top-level row (the bin): the selection stays where it was.
    t().CrntIdx = t().RowCount() - 3;
    t().MoveCrnt(0);
    const int32_t before = t().CurrentIndex();
    t().TakeEvents();
    Key(Qt::Key_PageDown, Qt::ShiftModifier);
    EXPECT_EQ(t().CurrentIndex(), t().RowCount() - 1);
    EXPECT_TRUE(t().R(before).Sel);
    EXPECT_FALSE(t().R(t().CurrentIndex()).Sel);
    EXPECT_EQ(t().TakeEvents(), "");
    // Shift onto another row selects it alone.
    t().CrntIdx = 2;
    Key(Qt::Key_PageDown, Qt::ShiftModifier);
    EXPECT_TRUE(t().R(11).Sel);
    EXPECT_EQ(t().TakeEvents(), "SelFolder");
    // Ctrl moves without selecting.
    Key(Qt::Key_PageDown, Qt::ControlModifier);
    // Row 2 plus 9 gave row 11, and another 9 gives row 20.
    EXPECT_EQ(t().CurrentIndex(), 20);
    EXPECT_FALSE(t().R(20).Sel);
    EXPECT_EQ(t().TakeEvents(), "");
    // Ctrl+Down scrolls one step and moves nothing.
    const int32_t top = t().VerticalBar()->value();
    Key(Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(t().VerticalBar()->value(), top + 1);
    EXPECT_EQ(t().CurrentIndex(), 20);
    Key(Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(t().VerticalBar()->value(), top);
}

// Letters typed within a second of each other add up to one search text, compared without regard
// to case. A first letter searches from the row after the current one and wraps round, while a
// further letter starts at the current row, so that a match which still fits is kept.
TEST_F(TreeInput, TypeAheadFindsCaptionsWithinOneSecondAndBeepsWhenNothingMatches)
{
    Settings.DesktopOpenFlg = false;
    for (const char* name : {"apple", "Dune", "dog", "Dot"}) AddVFolder(name, {}, 0);
    t().Init();
    t().ExpandRow(2);
    // マイコンピュータ, 検索結果, apple, Dune, dog, Dot, ごみ箱
    t().CrntIdx = 0;
    SetClock(10, 0, 0, 0);
    Key(Qt::Key_D);
    EXPECT_EQ(t().CurrentIndex(), 3);
    SetClock(10, 0, 0, 500);
    Key(Qt::Key_O);
    EXPECT_EQ(t().CurrentIndex(), 4); // "DO" from the current row on
    SetClock(10, 0, 2, 0);
    Key(Qt::Key_D);
    EXPECT_EQ(t().CurrentIndex(), 5); // a new burst: the next D row
    SetClock(10, 0, 4, 0);
    Key(Qt::Key_D);
    EXPECT_EQ(t().CurrentIndex(), 3); // wrapped to the top
    SetClock(10, 0, 6, 0);
    Key(Qt::Key_Z);
    EXPECT_EQ(t().CurrentIndex(), 3);
    EXPECT_EQ(beeper_.Count(), 1);
    // The keypad's digits and Ctrl with a letter do nothing.
    SetClock(10, 0, 8, 0);
    Key(Qt::Key_5, Qt::KeypadModifier);
    Key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(t().CurrentIndex(), 3);
    EXPECT_EQ(beeper_.Count(), 1);
    // This still finds "apple" although Ctrl+A came just before at the same clock time. Had that
    // key been added to the search text, "AA" would match nothing and beep.
    Key(Qt::Key_A);
    EXPECT_EQ(t().CurrentIndex(), 2);
    // A clock before the last key (midnight passed) starts a new burst: "O" alone matches nothing.
    t().CrntIdx = 0;
    SetClock(23, 59, 59, 500);
    Key(Qt::Key_D);
    EXPECT_EQ(t().CurrentIndex(), 3);
    SetClock(0, 0, 0, 200);
    // If the burst had gone on, "DO" would have moved to "dog" in row 4. Staying on row 3 with a
    // second beep proves that the text was reset.
    Key(Qt::Key_O);
    EXPECT_EQ(t().CurrentIndex(), 3);
    EXPECT_EQ(beeper_.Count(), 2);
}

// Each key is checked by the member call it logs. Shift with Up or Down moves a folder only within
// an album, so the first Shift+Up, sent on the row under the drive, must leave no entry.
TEST_F(TreeInput, KeysOfLaterCommandsReachTheirMembers)
{
    MediaDrive d('T', DriveType::Fixed, "", 0x7E570001);
    const int32_t x = Folder(d, "X");
    Album("旅行", {x}, true);
    t().letters = "T";
    t().Init();
    t().ExpandRow(t().ByCaption(DriveRow('T')).RowID);
    t().CrntIdx = t().Idx("X");
    Key(Qt::Key_Delete);
    Key(Qt::Key_Menu);
    Key(Qt::Key_Up, Qt::ShiftModifier); // under a drive: not movable
    const int32_t inAlbum = t().FindRowIdx(t().FindRowInRoot(x, t().ByCaption("旅行").RowID));
    t().CrntIdx = inAlbum;
    Key(Qt::Key_Up, Qt::ShiftModifier);
    Key(Qt::Key_Down, Qt::ShiftModifier);
    const std::string id = D(t().R(inAlbum).RowID);
    // Popup receives a row index, while Up and Down receive a RowID. The two are not
    // interchangeable, as an index changes whenever rows above it come or go.
    EXPECT_EQ(t().TakeCalls(), "Del Popup(" + D(t().Idx("X")) + ") Up(" + id + ") Down(" + id + ")");
    t().MakeNewDir();
    EXPECT_EQ(t().TakeCalls(), "New");
}

// ---------------------------------------------------------------- the mouse

TEST_F(TreeInput, APressOnTheExpandMarkTogglesAloneAndADoubleClickThereTogglesOnce)
{
    MediaDrive d('T', DriveType::Fixed, "", 0x7E570001);
    Folder(d, "P\\a");
    const int32_t q = Folder(d, "Q");
    t().letters = "T";
    t().Init();
    t().ExpandRow(t().ByCaption(DriveRow('T')).RowID);
    t().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&t()));
    t().CrntIdx = t().Idx("Q");
    t().MoveCrnt(0);
    t().TakeEvents();
    const int32_t p = t().Idx("P");
    Press(At(p, 1));
    Release(At(p, 1));
    EXPECT_EQ(t().ByCaption("P").ChildCount, 1);
    // Q is looked up again because the child shown under P has pushed it down one row. The current
    // row follows its folder, not its old index.
    EXPECT_EQ(t().CurrentIndex(), t().Idx("Q"));
    EXPECT_TRUE(t().ByCaption("Q").Sel);
    EXPECT_FALSE(t().ByCaption("P").Sel);
    // A press on the mark is not remembered as a held button, which is why the later move cannot
    // become a drag.
    EXPECT_EQ(t().PressButton, 0);
    // No drag starts from such a press, however long it is held.
    clock_.Advance(2000);
    Drag(At(p + 1));
    EXPECT_EQ(t().TakeCalls(), "");

    // A real double-click (through the window system) on the mark: one toggle, and nothing
    // opens because the current row is elsewhere.
    clock_.Advance(2000);
    // Advancing the test clock does not affect Qt's own double-click detection, so the mouse
    // timestamp is moved on as well.
    QTest::lastMouseTimestamp += 1000;
    const QPoint mark = S()->mapTo(&t(), At(t().Idx("P"), 1));
    QTest::mouseDClick(t().windowHandle(), Qt::LeftButton, Qt::NoModifier, mark);
    // P had one child showing, and one toggle leaves none. If the second press toggled too, the
    // count would be back at 1.
    EXPECT_EQ(t().ByCaption("P").ChildCount, 0);
    EXPECT_EQ(t().TakeEvents(), "");
    // A double-click on the current row's caption opens it.
    QTest::lastMouseTimestamp += 1000;
    QTest::mouseDClick(t().windowHandle(), Qt::LeftButton, Qt::NoModifier, S()->mapTo(&t(), At(t().Idx("Q"))));
    // The first press selects the row again, hence SelFolder, and the double-click then opens the
    // folder.
    EXPECT_EQ(t().TakeEvents(), "SelFolder Click(" + D(q) + ",1)");
}

// A drag needs both conditions at once: more than half a second since the press, and a pointer off
// the pressed row. At 300 ms the row differs but the time is too short; at 600 ms the time is
// enough but the row is the same; only the third move meets both.
TEST_F(TreeInput, ADragStartsHalfASecondAfterAPressOffItsRowNeverFromTheComputerRow)
{
    MediaDrive d('T', DriveType::Fixed, "", 0x7E570001);
    Folder(d, "A");
    Folder(d, "B");
    t().letters = "T";
    t().Init();
    t().ExpandRow(t().ByCaption(DriveRow('T')).RowID);
    const int32_t a = t().Idx("A");
    SetClock(12, 0, 0, 0);
    Press(At(a));
    SetClock(12, 0, 0, 300);
    Drag(At(a + 1));
    EXPECT_EQ(t().TakeCalls(), "");
    SetClock(12, 0, 0, 600);
    Drag(At(a) + QPoint(3, 0)); // still on its row
    EXPECT_EQ(t().TakeCalls(), "");
    Drag(At(a + 1));
    // The call carries the RowID of the row that was pressed, not of the row now under the
    // pointer.
    EXPECT_EQ(t().TakeCalls(), "Drag(" + D(t().R(a).RowID) + ")");
    Release(At(a + 1));

    Press(At(0));
    SetClock(12, 0, 2, 0);
    // The press came at 0.6 s and this move comes at 2.0 s, so after 1.4 s on another row only the
    // computer row itself can be what prevents the drag.
    Drag(At(2));
    EXPECT_EQ(t().TakeCalls(), "");
    Release(At(2));

    // A right press selects its row; the click opens the popup for it.
    t().TakeEvents();
    Press(At(t().Idx("B")), Qt::RightButton);
    EXPECT_EQ(t().CurrentIndex(), t().Idx("B"));
    EXPECT_TRUE(t().ByCaption("B").Sel);
    EXPECT_EQ(t().TakeEvents(), "SelFolder");
    Release(At(t().Idx("B")), Qt::RightButton);
    EXPECT_EQ(t().TakeCalls(), "Popup(" + D(t().Idx("B")) + ")");
}

// A folder's text is its drive's root and its own name, with the levels between cut to "...",
// followed by the volume label in square brackets. Albums and the search results show a count
// instead, which includes entries whose rows are not showing.
TEST_F(TreeInput, HoverTextsNameTheRow)
{
    MediaDrive d('D', DriveType::Removable, "MYDISK", 0x11112222);
    const int32_t f1 = Folder(d, "Photos"), f2 = Folder(d, "Photos\\2001"), f3 = Folder(d, "Other");
    Album("旅行", {f1, f2, f3}, false);
    AddVFolder("一", {}, 0);
    AddVFolder("二", {}, 0);
    t().letters = "D";
    t().Init();
    t().ExpandRow(t().ByCaption(DriveRow('D')).RowID);
    t().ExpandRow(t().ByCaption("Photos").RowID);
    struct Case {
        std::string caption;
        std::string tip;
    };
    const Case cases[] = {
        {"2001", d.Host() + "/.../2001   [Mydisk]"}, {DriveRow('D'), d.Host() + "   [Mydisk]"}, {"旅行", "登録フォルダ数 3 個"},
        {"検索結果", "検索結果数 2 個"},       {"ごみ箱", "ごみ箱"},                {"マイコンピュータ", "マイコンピュータ"},
    };
    for (const Case& c : cases) {
        Hover(At(t().Idx(c.caption)));
        EXPECT_EQ(S()->toolTip().toStdString(), c.tip) << c.caption;
    }
    // The tree has eight rows, 0 to 7, so a point in row 9 lies on empty ground and must clear the
    // text left by the previous row.
    Hover(QPoint(5, 16 * 9 + 8));
    EXPECT_EQ(S()->toolTip().toStdString(), "");
    SetVolumeTitle(GetFolderVID(f1), "Holiday");
    Hover(At(t().Idx(DriveRow('D'))));
    // A title given to the volume replaces its label, and the angle brackets tell the two apart.
    EXPECT_EQ(S()->toolTip().toStdString(), d.Host() + "   <Holiday>");
}

// Focus changes made by a popup are ignored in both directions, so the selection stays drawn while
// a menu is open and no event pair is raised for it.
TEST_F(TreeInput, FocusComesAndGoesWithEventsAndARedrawButNotForAPopup)
{
    t().Init();
    t().CrntIdx = 0;
    t().MoveCrnt(0);
    t().TakeEvents();
    Focus(QEvent::FocusIn);
    EXPECT_TRUE(t().IsForcus());
    EXPECT_TRUE(t().Plan(0)->Selected);
    EXPECT_EQ(t().TakeEvents(), "CtlGotFocus");
    Focus(QEvent::FocusOut, Qt::PopupFocusReason);
    EXPECT_TRUE(t().IsForcus());
    Focus(QEvent::FocusIn, Qt::PopupFocusReason);
    EXPECT_EQ(t().TakeEvents(), "");
    Focus(QEvent::FocusOut);
    EXPECT_FALSE(t().IsForcus());
    EXPECT_FALSE(t().Plan(0)->Selected);
    EXPECT_EQ(t().TakeEvents(), "CtlLostFocus");
    // A press without the focus claims it.
    Press(At(1));
    EXPECT_TRUE(t().IsForcus());
    // The focus event comes before the selection event, so a listener already knows that the tree
    // is active when the row changes.
    EXPECT_EQ(t().TakeEvents(), "CtlGotFocus SelFolder");
    Release(At(1));
    // A key takes the focus flag without an event.
    t().FocusFlg = false;
    Key(Qt::Key_Home);
    EXPECT_TRUE(t().IsForcus());
    EXPECT_EQ(t().TakeEvents(), "SelFolder");
}

TEST_F(TreeInput, ADeepRowRightOfTheViewScrollsIntoSightWhenItBecomesCurrent)
{
    MediaDrive d('T', DriveType::Fixed, "", 0x7E570001);
    std::string rel = "一番目のフォルダ";
    Folder(d, rel);
    for (const char* n : {"二番目のフォルダ", "三番目のフォルダ", "四番目のフォルダ", "五番目のフォルダ"}) Folder(d, rel += std::string("\\") + n);
    t().letters = "T";
    t().resize(140, 176);
    t().Init();
    int32_t row = t().ByCaption(DriveRow('T')).RowID;
    // Each pass expands the row found in the pass before, because a folder has no row, and so no
    // RowID, until its parent is expanded.
    for (const char* n : {"一番目のフォルダ", "二番目のフォルダ", "三番目のフォルダ", "四番目のフォルダ"}) {
        t().ExpandRow(row);
        row = t().ByCaption(n).RowID;
    }
    t().ExpandRow(row);
    t().ListView();
    ASSERT_TRUE(t().HorizontalBar()->isEnabled());
    t().HorizontalBar()->setValue(0);
    t().CrntIdx = t().Idx("四番目のフォルダ");
    Key(Qt::Key_Down);
    const int32_t deep = t().Idx("五番目のフォルダ");
    ASSERT_EQ(t().CurrentIndex(), deep);
    const int32_t level = t().GetRowLevel(deep);
    // The fifth folder is at level 6, so its expand mark starts at 16 * 6 - 16 = 80. Mark and
    // picture take 32 pixels, which puts the caption at 112, with only 124 pixels of view beside
    // the vertical bar.
    const int32_t left = 16 * level - 16;
    const int32_t right = left + 32 + t().R(deep).TextWidth;
    const int32_t view = 140 - 16;
    const int32_t v = t().HorizontalBar()->value();
    EXPECT_GT(v, 0);
    // The row's extent from its expand mark to the end of its caption is in view; one wider
    // than the view shows from its expand mark on.
    EXPECT_TRUE((right - left < view) ? (v <= left && v + view >= right) : v == left) << v;
    EXPECT_EQ(S()->x(), -v);
    Key(Qt::Key_Home);
    EXPECT_EQ(t().HorizontalBar()->value(), 0);
}

// A number counts only if a colon closes it, so "12:3:45" loses its 45 and leaves that field at
// -1. A closed field that is empty, has a blank, a plus sign or an exponent, or does not fit 32
// bits gives kNoTreePosition, without spoiling its neighbours. Fields after the third are ignored.
TEST(TreePosition, TextsReadBackAsTheirNumbersAndAnythingElseNamesNothing)
{
    struct Case {
        const char* text;
        bool read;
        int32_t row, aid, did;
    };
    const int32_t none = kNoTreePosition;
    const Case cases[] = {
        {"", false, -1, -1, -1},         {"0:-1:-1:", true, 0, -1, -1},  {"12:3:45:", true, 12, 3, 45},
        {"12:3:", true, 12, 3, -1},      {"12:3:45", true, 12, 3, -1},   {"x:y", true, none, -1, -1},
        {":::", true, none, none, none}, {" 7:+5:1e3:", true, none, none, none},
        {"99999999999:1:2:", true, none, 1, 2}, {"1:2:3:4:5:", true, 1, 2, 3},
    };
    for (const Case& c : cases) {
        // The outputs start at 0, a valid row, so the -1 expected for the empty text shows that
        // all three are written even when the function returns false.
        int32_t row = 0, aid = 0, did = 0;
        EXPECT_EQ(ReadTreePosition(c.text, row, aid, did), c.read) << c.text;
        EXPECT_EQ(row, c.row) << c.text;
        EXPECT_EQ(aid, c.aid) << c.text;
        EXPECT_EQ(did, c.did) << c.text;
    }
    // The closing colon matters: without it, reading the text back would drop the folder ID.
    EXPECT_EQ(MakeTreePosition(12, -1, 5), "12:-1:5:");
}
