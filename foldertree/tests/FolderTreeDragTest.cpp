// Drag and drop on the tree: Qt drag events sent to the drawing surface with file lists of
// local files, the hover and its expansion on the clock, the drops on each kind of row, and the
// drag of a row out of the tree.
#include "FolderTreeTestSupport.h"

#include "RecycleBin.h"
#include "TextCodec.h"
#include "modFileListCtrl.h"
#include "modStdLib.h"
#include "modMoveDelSub.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <filesystem>

namespace fs = std::filesystem;

using platform::DriveType;

namespace {

// The default offer is all three effects, 1 + 2 + 4 = 7 as numbers, so the effect a test gets
// depends on the row, the source and the modifier keys.
constexpr Qt::DropActions kAll = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;

// Fixture for the drag tests. The helpers build Qt drag events by hand and send them straight to
// the drawing surface, so no real drag loop or mouse is involved. Effects come back as numbers,
// and questions are collected instead of shown.
class TreeDrag : public TreeTest {
protected:
    void SetUp() override
    {
        // The base set-up goes first: the next line already works through tree_, which this class
        // does not create.
        TreeTest::SetUp();
        t().recordCommands = false;
        std::error_code ec;
        // The trash folder lies outside the test drives, so it is emptied before and after every
        // test; a leftover a.jpg could otherwise satisfy the check in the bin test. The error_code
        // overload reports a failure without throwing.
        fs::remove_all(platform::HomeTrashFolder(), ec);
        // Delete questions go to this callback and not to box_. It keeps the text and answers 1,
        // after which the bin tests see the file gone.
        SetDeleteQuestion([this](int32_t, const std::string&, const std::string& q) {
            asked_.push_back(q);
            return 1;
        });
        // With renaming on, a name clash in the target gives a numbered name and no question.
        // Tests that need the question, or a refused copy, switch it off themselves.
        Settings.AutoRenameFlg = true;
        Settings.DelMode = 0;
    }
    void TearDown() override
    {
        // The callback holds this, so it is taken out before the fixture is destroyed.
        SetDeleteQuestion({});
        std::error_code ec;
        fs::remove_all(platform::HomeTrashFolder(), ec);
        Settings.AutoRenameFlg = false;
        TreeTest::TearDown();
    }
    QWidget* S() { return t().DrawingSurface(); }
    // A file list of drive paths (as the shell or the picture list gives it).
    std::unique_ptr<QMimeData> List(const std::vector<std::string>& paths)
    {
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        // Tests write drive paths such as T:\X, while a file URL needs a path of the host, so
        // HostPath translates first. The detour through QString suits UTF-8 names; the test with
        // CP932 bytes builds its list by hand.
        for (const std::string& p : paths) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(platform::HostPath(p))));
        data->setUrls(urls);
        return data;
    }
    // Middle of a row in surface coordinates, with rows 16 pixels high. Row 5 with row 2 at the
    // top gives y = (5 - 2) * 16 + 8 = 56. An index past the last row gives a point below the
    // rows.
    static QPointF At(int32_t idx, int32_t top) { return QPointF(40, (idx - top) * 16 + 8); }
    // The pointer moves over row idx: the effect the tree takes (0: refused).
    int32_t Over(int32_t idx, const QMimeData* data, Qt::KeyboardModifiers mods = Qt::NoModifier,
                 Qt::DropActions offered = kAll)
    {
        // An enter goes ahead of the move, as in a real Qt drag. The position is worked out from
        // TopIndex() again for the move, because handling the enter may have scrolled the view.
        QDragEnterEvent enter(At(idx, t().TopIndex()).toPoint(), offered, data, Qt::LeftButton, mods);
        QApplication::sendEvent(S(), &enter);
        QDragMoveEvent e(At(idx, t().TopIndex()).toPoint(), offered, data, Qt::LeftButton, mods);
        QApplication::sendEvent(S(), &e);
        // A Qt drop event carries a proposed action even when nobody takes it, so acceptance is
        // asked first and a refused event counts as 0.
        return e.isAccepted() ? Effect(e.dropAction()) : 0;
    }
    // The drag comes over row idx and drops there: the effect the source learns.
    int32_t Drop(int32_t idx, const QMimeData* data, Qt::KeyboardModifiers mods = Qt::NoModifier,
                 Qt::DropActions offered = kAll)
    {
        QDragEnterEvent enter(At(idx, t().TopIndex()).toPoint(), offered, data, Qt::LeftButton, mods);
        QApplication::sendEvent(S(), &enter);
        // No move is sent between enter and drop, so a drop has to work without an earlier hover
        // step over the row.
        QDropEvent e(At(idx, t().TopIndex()), offered, data, Qt::LeftButton, mods);
        QApplication::sendEvent(S(), &e);
        return e.isAccepted() ? Effect(e.dropAction()) : 0;
    }
    void Leave()
    {
        QDragLeaveEvent e;
        QApplication::sendEvent(S(), &e);
    }
    static int32_t Effect(Qt::DropAction a)
    {
        // The numbers the tests compare with: 1 copy, 2 move, 4 link. Anything else, such as
        // Qt::IgnoreAction, becomes 0.
        return a == Qt::CopyAction ? 1 : a == Qt::MoveAction ? 2 : a == Qt::LinkAction ? 4 : 0;
    }
    // Index of the row for folder DID below the given album, or below root 0, the computer branch,
    // when album is empty. It is -1 when there is no such row. Indexes shift as rows open and
    // close, so call it right before use and keep a RowID for anything longer.
    int32_t RowOf(int32_t DID, const std::string& album)
    {
        return t().FindRowIdx(t().FindRowInRoot(DID, album.empty() ? 0 : t().ByCaption(album).RowID));
    }
    // Collects every highlighted row, not just the first, so that a highlight left behind on an
    // earlier row makes the comparison fail.
    std::vector<int32_t> Selected() const
    {
        std::vector<int32_t> v;
        for (int32_t i = 0; i < t().RowCount(); ++i)
            if (t().R(i).Sel) v.push_back(i);
        return v;
    }
    const TestTree& t() const { return *tree_; }
    TestTree& t() { return *tree_; }

    // Texts of the delete questions in the order asked; message boxes are counted separately
    // through box_.
    std::vector<std::string> asked_;
};

} // namespace

// ---------------------------------------------------------------- hovering

TEST_F(TreeDrag, TheRowUnderTheDragAloneIsHighlightedAndOffersItsEffect)
{
    MediaDrive d('T', DriveType::Fixed, "", 0x7E570001);
    const int32_t x = Folder(d, "X");
    Album("A", {x}, true);
    AddVFolder("v", {}, 0);
    t().letters = "T";
    t().Init();
    // Row 2 is the branch holding the search results; it must be open before "v" can be found by
    // its caption.
    t().ExpandRow(2);
    const auto data = List({d.Win("X")});
    struct Case {
        std::string row;
        Qt::KeyboardModifiers mods;
        int32_t effect;
    };
    // The dragged folder X lies on drive T itself, and there a plain drag means move. Ctrl makes
    // it a copy, and Ctrl with Shift is a move again. Albums and search results take a link, the
    // bin a move, and the two heading rows nothing.
    const Case cases[] = {
        {DriveRow('T'), Qt::NoModifier, 2}, {DriveRow('T'), Qt::ControlModifier, 1},
        {DriveRow('T'), Qt::ControlModifier | Qt::ShiftModifier, 2},
        {"X", Qt::NoModifier, 2},    {"A", Qt::NoModifier, 4},         {"v", Qt::NoModifier, 4},
        {"ごみ箱", Qt::NoModifier, 2}, {"マイコンピュータ", Qt::NoModifier, 0}, {"検索結果", Qt::NoModifier, 0},
    };
    for (const Case& c : cases) {
        const int32_t idx = t().Idx(c.row);
        EXPECT_EQ(Over(idx, data.get(), c.mods), c.effect) << c.row;
        // This also holds for rows that refuse the drag: with effect 0 the row under the pointer
        // is still highlighted.
        EXPECT_EQ(Selected(), std::vector<int32_t>{idx}) << c.row;
        EXPECT_TRUE(t().IsForcus());
    }
    // Below the rows: nothing offered, nothing highlighted.
    EXPECT_EQ(Over(t().RowCount() + 2, data.get()), 0);
    EXPECT_TRUE(Selected().empty());
    // Anything but a file list, or no usable effect, is refused.
    QMimeData text;
    text.setText(QStringLiteral("words"));
    EXPECT_EQ(Over(t().Idx("X"), &text), 0);
    // Leaving puts the current row's highlight back.
    t().CrntIdx = t().Idx("A");
    Leave();
    EXPECT_EQ(Selected(), std::vector<int32_t>{t().Idx("A")});
    EXPECT_FALSE(t().IsForcus());
}

TEST_F(TreeDrag, BelowTheRowsTheViewScrollsToTheLastRow)
{
    // Twenty albums make the list longer than the page, without which nothing could scroll.
    for (int i = 0; i < 20; ++i) CreateAlbum("a" + std::to_string(i));
    t().Init();
    const auto data = List({"C:\\"});
    EXPECT_EQ(Over(t().PageRowCount() + 1, data.get()), 4); // the partly shown row at the bottom: scrolled up
    EXPECT_GT(t().TopIndex(), 0);
    // A point 12 pixels into the row just below the last full one. The event keeps this position
    // however far the view scrolls.
    QDragMoveEvent e(QPoint(40, 16 * t().PageRowCount() + 12), kAll, data.get(), Qt::LeftButton, Qt::NoModifier);
    t().CollapseRow(0);
    // The same event is sent again and again, as for a pointer that stays put, often enough for
    // the view to reach its end.
    for (int i = 0; i < 30; ++i) QApplication::sendEvent(S(), &e);
    // The last row must at least be the partly shown one. With 24 rows and a page of 10 the top
    // must reach 13: rows 13 to 22 are full and row 23 shows in part.
    EXPECT_GE(t().TopIndex() + t().PageRowCount(), t().RowCount() - 1);
}

TEST_F(TreeDrag, ARestingDragExpandsTheRowUnderItAfterTwoSeconds)
{
    MediaDrive d('T', DriveType::Fixed, "", 0x7E570001);
    const int32_t x = Folder(d, "X");
    Folder(d, "X\\Sub");
    const int32_t y = Folder(d, "Y");
    Album("A", {x, y}, true);
    t().Init();
    const auto data = List({d.Win("Y")});
    const int32_t row = RowOf(x, "A");
    // The RowID is kept because an expansion inserts rows and shifts indexes.
    const int32_t rowID = t().R(row).RowID;
    Over(row, data.get());
    // The clock is advanced by hand and the timer handler called directly, so the two seconds cost
    // no real time. 1900 ms is still too short.
    clock_.Advance(1900);
    t().timHover_Timer();
    EXPECT_EQ(t().R(t().FindRowIdx(rowID)).ChildCount, 0);
    // Another row restarts the count.
    Over(RowOf(y, "A"), data.get());
    // The pointer is back on the first row 2000 ms after it first came there. Were the count not
    // restarted, the check at 1900 ms after the return would already find the row expanded; it
    // must wait for the full 2000 ms, which the last 100 ms complete.
    clock_.Advance(100);
    Over(row, data.get());
    clock_.Advance(1900);
    t().timHover_Timer();
    EXPECT_EQ(t().R(t().FindRowIdx(rowID)).ChildCount, 0);
    clock_.Advance(100);
    t().timHover_Timer(); // the pointer rests: only the timer runs the hover step
    EXPECT_EQ(t().R(t().FindRowIdx(rowID)).ChildCount, 1);
    Leave();
    EXPECT_SOUND(t());
}

// ---------------------------------------------------------------- moving and copying into a folder

TEST_F(TreeDrag, MovesAndCopiesThatCannotBeAreRefusedAndTheOtherSourcesGoOn)
{
    MediaDrive d('T', DriveType::Fixed, "", 0x7E570001);
    const int32_t photos = Folder(d, "Photos");
    const int32_t sub = Folder(d, "Photos\\Sub");
    const int32_t other = Folder(d, "Other");
    d.Put("f.jpg", "f");
    Album("A", {photos, sub, other}, true);
    t().Init();
    struct Case {
        std::string source;
        int32_t target;
        Qt::KeyboardModifiers mods;
        std::string box;
    };
    // Every drop carries one source that must fail and f.jpg, which must go on. The last case
    // copies f.jpg into Photos, where the first case already put one; renaming is on, so the clash
    // adds no second box to the expected text.
    const Case cases[] = {
        {d.Win("Photos"), photos, Qt::NoModifier,
         "Photos を移動できません。送り側と受け側のフォルダが同じです。 [16,ファイル移動のエラー]"},
        {d.Win("Photos"), sub, Qt::NoModifier,
         "Photos を移動できません。受け側のフォルダは送り側フォルダのサブフォルダです。 [16,ファイル移動のエラー]"},
        {d.Win(""), other, Qt::NoModifier, d.Host() + " を移動できません。送り側がルートフォルダです。 [16,ファイル移動のエラー]"},
        {d.Win("Photos"), photos, Qt::ControlModifier,
         "Photos をコピーできません。送り側と受け側のフォルダが同じです。 [16,ファイルコピーのエラー]"},
    };
    for (const Case& c : cases) {
        // A fresh box for each case, so Boxes() returns that case's text alone.
        box_ = platform::ScriptedMessageBox();
        const auto data = List({c.source, d.Win("f.jpg")});
        Drop(RowOf(c.target, "A"), data.get(), c.mods);
        EXPECT_EQ(Boxes(), c.box) << c.source;
        d.Put("f.jpg", "f"); // the file went on (moved or copied): back for the next case
    }
    // These come from the first and the third case. Photos\Sub still in place shows that the
    // refused moves left the folder untouched.
    EXPECT_TRUE(d.Exists("Photos\\f.jpg"));
    EXPECT_TRUE(d.Exists("Other\\f.jpg"));
    EXPECT_TRUE(d.Exists("Photos\\Sub"));
}

TEST_F(TreeDrag, FilesFromTheListMoveIntoAFolderAndTheOpenRowsAreReadAgain)
{
    MediaDrive d('T', DriveType::Fixed, "", 0x7E570001);
    const int32_t p = Folder(d, "P"), q = Folder(d, "Q"), target = Folder(d, "T");
    std::vector<std::string> paths;
    std::vector<int32_t> fids;
    for (const char* rel : {"P\\a.jpg", "P\\b.jpg", "P\\c.jpg", "Q\\d.jpg", "Q\\e.jpg"}) {
        d.Put(rel, rel);
        paths.push_back(d.Win(rel));
        // The files get their records before the drop, so the test can see that a move carries the
        // same records over to the target and does not make new ones.
        fids.push_back(FL_AddFile(d.Win(rel)));
    }
    const int32_t vf = AddVFolder("v", {fids[0]}, 1);
    Album("A", {p, q, target}, true);
    t().Init();
    t().ExpandRow(2);
    // Opn is set directly on the rows, which marks them as open without going through a click. The
    // events logged so far are then thrown away, leaving only those of the drop.
    for (int32_t did : {p, q, target}) t().Rows[static_cast<size_t>(RowOf(did, "A"))].Opn = true;
    t().Rows[static_cast<size_t>(t().Idx("v"))].Opn = true;
    t().TakeEvents();
    // A non-zero start value, so that the 0 expected afterwards must have been set by the drop.
    DragFlg = -1;
    const auto data = List(paths);
    EXPECT_EQ(Drop(RowOf(target, "A"), data.get()), 2);
    EXPECT_EQ(DragFlg, 0);
    for (size_t i = 0; i < fids.size(); ++i) {
        EXPECT_EQ(FL_GetDID(fids[i]), target);
        EXPECT_EQ(FL_GetPath(fids[i]), d.Win("T\\" + PathFileName(paths[i])));
    }
    EXPECT_FALSE(d.Exists("P\\a.jpg"));
    // The target comes first, then each source folder once, although P gave three files and Q two,
    // and last the open search result, which holds a.jpg.
    EXPECT_EQ(t().TakeEvents(), "Refresh(" + std::to_string(target) + ") Refresh(" + std::to_string(p) + ") Refresh(" +
                                    std::to_string(q) + ") VRefresh(" + std::to_string(vf) + ")");
    EXPECT_SOUND(t());
}

TEST_F(TreeDrag, WithCtrlFilesAreCopiedWithTheirInformationAndOnlyTheTargetIsReadAgain)
{
    MediaDrive d('T', DriveType::Fixed, "", 0x7E570001);
    const int32_t p = Folder(d, "P"), target = Folder(d, "T");
    d.Put("P\\a.jpg", "a");
    const int32_t fa = FL_AddFile(d.Win("P\\a.jpg"));
    FileInfoRec info;
    FL_GetInfo(info, fa);
    // FL_SetInfo gets no separate file number, so the record to write is named inside info.
    info.FID = fa;
    info.FileMemo = "メモ";
    FL_SetInfo(info);
    Album("A", {p, target}, true);
    t().Init();
    for (int32_t did : {p, target}) t().Rows[static_cast<size_t>(RowOf(did, "A"))].Opn = true;
    t().TakeEvents();
    const auto data = List({d.Win("P\\a.jpg")});
    EXPECT_EQ(Drop(RowOf(target, "A"), data.get(), Qt::ControlModifier), 1);
    EXPECT_TRUE(d.Exists("P\\a.jpg"));
    // The copy must have a record of its own, with the memo carried over, while the old record
    // stays with folder P.
    const int32_t copy = FL_FindFile(d.Win("T\\a.jpg"));
    ASSERT_GE(copy, 0);
    FileInfoRec got;
    FL_GetInfo(got, copy);
    EXPECT_EQ(got.FileMemo, "メモ");
    EXPECT_EQ(FL_GetDID(fa), p);
    // P is open as well, but a copy changes nothing in it, so it is not read again.
    EXPECT_EQ(t().TakeEvents(), "Refresh(" + std::to_string(target) + ")");
    // A copy onto its own folder takes a numbered name, or, without renaming, replaces nothing.
    EXPECT_EQ(Drop(RowOf(p, "A"), data.get(), Qt::ControlModifier), 1);
    EXPECT_TRUE(d.Exists("P\\a (1).jpg"));
    Settings.AutoRenameFlg = false;
    // Without renaming, a copy onto itself yields effect 0 and leaves the content alone, and no
    // question appears, as the empty Boxes() shows.
    EXPECT_EQ(Drop(RowOf(p, "A"), data.get(), Qt::ControlModifier), 0);
    EXPECT_EQ(d.Get("P\\a.jpg"), "a");
    EXPECT_EQ(Boxes(), "");
}

TEST_F(TreeDrag, NumberedNamesOrTheQuestionWhoseCancelStopsTheDrop)
{
    MediaDrive d('T', DriveType::Fixed, "", 0x7E570001);
    const int32_t p = Folder(d, "P"), target = Folder(d, "T");
    // Each file contains its own relative path, so its content later tells which file ended up
    // under a name.
    for (const char* rel : {"P\\a.jpg", "P\\b.jpg", "P\\c.jpg", "T\\a.jpg", "T\\b.jpg"}) d.Put(rel, rel);
    const int32_t fa = FL_AddFile(d.Win("P\\a.jpg")), fb = FL_AddFile(d.Win("P\\b.jpg"));
    const int32_t oldB = FL_AddFile(d.Win("T\\b.jpg"));
    Album("A", {p, target}, true);
    t().Init();
    // Renaming on: "a (1).jpg".
    EXPECT_EQ(Drop(RowOf(target, "A"), List({d.Win("P\\a.jpg")}).get()), 2);
    EXPECT_TRUE(d.Exists("T\\a (1).jpg"));
    EXPECT_EQ(FL_GetPath(fa), d.Win("T\\a (1).jpg"));
    // Renaming off: b replaces the old b after OK (the old record goes); a clashes again and
    // Cancel there stops the drop: c stays where it is, b's move is recorded.
    Settings.AutoRenameFlg = false;
    // The first drop moved a.jpg away, so it is put back; T\a.jpg is still there and makes the
    // clash.
    d.Put("P\\a.jpg", "again");
    // Answers are used in the order queued: OK for b, Cancel for a.
    box_.Answer(platform::vbOK);
    box_.Answer(platform::vbCancel);
    // The effect is still 2 although the drop was cancelled, because b had already been moved. Two
    // boxes in all show that c was never reached.
    EXPECT_EQ(Drop(RowOf(target, "A"), List({d.Win("P\\b.jpg"), d.Win("P\\a.jpg"), d.Win("P\\c.jpg")}).get()), 2);
    EXPECT_EQ(box_.Calls().size(), 2u);
    EXPECT_EQ(d.Get("T\\b.jpg"), "P\\b.jpg");
    EXPECT_EQ(FL_GetPath(fb), d.Win("T\\b.jpg"));
    EXPECT_EQ(FL_GetPath(oldB), ""); // one record per path
    EXPECT_TRUE(d.Exists("P\\a.jpg"));
    EXPECT_TRUE(d.Exists("P\\c.jpg"));
    // A file dropped on its own folder: no question, nothing moved, nothing counted.
    const size_t boxes = box_.Calls().size();
    EXPECT_EQ(Drop(RowOf(p, "A"), List({d.Win("P\\c.jpg")}).get()), 0);
    EXPECT_EQ(box_.Calls().size(), boxes);
    EXPECT_TRUE(d.Exists("P\\c.jpg"));
}

TEST_F(TreeDrag, AFolderMovedIntoAnotherLeavesItsRowsAndAlbumEntriesBehindOnlyWhenGone)
{
    MediaDrive d('T', DriveType::Fixed, "", 0x7E570001);
    const int32_t src = Folder(d, "Src"), target = Folder(d, "T");
    d.Put("Src\\a.jpg", "a");
    const int32_t aid = Album("A", {src, target}, true);
    t().Init();
    EXPECT_EQ(Drop(RowOf(target, "A"), List({d.Win("Src")}).get()), 2);
    EXPECT_TRUE(d.Exists("T\\Src\\a.jpg"));
    // -1 means the row is gone. The album loses the entry for Src too, and the folder's new place
    // T\Src is not added in its stead.
    EXPECT_EQ(RowOf(src, "A"), -1);
    EXPECT_EQ(AlbumDIDs(aid), std::vector<int32_t>{target});
    EXPECT_SOUND(t());
}

// ---------------------------------------------------------------- albums, search results, the bin

TEST_F(TreeDrag, FoldersDroppedOnAnAlbumJoinIt)
{
    MediaDrive d('T', DriveType::Fixed, "", 0x7E570001);
    d.Dir("F1");
    d.Dir("F2");
    d.Put("f.jpg", "f");
    const int32_t aid = Album("A", {});
    int32_t absent = -1;
    {
        MediaDrive r('R', DriveType::Removable, "DISC", 0x0E0E0E0E);
        r.Dir("Far");
        absent = AddFolder(r.Win("Far"), -1);
    }
    const int32_t gone = Folder(d, "Gone");
    Album("B", {absent}, true);
    Later();
    t().letters = "T";
    t().Init();
    t().ExpandRow(t().ByCaption(DriveRow('T')).RowID);
    fs::remove_all(d.Host("Gone")); // its row stays until the tree looks again
    // The plain file f.jpg is in the list on purpose: only the two folders may become entries of
    // the album.
    const auto data = List({d.Win("F1"), d.Win("F2"), d.Win("f.jpg")});
    EXPECT_EQ(Drop(t().Idx("A"), data.get()), 4);
    // F1 and F2 were made on disk without being registered, so their numbers are looked up after
    // the drop, in the order they were dropped.
    const int32_t f1 = FindFolder(d.Win("F1"), -1), f2 = FindFolder(d.Win("F2"), -1);
    EXPECT_EQ(AlbumDIDs(aid), (std::vector<int32_t>{f1, f2}));
    EXPECT_TRUE(t().ByCaption("A").Opn);
    EXPECT_GE(RowOf(f2, "A"), 0);
    // A folder row of another album goes along though its medium is out.
    auto fromTree = [&](int32_t row) {
        t().DragRowID = t().R(row).RowID;
        QMimeData own;
        int32_t allowed = 0;
        t().picFolderList_OLEStartDrag(own, allowed);
        return Drop(t().Idx("A"), &own);
    };
    EXPECT_EQ(fromTree(RowOf(absent, "B")), 4);
    EXPECT_EQ(AlbumDIDs(aid).back(), absent);
    EXPECT_EQ(t().DragRowID, -1);
    // An absent folder of the computer branch adds nothing.
    const int32_t rRow = RowOf(gone, "");
    ASSERT_GE(rRow, 0);
    EXPECT_EQ(fromTree(rRow), 0);
    // Still three entries: F1, F2 and the folder on the absent medium.
    EXPECT_EQ(AlbumDIDs(aid).size(), 3u);
    // A row dragged out and dropped elsewhere: a later drop from outside adds its own folders.
    t().DragRowID = t().R(rRow).RowID;
    // Completing the drag must forget the dragged row. If DragRowID stayed set, the next drop from
    // outside could be taken for that row and F3 would not join.
    t().picFolderList_OLECompleteDrag(0);
    d.Dir("F3");
    EXPECT_EQ(Drop(t().Idx("A"), List({d.Win("F3")}).get()), 4);
    EXPECT_EQ(AlbumDIDs(aid).back(), FindFolder(d.Win("F3"), -1));
    EXPECT_SOUND(t());
}

TEST_F(TreeDrag, FilesDroppedOnASearchResultJoinItOpenRowsAreClosedAndOpenedAround)
{
    MediaDrive d('T', DriveType::Fixed, "", 0x7E570001);
    d.Put("a.jpg", "a");
    d.Put("b.jpg", "b");
    const int32_t v1 = AddVFolder("v1", {}, 0), v2 = AddVFolder("v2", {}, 0);
    t().Init();
    t().ExpandRow(2);
    t().Rows[static_cast<size_t>(t().Idx("v1"))].Opn = true;
    t().TakeEvents();
    // The drive root between the two files is no file and is passed over, which leaves two
    // members.
    const auto data = List({d.Win("a.jpg"), d.Win(""), d.Win("b.jpg")});
    EXPECT_EQ(Drop(t().Idx("v1"), data.get()), 4);
    // The open row is closed before the files are added and opened after, seen as 0 and then 1.
    // The second result is not open, so its drop logs nothing.
    EXPECT_EQ(t().TakeEvents(), "VClick(" + std::to_string(v1) + ",0) VClick(" + std::to_string(v1) + ",1)");
    std::vector<int32_t> members;
    EXPECT_EQ(GetVFolderFIDs(v1, members), 2);
    EXPECT_EQ(Drop(t().Idx("v2"), data.get()), 4);
    EXPECT_EQ(t().TakeEvents(), "");
    EXPECT_EQ(GetVFolderFIDs(v2, members), 2);
}

TEST_F(TreeDrag, TheBinTrashesOrDeletesAndTakesAlbumAndSearchResultRows)
{
    MediaDrive d('T', DriveType::Fixed, "", 0x7E570001);
    d.Put("a.jpg", "a");
    d.Put("b.jpg", "b");
    const int32_t aid = Album("A", {});
    AddVFolder("v", {}, 0);
    t().letters = "T";
    t().Init();
    t().ExpandRow(2);
    // The bin is the row with RowID 3. Its index is asked for again before each later drop, since
    // rows above may have changed.
    const int32_t bin = t().FindRowIdx(3);
    EXPECT_EQ(Drop(bin, List({d.Win("a.jpg")}).get()), 2);
    // Shift deletes outright instead of moving to the trash, which is why the question is worded
    // differently.
    EXPECT_EQ(Drop(t().FindRowIdx(3), List({d.Win("b.jpg")}).get(), Qt::ShiftModifier), 2);
    EXPECT_EQ(asked_, (std::vector<std::string>{"\"a.jpg\" をごみ箱に移動してもよろしいですか？",
                                                "\"b.jpg\" を削除してもよろしいですか？"}));
    EXPECT_TRUE(fs::exists(platform::HomeTrashFolder() + "/files/a.jpg"));
    EXPECT_FALSE(d.Exists("b.jpg"));
    // A drive row asks nothing and stays.
    asked_.clear();
    t().DragRowID = t().R(t().Idx(DriveRow('T'))).RowID;
    QMimeData root;
    int32_t allowed = 0;
    t().picFolderList_OLEStartDrag(root, allowed);
    EXPECT_EQ(Drop(t().FindRowIdx(3), &root), 0);
    EXPECT_TRUE(asked_.empty());
    EXPECT_TRUE(fs::exists(d.Host()));
    // Album rows ask; search results go unasked. Their rows are dragged with an empty list.
    auto rowDrag = [&](const std::string& caption) {
        t().DragRowID = t().ByCaption(caption).RowID;
        QMimeData own;
        t().picFolderList_OLEStartDrag(own, allowed);
        EXPECT_TRUE(own.hasFormat(QStringLiteral("text/uri-list")));
        EXPECT_TRUE(own.urls().isEmpty());
        return Drop(t().FindRowIdx(3), &own);
    };
    // A single No is queued, for the first attempt, which keeps the album. The second attempt gets
    // the box's default answer, and that lets the deletion through.
    box_.Answer(platform::vbNo);
    EXPECT_EQ(rowDrag("A"), 0);
    EXPECT_EQ(rowDrag("A"), 2);
    EXPECT_EQ(Boxes(), "アルバム「A」を削除します。宜しいですか？ [4,] / アルバム「A」を削除します。宜しいですか？ [4,]");
    EXPECT_EQ(GetAlbumName(aid), "");
    EXPECT_EQ(rowDrag("v"), 2);
    EXPECT_EQ(GetVFolderCount(), 0);
    // The count is still two, so deleting the search result opened no box.
    EXPECT_EQ(box_.Calls().size(), 2u);
    EXPECT_SOUND(t());
}

TEST_F(TreeDrag, AFolderRowIsDraggedAsItsPath)
{
    MediaDrive d('T', DriveType::Fixed, "", 0x7E570001);
    const int32_t x = Folder(d, "X");
    Album("A", {x}, true);
    t().Init();
    t().DragRowID = t().R(RowOf(x, "A")).RowID;
    QMimeData data;
    int32_t allowed = 0;
    t().picFolderList_OLEStartDrag(data, allowed);
    // 7 is copy, move and link together (1 + 2 + 4): the drop target picks the effect.
    EXPECT_EQ(allowed, 7);
    ASSERT_EQ(data.urls().size(), 1);
    EXPECT_EQ(data.urls()[0].toLocalFile().toStdString(), d.Host("X"));
    t().picFolderList_OLECompleteDrag(2);
    EXPECT_EQ(t().DragRowID, -1);
}

// A name that is no UTF-8 (CP932 bytes) goes both ways as its own bytes: a dropped URL is
// decoded back to the file it names, and a folder row is dragged out with its folder's bytes.
TEST_F(TreeDrag, NamesThatAreNoUtf8KeepTheirBytesInTheFileList)
{
    MediaDrive d('T', DriveType::Fixed, "", 0x7E570001);
    const int32_t p = Folder(d, "P"), target = Folder(d, "T");
    d.Put("P\\x\x93\xFA.jpg", "named in CP932");
    // The space after \xE9 ends the escape; a digit directly behind it would be read as part of
    // the number. It also gives the expected URL a character to encode.
    d.Dir("T\\d\xE9 1");
    const int32_t odd = AddFolder(platform::WinPath(d.Host("T/d\xE9 1")), -1);
    ASSERT_GE(odd, 0);
    Album("A", {p, target, odd}, true);
    t().Init();
    // The URL is written by hand with %93%FA, because List() goes through QString, which would
    // replace bytes that are no UTF-8.
    const std::string url = "file://" + platform::PercentEncodeUrlPath(d.Host("P")) + "/x%93%FA.jpg";
    QMimeData dropped;
    dropped.setData(QStringLiteral("text/uri-list"), QByteArray::fromStdString(url + "\r\n"));
    EXPECT_EQ(Drop(RowOf(target, "A"), &dropped), 2);
    EXPECT_EQ(d.Get("T\\x\x93\xFA.jpg"), "named in CP932");
    EXPECT_FALSE(d.Exists("P\\x\x93\xFA.jpg"));

    t().DragRowID = t().R(RowOf(odd, "A")).RowID;
    QMimeData out;
    int32_t allowed = 0;
    t().picFolderList_OLEStartDrag(out, allowed);
    // The raw list is compared, not urls(), so the exact bytes count: \xE9 must appear as %E9, the
    // space as %20, and the line must end with CR LF.
    const QByteArray list = out.data(QStringLiteral("text/uri-list"));
    EXPECT_EQ(list.toStdString(), "file://" + platform::PercentEncodeUrlPath(d.Host("T")) + "/d%E9%201\r\n");
    t().picFolderList_OLECompleteDrag(0);
}
