// The tree's popup menus and their commands: which items each kind of row offers, albums, new
// folders and virtual folders, deleting, new documents, verbs, properties and labels, whole
// subtrees, moving rows, the search results and the recycle bin.
#include "FolderTreeTestSupport.h"

#include "FormTestSupport.h"
#include "RecycleBin.h"
#include "fomTextInput.h"
#include "modFileListCtrl.h"
#include "modMoveDelSub.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

using platform::DriveType;

namespace {

// What the tree asked of the picture list, in order.
class RecordingTreeList : public ITreePicList {
public:
    // The tree gets a fixed 0 back from the selection call, while the name and FID are kept as
    // text. One comparison of calls then checks order, arguments and the absence of further calls
    // together.
    int32_t CrntSelFID(int32_t FID) override
    {
        calls.push_back("CrntSelFID(" + std::to_string(FID) + ")");
        return 0;
    }
    void FileNameChange() override { calls.push_back("FileNameChange"); }
    void FolderTreeAnalysis(int32_t DID) override { calls.push_back("FolderTreeAnalysis(" + std::to_string(DID) + ")"); }
    void TakeFocus() override { calls.push_back("TakeFocus"); }
    std::vector<std::string> calls;
};

// Fixture for tests in which commands really run on the catalogue and a disk folder. The picture
// list and the delete question are replaced by recorders, so a test sets answer_ or the tree's own
// test fields first, clicks, and then compares what was recorded.
class TreeCommands : public TreeTest {
protected:
    void SetUp() override
    {
        // The base goes first here and last in TearDown, so the tree that t() returns exists for
        // as long as this fixture's own steps need it.
        TreeTest::SetUp();
        t().recordCommands = false;
        t().SetPicList(&list_);
        std::error_code ec;
        // A leftover "files/X" from an earlier run would satisfy the bin check of the deleting
        // test. With the error_code form a trash folder that does not exist yet is no failure and
        // nothing is thrown.
        fs::remove_all(platform::HomeTrashFolder(), ec);
        // Stands in for the question dialog: the text is kept in asked_ and answer_ is returned, 1
        // to go ahead and 0 to decline. The lambda holds this fixture's address, so it must not
        // outlive the fixture.
        SetDeleteQuestion([this](int32_t, const std::string&, const std::string& q) {
            asked_.push_back(q);
            return answer_;
        });
    }
    void TearDown() override
    {
        // Puts an empty function in place of the lambda before the fixture, and with it asked_ and
        // answer_, is destroyed.
        SetDeleteQuestion({});
        std::error_code ec;
        fs::remove_all(platform::HomeTrashFolder(), ec);
        TreeTest::TearDown();
    }

    QWidget* S() { return t().DrawingSurface(); }
    // Delivers one mouse event straight to the drawing surface. sendEvent is synchronous, so the
    // handler has run, popup and chosen command included, when this returns. That is why the tests
    // can check results on the next line.
    void Send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
    {
        QMouseEvent e(type, QPointF(at), QPointF(S()->mapToGlobal(at)), button, held, Qt::NoModifier);
        // Moves Qt Test's own mouse clock on by 1000 ms for each event, so that two events sent
        // from here, even on the same spot, never carry nearly the same time.
        QTest::lastMouseTimestamp += 1000;
        e.setTimestamp(static_cast<quint64>(QTest::lastMouseTimestamp));
        QApplication::sendEvent(S(), &e);
    }
    // A right click on the row (its caption's middle), or below the rows for idx past the end.
    void RightClick(int32_t idx)
    {
        // Cells are 16 pixels wide and high, and 8 goes to a cell's middle. Row 3 at level 1 with
        // TopIndex 0 gives x = (1 + 1) * 16 + 8 = 40 and y = 3 * 16 + 8 = 56. Past the last row
        // there is no level to ask for, so x is a fixed 40. Only the upper end is tested: idx must
        // not be negative.
        const QPoint at(idx < t().RowCount() ? (t().GetRowLevel(idx) + 1) * 16 + 8 : 40, (idx - t().TopIndex()) * 16 + 8);
        t().FocusFlg = true; // the tree has the focus already: no focus event among the ones looked at
        Send(QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton);
        Send(QEvent::MouseButtonRelease, at, Qt::RightButton, Qt::NoButton);
    }
    // Right-clicks the row and chooses the item.
    void Choose(int32_t idx, const std::string& item)
    {
        // The item must be set before the click, because the popup opens and closes inside
        // RightClick. A name still standing in choose afterwards means the popup did not have that
        // item, which fails the test. Where an item is expected to be missing, tests set choose
        // themselves instead.
        t().choose = item;
        RightClick(idx);
        EXPECT_EQ(t().choose, "") << item << " was not offered";
    }
    // One folder can have several rows, such as one under its drive and one in each album, so a
    // DID alone does not name a row. The search is limited to the branch of the given caption, or
    // to the root with RowID 0 when the caption is empty. The result is -1 when the folder has no
    // row there.
    int32_t RowOf(int32_t DID, const std::string& rootCaption)
    {
        return t().FindRowIdx(t().FindRowInRoot(DID, rootCaption.empty() ? 0 : t().ByCaption(rootCaption).RowID));
    }
    // A folder on a removable medium that is out of its drive now.
    int32_t AbsentFolder(const std::string& rel)
    {
        // Declared outside the block because the DID has to outlive the drive: r is destroyed at
        // the closing brace, while the folder's catalogue entry remains.
        int32_t did = -1;
        {
            MediaDrive r('R', DriveType::Removable, "DISC", 0x0E0E0E0E);
            r.Dir(rel);
            did = AddFolder(r.Win(rel), -1);
        }
        Later();
        return did;
    }

    RecordingTreeList list_;
    std::vector<std::string> asked_;
    int32_t answer_ = 1;
};

constexpr const char* kShell = "mnuFolderShell";

} // namespace

// ---------------------------------------------------------------- which items a row offers

TEST_F(TreeCommands, EachKindOfRowOffersItsOwnItems)
{
    MediaDrive d('D', DriveType::Removable, "MYDISK", 0x0D0D0D0D);
    const int32_t photos = Folder(d, "Photos");
    Folder(d, "Photos\\Sub");
    const int32_t gone = AbsentFolder("Gone");
    Album("旅行", {photos, gone}, true);
    AddVFolder("結果", {}, 0);
    // The letters decide which drive rows Init builds, so they are set before it.
    t().letters = "D";
    t().Init();
    // RowID 2 is the search results row. It and the drive row are expanded so that the virtual
    // folder, and Photos outside its album, have rows to click.
    t().ExpandRow(2);
    t().ExpandRow(t().ByCaption(DriveRow('D')).RowID);
    const std::string all = std::string(kShell) + " mnuFolderNew";
    struct Case {
        std::string name;
        int32_t idx;
        std::string offered;
    };
    const std::string docs = ""; // no templates: the one document item stays hidden
    // Each text is the whole popup in menu order, so an extra item fails as surely as a missing
    // one. Photos under its album has four items more than under its drive: Title, Up, Down and
    // Remove. The absent folder has the album folder's items without New, ReName and Properties.
    const Case cases[] = {
        {"drive", t().Idx(DriveRow('D')),
         std::string("mnuFolderWindows ") + all + " mnuFolderTitle mnuFolderTreeOpen mnuFolderTreeClose "
                                               "mnuFolderTreeAnalysis mnuAlbumAdd mnuFolderProperties"},
        {"folder on the drive", RowOf(photos, ""),
         std::string("mnuFolderWindows ") + all + " mnuFolderDel mnuFolderReName mnuFolderTreeOpen mnuFolderTreeClose "
                                               "mnuFolderTreeAnalysis mnuAlbumAdd mnuFolderProperties"},
        {"album", t().Idx("旅行"),
         std::string(kShell) + " mnuFolderReName mnuFolderTreeOpen mnuFolderTreeClose mnuFolderUp mnuFolderDown "
                               "mnuAlbumAdd mnuAlbumDelete mnuFolderAdd mnuFolderProperties"},
        {"folder of the album", RowOf(photos, "旅行"),
         std::string("mnuFolderWindows ") + all + " mnuFolderDel mnuFolderReName mnuFolderTitle mnuFolderTreeOpen "
                                               "mnuFolderTreeClose mnuFolderTreeAnalysis mnuFolderUp mnuFolderDown "
                                               "mnuAlbumAdd mnuFolderRemove mnuFolderProperties"},
        {"absent folder of the album", RowOf(gone, "旅行"),
         std::string("mnuFolderWindows ") + kShell + " mnuFolderDel mnuFolderTitle mnuFolderTreeOpen mnuFolderTreeClose "
                                                  "mnuFolderTreeAnalysis mnuFolderUp mnuFolderDown mnuAlbumAdd "
                                                  "mnuFolderRemove"},
        {"virtual folder", t().Idx("結果"),
         std::string(kShell) + " mnuFolderDel mnuFolderReName mnuFolderTitle mnuFolderUp mnuFolderDown mnuAlbumAdd"},
        {"computer", 0, std::string(kShell) + " mnuAlbumAdd"},
        {"below the rows", t().RowCount() + 1, std::string(kShell) + " mnuAlbumAdd"},
    };
    for (const Case& c : cases) {
        // A row that was not found is -1, which RightClick does not catch, so the test stops here
        // and names the case.
        ASSERT_GE(c.idx, 0) << c.name;
        RightClick(c.idx);
        EXPECT_EQ(t().shownMenu, "mnuPopup") << c.name;
        EXPECT_EQ(t().offered, c.offered) << c.name;
        if (c.name == "folder of the album") {
            // This row has the longest list, 14 items, which makes it the one worth a picture.
            // adjustSize fits the menu to the items it shows now.
            t().PopupMenu()->adjustSize();
            formtest::SaveShot(t().PopupMenu(), "ctlFolderList-popup");
        }
    }
    (void)docs;
}

TEST_F(TreeCommands, TheVerbSubmenuListsTheVerbsOrOneDisabledNone)
{
    MediaDrive d('T', DriveType::Fixed, "", 0x7E570001);
    const int32_t x = Folder(d, "X");
    Album("A", {x}, true);
    t().Init();
    const int32_t row = RowOf(x, "A");
    RightClick(row);
    EXPECT_EQ(t().verbItems, "（なし）(off)");
    t().verbCaptions = {"開く", "端末で開く", "共有"};
    RightClick(row);
    EXPECT_EQ(t().verbItems, "開く|端末で開く|共有");
    // Going from three verbs back to one shows that the submenu is filled anew for each popup and
    // keeps no entries from the last one.
    t().verbCaptions = {"開く"};
    RightClick(row);
    EXPECT_EQ(t().verbItems, "開く");
    // A verb that fails says so, naming the item (the text has no closing quote).
    t().verbResult = -1;
    t().choose = "mnuFolderProg";
    RightClick(row);
    // The verb gets the folder's path with its closing backslash, and the caption as the desktop
    // gave it.
    EXPECT_EQ(t().TakeCalls(), "Verb(" + d.Win("X\\") + ",開く)");
    EXPECT_EQ(Boxes(), "\"開く の処理に失敗しました。 [16,プログラム起動のエラー]");
}

TEST_F(TreeCommands, TheSearchResultsAndTheBinHaveTheirOwnPopups)
{
    t().Init();
    RightClick(t().FindRowIdx(2));
    EXPECT_EQ(t().shownMenu, "mnuSearch");
    EXPECT_EQ(t().offered, "mnuVFolderNew mnuSearchTreeOpen mnuSearchTreeClose");
    // The virtual folder is added after Init and the tree is not set up again, yet the next popup
    // has the delete-all item. Whether it is offered is settled when the popup opens.
    AddVFolder("v", {}, 0);
    RightClick(t().FindRowIdx(2));
    EXPECT_EQ(t().offered, "mnuVFolderNew mnuSearchTreeOpen mnuSearchTreeClose mnuSearchAllDelete");
    struct Case {
        int32_t count;
        const char* offered;
    };
    // A count of exactly 0 takes the emptying item away. With -1 the popup is the same as for a
    // bin holding 3 items.
    for (const Case& c : {Case{0, "mnuTrashOpen mnuTrashProperties"},
                          Case{-1, "mnuTrashOpen mnuTrashCrear mnuTrashProperties"},
                          Case{3, "mnuTrashOpen mnuTrashCrear mnuTrashProperties"}}) {
        t().trashCount = c.count;
        RightClick(t().FindRowIdx(3));
        EXPECT_EQ(t().shownMenu, "mnuTrash");
        EXPECT_EQ(t().offered, c.offered) << c.count;
    }
    for (QMenu* m : {t().SearchPopupMenu(), t().TrashPopupMenu()}) {
        m->adjustSize();
        formtest::SaveShot(m, m->objectName().toStdString());
    }
    Choose(t().FindRowIdx(3), "mnuTrashOpen");
    Choose(t().FindRowIdx(3), "mnuTrashProperties");
    EXPECT_EQ(t().TakeCalls(), "OpenTrash TrashProps");
}

TEST_F(TreeCommands, TheMenuKeyShowsThePopupBesideTheCurrentRowsCaption)
{
    MediaDrive d('T', DriveType::Fixed, "", 0x7E570001);
    const int32_t x = Folder(d, "X");
    Album("Album", {x}, true);
    t().Init();
    t().CrntIdx = RowOf(x, "Album");
    QTest::keyClick(S(), Qt::Key_Menu);
    const FolderListRec& r = t().R(t().CurrentIndex());
    // The row is at level 1, so its caption starts at 16 * 2 = 32, and the popup goes to the
    // caption's middle. For row 2 with a text 40 wide that is (32 + 20, 32 + 8) = (52, 40).
    // TopIndex is left out, so this holds for a list that is not scrolled.
    EXPECT_EQ(t().popupAt, QPoint(16 * 2 + r.TextWidth / 2, 16 * t().CurrentIndex() + 8));
    EXPECT_EQ(t().PopupRowID, r.RowID);
}

// ---------------------------------------------------------------- albums

TEST_F(TreeCommands, ANewAlbumStandsAboveTheSearchResultsAndIsRenamedAtOnceUpToAHundred)
{
    // With 99 albums in place the first new one is the hundredth and still allowed, and the second
    // meets the limit.
    for (int i = 0; i < 99; ++i) CreateAlbum("a" + std::to_string(i));
    t().Init();
    const int32_t rows = t().RowCount();
    Choose(0, "mnuAlbumAdd");
    ASSERT_EQ(t().RowCount(), rows + 1);
    // The row directly above the search results, which puts the new album after the 99 others.
    const int32_t idx = t().FindRowIdx(2) - 1;
    EXPECT_EQ(t().CurrentIndex(), idx);
    EXPECT_EQ(t().R(idx).Caption, "新規アルバム");
    // Album pictures are numbered 100 + 2c when closed, so 100 is a closed album of colour 0.
    EXPECT_EQ(t().R(idx).IconNo, 100);
    EXPECT_EQ(t().EditingRowID(), t().R(idx).RowID);
    EXPECT_FALSE(t().NameEditBox()->isHidden());
    EXPECT_EQ(t().NameEditBox()->selectedText(), QStringLiteral("新規アルバム"));
    EXPECT_SOUND(t());
    // Ends the renaming but not the album: it stays under its default name, and the row count
    // below still includes it.
    t().CancelNameEdit();
    Choose(t().CurrentIndex(), "mnuAlbumAdd");
    EXPECT_EQ(t().RowCount(), rows + 1);
    EXPECT_EQ(Boxes(), "アルバムは 100冊以上作れません。 [48,]");
    std::vector<int32_t> aids;
    EXPECT_EQ(ListAlbum(aids), 100);
}

TEST_F(TreeCommands, DeletingAnAlbumAsksThenClosesItsFoldersAndKeepsThemCatalogued)
{
    MediaDrive d('T', DriveType::Fixed, "", 0x7E570001);
    const int32_t x = Folder(d, "X"), y = Folder(d, "Y");
    const int32_t aid = Album("A", {x, y}, true);
    t().Init();
    // Sets the flag directly, so no event is raised for it. Of the two folders X alone counts as
    // open, which is why the closing event below names x and not y.
    t().Rows[static_cast<size_t>(RowOf(x, "A"))].Opn = true;
    box_.Answer(platform::vbNo);
    Choose(t().Idx("A"), "mnuAlbumDelete");
    EXPECT_EQ(Boxes(), "アルバム「A」を削除します。宜しいですか？ [4,]");
    EXPECT_GE(t().Idx("A"), 0);
    // Throws away the events of the declined attempt, so that the comparison below sees the
    // deletion's events alone.
    t().TakeEvents();
    Choose(t().Idx("A"), "mnuAlbumDelete"); // the default button: Yes
    EXPECT_EQ(t().Idx("A"), -1);
    EXPECT_EQ(t().TakeEvents(), "SelFolder Clicks([" + std::to_string(x) + "],0)");
    EXPECT_EQ(GetAlbumName(aid), "");
    EXPECT_EQ(GetFolderPath(x), d.Win("X\\"));
    EXPECT_EQ(GetFolderPath(y), d.Win("Y\\"));
    EXPECT_SOUND(t());
}

TEST_F(TreeCommands, AddingRemovingAndColouringTheFoldersOfAnAlbum)
{
    MediaDrive d('T', DriveType::Fixed, "", 0x7E570001);
    const int32_t x = Folder(d, "X");
    d.Dir("New");
    const int32_t aid = Album("A", {x}, true);
    t().Init();
    t().picked = d.Win("New");
    Choose(t().Idx("A"), "mnuFolderAdd");
    Choose(t().Idx("A"), "mnuFolderAdd"); // the same folder again stays once
    EXPECT_EQ(t().TakeCalls(), "Pick() Pick()");
    const int32_t added = FindFolder(d.Win("New"), -1);
    // The new folder is added at the end, and choosing it twice leaves one entry.
    EXPECT_EQ(AlbumDIDs(aid), (std::vector<int32_t>{x, added}));
    EXPECT_GE(RowOf(added, "A"), 0);
    // A picked folder that is no longer there is ignored.
    t().picked = d.Win("Vanished");
    Choose(t().Idx("A"), "mnuFolderAdd");
    EXPECT_EQ(AlbumDIDs(aid).size(), 2u);
    // The picker was opened, so the command did run; it was the missing folder that left the album
    // at two entries.
    EXPECT_EQ(t().TakeCalls(), "Pick()");

    Choose(RowOf(x, "A"), "mnuFolderRemove");
    EXPECT_EQ(AlbumDIDs(aid), std::vector<int32_t>{added});
    EXPECT_EQ(RowOf(x, "A"), -1);
    // The removed row was the current one, and its album's row takes over. The folder itself stays
    // on the disk and in the catalogue, as the next two checks show.
    EXPECT_EQ(t().CurrentIndex(), t().Idx("A"));
    EXPECT_TRUE(d.Exists("X"));
    EXPECT_EQ(GetFolderPath(x), d.Win("X\\"));

    t().albumColor = AlbumRed;
    Choose(t().Idx("A"), "mnuFolderProperties");
    EXPECT_EQ(t().ByCaption("A").IconNo, 100 + 2 * AlbumRed);
    t().albumColor = -1; // cancelled: nothing changes
    // Changes the colour in the catalogue behind the tree's back. If the cancelled dialog still
    // made the tree read the colour again, the row would turn blue; the check below expects it to
    // stay red.
    SetAlbumColor(aid, AlbumBlue);
    Choose(t().Idx("A"), "mnuFolderProperties");
    EXPECT_EQ(t().ByCaption("A").IconNo, 100 + 2 * AlbumRed);
    EXPECT_EQ(t().TakeCalls(), "AlbumProps(" + std::to_string(aid) + ") AlbumProps(" + std::to_string(aid) + ")");
    // A folder's properties are the desktop's.
    Choose(RowOf(added, "A"), "mnuFolderProperties");
    EXPECT_EQ(t().TakeCalls(), "Props(" + d.Win("New\\") + ")");
    EXPECT_SOUND(t());
}

// ---------------------------------------------------------------- new folders and virtual folders

TEST_F(TreeCommands, ANewFolderTakesTheFirstFreeNumberedNameAndIsRenamedInPlace)
{
    MediaDrive d('T', DriveType::Fixed, "", 0x7E570001);
    const int32_t x = Folder(d, "X");
    d.Dir("X\\新しいフォルダ");
    d.Dir("X\\新しいフォルダ (1)");
    Album("A", {x}, true);
    t().Init();
    Choose(RowOf(x, "A"), "mnuFolderNew");
    // The plain name and "(1)" are taken, so the numbering goes on to "(2)", the first free one.
    EXPECT_TRUE(d.Exists("X\\新しいフォルダ (2)"));
    const int32_t made = FindFolder(d.Win("X\\新しいフォルダ (2)"), -1);
    ASSERT_GE(made, 0);
    // RowOf finds rows that are showing. Nothing here expanded X, so the command itself has to
    // open it before the new folder can be the current row.
    EXPECT_EQ(t().CurrentIndex(), RowOf(made, "A"));
    EXPECT_EQ(t().EditingRowID(), t().R(t().CurrentIndex()).RowID);
    EXPECT_EQ(t().NameEditBox()->selectedText(), QStringLiteral("新しいフォルダ (2)"));
    EXPECT_TRUE(box_.Calls().empty());
    t().CancelNameEdit();
    EXPECT_SOUND(t());

    // The folder went from the disk meanwhile: the make fails and says so.
    fs::remove_all(d.Host("X"));
    Choose(RowOf(x, "A"), "mnuFolderNew");
    EXPECT_EQ(Boxes(), "\"新しいフォルダ\" の作成に失敗しました。 [48,新規フォルダの作成]");
    EXPECT_EQ(t().EditingRowID(), -1);
}

TEST_F(TreeCommands, ANewVirtualFolderStandsUnderTheSearchResultsAndIsRenamedInPlace)
{
    AddVFolder("前", {}, 0);
    t().Init();
    Choose(t().FindRowIdx(2), "mnuVFolderNew");
    std::vector<int32_t> vfids;
    std::vector<std::string> names;
    // A hard check, since the lines below read index 1 of both lists.
    ASSERT_EQ(ListVFolder(vfids, names), 2);
    EXPECT_EQ(names[1], "新しい仮想フォルダ");
    EXPECT_EQ(t().R(t().CurrentIndex()).VFID, vfids[1]);
    EXPECT_EQ(t().NameEditBox()->selectedText(), QStringLiteral("新しい仮想フォルダ"));
    EXPECT_SOUND(t());
}

// ---------------------------------------------------------------- deleting

TEST_F(TreeCommands, DeletingAFolderGoesToTheBinOrForGoodByDelModeAndShift)
{
    MediaDrive d('T', DriveType::Fixed, "", 0x7E570001);
    t().letters = "T";
    struct Case {
        int32_t delMode;
        bool shift;
        bool trash;
    };
    // Shift reverses what DelMode says. DelMode 0 means the bin and 1 means for good, so the bin
    // is used when exactly one of "mode is 1" and "Shift is held" is false and true alike: {0, no}
    // and {1, yes}.
    const Case cases[] = {{0, false, true}, {0, true, false}, {1, false, false}, {1, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.delMode) + (c.shift ? " shift" : ""));
        Settings.DelMode = c.delMode;
        keyboard_.Hold(c.shift ? uint32_t{platform::vbShiftMask} : 0u);
        const int32_t x = Folder(d, "X");
        Folder(d, "W");
        const int32_t aid = Album("A", {x}, true);
        t().Init();
        t().ExpandRow(t().ByCaption(DriveRow('T')).RowID);
        const int32_t row = RowOf(x, "");
        // Taken before anything is deleted, as the row's index means nothing afterwards. The row
        // above is where the current row has to land.
        const int32_t above = row - 1;
        asked_.clear();
        answer_ = 0; // declined: nothing changes
        Choose(row, "mnuFolderDel");
        ASSERT_EQ(asked_.size(), 1u);
        EXPECT_EQ(asked_[0], c.trash ? "\"X\" をごみ箱に移動してもよろしいですか？" : "\"X\" を削除してもよろしいですか？");
        EXPECT_EQ(t().CurrentIndex(), row);
        EXPECT_TRUE(d.Exists("X"));
        answer_ = 1;
        Choose(row, "mnuFolderDel");
        EXPECT_FALSE(d.Exists("X"));
        // The file system tells the two ways apart: X is gone from its place either way, but is
        // found under the trash's files folder only if it was moved there.
        EXPECT_EQ(fs::exists(platform::HomeTrashFolder() + "/files/X"), c.trash);
        EXPECT_EQ(t().CurrentIndex(), above);
        EXPECT_EQ(RowOf(x, ""), -1);
        // The folder had two rows, one under the drive and one in the album, and both have to go
        // together with its album entry.
        EXPECT_EQ(RowOf(x, "A"), -1);
        EXPECT_TRUE(AlbumDIDs(aid).empty());
        EXPECT_SOUND(t());
        // Clears up for the next round. A second album "A" would make the caption ambiguous, and X
        // left in the bin by round one would fail round two, which expects no such file.
        DeleteAlbum(aid);
        std::error_code ec;
        fs::remove_all(platform::HomeTrashFolder(), ec);
    }
    // The held key and DelMode are set outside the tree, so they are put back for the tests that
    // follow.
    keyboard_.Hold(0);
    Settings.DelMode = 0;
}

TEST_F(TreeCommands, AVirtualFolderGoesUnaskedAndADriveRootNeverGoes)
{
    MediaDrive d('D', DriveType::Removable, "MYDISK", 0x0D0D0D0D);
    const int32_t vf = AddVFolder("v", {}, 0);
    t().letters = "D";
    t().Init();
    t().ExpandRow(2);
    t().VOpn(vf, true);
    t().TakeEvents();
    Choose(t().Idx("v"), "mnuFolderDel");
    EXPECT_EQ(GetVFolderCount(), 0);
    EXPECT_EQ(t().Idx("v"), -1);
    // The virtual folder was open, so one closing event names it. The last SelFolder comes from
    // the selection moving off the deleted row.
    EXPECT_EQ(t().TakeEvents(), "SelFolder VClicks([" + std::to_string(vf) + "],0) SelFolder");
    // The Delete key runs the command whatever the menu says: on a drive row it asks nothing.
    t().CrntIdx = t().Idx(DriveRow('D'));
    QTest::keyClick(S(), Qt::Key_Delete);
    // Covers both deletions, as asked_ was not cleared between them: neither the virtual folder
    // nor the drive root led to a question.
    EXPECT_TRUE(asked_.empty());
    // Calls the deletion itself, past the popup and the key. It refuses the drive root with -1,
    // and the checks below find the drive's folder still there and no message shown.
    EXPECT_EQ(t().DirDeleteSub(t().R(t().CurrentIndex()).RowID, 0), -1);
    EXPECT_TRUE(fs::exists(d.Host()));
    EXPECT_TRUE(box_.Calls().empty());
}

// ---------------------------------------------------------------- documents and labels

TEST_F(TreeCommands, ANewDocumentInAnOpenFolderIsRenamedInThePictureList)
{
    MediaDrive d('T', DriveType::Fixed, "", 0x7E570001);
    const int32_t x = Folder(d, "X"), y = Folder(d, "Y");
    Album("A", {x, y}, true);
    const std::string templates = platform::host::GetEnv("HOME").value_or("") + "/Templates";
    fs::create_directories(templates);
    std::ofstream(templates + "/Note.txt") << "note";
    t().Init();
    t().Rows[static_cast<size_t>(RowOf(x, "A"))].Opn = true;
    t().CrntIdx = RowOf(x, "A");
    t().TakeEvents();
    // The result is 1 when the document was made in an open folder, 0 when it was made in one that
    // is not open, and -1 when none was made. X is open through the flag set above, Y is not.
    EXPECT_EQ(t().FolderNewMake(".txt"), 1);
    std::vector<std::string> made;
    for (const auto& e : fs::directory_iterator(d.Host("X"))) made.push_back(e.path().filename().string());
    ASSERT_EQ(made.size(), 1u);
    const int32_t fid = FL_FindFile(d.Win("X\\" + made[0]));
    EXPECT_GE(fid, 0);
    EXPECT_EQ(t().TakeEvents(), "Refresh(" + std::to_string(x) + ")");
    // The order matters: the new file is selected first, then the list takes the focus, and the
    // name change comes last, so that it applies to the new file.
    EXPECT_EQ(list_.calls,
              (std::vector<std::string>{"CrntSelFID(" + std::to_string(fid) + ")", "TakeFocus", "FileNameChange"}));
    // Emptied so that the check after the next call speaks for Y alone. Its file is made on the
    // disk, but the picture list is not asked for anything.
    list_.calls.clear();
    t().CrntIdx = RowOf(y, "A");
    EXPECT_EQ(t().FolderNewMake(".txt"), 0);
    EXPECT_FALSE(fs::is_empty(d.Host("Y")));
    EXPECT_TRUE(list_.calls.empty());
    EXPECT_EQ(t().FolderNewMake(".none"), -1);
    // Without a current folder nothing is made anywhere.
    t().CrntIdx = t().Idx("A");
    EXPECT_EQ(t().FolderNewMake(".txt"), -1);
    fs::remove_all(templates);
}

TEST_F(TreeCommands, TheDisplayLabelIsAskedForAndShownOnEveryRowOfTheVolume)
{
    MediaDrive d('D', DriveType::Removable, "MYDISK", 0x0D0D0D0D);
    const int32_t photos = Folder(d, "Photos");
    Album("A", {photos}, true);
    t().letters = "D";
    t().Init();
    struct Case {
        const char* typed;
        std::string drive;
        const char* folder;
    };
    // The second case builds on the first. Clearing the label removes "<Holiday>" from the drive
    // row, and the album folder goes back to showing the volume's own name in square brackets.
    const Case cases[] = {{"Holiday", DriveRow('D') + "  <Holiday>", "Photos  <Holiday>"},
                          {"", DriveRow('D'), "Photos  [Mydisk]"}};
    std::string title, prompt;
    bool shot = false;
    for (const Case& c : cases) {
        // Has to be in place before Choose, because the dialog is modal and the command does not
        // return until it closes. The handler types the text and presses the button that ends it.
        formtest::OnModal([&](QWidget* w) {
            auto* in = dynamic_cast<fomTextInput*>(w);
            ASSERT_NE(in, nullptr);
            title = in->windowTitle().toStdString();
            prompt = in->lblMes->text().toStdString();
            if (!shot) formtest::SaveShot(in, "ctlFolderList-label");
            shot = true;
            in->txtText->setText(QString::fromUtf8(c.typed));
            in->cmdExit->click();
        });
        // In the second round the drive row still carries the first label, so the plain caption
        // gives -1 and the labelled one is looked up instead.
        Choose(t().Idx(DriveRow('D')) >= 0 ? t().Idx(DriveRow('D')) : t().Idx(DriveRow('D') + "  <Holiday>"), "mnuFolderTitle");
        EXPECT_EQ(title, "表示ラベルの編集");
        EXPECT_EQ(prompt, "\"MYDISK (" + d.Host() + ")\" の表示ラベルを入力して下さい。");
        EXPECT_GE(t().Idx(c.drive), 0) << t().Captions();
        EXPECT_GE(t().Idx(c.folder), 0) << t().Captions();
    }
    EXPECT_SOUND(t());
}

// ---------------------------------------------------------------- subtrees

TEST_F(TreeCommands, OpeningAllBelowOpensOnlyWhatWasClosedInOneEvent)
{
    MediaDrive d('T', DriveType::Fixed, "", 0x7E570001);
    const int32_t x = Folder(d, "X"), a = Folder(d, "X\\A"), b = Folder(d, "X\\B"), c = Folder(d, "X\\A\\C");
    Album("Al", {x}, true);
    t().Init();
    t().ExpandRow(t().R(RowOf(x, "Al")).RowID);
    t().Rows[static_cast<size_t>(RowOf(a, "Al"))].Opn = true; // already open
    t().TakeEvents();
    const int32_t rows = t().RowCount();
    Choose(RowOf(x, "Al"), "mnuFolderTreeOpen");
    // One event lists the folders from top to bottom with what is below each before its neighbour:
    // X, then C, then B. A is left out because it was open already, though C below it is still
    // opened.
    EXPECT_EQ(t().TakeEvents(), "SelFolder Clicks([" + std::to_string(x) + "," + std::to_string(c) + "," +
                                    std::to_string(b) + "],1)");
    // A and B were showing before, so C is the one row that is new.
    EXPECT_EQ(t().RowCount(), rows + 1);
    EXPECT_GE(RowOf(c, "Al"), 0);
    // The last three rows are B, the search results and the bin, at RowCount - 3, - 2 and - 1.
    const int32_t last = t().RowCount() - 3; // B, the last row of the album's subtree
    EXPECT_GE(last, t().TopIndex());
    EXPECT_LE(last, t().TopIndex() + t().PageRowCount());
    EXPECT_SOUND(t());
    // Closing all below closes what was open, once; a second time raises nothing.
    Choose(RowOf(x, "Al"), "mnuFolderTreeClose");
    EXPECT_EQ(t().TakeEvents(), "SelFolder Clicks([" + std::to_string(x) + "," + std::to_string(a) + "," +
                                    std::to_string(c) + "," + std::to_string(b) + "],0)");
    EXPECT_EQ(RowOf(a, "Al"), -1);
    Choose(RowOf(x, "Al"), "mnuFolderTreeClose");
    // The right click still selects the row, which gives SelFolder. With nothing left open there
    // is no Clicks event, not even one with an empty list.
    EXPECT_EQ(t().TakeEvents(), "SelFolder");
    EXPECT_SOUND(t());
}

TEST_F(TreeCommands, OpeningAllBelowAnAbsentMediumShowsWhatTheCatalogueKnows)
{
    // Made before the drive, so that the album can be used after the drive's block has ended. X is
    // added inside that block.
    const int32_t aid = CreateAlbum("Al");
    int32_t x = -1, sub = -1;
    {
        MediaDrive d('R', DriveType::Removable, "DISC", 0x0E0E0E0E);
        x = Folder(d, "X");
        sub = Folder(d, "X\\Sub");
        AddAlbumDID(aid, x);
    }
    Later();
    t().Init();
    t().ExpandRow(t().ByCaption("Al").RowID);
    t().TakeEvents();
    Choose(t().Idx("Al"), "mnuFolderTreeOpen");
    EXPECT_GE(RowOf(sub, "Al"), 0);
    // Sub had no row before the command and its medium is away, yet it is shown and opened from
    // the catalogue's own record.
    EXPECT_EQ(t().TakeEvents(), "SelFolder Clicks([" + std::to_string(x) + "," + std::to_string(sub) + "],1)");
    EXPECT_EQ(GetFolderPath(sub).empty(), false);
    EXPECT_SOUND(t());
}

TEST_F(TreeCommands, OpeningAllSearchResultsRaisesOneVClicks)
{
    const int32_t v1 = AddVFolder("v1", {}, 0), v2 = AddVFolder("v2", {}, 0);
    t().Init();
    t().ExpandRow(2);
    t().VOpn(v1, true);
    t().TakeEvents();
    Choose(t().FindRowIdx(2), "mnuSearchTreeOpen");
    // v1 was opened beforehand, so the event names v2 alone. The closing event below then names
    // both.
    EXPECT_EQ(t().TakeEvents(), "SelFolder VClicks([" + std::to_string(v2) + "],1)");
    Choose(t().FindRowIdx(2), "mnuSearchTreeClose");
    EXPECT_EQ(t().TakeEvents(), "SelFolder VClicks([" + std::to_string(v1) + "," + std::to_string(v2) + "],0)");
    // Deleting all search results asks nothing, also while the row is collapsed.
    t().ExpandRow(2);
    Choose(t().FindRowIdx(2), "mnuSearchAllDelete");
    EXPECT_EQ(GetVFolderCount(), 0);
    // With no virtual folders left, the search results row ends up collapsed even though it was
    // expanded just before.
    EXPECT_FALSE(t().R(t().FindRowIdx(2)).Opn);
    AddVFolder("v3", {}, 0);
    t().CollapseRow(2);
    Choose(t().FindRowIdx(2), "mnuSearchAllDelete");
    EXPECT_EQ(GetVFolderCount(), 0);
    EXPECT_TRUE(box_.Calls().empty());
    EXPECT_SOUND(t());
}

TEST_F(TreeCommands, ExaminingAllBelowGoesToThePictureListForAPresentFolder)
{
    MediaDrive d('T', DriveType::Fixed, "", 0x7E570001);
    const int32_t x = Folder(d, "X"), gone = AbsentFolder("Gone");
    Album("A", {x, gone}, true);
    t().Init();
    Choose(RowOf(x, "A"), "mnuFolderTreeAnalysis");
    // The item is offered for the absent folder and can be chosen, which Choose checks, but the
    // picture list is not called: the record below holds X alone.
    Choose(RowOf(gone, "A"), "mnuFolderTreeAnalysis");
    EXPECT_EQ(list_.calls, std::vector<std::string>{"FolderTreeAnalysis(" + std::to_string(x) + ")"});
}

// ---------------------------------------------------------------- moving rows

TEST_F(TreeCommands, MovingSwapsWholeBlocksAndTheCatalogueFollows)
{
    MediaDrive d('T', DriveType::Fixed, "", 0x7E570001);
    const int32_t p = Folder(d, "P"), q = Folder(d, "Q"), r = Folder(d, "R");
    Folder(d, "P\\P1");
    const int32_t s = Folder(d, "S");
    const int32_t a1 = Album("A1", {p, q, r}, true); // 4 rows
    const int32_t a2 = Album("A2", {s}, true);       // 2 rows
    t().letters = "";
    t().Init();
    // With P open its child P1 belongs to the block that moves, so A1 now takes five rows against
    // the two of A2.
    t().ExpandRow(t().R(RowOf(p, "A1")).RowID);
    const int32_t deeper = t().FindRowIdx(t().FindRowInRoot(FindFolder(d.Win("P\\P1"), -1), t().ByCaption("A1").RowID));
    ASSERT_GE(deeper, 0);
    const std::string before = t().Captions();
    // The first album up and the last album down: nothing.
    Choose(t().Idx("A1"), "mnuFolderUp");
    Choose(t().Idx("A2"), "mnuFolderDown");
    EXPECT_EQ(t().Captions(), before);
    // A folder below an album folder is not movable.
    t().choose = "mnuFolderUp";
    RightClick(deeper);
    EXPECT_EQ(t().Captions(), before);
    Choose(t().Idx("A1"), "mnuFolderDown");
    // A1 moves past A2 with P, P1, Q and R in their old order. The current row follows A1 to its
    // new index, and the catalogue's album order below has to match the rows.
    EXPECT_EQ(t().Captions(), "マイコンピュータ|A2|S|A1|P|P1|Q|R|検索結果|ごみ箱");
    EXPECT_EQ(t().CurrentIndex(), t().Idx("A1"));
    std::vector<int32_t> aids;
    ListAlbum(aids);
    EXPECT_EQ(aids[0], a2);
    EXPECT_EQ(aids[1], a1);
    EXPECT_SOUND(t());
    // Folders of an album swap within it, with what is below them.
    Choose(RowOf(p, "A1"), "mnuFolderDown");
    EXPECT_EQ(t().Captions(), "マイコンピュータ|A2|S|A1|Q|P|P1|R|検索結果|ごみ箱");
    EXPECT_EQ(t().CurrentIndex(), RowOf(p, "A1"));
    EXPECT_EQ(AlbumDIDs(a1), (std::vector<int32_t>{q, p, r}));
    // Shift+Up on the current row moves it too.
    QTest::keyClick(S(), Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(AlbumDIDs(a1), (std::vector<int32_t>{p, q, r}));
    EXPECT_SOUND(t());
}

TEST_F(TreeCommands, VirtualFoldersMoveAmongThemselves)
{
    const int32_t v1 = AddVFolder("v1", {}, 0), v2 = AddVFolder("v2", {}, 0);
    t().Init();
    t().ExpandRow(2);
    Choose(t().Idx("v2"), "mnuFolderUp");
    std::vector<int32_t> vfids;
    std::vector<std::string> names;
    ListVFolder(vfids, names);
    EXPECT_EQ(vfids[0], v2);
    EXPECT_EQ(vfids[1], v1);
    // Rows and catalogue are checked separately, since a move has to change both.
    EXPECT_LT(t().Idx("v2"), t().Idx("v1"));
    EXPECT_SOUND(t());
}

TEST_F(TreeCommands, APopupCommandActsOnItsRowEvenAfterTheRowsMoved)
{
    const int32_t aid1 = Album("A1", {}), aid2 = Album("A2", {});
    t().Init();
    // The popup opens for A2; before a command runs, a row comes in above it.
    RightClick(t().Idx("A2"));
    const int32_t popupRow = t().PopupRowID;
    // Changes the row indexes between the popup's opening and its command, so an index noted at
    // the click would now be out of date, while a RowID still names the same row.
    t().CollapseRow(0); // the drive rows above go
    t().PressIdx = 0;
    // Up acts on A2, not on the row under the old press.
    t().choose = "mnuFolderUp";
    // Runs the popup without a new press, so PressIdx stays at row 0. A2 can move up only if the
    // command takes its row from PopupRowID.
    t().ExecPopup(t().PopupMenu(), QPoint());
    std::vector<int32_t> aids;
    ListAlbum(aids);
    EXPECT_EQ(aids[0], aid2);
    EXPECT_EQ(aids[1], aid1);
    EXPECT_EQ(t().PopupRowID, popupRow);
    EXPECT_SOUND(t());
}
