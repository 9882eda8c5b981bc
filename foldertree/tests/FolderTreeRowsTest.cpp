// The tree's rows: building, adding in order, expanding, collapsing, deleting, refreshing and
// the rescan after drive changes; the table's invariants hold after every step.
#include "FolderTreeTestSupport.h"

#include "FileComEntries.h"
#include "HostServices.h"
#include "clsLogCtrl.h"
#include "modDirList.h"
#include "modStdLib.h"
#include "modSubClass.h"

#include <QTest>

#include <sys/mount.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

using platform::DriveType;

namespace {

class TreeRows : public TreeTest {};

// Rows of a kind, as a compact text: caption, RowID, IconNo, SubCount, ChildCount.
std::string Describe(const FolderListRec& r)
{
    // SubCount and ChildCount answer different questions: SubCount can be set before a child row
    // exists (an unread drive reads s1 c0), while ChildCount counts the rows standing directly
    // below, without grandchildren.
    return r.Caption + " #" + std::to_string(r.RowID) + " i" + std::to_string(r.IconNo) + " s" +
           std::to_string(r.SubCount) + " c" + std::to_string(r.ChildCount);
}

} // namespace

TEST_F(TreeRows, FreshTreeShowsTheDrivesWithoutReadingThemThenAlbumsSearchResultsAndBin)
{
    MediaDrive d('D', DriveType::Removable, "MYDISK", 0x11112222);
    MediaDrive e('E', DriveType::CdRom, "", 0x33334444);
    d.Dir("sub");
    t().Init();
    EXPECT_SOUND(t());
    ASSERT_EQ(t().RowCount(), 6);
    // A RowID is not a position. The computer, the search results and the bin hold 0, 2 and 3
    // wherever they stand, and the drives built between them get 4, 5 and 6. ExpandRow and
    // DeleteRow take the RowID; R() takes the position.
    EXPECT_EQ(Describe(t().R(0)), "マイコンピュータ #0 i12 s3 c3");
    EXPECT_TRUE(t().R(0).Opn);
    // Drives in their letters' order, each named as a file manager names the volume.
    EXPECT_EQ(Describe(t().R(1)), "/ #4 i0 s1 c0");
    EXPECT_EQ(Describe(t().R(2)), "MYDISK (" + d.Host() + ") #5 i2 s1 c0");
    EXPECT_EQ(Describe(t().R(3)), e.Host() + " #6 i1 s1 c0");
    EXPECT_EQ(Describe(t().R(4)), "検索結果 #2 i14 s0 c0");
    EXPECT_EQ(Describe(t().R(5)), "ごみ箱 #3 i16 s0 c0");
    for (int32_t i = 1; i <= 3; ++i) {
        EXPECT_TRUE(t().R(i).DriveFlg);
        EXPECT_TRUE(t().R(i).ExistFlg);
        EXPECT_FALSE(t().R(i).LabelFlg);
    }
    // Only rows at the top level count here: the computer, the search results and the bin. The
    // three drives are children of the computer row.
    EXPECT_EQ(t().RootCount(), 3);
    EXPECT_EQ(t().CurrentIndex(), 0);
    // No drive was listed: the folder on D: is still unknown to the catalogue.
    EXPECT_EQ(FindFolder("D:\\sub", -1), -1);

    // A display label replaces the volume label.
    SetVolumeTitle(GetFolderVID(t().R(2).DID), "Holiday");
    t().Init();
    // The volume's own name and mount path stay in front; the title is appended after two spaces
    // in angle brackets, and LabelFlg tells that it is there.
    EXPECT_EQ(t().R(2).Caption, "MYDISK (" + d.Host() + ")  <Holiday>");
    EXPECT_TRUE(t().R(2).LabelFlg);

    // Collapsed computer row: no drive rows at all.
    Settings.DesktopOpenFlg = false;
    t().Init();
    EXPECT_EQ(t().Captions(), "マイコンピュータ|検索結果|ごみ箱");
    EXPECT_SOUND(t());
}

TEST_F(TreeRows, AlbumsComeBackWithTheirStoredOpenFoldersNestedToo)
{
    MediaDrive d('T', DriveType::Fixed, "", 0x7E570001);
    const int32_t x = Folder(d, "X");
    const int32_t y = Folder(d, "X\\Y");
    Folder(d, "X\\Y\\Z");
    Folder(d, "X\\W");
    const int32_t q = Folder(d, "Q");
    // The last list names the folders stored as open. Y is no entry of the album itself; it is
    // remembered as open below X, so it can only come back once X has its child rows.
    Album("旅行", {x, q}, true, {x, y});
    Album("閉じた", {x}, false);
    Settings.DesktopOpenFlg = false;
    t().Init();
    EXPECT_SOUND(t());
    // The entries X and Q stand as the album lists them, but below X the folder rule applies: W
    // precedes Y although Y was made first. The closed album also holds X and still shows nothing
    // but its own row.
    EXPECT_EQ(t().Captions(), "マイコンピュータ|旅行|X|W|Y|Z|Q|閉じた|検索結果|ごみ箱");
    EXPECT_EQ(t().R(1).IconNo, 100);
    EXPECT_EQ(t().ByCaption("X").ChildCount, 2);
    EXPECT_EQ(t().ByCaption("Y").ChildCount, 1);
    EXPECT_EQ(t().ByCaption("Z").ChildCount, 0);
    EXPECT_EQ(t().ByCaption("Z").SubCount, 0);
    EXPECT_EQ(t().ByCaption("Q").ChildCount, 0);
    // Levels count from 0 at the top: the album is 0, X is 1, Y is 2 and Z is 3.
    EXPECT_EQ(t().GetRowLevel(t().Idx("Z")), 3);
    EXPECT_EQ(t().ByCaption("閉じた").ChildCount, 0);
}

TEST_F(TreeRows, ChildrenStandInNameOrderUnderAFolderAndAsAddedUnderAnAlbum)
{
    MediaDrive d('T', DriveType::Fixed, "", 0x7E570001);
    d.Dir("P");
    const int32_t b = Folder(d, "P\\b"), a = Folder(d, "P\\A"), c = Folder(d, "P\\c");
    t().letters = "T";
    t().Init();
    const int32_t drive = t().R(1).RowID;
    // AddFolderRow returns the new row's RowID, which stays good while further rows are inserted.
    // The position is looked up from it only after the additions are done.
    const int32_t p = t().AddFolderRow(AddFolder(d.Win("P"), -1), drive);
    for (int32_t did : {b, a, c}) {
        t().AddFolderRow(did, p);
        EXPECT_SOUND(t());
    }
    const int32_t pi = t().FindRowIdx(p);
    EXPECT_EQ(t().R(pi + 1).Caption + t().R(pi + 2).Caption + t().R(pi + 3).Caption, "Abc");
    // The same folder again: the row it has, no event, no count changed.
    t().appends.clear();
    // A folder has at most one row under a given parent, so a second add must hand back the
    // existing RowID. A second row would also put ChildCount at 4 for three folders.
    EXPECT_EQ(t().AddFolderRow(a, p), t().R(pi + 1).RowID);
    EXPECT_TRUE(t().appends.empty());
    EXPECT_EQ(t().R(pi).ChildCount, 3);

    const int32_t aid = Album("順", {});
    t().Init();
    const int32_t albumRow = t().R(t().Idx("順")).RowID;
    // The same three folders in the same order as above, so the parent alone makes the difference:
    // "Abc" under the folder, "bAc" under the album.
    for (int32_t did : {b, a, c}) t().AddFolderRow(did, albumRow);
    EXPECT_SOUND(t());
    const int32_t ai = t().Idx("順");
    EXPECT_EQ(t().R(ai + 1).Caption + t().R(ai + 2).Caption + t().R(ai + 3).Caption, "bAc");
    (void)aid;
}

// A host name's ":" lives in the program as U+F03A: the tree places its folder as the ":" people
// read, from the disk's listing and as rows added one by one.
TEST_F(TreeRows, EscapedCharactersStandWhereTheCharacterPeopleReadStands)
{
    MediaDrive d('T', DriveType::Fixed, "", 0x7E570001);
    Folder(d, "P");
    for (const char* n : {"apple", "a:b", "xzy", "x:y"}) d.Dir(std::string("P/") + n);
    t().letters = "T";
    t().Init();
    t().ExpandRow(t().R(1).RowID);
    const int32_t p = t().R(t().Idx("P")).RowID;
    EXPECT_EQ(t().ExpandRow(p), 4);
    EXPECT_SOUND(t());
    // The UTF-8 bytes of U+F03A, the form the captions keep. Compared by that code, "a:b" would
    // fall after "apple" and "x:y" after "xzy", because U+F03A lies above all ASCII letters;
    // compared as ":" (0x3A) both come first, which is the order expected below.
    const std::string colon = "\xEF\x80\xBA";
    const int32_t pi = t().FindRowIdx(p);
    std::string order;
    // The second bound keeps the loop inside the table when fewer rows than expected were added,
    // so the test fails on the comparison and not on a bad index.
    for (int32_t i = pi + 1; i < pi + 5 && i < t().RowCount(); ++i) order += t().R(i).Caption + " ";
    EXPECT_EQ(order, "a" + colon + "b apple x" + colon + "y xzy ");
}

// A folder expanded again keeps its rows and takes only the new sub-folders, each in name order:
// before, between and after the rows it has, one of which is open with rows of its own.
TEST_F(TreeRows, ExpandingAgainPlacesOnlyTheNewSubFoldersInNameOrder)
{
    MediaDrive d('T', DriveType::Fixed, "", 0x7E570001);
    Folder(d, "P");
    Folder(d, "P\\b");
    Folder(d, "P\\d");
    Folder(d, "P\\b\\inner");
    t().letters = "T";
    t().Init();
    t().ExpandRow(t().R(1).RowID);
    const int32_t p = t().R(t().Idx("P")).RowID;
    EXPECT_EQ(t().ExpandRow(p), 2);
    const int32_t bRow = t().ByCaption("b").RowID, dRow = t().ByCaption("d").RowID;
    EXPECT_EQ(t().ExpandRow(bRow), 1);
    // One name for each place: "a" goes before b, "e" after d, and "C" between them. "C" must also
    // land behind "inner", since b's open branch lies between b and d, and it shows that letter
    // case is ignored: by bytes "C" would come before "a".
    for (const char* n : {"e", "C", "a"}) d.Dir(std::string("P/") + n);
    t().appends.clear();
    EXPECT_EQ(t().ExpandRow(p), 5); // every sub-folder on the disk has its row
    EXPECT_SOUND(t());
    const int32_t pi = t().FindRowIdx(p);
    std::string order;
    // Six rows are read for five children, because "inner" stands among them as the child of b.
    for (int32_t i = pi + 1; i < pi + 7 && i < t().RowCount(); ++i) order += t().R(i).Caption + " ";
    EXPECT_EQ(order, "a b inner C d e ");
    // Unchanged RowIDs show that the old rows were kept and not deleted and built anew; anything
    // that holds a RowID across the expansion goes on pointing at the same folder.
    EXPECT_EQ(t().ByCaption("b").RowID, bRow);
    EXPECT_EQ(t().ByCaption("d").RowID, dRow);
    // One append for each of a, C and e, and none for the rows that were already there.
    EXPECT_EQ(t().appends.size(), 3u);
    EXPECT_EQ(t().ByCaption("P").ChildCount, 5);
    EXPECT_EQ(t().ByCaption("b").ChildCount, 1);
}

// Caption widths are the caption font's: a caption met again under another font is measured
// in that font, and back under the first it has its first width again.
TEST_F(TreeRows, CaptionWidthsFollowTheFont)
{
    MediaDrive d('T', DriveType::Fixed, "", 0x7E570001);
    Folder(d, "WWWWWWWW");
    t().letters = "T";
    t().Init();
    t().ExpandRow(t().R(1).RowID);
    QWidget* surface = t().DrawingSurface();
    const QFont first = surface->font();
    const int32_t firstWidth = t().ByCaption("WWWWWWWW").TextWidth;
    EXPECT_EQ(firstWidth, QFontMetrics(first).horizontalAdvance("WWWWWWWW"));
    QFont big = first;
    // A QFont is sized either in points or in pixels, and the getter of the unit not in use
    // returns -1. Tripling the wrong one would ask for a negative size, so the unit is chosen
    // first.
    if (first.pointSizeF() > 0) big.setPointSizeF(first.pointSizeF() * 3);
    else big.setPixelSize(first.pixelSize() * 3);
    surface->setFont(big);
    t().BuildRootRows();
    t().ExpandRow(t().R(1).RowID);
    const int32_t bigWidth = t().ByCaption("WWWWWWWW").TextWidth;
    EXPECT_EQ(bigWidth, QFontMetrics(big).horizontalAdvance("WWWWWWWW"));
    EXPECT_GT(bigWidth, firstWidth);
    surface->setFont(first);
    t().BuildRootRows();
    t().ExpandRow(t().R(1).RowID);
    EXPECT_EQ(t().ByCaption("WWWWWWWW").TextWidth, firstWidth);
}

TEST_F(TreeRows, RowsInsertedAboveTheCurrentRowKeepItOnItsRow)
{
    MediaDrive f('F', DriveType::Removable, "NEW", 0x5151);
    // F is taken away before the rows are built, so it has no row yet although its letter is in
    // the list; mapping it again later makes the rescan insert one.
    f.Unmap();
    t().letters = "CDEF";
    t().Init();
    t().CrntIdx = t().Idx("ごみ箱");
    f.Map();
    t().RescanDrives();
    EXPECT_SOUND(t());
    EXPECT_NE(t().Idx(DriveRow('F')), -1);
    // The current row is kept as a position, and the new drive row above pushes the bin down by
    // one. The rescan has to move the position along, or the row above the bin would become
    // current.
    EXPECT_EQ(t().R(t().CurrentIndex()).RowID, 3);
}

TEST_F(TreeRows, DeletingRowsClosesWhatWasOpenInOneEventPerKind)
{
    MediaDrive d('T', DriveType::Fixed, "", 0x7E570001);
    const int32_t x = Folder(d, "X"), y = Folder(d, "X\\Y");
    Album("旅行", {x}, true, {x});
    AddVFolder("結果1", {}, 0);
    t().Init();
    // RowID 2 is the search results row; the virtual folders get their rows only when it is
    // expanded.
    t().ExpandRow(2);
    t().Opn(x, true);
    t().Opn(y, true);
    t().TakeEvents();
    t().DeleteRow(t().R(t().Idx("旅行")).RowID);
    // The album row takes its whole branch with it, X and Y included. Both were open, and the
    // listener gets them as one list in one event, not as one event for each row.
    EXPECT_EQ(t().TakeEvents(), "Clicks([" + std::to_string(x) + "," + std::to_string(y) + "],0)");
    EXPECT_SOUND(t());
    EXPECT_EQ(t().Idx("X"), -1);

    const int32_t v = t().R(t().Idx("結果1")).VFID;
    t().VOpn(v, true);
    t().TakeEvents();
    t().DeleteRow(t().R(t().Idx("結果1")).RowID);
    EXPECT_EQ(t().TakeEvents(), "VClicks([" + std::to_string(v) + "],0)");
    EXPECT_SOUND(t());

    // Deleting the last row while it is current leaves the new last row current.
    t().CrntIdx = t().RowCount() - 1;
    // RowID 3 is the bin, the last row. Once it is gone the current position would point one past
    // the end of the table, so it has to be drawn back.
    t().DeleteRow(3);
    EXPECT_EQ(t().CurrentIndex(), t().RowCount() - 1);
    EXPECT_SOUND(t());
}

TEST_F(TreeRows, ForgettingAFolderRemovesEveryRowAndEveryAlbumEntry)
{
    MediaDrive d('T', DriveType::Fixed, "", 0x7E570001);
    const int32_t x = Folder(d, "X");
    const int32_t a1 = Album("一", {x}, true), a2 = Album("二", {x}, true);
    t().letters = "T";
    t().Init();
    t().ExpandRow(t().R(1).RowID); // T:\ shows X
    const int32_t before = t().RowCount();
    int32_t shown = 0;
    for (const FolderListRec& r : t().RowTable()) shown += r.DID == x;
    // X has one row in each album and one under the drive. Forgetting the folder must find all
    // three, as each hangs from a different parent.
    ASSERT_EQ(shown, 3);
    t().DelFolderInfoDID(x);
    EXPECT_EQ(t().RowCount(), before - 3);
    std::vector<int32_t> dids;
    EXPECT_EQ(GetAlbumDIDs(a1, dids), 0);
    EXPECT_EQ(GetAlbumDIDs(a2, dids), 0);
    EXPECT_SOUND(t());
}

TEST_F(TreeRows, NegativeIdsMatchNoRow)
{
    AddVFolder("結果", {}, 0);
    t().Init();
    t().ExpandRow(2);
    t().TakeEvents();
    const int32_t n = t().RowCount();
    // -1 is also what a failed lookup such as FindFolder returns, so it can reach these calls. It
    // must not be compared with rows that have no folder or virtual folder of their own, or those
    // would be deleted or expanded.
    t().DeleteRowsOfVFID(-1);
    t().DelFolderInfoDID(-1);
    t().ExpandRowsOfDID(-1);
    EXPECT_EQ(t().RowCount(), n);
    EXPECT_EQ(t().RaiseRefresh(-1), 0); // the expanded computer row is no open folder
    EXPECT_EQ(t().TakeEvents(), "");
    EXPECT_EQ(t().FindRowInRoot(-1, 0), -1);
    EXPECT_FALSE(t().Sel(-1));
    EXPECT_FALSE(t().Opn(-1));
    EXPECT_FALSE(t().VOpn(-1));
}

TEST_F(TreeRows, ExpandingANegativeRowWritesOneSeriousLogLine)
{
    // The log lives in the program folder, which outlives the test: a run again starts a new one.
    std::filesystem::remove(platform::DataHome() + "/tree.log");
    RunLog().LogStart("tree.log", 1, 100);
    t().Init();
    const int32_t n = t().RowCount();
    EXPECT_EQ(t().ExpandRow(-1), 0);
    EXPECT_EQ(t().RowCount(), n);
    // This also returns 0, but RowID 3 is a valid row, so it must add no line to the log; the
    // count of one below covers both calls.
    EXPECT_EQ(t().ExpandRow(3), 0); // the recycle bin has nothing below it
    // The log is closed before its file is read, so that what was written is in the file.
    RunLog().LogEnd();
    const std::string log = ReadTextFile(RunLog().LogFileName(), "");
    size_t lines = 0;
    for (size_t at = log.find("ExpandRow"); at != std::string::npos; at = log.find("ExpandRow", at + 1)) ++lines;
    EXPECT_EQ(lines, 1u);
}

TEST_F(TreeRows, AChildGoneFromTheDiskLeavesThroughTheCataloguesCallbackDuringAnExpansion)
{
    MediaDrive d('T', DriveType::Fixed, "", 0x7E570001);
    Folder(d, "P");
    const int32_t a = Folder(d, "P\\a"), b = Folder(d, "P\\b"), c = Folder(d, "P\\c");
    t().letters = "T";
    t().Init();
    const int32_t drive = t().R(1).RowID;
    t().ExpandRow(drive);
    const int32_t p = t().R(t().Idx("P")).RowID;
    t().ExpandRow(p);
    t().ExpandRow(t().R(t().Idx("b")).RowID);
    t().Opn(b, true);
    // The current row is set below b on purpose: removing b during the expansion shifts c up, and
    // the current position has to follow it.
    t().CrntIdx = t().Idx("c");
    // Removed behind the program's back: the catalogue still knows b, and the tree still shows it
    // open, until the next expansion reads the disk.
    fs::remove_all(d.Host("P/b"));
    t().TakeEvents();
    // The expansion finds b missing, the catalogue drops its record, and its callback deletes b's
    // row while the expansion of P is still running. Positions held across that step would be off
    // by one, so rows have to be found again by RowID.
    t().ExpandRow(p);
    EXPECT_SOUND(t());
    EXPECT_EQ(t().Idx("b"), -1);
    // An empty path means that the catalogue has no record of the folder any more.
    EXPECT_EQ(GetFolderPath(b), "");
    EXPECT_EQ(t().R(t().CurrentIndex()).DID, c);
    EXPECT_EQ(t().TakeEvents(), "Clicks([" + std::to_string(b) + "],0)");
    EXPECT_EQ(t().ByCaption("P").ChildCount, 2);
    (void)a;
}

TEST_F(TreeRows, AnAlbumFolderGoneFromAPresentVolumeIsDroppedOnAnAbsentOneItStays)
{
    MediaDrive d('T', DriveType::Fixed, "", 0x7E570001);
    const int32_t gone = Folder(d, "Gone");
    const int32_t kept = Folder(d, "Kept");
    Album("旅行", {gone, kept}, true);
    // The folder disappears while its volume is still mapped, so the loss is certain and building
    // the rows drops the record. Below, the card itself is out and says nothing about the folder,
    // so the album entry must survive.
    fs::remove_all(d.Host("Gone"));
    t().Init();
    EXPECT_EQ(t().Idx("Gone"), -1);
    EXPECT_EQ(GetFolderPath(gone), "");
    EXPECT_NE(t().Idx("Kept"), -1);
    EXPECT_SOUND(t());

    MediaDrive m('M', DriveType::Removable, "CARD", 0x7777);
    const int32_t out = Folder(m, "Out");
    Folder(m, "Out\\One");
    Folder(m, "Out\\Two");
    const int32_t aid = Album("カード", {out}, true);
    m.Unmap();
    Later();
    t().Init();
    // The caption of a folder on an absent volume carries the volume's name in brackets, so plain
    // "Out" would not find the row.
    const FolderListRec& r = t().ByCaption("Out  [Card]");
    EXPECT_FALSE(r.ExistFlg);
    // The disk cannot be asked, so the 2 comes from the catalogue, which holds One and Two.
    EXPECT_EQ(r.SubCount, 2);
    // Expanded from the catalogue while the card is out.
    t().ExpandRow(r.RowID);
    EXPECT_NE(t().Idx("One"), -1);
    EXPECT_NE(t().Idx("Two"), -1);
    std::vector<int32_t> dids;
    EXPECT_EQ(GetAlbumDIDs(aid, dids), 1);
    EXPECT_SOUND(t());
}

// Permissions bite only for an unprivileged user; the tests run as root.
TEST_F(TreeRows, UnreadableIsNotMissing)
{
    MediaDrive d('T', DriveType::Fixed, "", 0x7E570001, true);
    const int32_t lock = Folder(d, "Locked");
    const int32_t inner = Folder(d, "Locked\\Inner");
    const int32_t deep = Folder(d, "Locked\\Inner\\Deep");
    const int32_t shut = Folder(d, "Shut");
    const int32_t child = Folder(d, "Shut\\Child");
    // Everything is opened first, the drive's root included, so that the two restrictions set
    // below are the only thing that stops the unprivileged user.
    for (const char* p : {"", "Locked", "Locked/Inner", "Locked/Inner/Deep", "Shut", "Shut/Child"}) ::chmod(d.Host(p).c_str(), 0777);
    const int32_t aid = Album("鍵", {inner, shut}, true, {shut});
    ::chmod(d.Host("Locked").c_str(), 0);   // Inner can no longer be looked at
    ::chmod(d.Host("Shut").c_str(), 0111);  // Shut can be entered, not listed
    std::string rows;
    auto row = [&](const char* caption) { return t().Idx(caption) < 0 ? -1 : t().ByCaption(caption).RowID; };
    // Root passes permission checks, so the tree has to work inside this call for the modes to
    // count. With Locked at 0, looking at Inner is refused, which differs from "no such file";
    // with Shut at 0111, Child can be reached by name but a listing fails. Neither may be taken
    // for a deleted folder.
    AsUnprivileged([&] {
        t().Init();
        rows = t().Captions();
        // Expanding the unlistable folder shows what the catalogue knows and drops nothing.
        t().ExpandRow(row("Shut"));
        t().RefreshFolderRow(row("Shut"));
        t().RefreshFolderRow(row("Inner"));
    });
    ::chmod(d.Host("Locked").c_str(), 0777);
    ::chmod(d.Host("Shut").c_str(), 0777);
    // The captions were copied right after Init, so this proves that Inner had its row before any
    // expansion or refresh.
    EXPECT_NE(rows.find("Inner"), std::string::npos) << rows;
    EXPECT_NE(t().Idx("Child"), -1);
    EXPECT_EQ(GetFolderPath(inner), d.Win("Locked\\Inner\\"));
    EXPECT_EQ(GetFolderPath(deep), d.Win("Locked\\Inner\\Deep\\"));
    EXPECT_EQ(GetFolderPath(child), d.Win("Shut\\Child\\"));
    std::vector<int32_t> dids;
    EXPECT_EQ(GetAlbumDIDs(aid, dids), 2);
    EXPECT_SOUND(t());
    (void)lock;
}

TEST_F(TreeRows, LinksToFoldersAndMountPointsOfOtherLettersGetNoRows)
{
    MediaDrive d('T', DriveType::Fixed, "", 0x7E570001);
    Folder(d, "P\\real");
    d.Dir("Elsewhere");
    fs::create_directory_symlink(d.Host("Elsewhere"), d.Host("P/link"));
    d.Dir("P\\mnt");
    // Another volume mounted inside (a tmpfs where the tests may mount), under its own letter.
    const bool mounted = ::mount("none", d.Host("P/mnt").c_str(), "tmpfs", 0, nullptr) == 0;
    MediaDrive u('U', DriveType::Removable, "STICK", 0x0505);
    // U first gets a folder of its own and is then pointed at the mount inside T:, which makes
    // P/mnt the root of another letter.
    if (mounted) platform::DriveTable::Instance().MapTestDrive('U', d.Host("P/mnt"), u.Facts());
    t().letters = "T";
    t().Init();
    t().ExpandRow(t().R(1).RowID);
    t().ExpandRow(t().R(t().Idx("P")).RowID);
    const int32_t p = t().Idx("P");
    // Where mounting is not permitted, mnt is an ordinary folder and gets a row like any other.
    // The symbolic link is left out in both cases.
    const std::string shown = mounted ? "real" : "mnt|real";
    std::string kids;
    // Children can be read as consecutive rows only because none of them is expanded; an open
    // child would put its own rows in between.
    for (int32_t i = 1; i <= t().R(p).ChildCount; ++i) kids += (i > 1 ? "|" : "") + t().R(p + i).Caption;
    EXPECT_EQ(kids, shown);
    EXPECT_SOUND(t());
    // A mount does not end with the test's objects, so it is undone by hand, after U has stopped
    // pointing at it. MNT_DETACH takes it out of the tree even while something still uses it.
    if (mounted) {
        u.Unmap();
        ::umount2(d.Host("P/mnt").c_str(), MNT_DETACH);
    }
}

// ---------------------------------------------------------------- refresh

TEST_F(TreeRows, TheRescanWaitsForTheLastRequestAndRunsOnce)
{
    t().Init();
    clock_.SetTickCount(1000);
    t().RefreshFolderList(1);
    clock_.Advance(400);
    t().RefreshFolderList(1);
    clock_.Advance(400);
    t().RefreshFolderList(1);
    EXPECT_TRUE(t().RefreshTimer().isActive());
    // Each request starts the wait again. They came at 1000, 1400 and 1800, so the rescan is due
    // at 1800 + 1500 = 3300, not at 2500.
    EXPECT_EQ(t().RefreshDueTick(), 1800 + 1500);
    // The tick is delivered by hand while the clock still reads 1800. The handler runs the rescan
    // whenever the timer is active and does not compare the due tick itself.
    t().timRefresh_Timer();
    t().timRefresh_Timer(); // the tick of a timer already disabled does nothing
    EXPECT_EQ(t().RescanCount(), 1);
    EXPECT_FALSE(t().RefreshTimer().isActive());

    t().RefreshFolderList(1);
    clock_.Advance(200);
    t().RefreshFolderList(0);
    // The latest request decides even when it is the shorter one: at 2000 the quick kind replaces
    // a rescan due at 3300 with one due at 2100.
    EXPECT_EQ(t().RefreshDueTick(), clock_.TickCount() + 100);
    t().timRefresh_Timer();
    EXPECT_EQ(t().RescanCount(), 2);

    t().RefreshFolderList(2);
    // A request of -1 cancels what is pending; a due tick of -1 stands for no rescan waiting.
    t().RefreshFolderList(-1);
    EXPECT_FALSE(t().RefreshTimer().isActive());
    EXPECT_EQ(t().RefreshDueTick(), -1);

    // And through the event loop.
    t().RefreshFolderList(0);
    // The timer runs on real time and not on the test clock, so the event loop has to be spun
    // until its own tick brings the third rescan.
    QTRY_COMPARE_WITH_TIMEOUT(t().RescanCount(), 3, 5000);
}

TEST_F(TreeRows, TheRescanFollowsTheDrivesAndTheAlbumFoldersButNotTheComputerBranch)
{
    MediaDrive d('D', DriveType::Removable, "MYDISK", 0x11112222);
    MediaDrive tt('T', DriveType::Fixed, "", 0x7E570001);
    const int32_t photos = Folder(d, "Photos");
    const int32_t inAlbum = Folder(tt, "Album");
    const int32_t plain = Folder(tt, "Plain");
    Album("旅行", {inAlbum}, true);
    t().letters = "CDTF";
    t().Init();
    t().ExpandRow(t().R(t().Idx(DriveRow('D'))).RowID);
    t().ExpandRow(t().R(t().Idx(DriveRow('T'))).RowID);
    t().Opn(photos, true);
    t().TakeEvents();

    MediaDrive f('F', DriveType::Removable, "NEW", 0x5151);
    // Taken while D is still mapped, because the row has to be looked up by the caption it had
    // then, not by one worked out after the volume is gone.
    const std::string mountedD = DriveRow('D');
    d.Unmap();
    fs::remove_all(tt.Host("Album"));
    fs::remove_all(tt.Host("Plain"));
    Later();
    t().RefreshFolderList(1);
    t().timRefresh_Timer();
    EXPECT_SOUND(t());
    EXPECT_NE(t().Idx(DriveRow('F')), -1);
    EXPECT_EQ(t().Idx(mountedD), -1);
    EXPECT_EQ(t().Idx("Photos"), -1);
    EXPECT_EQ(t().TakeEvents(), "Clicks([" + std::to_string(photos) + "],0)");
    // The album's folder shows as absent (and stays: its volume is there, but it was listed
    // before); the computer branch's folder keeps its row as it was.
    const int32_t a = t().FindRowIdx(t().FindRowInRoot(inAlbum, t().ByCaption("旅行").RowID));
    ASSERT_NE(a, -1);
    EXPECT_FALSE(t().R(a).ExistFlg);
    ASSERT_NE(t().Idx("Plain"), -1);
    // Plain is gone from the disk as well, but the rescan does not read below the drives, so its
    // row goes on saying that it exists until it is refreshed or expanded.
    EXPECT_TRUE(t().ByCaption("Plain").ExistFlg);
    t().ListView();
    // A row has a plan only when it was drawn, so the check is made only if the album's row fell
    // within the visible page.
    if (const TreeRowPlan* plan = t().Plan(a)) {
        EXPECT_EQ(plan->Percent, 20);
    }
    (void)plain;
}

TEST_F(TreeRows, ARefreshedAbsentComputerBranchRowLosesItsChildrenAndClosesTheOpenOnes)
{
    MediaDrive m('M', DriveType::Removable, "CARD", 0x7777);
    const int32_t top = Folder(m, "Top");
    const int32_t inner = Folder(m, "Top\\Inner");
    t().letters = "M";
    t().Init();
    t().ExpandRow(t().R(1).RowID);
    t().ExpandRow(t().R(t().Idx("Top")).RowID);
    t().Opn(inner, true);
    t().TakeEvents();
    m.Unmap();
    Later();
    // Under a drive an absent folder is emptied, while the album row of an absent card can still
    // be expanded from the catalogue. Inner was open, so its row must not vanish without the
    // closing event checked below.
    t().RefreshFolderRow(t().R(t().Idx("Top")).RowID);
    EXPECT_SOUND(t());
    EXPECT_EQ(t().Idx("Inner"), -1);
    EXPECT_EQ(t().ByCaption("Top").SubCount, 0);
    EXPECT_FALSE(t().ByCaption("Top").ExistFlg);
    EXPECT_EQ(t().TakeEvents(), "Clicks([" + std::to_string(inner) + "],0)");
    // Its catalogue record stays: the card is only out.
    EXPECT_NE(GetFolderPath(inner), "");
    (void)top;
}

TEST_F(TreeRows, RaisingRefreshesNamesOnlyOpenRows)
{
    MediaDrive d('T', DriveType::Fixed, "", 0x7E570001);
    const int32_t x = Folder(d, "X");
    Album("一", {x}, true);
    Album("二", {x}, true);
    AddVFolder("v1", {}, 0);
    AddVFolder("v2", {}, 0);
    AddVFolder("v3", {}, 0);
    t().Init();
    t().ExpandRow(2);
    t().TakeEvents();
    int32_t opened = 0;
    // The flags are set directly in the table, so no events arise from opening. v2 stays closed to
    // show that it is passed over.
    for (FolderListRec& r : t().Rows)
        if (r.VFID >= 0 && r.Caption != "v2") r.Opn = true, ++opened;
    // For virtual folders -1 addresses all the open ones, unlike RaiseRefresh, where it matches
    // nothing.
    EXPECT_EQ(t().RaiseVRefresh(-1), 0);
    EXPECT_EQ(t().TakeEvents(), "VRefresh(" + std::to_string(t().ByCaption("v1").VFID) + ") VRefresh(" +
                                    std::to_string(t().ByCaption("v3").VFID) + ")");
    EXPECT_EQ(t().RaiseRefresh(x), 0);
    for (FolderListRec& r : t().Rows)
        if (r.DID == x) r.Opn = true;
    // One refresh goes out for each open row and not for each folder: X is open in both albums, so
    // the same event comes twice.
    EXPECT_EQ(t().RaiseRefresh(x), 2);
    EXPECT_EQ(t().TakeEvents(), "Refresh(" + std::to_string(x) + ") Refresh(" + std::to_string(x) + ")");
}

TEST_F(TreeRows, SetUpTwiceHooksTheWheelOnceAndPagesFollowTheSurface)
{
    const int32_t before = WheelHookCount();
    t().Init();
    // The hook count is shared by all controls, so the test measures the growth from its own
    // starting value. One control hooks three windows, and HookedFlg keeps a second Init from
    // hooking them again.
    EXPECT_EQ(WheelHookCount(), before + 3);
    t().Init();
    EXPECT_EQ(WheelHookCount(), before + 3);
    EXPECT_TRUE(t().HookedFlg);
    EXPECT_EQ(t().DrawingSurface()->height(), 160);
    EXPECT_EQ(t().PageRows, 10);
    t().resize(240, 16 + 16 * 7 + 9);
    t().UserControl_Resize();
    // Only whole rows count: 16 * 7 + 9 = 121 pixels hold 7 rows of 16, and the 9 left over add
    // none. The other 16 pixels of the control's height are not part of the page.
    EXPECT_EQ(t().PageRows, (16 * 7 + 9) / 16);
    {
        TestTree other;
        other.Init();
        EXPECT_EQ(WheelHookCount(), before + 6); // a new control hooks its own windows
    }
    // With no new-document types the one item stays, hidden.
    ASSERT_EQ(t().NewDocItems().size(), 1u);
    EXPECT_FALSE(t().NewDocItems()[0]->isVisible());
    // The types of the templates folder; a later set-up hides the items no longer needed.
    const std::string templates = platform::host::GetEnv("HOME").value_or("") + "/Templates";
    fs::create_directories(templates);
    std::ofstream(templates + "/Text.txt") << "text";
    std::ofstream(templates + "/Sheet.ods") << "ods";
    t().Init();
    ASSERT_EQ(t().NewDocItems().size(), 2u);
    EXPECT_TRUE(t().NewDocItems()[1]->isVisible());
    // The .ods type takes the first item and .txt the second, although Text.txt was written first.
    EXPECT_EQ(t().NewDocItems()[1]->data().toString(), QStringLiteral(".txt"));
    fs::remove(templates + "/Text.txt");
    t().Init();
    // With one type left the first item serves it, and the second stays in the list but hidden, so
    // a later set-up can use it again.
    EXPECT_TRUE(t().NewDocItems()[0]->isVisible());
    EXPECT_FALSE(t().NewDocItems()[1]->isVisible());
    fs::remove_all(templates);
}
