// The items of the list: opening and closing folders and search results, the shown counts, the
// fill from the catalogue and the disk, and what happens to files gone from the disk.
#include "PicListTestSupport.h"

#include "TestDrive.h"
#include "modDirList.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <utime.h>

#include <fstream>
#include <set>

using namespace piclist_test;

namespace {

// Sets a file's modification time (seconds and nanoseconds since 1970).
void SetMtime(const std::string& host, int64_t seconds, int64_t nanoseconds = 0)
{
    // Entry 0 is the access time and entry 1 the modification time; both get the same value, since
    // utimensat takes the pair.
    struct timespec ts[2];
    ts[0].tv_sec = seconds;
    ts[0].tv_nsec = nanoseconds;
    ts[1] = ts[0];
    // A failing ASSERT leaves only this helper, not the test that called it, so the test runs on
    // with the old file time.
    ASSERT_EQ(::utimensat(AT_FDCWD, host.c_str(), ts, 0), 0);
}

class PicListItems : public PicListTest {};

} // namespace

TEST_F(PicListItems, AFolderListsItsPicturesRegistersEveryFileAndReservesTheUnreadInAddOrder)
{
    const int32_t DID = Folder("p");
    Picture("p\\a.jpg", 20, 10);
    Picture("p\\B.png", 20, 10);
    x_.Put("p\\notes.txt", "text");
    x_.Dir("p\\sub");
    struct Case {
        bool showAll;
        std::vector<std::string> names;
    };
    // The second pass runs on a catalogue that already holds all three files, so only the shown
    // names may differ between the passes, not the records.
    for (const Case& c : {Case{false, {"a.jpg", "B.png"}}, Case{true, {"a.jpg", "B.png", "notes.txt"}}}) {
        Settings.FileViewFlg = c.showAll;
        // Both recorders are emptied before the fill, so the counts below belong to this pass
        // alone.
        queue_.calls.clear();
        heard_.Clear();
        list_->Init();
        list_->AddDir(DID);
        EXPECT_EQ(ItemNames(), c.names);
        EXPECT_GE(FL_FindFile(x_.Win("p\\a.jpg")), 0);
        EXPECT_GE(FL_FindFile(x_.Win("p\\B.png")), 0);
        // notes.txt must have its record in the first pass too, where the list does not show it;
        // the subfolder gets no file record in either.
        EXPECT_GE(FL_FindFile(x_.Win("p\\notes.txt")), 0);
        EXPECT_EQ(FL_FindFile(x_.Win("p\\sub")), -1);
        // Every appended item not analysed yet goes to level 0, in the order of adding.
        std::vector<RecordingPicListQueue::Call> level0;
        // Calls of other names may stand in between, so only the reservations are compared.
        for (const auto& call : queue_.calls)
            if (call.name == "SumnailSet") level0.push_back(call);
        ASSERT_EQ(level0.size(), c.names.size());
        for (size_t i = 0; i < level0.size(); ++i) {
            // Item i can be matched with call i because the order of adding is also the shown
            // order here: a.jpg comes before B.png, without regard to case.
            EXPECT_EQ(level0[i].FIDs[0], list_->Item(static_cast<int32_t>(i)).FID);
            EXPECT_EQ(level0[i].lvl, 0);
        }
        EXPECT_EQ(heard_.Count("ItemAdded"), static_cast<int32_t>(c.names.size()));
    }
}

TEST_F(PicListItems, AFolderOpenedTwiceNeedsTwoClosesAndAFileOfAFolderAndASearchResultStaysUntilBothClose)
{
    const int32_t DID = Folder("p");
    Picture("p\\a.png", 10, 10);
    Picture("p\\b.png", 10, 10);
    list_->AddDir(DID);
    list_->AddDir(DID);
    EXPECT_EQ(list_->ItemCount, 2);
    // Two openings are counted on the folder, so the first close takes back one of them and both
    // items stay.
    list_->DelDir(DID);
    EXPECT_EQ(list_->ItemCount, 2);
    list_->DelDir(DID);
    EXPECT_EQ(list_->ItemCount, 0);

    const int32_t a = Reg("p\\a.png");
    const int32_t VFID = AddVFolder("found", {a}, 1);
    list_->AddDir(DID);
    list_->AddVDir(VFID);
    // One reference comes from the folder and one from the search result; the file still has a
    // single item.
    EXPECT_EQ(list_->Item(list_->FindItem(a)).RefCount, 2);
    // b.png was held by the folder alone and goes; a.png falls back to one reference and stays.
    list_->DelDir(DID);
    EXPECT_EQ(ItemNames(), std::vector<std::string>{"a.png"});
    list_->AddDir(DID);
    // The same in the other order: the search result closes first, and the reopened folder keeps
    // both files.
    list_->DelVDir(VFID);
    EXPECT_EQ(list_->ItemCount, 2);
    list_->DelDir(DID);
    EXPECT_EQ(list_->ItemCount, 0);
    // Closing what is not shown releases nothing.
    heard_.Clear();
    list_->DelDir(DID);
    // DID is known but closed by now, and 999 was never opened in this test; neither may lead to a
    // Status event.
    list_->DelDirs({DID, 999}, 2);
    EXPECT_EQ(heard_.Count("Status"), 0);
}

TEST_F(PicListItems, SeveralFoldersListTheUnreachableFirstThenTheRestByFullPath)
{
    MediaDrive y('Y', platform::DriveType::Removable, "CARD", 0x77);
    y.Dir("card");
    PictureOn(y, "card/z.png");
    // The folder and its file are registered while the drive is still mapped, so that after Unmap
    // the catalogue is the only source for z.png.
    const int32_t away = AddFolder(y.Win("card"), -1);
    ASSERT_GE(FL_AddFile(y.Win("card\\z.png")), 0);
    y.Unmap();
    ASSERT_FALSE(IsDIDExist(away));

    const int32_t q = Folder("q");
    const int32_t p = Folder("p");
    Picture("q\\a.png", 8, 8);
    Picture("p\\c.png", 8, 8);
    Picture("p\\b.png", 8, 8);
    // Without sorting, ItemNames gives the order of adding, which is what this test is about.
    list_->SetSorted(false);
    // Handed over as q, away, p: the unreachable folder's z.png comes first, then p's b.png and
    // c.png, then q's a.png.
    list_->AddDirs({q, away, p}, 3);
    EXPECT_EQ(ItemNames(), (std::vector<std::string>{"z.png", "b.png", "c.png", "a.png"}));
    EXPECT_EQ(list_->Item(0).ExistFlg, 0);
    EXPECT_EQ(list_->Item(1).ExistFlg, -1);
}

TEST_F(PicListItems, AFileGoneFromTheDiskLosesItsRecordOnlyWhenOneFolderOpens)
{
    const int32_t DID = Folder("p");
    Picture("p\\a.png", 8, 8);
    Picture("p\\gone.png", 8, 8);
    list_->AddDirs({DID}, 1);
    ASSERT_EQ(ItemNames(), (std::vector<std::string>{"a.png", "gone.png"}));
    // The number is taken while the file is there; from here on it is the only handle for asking
    // whether the record survived.
    const int32_t gone = Reg("p\\gone.png");
    fs::remove(x_.Host("p\\gone.png"));

    // RefreshFolder drops the item and keeps the record.
    list_->RefreshFolder(DID);
    EXPECT_EQ(ItemNames(), std::vector<std::string>{"a.png"});
    EXPECT_GE(FL_FileIndex(gone), 0);
    list_->DelDirs({DID}, 1);

    // A list of one folder given to AddDirs still counts as the many-folder way: the item is left
    // out and the record stays. Only AddDir below removes it.
    list_->AddDirs({DID}, 1);
    EXPECT_EQ(ItemNames(), std::vector<std::string>{"a.png"});
    EXPECT_GE(FL_FileIndex(gone), 0);
    list_->DelDirs({DID}, 1);

    list_->AddDir(DID);
    EXPECT_EQ(ItemNames(), std::vector<std::string>{"a.png"});
    EXPECT_LT(FL_FileIndex(gone), 0);
}

TEST_F(PicListItems, RefreshFolderAddsNewFilesAndRefreshVFolderAddsNewMembers)
{
    const int32_t DID = Folder("p");
    Picture("p\\a.png", 8, 8);
    list_->AddDir(DID);
    Picture("p\\b.png", 8, 8);
    list_->RefreshFolder(DID);
    EXPECT_EQ(ItemNames(), (std::vector<std::string>{"a.png", "b.png"}));

    const int32_t q = Folder("q");
    Picture("q\\c.png", 8, 8);
    const int32_t c = Reg("q\\c.png");
    const int32_t VFID = AddVFolder("v", {Reg("p\\a.png")}, 1);
    // a.png is already shown through its folder, so the search result adds a reference to it and
    // no second item.
    list_->AddVDir(VFID);
    AddVFolderFID(VFID, c);
    list_->RefreshVFolder(VFID);
    EXPECT_EQ(ItemNames(), (std::vector<std::string>{"a.png", "b.png", "c.png"}));
    // An item that came through a search result carries the number of the folder its file lies in,
    // although q itself was not opened.
    EXPECT_EQ(list_->Item(2).DID, q);
}

// A folder that cannot be listed (no permission, a read error part-way) is not an empty folder:
// nothing of it leaves the catalogue, its records are shown, and a refresh changes nothing.
TEST_F(PicListItems, AFolderThatCannotBeListedKeepsItsRecordsAndIsShownFromTheCatalogue)
{
    MediaDrive disk('W', platform::DriveType::Fixed, "OPEN", 0x55, true);
    disk.Dir("closed");
    PictureOn(disk, "closed/a.png");
    PictureOn(disk, "closed/b.png");
    const int32_t DID = AddFolder(disk.Win("closed"), -1);
    list_->AddDir(DID);
    ASSERT_EQ(list_->ItemCount, 2);
    // The folder is closed again so that the AddDir below has to read the disk anew, this time
    // without success.
    list_->DelDir(DID);
    ::chmod(disk.Host("closed").c_str(), 0);
    // Mode 0 does not stop a process running as root, so the listing has to happen inside
    // AsUnprivileged to fail at all.
    AsUnprivileged([&] {
        list_->AddDir(DID);
        list_->RefreshFolder(DID);
    });
    ::chmod(disk.Host("closed").c_str(), 0755);
    // The mode is put back before the checks, so a failed one does not leave a folder that cannot
    // be cleared away.
    EXPECT_EQ(ItemNames(), (std::vector<std::string>{"a.png", "b.png"}));
    EXPECT_GE(FL_FindFile(disk.Win("closed\\a.png")), 0);
    EXPECT_GE(FL_FindFile(disk.Win("closed\\b.png")), 0);
}

TEST_F(PicListItems, TheFillSetsTheLastSeenDateAndNoticesChangedMinuteSecondOrSize)
{
    const int32_t DID = Folder("p");
    Picture("p\\a.png", 8, 8);
    const int32_t a = Reg("p\\a.png");
    Analyse(a);
    ASSERT_EQ(FL_GetPmd(a), 1);
    const std::string host = x_.Host("p\\a.png");
    const int64_t base = 1700000000; // a whole minute's second 20

    struct Case {
        const char* what;
        int64_t seconds;
        int64_t nanoseconds;
        bool grow;
        bool changed;
    };
    // From second 20 of a minute, 3600 s later gives the same minute and second and counts as no
    // change; 3601 s moves the second to 21, and 60 s moves the minute on by one.
    for (const Case& c : {Case{"same", 0, 0, false, false}, Case{"an hour later", 3600, 0, false, false},
                          Case{"a second later", 3601, 0, false, true}, Case{"a minute later", 60, 0, false, true},
                          Case{"bigger", 0, 0, true, true}}) {
        // Each case starts from a file at the base time that is analysed again, because the case
        // before may have left its state at -1.
        SetMtime(host, base);
        FL_UpdateStat(a);
        Analyse(a);
        ASSERT_EQ(FL_GetPmd(a), 1) << c.what;
        if (c.grow) {
            std::ofstream(host, std::ios::app) << "more";
        }
        // Set after the writing, which moves the file's time itself; so the "bigger" case differs
        // in size alone.
        SetMtime(host, base + c.seconds, c.nanoseconds);
        FileRec before;
        FL_GetRec(before, a);
        // Moves the clock on, so that a last-seen date left over from before the fill would not
        // match FL_Now().
        clock_.Advance(60 * 1000);
        queue_.calls.clear();
        list_->DelAll();
        list_->AddDir(DID);
        FileRec after;
        FL_GetRec(after, a);
        EXPECT_NEAR(after.UseDate, FL_Now(), 1e-6) << c.what;
        EXPECT_EQ(FL_GetPmd(a), c.changed ? -1 : 1) << c.what;
        // For the file an hour later the record keeps its old date: a difference that is not
        // counted as a change is not written either.
        EXPECT_EQ(after.UpdDate == before.UpdDate, !c.changed) << c.what;
        bool reserved = false;
        // Only a changed file goes back to the queue; for the others no reservation with this
        // number may turn up.
        for (const auto& call : queue_.calls) reserved |= call.name == "SumnailSet" && call.FIDs[0] == a;
        EXPECT_EQ(reserved, c.changed) << c.what;
        list_->DelDir(DID);
    }
}

TEST_F(PicListItems, AFractionalFileTimeIsNoChangeAtAnyFill)
{
    const int32_t DID = Folder("p");
    Picture("p\\a.png", 8, 8);
    // Cut to whole seconds this time ends in 16, rounded it ends in 17; comparing one with the
    // other would look like a changed second.
    SetMtime(x_.Host("p\\a.png"), 1700000016, 700000000); // …:56.700
    const int32_t a = Reg("p\\a.png");
    Analyse(a);
    // Several fills, since a time written back by one of them would show up as a change only at
    // the next.
    for (int k = 0; k < 3; ++k) {
        list_->AddDir(DID);
        EXPECT_EQ(FL_GetPmd(a), 1) << k;
        list_->DelDir(DID);
    }
}

TEST_F(PicListItems, TheColourValuesComeFromThePictureInformation)
{
    const int32_t DID = Folder("p");
    Picture("p\\red.png", 8, 8, qRgb(255, 0, 0));
    Picture("p\\blue.png", 8, 8, qRgb(0, 0, 255));
    Picture("p\\new.png", 8, 8, qRgb(0, 0, 255));
    Analyse(Reg("p\\red.png"));
    Analyse(Reg("p\\blue.png"));
    // Registered but not analysed: its blue must not reach the list, and its hue stays 0.
    Reg("p\\new.png");
    list_->AddDir(DID);
    const ListItemRec& blue = list_->Item(list_->FindItem(Reg("p\\blue.png")));
    const ListItemRec& red = list_->Item(list_->FindItem(Reg("p\\red.png")));
    const ListItemRec& fresh = list_->Item(list_->FindItem(Reg("p\\new.png")));
    EXPECT_EQ(red.HueVal, 0);
    EXPECT_EQ(red.SatVal, 10000);
    EXPECT_EQ(red.BrightVal, 10000);
    // Blue lies at 240 degrees, which is -120 on a scale running both ways from red; in hundredths
    // that is -12000.
    EXPECT_EQ(blue.HueVal, -12000);
    EXPECT_EQ(red.PicWidth, 8);
    EXPECT_EQ(red.PicType, 6);
    EXPECT_EQ(red.PicBits, 24);
    EXPECT_EQ(fresh.HueVal, 0);
    // The hue of 0 is also red's value, so the width of -1 is what tells an unread picture from a
    // red one.
    EXPECT_EQ(fresh.PicWidth, -1);
    EXPECT_EQ(fresh.PicBits, -1);
    EXPECT_EQ(red.DateText2, red.DateText);
    EXPECT_EQ(red.DateText.size(), 19u);
    EXPECT_EQ(red.DirPath, x_.Win("p\\"));
}

TEST_F(PicListItems, ReMakeSendsReachableFilesBackToTheQueue)
{
    const int32_t DID = Folder("p");
    Picture("p\\a.png", 8, 8);
    const int32_t a = Reg("p\\a.png");
    Analyse(a);
    list_->AddDir(DID);
    queue_.calls.clear();
    // 12345 belongs to no item of the list; it must not disturb the work on a, whose reservation
    // comes first and alone in its call.
    list_->ReMake({a, 12345}, 2);
    EXPECT_EQ(FL_GetPmd(a), -1);
    ASSERT_FALSE(queue_.calls.empty());
    EXPECT_EQ(queue_.calls[0], (RecordingPicListQueue::Call{"SumnailSet", {a}, 0}));
}

TEST_F(PicListItems, MarksAreReadAgainOnRequest)
{
    const int32_t DID = Folder("p");
    Picture("p\\a.png", 8, 8);
    list_->AddDir(DID);
    SetInfo(Reg("p\\a.png"), "memo", 2, "題名");
    // The item holds the marks as they were read at the fill; a later SetInfo does not reach it
    // until RefreshMarks. A set memo mark is -1, not 1.
    EXPECT_EQ(list_->Item(0).MemoFlg, 0);
    list_->RefreshMarks();
    EXPECT_EQ(list_->Item(0).MemoFlg, -1);
    EXPECT_EQ(list_->Item(0).KeyCount, 2);
    EXPECT_EQ(list_->Item(0).TitleText, "題名");
}

// The memo, title and keyword marks come from each file's information record, whether the
// file comes with its folder or on its own; a record freed since leaves no mark.
TEST_F(PicListItems, TheMarksComeFromEachFilesInformation)
{
    const int32_t DID = Folder("p");
    for (const char* n : {"p\\a.png", "p\\b.png", "p\\c.png", "p\\d.png"}) Picture(n, 8, 8);
    const int32_t a = Reg("p\\a.png"), b = Reg("p\\b.png"), c = Reg("p\\c.png"), d = Reg("p\\d.png");
    const auto put = [](int32_t FID, const char* memo, const char* title, int32_t keys) {
        FileInfoRec r;
        FL_InitInfo(r);
        r.FID = FID;
        r.FileMemo = memo;
        r.FileTitle = title;
        r.KeyCount = keys;
        r.KeyIDs.ReDim(keys + 1);
        ASSERT_GE(FL_SetInfo(r), 0);
    };
    put(d, "gone", "", 0);
    put(a, "メモ", "", 0);
    put(b, "", "題名", 2);
    // d had a memo and lost its record, while c never had one; both must end up with the same
    // empty marks.
    FL_DelInfo(d);
    struct Want {
        int32_t FID, memo;
        const char* title;
        int32_t keys;
    };
    const Want wants[] = {{a, -1, "", 0}, {b, 0, "題名", 2}, {c, 0, "", 0}, {d, 0, "", 0}};
    // The same expectations are checked for both ways in: the whole folder at once, then each file
    // added singly.
    for (bool folder : {true, false}) {
        list_->DelAll();
        if (folder) list_->AddDir(DID);
        else
            for (const Want& w : wants) list_->Add(w.FID);
        for (const Want& w : wants) {
            SCOPED_TRACE(std::to_string(w.FID) + (folder ? " folder" : " alone"));
            // Looked up by number, so the check does not depend on the order in which the list
            // sorts the files.
            const int32_t i = list_->FindItem(w.FID);
            ASSERT_GE(i, 0);
            EXPECT_EQ(list_->Item(i).MemoFlg, w.memo);
            EXPECT_EQ(list_->Item(i).TitleText, w.title);
            EXPECT_EQ(list_->Item(i).KeyCount, w.keys);
        }
    }
}
