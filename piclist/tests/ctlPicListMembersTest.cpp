// The members the host reads and sets the selection through, the deletion of selected files, the
// analysis of a folder tree, the thumbnails that arrive from the queue and the recheck of a file.
#include "PicListTestSupport.h"

#include "ctlSumCtrl.h"

#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>

using namespace piclist_test;

namespace {

// Steps shared by the tests below, on top of the common fixture: a folder of small pictures put on
// disk and listed, a file made longer, a click on the drawing surface. The fixture's list,
// recording queue, event log and clock do the rest. Most tests empty the log or the queue's calls
// just before the step they check, so that the listing itself is not counted.
class PicListMembers : public PicListTest {
protected:
    // n files 00.png ... in X:\p, opened; the first `analysed` of them analysed.
    int32_t Files(int n, int analysed = 0)
    {
        const int32_t DID = Folder("p");
        for (int i = 0; i < n; ++i) {
            // The leading zero keeps name order equal to index order up to 99, so item i of the
            // list is file i. The red value 10 * i gives each picture its own colour up to i = 25;
            // from 26 on it wraps past 255.
            const std::string rel = "p\\" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".png";
            Picture(rel, 20, 16, qRgb(10 * i, 100, 200));
            // Analysed before AddDir, so these files are listed with their result already in the
            // catalogue, while the others are listed still waiting.
            if (i < analysed) Analyse(Reg(rel));
        }
        list_->AddDir(DID);
        return DID;
    }
    // The longer size alone makes the file differ from its catalogue record, whatever its time
    // says.
    void Grow(const std::string& rel) { std::ofstream(x_.Host(rel), std::ios::app) << "more bytes"; }
    void Click(int x, int y, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QTest::mouseClick(list_->picPicList, Qt::LeftButton, m, QPoint(x, y));
    }
};

} // namespace

// ---------------------------------------------------------------- members

TEST_F(PicListMembers, TheCurrentAndTheSelectionThroughTheMembers)
{
    Files(4);
    const int32_t a = list_->Item(0).FID, c = list_->Item(2).FID;
    heard_.Clear();
    // Listing the folder has made item 0 current, so naming it again must raise no Click.
    list_->SetCrntFID(a); // already current
    EXPECT_EQ(heard_.Count("Click"), 0);
    list_->SetCrntFID(c);
    EXPECT_EQ(heard_.clicks, std::vector<int32_t>{c});
    EXPECT_EQ(list_->CrntFID(), c);

    // Set twice on purpose: SelCount counts selected items, not calls, and stays 1.
    list_->SetSel(a, true);
    list_->SetSel(a, true);
    EXPECT_EQ(list_->SelCount, 1);
    EXPECT_TRUE(list_->Sel(a));
    EXPECT_FALSE(list_->Sel(99999));
    list_->SetSel(99999, true);
    EXPECT_EQ(list_->SelCount, 1);

    // Of an unlisted FID: the selection cleared, a repaint, -1.
    heard_.Clear();
    EXPECT_EQ(list_->CrntSelFID(99999), -1);
    EXPECT_EQ(list_->SelCount, 0);
    EXPECT_EQ(heard_.Count("Status"), 1);
    EXPECT_EQ(heard_.Count("Click"), 0);
    // With a listed FID the return is 0, that item becomes the whole selection and one Click
    // carries its FID.
    EXPECT_EQ(list_->CrntSelFID(c), 0);
    EXPECT_EQ(Selected(), std::vector<int32_t>{2});
    EXPECT_EQ(heard_.clicks, std::vector<int32_t>{c});

    std::vector<int32_t> FIDs;
    EXPECT_EQ(list_->SelList(FIDs), 1);
    std::vector<std::string> names;
    EXPECT_EQ(list_->SelNameList(names), 1);
    EXPECT_EQ(names[0], x_.Win("p\\02.png"));
    EXPECT_EQ(list_->ViewList(FIDs), 4);
    // Item 2 alone was selected, so the reversal of four items leaves 0, 1 and 3.
    list_->ReverceSelect();
    EXPECT_EQ(Selected(), (std::vector<int32_t>{0, 1, 3}));
    list_->AllSelect(true);
    EXPECT_EQ(list_->SelCount, 4);
    list_->AllSelect(false);
    EXPECT_EQ(list_->SelCount, 0);
}

// A FID the catalogue does not know (a path it could not register gives -1) lists nothing.
TEST_F(PicListMembers, UnregisteredFilesAreNotListed)
{
    Files(1);
    // Both ways in are tried, the array with its count and the single Add. The one real file must
    // remain the only item, and no addition may be reported to the host.
    list_->AddList({-1, 123456}, 2);
    list_->Add(-1);
    EXPECT_EQ(list_->ItemCount, 1);
    EXPECT_EQ(heard_.Count("ItemAdded -1"), 0);
}

// With sorting off, the two setters neither repaint nor move an item. The order 1 is kept and
// takes effect at SetSorted(true), which also brings in the file that had been appended at the
// end.
TEST_F(PicListMembers, SortedAndTheOrderOnlyStoreWhileTheListIsNotKeptSorted)
{
    const int32_t DID = Folder("p");
    x_.Put("p\\b.png", "22");
    x_.Put("p\\a.png", "1");
    list_->AddDir(DID);
    heard_.Clear();
    list_->SetSorted(false);
    list_->SetSortOrder(1);
    EXPECT_EQ(heard_.Count("Status"), 0);
    EXPECT_EQ(ItemNames(), (std::vector<std::string>{"a.png", "b.png"}));
    EXPECT_EQ(list_->SortOrder(), 1);
    // Added while unsorted: after the others.
    x_.Put("p\\0.png", "x");
    list_->Add(Reg("p\\0.png"));
    EXPECT_EQ(ItemNames(), (std::vector<std::string>{"a.png", "b.png", "0.png"}));
    list_->SetSorted(true);
    EXPECT_EQ(ItemNames(), (std::vector<std::string>{"b.png", "a.png", "0.png"}));
}

// ---------------------------------------------------------------- deletion

TEST_F(PicListMembers, DeleteListTakesTheItemsOutBeforeTheHostDeletesTheFiles)
{
    // Makes this list the one that PicList() returns, through which the host side of the deletion
    // reaches it.
    SetPicList(list_.get());
    const int32_t DID = Files(3);
    const int32_t b = Reg("p\\01.png");
    const int32_t VFID = AddVFolder("found", {b}, 1);
    list_->AddVDir(VFID); // b is listed twice
    list_->DeleteList({b}, 1, 0);
    // The host's item count at the moment it deletes: four items (three files and b a second time)
    // less both entries of b. Were the files deleted first, it would still read 4.
    EXPECT_EQ(killItemsLeft_, 2);
    EXPECT_EQ(ItemNames(), (std::vector<std::string>{"00.png", "02.png"}));
    EXPECT_FALSE(x_.Exists("p\\01.png"));
    // A negative index: the catalogue has dropped the file as well.
    EXPECT_LT(FL_FileIndex(b), 0);
    (void)DID;
}

TEST_F(PicListMembers, DeleteSelectAsksForTheTrashOrForGoodByTheModeAndShift)
{
    SetPicList(list_.get());
    Files(2);
    std::vector<std::string> questions;
    SetDeleteQuestion([&](int32_t, const std::string&, const std::string& q) {
        questions.push_back(q);
        return 0; // no
    });
    struct Case {
        int32_t mode;
        int32_t shift;
        bool trash;
    };
    // Shift inverts the mode: the trash is offered when mode and shift are equal (0,0 and 1,1),
    // deletion for good when they differ. Since the answer is no, both files survive each round
    // and the next case starts from the same two.
    for (const Case& c : {Case{0, 0, true}, Case{0, 1, false}, Case{1, 0, false}, Case{1, 1, true}}) {
        Settings.DelMode = c.mode;
        list_->AllSelect(true);
        questions.clear();
        window_.pointers.clear();
        heard_.Clear();
        list_->DeleteSelect(c.shift);
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0].find("ごみ箱") != std::string::npos, c.trash) << c.mode << c.shift;
        // The pointer is set to 11 and then to 0 even though the answer is no.
        EXPECT_EQ(window_.pointers, (std::vector<int32_t>{11, 0}));
        // Nothing was handled: no redraw.
        EXPECT_EQ(heard_.Count("Status"), 0);
    }
    // The question handler refers to the local vector, so it must be taken off before the test
    // ends.
    SetDeleteQuestion({});
    // Nothing selected: nothing asked.
    list_->AllSelect(false);
    questions.clear();
    list_->DeleteSelect(0);
    EXPECT_TRUE(questions.empty());
}

TEST_F(PicListMembers, TheDeleteKeyDeletesForGoodWithShiftAndRedraws)
{
    SetPicList(list_.get());
    Files(3);
    // Here the answer is 1, so the deletion goes through from the key event to the disk, where the
    // test above stops at the question.
    SetDeleteQuestion([](int32_t, const std::string&, const std::string&) { return 1; });
    list_->CrntSelFID(Reg("p\\01.png"));
    heard_.Clear();
    QTest::keyClick(list_->picPicList, Qt::Key_Delete, Qt::ShiftModifier);
    SetDeleteQuestion({});
    EXPECT_EQ(ItemNames(), (std::vector<std::string>{"00.png", "02.png"}));
    EXPECT_FALSE(x_.Exists("p\\01.png"));
    EXPECT_EQ(heard_.Count("KillFiles 1 0"), 1);
}

// ---------------------------------------------------------------- folder tree analysis

TEST_F(PicListMembers, ATreeIsRegisteredWholeAndOnlyWhatWaitsIsReserved)
{
    const int32_t top = Folder("t");
    Picture("t\\b.png", 10, 10);
    Picture("t\\A.png", 10, 10);
    x_.Put("t\\readme.txt", "text");
    Picture("t\\sub\\c.png", 10, 10);
    Picture("t\\sub\\deep\\d.png", 10, 10);
    x_.Put("t\\sub\\none.png", "no picture");
    // One analysed unchanged, one analysed then grown, one analysed as no picture.
    Analyse(Reg("t\\A.png"));
    Analyse(Reg("t\\b.png"));
    Analyse(Reg("t\\sub\\none.png"));
    // The values these tests rely on: 1 for an analysed picture, 0 for a file analysed as no
    // picture, -1 for one that waits for analysis.
    ASSERT_EQ(FL_GetPmd(Reg("t\\sub\\none.png")), 0);
    Grow("t\\b.png");
    const int32_t known = FileDB.Data.Count;
    queue_.calls.clear();
    // The hour sets the walk apart from the earlier registration, so the UpdDate check below can
    // tell a stamp made by the walk from an older one.
    clock_.Advance(3600 * 1000);
    list_->FolderTreeAnalysis(top);

    // Every plain file below, in the name order of their paths (new FIDs in that order).
    const std::vector<std::string> fresh = {"t\\readme.txt", "t\\sub\\c.png", "t\\sub\\deep\\d.png"};
    int32_t last = -1;
    for (const auto& rel : fresh) {
        // Looked up with FL_FindFile because Reg would itself register a file that the walk had
        // missed, and so hide the failure.
        const int32_t FID = FL_FindFile(x_.Win(rel));
        ASSERT_GE(FID, 0) << rel;
        EXPECT_GT(FID, last) << rel;
        last = FID;
    }
    EXPECT_EQ(FileDB.Data.Count, known + 3);
    const int32_t b = Reg("t\\b.png");
    // The appended bytes put the analysed picture back to waiting.
    EXPECT_EQ(FL_GetPmd(b), -1);
    FileRec rec;
    FL_GetRec(rec, b);
    EXPECT_NEAR(rec.UpdDate, FL_Now(), 1e-6);
    std::vector<int32_t> reserved;
    for (const auto& call : queue_.calls) {
        EXPECT_EQ(call.name, "SumnailSet");
        EXPECT_EQ(call.lvl, 0);
        reserved.push_back(call.FIDs[0]);
    }
    // In path order: b.png, readme.txt, sub\c.png, sub\deep\d.png (A.png unchanged, none.png no picture).
    EXPECT_EQ(reserved, (std::vector<int32_t>{b, Reg("t\\readme.txt"), Reg("t\\sub\\c.png"), Reg("t\\sub\\deep\\d.png")}));
    EXPECT_EQ(list_->ItemCount, 0);
}

// A file that vanishes between the walk and its check is passed over; the rest goes on.
TEST_F(PicListMembers, AFileGoneDuringTheAnalysisIsPassedOver)
{
    Folder("t");
    Picture("t\\a.png", 10, 10);
    Picture("t\\b.png", 10, 10);
    const int32_t a = Reg("t\\a.png"), b = Reg("t\\b.png");
    Analyse(a);
    Analyse(b);
    Grow("t\\b.png");
    fs::remove(x_.Host("t\\a.png"));
    std::vector<std::string> paths = {x_.Win("t\\b.png"), x_.Win("t\\a.png")};
    queue_.calls.clear();
    // The paths are handed over directly, since a walk of the folder would no longer find a.png.
    // Its record stays at 1, and only the grown b.png is reset and reserved.
    list_->AnalyseTreeFiles(paths);
    EXPECT_EQ(FL_GetPmd(a), 1);
    EXPECT_EQ(FL_GetPmd(b), -1);
    EXPECT_EQ(queue_.calls, (std::vector<RecordingPicListQueue::Call>{{"SumnailSet", {b}, 0}}));
}

// ---------------------------------------------------------------- arrival

TEST_F(PicListMembers, AnArrivingThumbnailRefillsItsItemAndRepaintsOneCell)
{
    list_->SetQueue(nullptr); // the embedded queue
    // With no worker threads the timer tick does the work itself, so the result can be checked as
    // soon as the call returns.
    list_->SumCtrl().SetWorkerThreads(0);
    Files(3);
    ASSERT_EQ(list_->Item(1).PicWidth, -1);
    // A mark on the surface outside cell 1 survives a one-cell repaint.
    list_->picPicList->Image().setPixel(250, 5, qRgb(1, 2, 3));
    const int32_t b = list_->Item(1).FID;
    // Drops what the listing reserved, so that the tick has b alone to deliver.
    list_->SumCtrl().SumnailClear();
    list_->SumCtrl().SumnailSet(b, 0);
    list_->SumCtrl().timBackGround_Timer();
    EXPECT_EQ(list_->Item(1).PicWidth, 20);
    EXPECT_EQ(Pixel(250, 5), qRgb(1, 2, 3) & 0xFFFFFF);
    // The middle of cell 1's picture area: 102 for the cell, 18 of inset and 32 for half of 64
    // give (152, 50), which must no longer be white.
    EXPECT_TRUE(list_->picPicList->Image().pixel(102 + 18 + 32, 18 + 32) != 0xFFFFFFFFu);

    // A file no longer listed: nothing.
    list_->DelAll();
    heard_.Clear();
    // The signal passes its arguments by reference, so it needs variables rather than literals.
    int32_t FID = b, ret = 1;
    emit list_->SumCtrl().SumnailGet(FID, ret);
    EXPECT_EQ(heard_.Count("Status"), 0);

    list_->SumCtrl().SumnailSet(b, 0);
    list_->SumCtrl().SumnailSet(b, 1);
    list_->YoyakuClear();
    for (int lvl = 0; lvl < 3; ++lvl) EXPECT_EQ(list_->SumCtrl().Waiting(lvl), 0);
}

// Thumbnails that arrive together in one tick redraw each their own cell, and the surface is
// put on the screen once for all of them.
TEST_F(PicListMembers, ThumbnailsArrivingInOneTickPaintTheSurfaceOnce)
{
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            // Only counts: returning false lets the event go on to the surface, which paints as
            // usual.
            if (e->type() == QEvent::Paint) ++paints;
            return false;
        }
    } counter;
    list_->SetQueue(nullptr); // the embedded queue
    list_->SumCtrl().SetWorkerThreads(0);
    // A clock that stands still keeps elapsed time at zero, so no time limit can split the three
    // thumbnails over several ticks.
    list_->SumCtrl().SetTickClock([] { return int64_t{0}; });
    Files(3, 3);
    list_->show();
    // Lets the first showing be painted before the counter is installed.
    QApplication::processEvents();
    list_->picPicList->installEventFilter(&counter);
    const QRgb mark = qRgb(1, 2, 3);
    // One mark in the middle of each picture, at x = 50, 152 and 254. Each must be gone after the
    // tick, which proves that every cell was redrawn.
    for (int i = 0; i < 3; ++i) list_->picPicList->Image().setPixel(102 * i + 18 + 32, 18 + 32, mark);
    std::vector<int32_t> arrived;
    QObject::connect(&list_->SumCtrl(), &ctlSumCtrl::SumnailGet, [&arrived](int32_t& FID, int32_t&) { arrived.push_back(FID); });
    list_->SumCtrl().SumnailClear();
    list_->SumCtrl().SumnailSetMany({list_->Item(0).FID, list_->Item(1).FID, list_->Item(2).FID}, 0);
    list_->SumCtrl().timBackGround_Timer();
    EXPECT_EQ(arrived, (std::vector<int32_t>{list_->Item(0).FID, list_->Item(1).FID, list_->Item(2).FID}));
    for (int i = 0; i < 3; ++i) EXPECT_NE(Pixel(102 * i + 18 + 32, 18 + 32), mark & 0xFFFFFF) << "cell " << i;
    // The repaint requests wait in the event loop, where Qt merges them into a single paint event.
    QApplication::processEvents();
    EXPECT_EQ(counter.paints, 1);
    list_->picPicList->removeEventFilter(&counter);
    // Hidden again while the list is whole: a shown surface would lose its focus only while
    // the list is being taken down.
    list_->hide();
}

TEST_F(PicListMembers, TheHostCancelsTheReservationsAndTheRestoreEmptiesTheList)
{
    Files(2);
    SetPicList(list_.get());
    queue_.calls.clear();
    // Called through PicList(), as the host does. Only the front call is compared, as Init may add
    // calls of its own.
    PicList()->YoyakuClear();
    PicList()->Init();
    EXPECT_EQ(queue_.calls.front(), (RecordingPicListQueue::Call{"SumnailClear", {}, 0}));
    EXPECT_EQ(list_->ItemCount, 0);
}

// ---------------------------------------------------------------- recheck

TEST_F(PicListMembers, AClickOrAKeyReleaseRechecksTheFileOnTheDisk)
{
    Files(2, 2);
    const int32_t a = list_->Item(0).FID;
    struct Case {
        const char* what;
        int64_t shift;
        bool grow;
        bool changed;
    };
    const std::string host = x_.Host("p\\00.png");
    for (const bool byKey : {false, true}) {
        // A time shifted by exactly an hour with the size unchanged counts as the same file; a
        // single second counts as a change, and so does a new size under the old time.
        for (const Case& c : {Case{"an hour", 3600, false, false}, Case{"a second", 1, false, true},
                              Case{"the size", 0, true, true}}) {
            Analyse(a);
            list_->PicReView(a);
            ASSERT_EQ(FL_GetPmd(a), 1);
            struct stat st;
            // The time is read before the file grows and written back afterwards, because
            // appending alters it. In the size case the shift is 0, so the size is the only
            // difference.
            ASSERT_EQ(::stat(host.c_str(), &st), 0);
            if (c.grow) Grow("p\\00.png");
            struct timespec ts[2] = {{st.st_mtim.tv_sec + c.shift, st.st_mtim.tv_nsec},
                                     {st.st_mtim.tv_sec + c.shift, st.st_mtim.tv_nsec}};
            ASSERT_EQ(::utimensat(AT_FDCWD, host.c_str(), ts, 0), 0);
            queue_.calls.clear();
            heard_.Clear();
            if (byKey) {
                list_->CrntIdx = 0;
                QKeyEvent repeat(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier, QString(), true);
                QApplication::sendEvent(list_->picPicList, &repeat);
                EXPECT_EQ(FL_GetPmd(a), 1) << "an auto-repeat release rechecks nothing";
                // The release of a key that moves nothing is enough to recheck the current item,
                // which was set to 0 above.
                QTest::keyRelease(list_->picPicList, Qt::Key_Shift);
            } else {
                Click(18 + 32, 18 + 32);
            }
            EXPECT_EQ(FL_GetPmd(a), c.changed ? -1 : 1) << c.what << byKey;
            bool reserved = false;
            // Searched among all the calls, as a repaint may add others around it.
            for (const auto& call : queue_.calls) reserved |= call == RecordingPicListQueue::Call{"SumnailSet", {a}, 0};
            EXPECT_EQ(reserved, c.changed) << c.what << byKey;
            // Reanalysed for the next case at the new state.
            FL_UpdateStat(a);
        }
    }
}

TEST_F(PicListMembers, AFileOfAnAbsentVolumeIsNotRechecked)
{
    MediaDrive y('Y', platform::DriveType::Removable, "CARD", 0x99);
    y.Dir("c");
    PictureOn(y, "c/a.png");
    const int32_t DID = AddFolder(y.Win("c"), -1);
    list_->AddDir(DID);
    const int32_t a = list_->Item(0).FID;
    Analyse(a);
    // The file can no longer be read, yet that must not pass for a change: the record keeps its 1
    // after the click.
    y.Unmap();
    list_->PicReView(a);
    queue_.calls.clear();
    Click(18 + 32, 18 + 32);
    EXPECT_EQ(FL_GetPmd(a), 1);
    EXPECT_TRUE(queue_.calls.empty() || queue_.calls[0].name != "SumnailSet");
}
