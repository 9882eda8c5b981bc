/*
 * Runs delete, trash, move and copy on real files in host folders mapped as drives, and checks the
 * disk and the catalogue together. The confirmation, the picture list, the folder tree and the
 * message boxes are replaced by recorders, so a test can compare what was asked, handed on and
 * reported. Files are usually put on the disk and registered first, then one operation runs, and
 * then paths, records and messages are compared. A recurring rule is that the records follow what
 * really happened on the disk, also when an operation stops halfway.
 */
#include "modMoveDelSub.h"

#include "CatalogueTestSupport.h"
#include "HostFaults.h"
#include "HostFile.h"
#include "IFolderList.h"
#include "IPicList.h"
#include "LibraryBinding.h"
#include "PicInfoSeams.h"
#include "RecycleBin.h"
#include "TrashLimit.h"
#include "SystemServices.h"
#include "VolumeTestSupport.h"
#include "modDataBase.h"
#include "modFileListCtrl.h"
#include "modFolderCtrl.h"
#include "modSettings.h"
#include "modVirtualCtrl.h"
#include "modVolumeCtrl.h"
#include "fomMsgbox.h"

#include "../../common/tests/FormTestSupport.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>

namespace fs = std::filesystem;
using platform::DriveType;
using platform::MsgBoxResult;

namespace {

// Stands in for the table of picture information, which these tests do not look at; its calls do
// nothing.
class NoPicInfo : public IFilePicInfoTable {
public:
    void FL_DelPicInfo(int32_t) override {}
    void FL_CopyPicInfo(int32_t, int32_t) override {}
    void ResetPicInfoOrder() override {}
};

// One confirmation as it was requested. The defaulted comparison lets a test compare icon number,
// title and text in one step.
struct Asked {
    int32_t ico;
    std::string title;
    std::string question;
    bool operator==(const Asked&) const = default;
};

// Gives each test the drive X:, the recorders and an empty home trash. Because the operations
// reach these through global pointers and settings, whatever SetUp installs is taken back in
// TearDown.
class MoveDel : public CatalogueTest {
protected:
    MoveDel() : CatalogueTest("movedel") {}
    void SetUp() override
    {
        CatalogueTest::SetUp();
        if (HasFatalFailure()) return;
        FL_ResetIndex();
        SetFilePicInfoTable(&pics_);
        SetFolderList(&tree_);
        SetPicList(&list_);
        // Limits the trash to the test drives X and Y for the duration of a test; std::nullopt in
        // TearDown lifts the limit again.
        platform::LimitTrashDrivesForTests(std::string("XY"));
        std::error_code ec;
        // Tests look for fixed names such as files/u.jpg in the trash, so what an earlier run left
        // there has to go. With the error code, a trash folder that does not exist is no
        // exception.
        fs::remove_all(platform::HomeTrashFolder(), ec);
        SetDeleteQuestion([this](int32_t ico, const std::string& title, const std::string& q) {
            asked_.push_back({ico, title, q});
            // The answer is read when the question comes, so a test can still change it after
            // SetUp. Here 1 agrees and -1 declines.
            return answer_;
        });
    }
    void TearDown() override
    {
        // The installed question holds a pointer to this fixture and must be gone before the
        // fixture is.
        SetDeleteQuestion({});
        platform::LimitTrashDrivesForTests(std::nullopt);
        std::error_code ec;
        fs::remove_all(platform::HomeTrashFolder(), ec);
        SetPicList(nullptr);
        SetFolderList(nullptr);
        SetFilePicInfoTable(nullptr);
        CatalogueTest::TearDown();
    }

    // Files on the disk of X: (folders made as needed), each with its contents = its name.
    void Put(const std::vector<std::string>& rels)
    {
        for (const auto& r : rels) {
            fs::create_directories(fs::path(x_.Host(r)).parent_path());
            x_.Put(r, r);
        }
    }
    // Registers a path whether or not a file is there, and registers the folder that holds it too;
    // tests then find that folder's DID with FindFolder.
    int32_t Reg(const std::string& rel) { return FL_AddFile(x_.Win(rel)); }
    int32_t Dir(const std::string& rel) { return AddFolder(x_.Win(rel), -1); }
    void SetMemo(int32_t FID, const std::string& memo, int32_t key)
    {
        FileInfoRec info;
        FL_GetInfo(info, FID);
        // The FID is set explicitly so that the record written back names this file even if it had
        // no information before.
        info.FID = FID;
        info.FileMemo = memo;
        info.KeyCount = 1;
        info.KeyIDs.ReDim(1);
        info.KeyIDs[0] = key;
        // A fatal assertion leaves just this helper; the calling test goes on and is marked as
        // failed.
        ASSERT_GE(FL_SetInfo(info), 0);
    }
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> out;
        for (const auto& c : box_.Calls()) out.push_back(c.title + "|" + c.text);
        return out;
    }

    MediaDrive x_{'X', DriveType::Fixed, "DATA", 0x1234};
    NoPicInfo pics_;
    FakeTree tree_;
    RecordingPicList list_;
    std::vector<Asked> asked_;
    int32_t answer_ = 1;
};

// ---------------------------------------------------------------- the delete question

TEST_F(MoveDel, TheQuestionNamesWhatGoesAndNoChangesNothing)
{
    Put({"a.jpg", "b.jpg", "c.jpg", "photos\\p.jpg", "more\\m.jpg", "third\\t.jpg"});
    Reg("a.jpg");
    struct Case {
        std::vector<std::string> rels;
        bool trash;
        Asked asked;
    };
    // The icon number is 0 for files, 1 for folders and 2 for both, with 3 added when deleting for
    // good: two folders and three files make 2 + 3 = 5. A single item is named in the question,
    // and several are counted. gone.jpg is not on the disk and is left out of the count.
    const Case cases[] = {
        {{"photos", "a.jpg", "more", "b.jpg", "c.jpg"}, false,
         {5, "ファイル削除の確認", "これら 2 個のフォルダと 3 個のファイルを削除してもよろしいですか？"}},
        {{"a.jpg"}, true, {0, "ファイル削除の確認", "\"a.jpg\" をごみ箱に移動してもよろしいですか？"}},
        {{"photos\\"}, true, {1, "ファイル削除の確認", "\"photos\" をごみ箱に移動してもよろしいですか？"}},
        {{"photos", "gone.jpg", "more", "third"}, false, {4, "ファイル削除の確認", "これら 3 個のフォルダを削除してもよろしいですか？"}},
        {{"a.jpg", "b.jpg"}, true, {0, "ファイル削除の確認", "これら 2 個のファイルをごみ箱に移動してもよろしいですか？"}},
        {{"b.jpg"}, false, {3, "ファイル削除の確認", "\"b.jpg\" を削除してもよろしいですか？"}},
        {{"photos", "b.jpg"}, true, {2, "ファイル削除の確認", "これら 1 個のフォルダと 1 個のファイルをごみ箱に移動してもよろしいですか？"}},
    };
    answer_ = -1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked.question);
        asked_.clear();
        std::vector<std::string> paths;
        for (const auto& r : c.rels) paths.push_back(x_.Win(r));
        const int32_t n = static_cast<int32_t>(paths.size());
        // With the answer no, the result is 0 for each case, as nothing was handled.
        EXPECT_EQ(c.trash ? TrashPathsAsk(paths, n) : DeletePathsAsk(paths, n), 0);
        EXPECT_EQ(asked_, std::vector<Asked>{c.asked});
    }
    for (const char* r : {"a.jpg", "b.jpg", "c.jpg", "photos\\p.jpg", "more\\m.jpg"}) EXPECT_TRUE(x_.Exists(r)) << r;
    EXPECT_TRUE(list_.Calls().empty());
    EXPECT_TRUE(tree_.heard.empty());
    EXPECT_TRUE(box_.Calls().empty());
}

TEST_F(MoveDel, PathsNoLongerThereAreNotAskedAbout)
{
    // A vanished file, a vanished folder and an empty text: with nothing left to name, the call
    // returns 0 without asking.
    const std::vector<std::string> paths = {x_.Win("gone.jpg"), x_.Win("gone\\"), ""};
    EXPECT_EQ(DeletePathsAsk(paths, 3), 0);
    EXPECT_EQ(TrashPathsAsk(paths, 3), 0);
    // A count past the list's end names only what the list holds.
    EXPECT_EQ(DeletePathsAsk(paths, 99), 0);
    EXPECT_TRUE(asked_.empty());
}

// ---------------------------------------------------------------- deleting for good

TEST_F(MoveDel, DeleteForGoodRemovesFoldersAndFilesAndTheirRecords)
{
    Put({"reg\\top.jpg", "reg\\sub\\deep.jpg", "plain\\p.jpg", "r.jpg", "u.jpg"});
    const int32_t top = Reg("reg\\top.jpg"), deep = Reg("reg\\sub\\deep.jpg"), r = Reg("r.jpg");
    // The folders were never added by name; registering the files in them has done that.
    const int32_t regDID = FindFolder(x_.Win("reg"), -1), subDID = FindFolder(x_.Win("reg\\sub"), -1);
    ASSERT_GE(regDID, 0);
    ASSERT_GE(subDID, 0);
    // Gives top an information record, so that the check of FL_InfoIndex below has something to
    // see disappear.
    SetMemo(top, "kept until gone", 4);

    const std::vector<std::string> paths = {x_.Win("reg"), x_.Win("plain\\"), x_.Win("r.jpg"), x_.Win("u.jpg"),
                                            x_.Win("missing.jpg")};
    // Four of five are counted: reg, plain, u.jpg and also r.jpg, which is handed to the picture
    // list and not yet off the disk. missing.jpg fails, and it stands last so that its failure
    // cuts nothing else off.
    EXPECT_EQ(DeletePathsAsk(paths, 5), 4);
    EXPECT_FALSE(x_.Exists("reg"));
    EXPECT_FALSE(x_.Exists("plain"));
    EXPECT_FALSE(x_.Exists("u.jpg"));
    // The registered file goes through the picture list, which has the main window delete it.
    EXPECT_TRUE(x_.Exists("r.jpg"));
    ASSERT_EQ(list_.Calls().size(), 1u);
    // The last value of the call tells the kind of deletion: 0 for good, and 1 in the trash test
    // below.
    EXPECT_EQ(list_.Calls()[0], (RecordingPicList::Call{"DeleteList", {r}, 0}));
    // The folder, the folder below it and the files in both have left the catalogue.
    EXPECT_EQ(GetFolderPath(regDID), "");
    EXPECT_EQ(GetFolderPath(subDID), "");
    EXPECT_EQ(FL_FileIndex(top), -1);
    EXPECT_EQ(FL_InfoIndex(top), -1);
    EXPECT_EQ(FL_FileIndex(deep), -1);
    // The tree hears of the deleted folder once; the folder below it goes without a call of its
    // own.
    EXPECT_EQ(tree_.heard, std::vector<int32_t>{regDID});
    // A path gone since the question fails the rename test and ends the walk with its message.
    EXPECT_EQ(Messages(), std::vector<std::string>{"ファイルの削除のエラー|missing.jpg を削除できません。"});
    EXPECT_EQ(FL_CheckIndex(), 0);
}

TEST_F(MoveDel, APathThatCannotGoEndsTheWalkAndWhatCameBeforeIsStillHandled)
{
    MediaDrive ro('Y', DriveType::Fixed, "RO", 0x99);
    ro.Put("b.jpg", "b");
    // The file is put there first, while the drive can still be written; Map() after the change
    // brings the new facts into force.
    ro.Facts().readOnly = true;
    ro.Map();
    Put({"a.jpg", "r.jpg", "c.jpg"});
    const int32_t r = Reg("r.jpg");
    const std::vector<std::string> paths = {x_.Win("a.jpg"), x_.Win("r.jpg"), ro.Win("b.jpg"), x_.Win("c.jpg")};
    // Two are counted, a.jpg deleted and r.jpg handed on. b.jpg cannot go and ends the walk, so
    // c.jpg stays although nothing stands in its way.
    EXPECT_EQ(DeletePathsAsk(paths, 4), 2);
    EXPECT_FALSE(x_.Exists("a.jpg"));
    EXPECT_TRUE(ro.Exists("b.jpg"));
    EXPECT_TRUE(x_.Exists("c.jpg"));
    EXPECT_EQ(Messages(), std::vector<std::string>{"ファイルの削除のエラー|b.jpg を削除できません。"});
    ASSERT_EQ(list_.Calls().size(), 1u);
    // Registered files are collected during the walk and passed on at its end, so r.jpg still
    // reaches the picture list after the failure.
    EXPECT_EQ(list_.Calls()[0].FIDs, std::vector<int32_t>{r});
}

TEST_F(MoveDel, DriveRootsAreNeverDeletedOrTrashed)
{
    Put({"keep.jpg"});
    for (bool trash : {false, true}) {
        const std::vector<std::string> paths = {x_.Win(""), x_.Root()};
        EXPECT_EQ(trash ? TrashPathsAsk(paths, 2) : DeletePathsAsk(paths, 2), 0);
        EXPECT_TRUE(x_.Exists("keep.jpg"));
    }
    // Each of the two calls gets two spellings of the root but gives one message, since the first
    // refusal already ends the walk.
    EXPECT_EQ(box_.Calls().size(), 2u);
    for (const auto& c : box_.Calls()) EXPECT_EQ(c.title, "ファイルの削除のエラー");
}

TEST_F(MoveDel, AFolderDeletedInPartKeepsTheRecordsOfWhatStayed)
{
    // Root passes over permission bits, so the deletion has to run as another user, and only root
    // can switch to one.
    if (::geteuid() != 0) GTEST_SKIP() << "needs to switch users";
    MediaDrive shared('W', DriveType::Fixed, "OPEN", 0x77, true);
    // locked is made by root with the usual mode, and just reg is opened to everyone below. The
    // other user can therefore remove gone.jpg but not keep.jpg.
    fs::create_directories(shared.Host("reg/locked"));
    ::chmod(shared.Host("reg").c_str(), 0777);
    shared.Put("reg\\gone.jpg", "g");
    shared.Put("reg\\locked\\keep.jpg", "k");
    const int32_t gone = FL_AddFile(shared.Win("reg\\gone.jpg")), keep = FL_AddFile(shared.Win("reg\\locked\\keep.jpg"));
    const int32_t regDID = FindFolder(shared.Win("reg"), -1), lockedDID = FindFolder(shared.Win("reg\\locked"), -1);
    // Starts with a number the call does not return, so the check also proves that the inner
    // function ran.
    int32_t result = -9;
    // The folder below is not ours: its file cannot be removed.
    AsUnprivileged([&] { result = DeletePathsAsk({shared.Win("reg")}, 1); });
    // A folder that went in part does not count as deleted. The record of the removed file goes,
    // those of keep.jpg and of both folders stay, and the tree is not told.
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(shared.Exists("reg\\gone.jpg"));
    EXPECT_TRUE(shared.Exists("reg\\locked\\keep.jpg"));
    EXPECT_EQ(FL_FileIndex(gone), -1);
    EXPECT_NE(FL_FileIndex(keep), -1);
    EXPECT_NE(GetFolderPath(regDID), "");
    EXPECT_NE(GetFolderPath(lockedDID), "");
    EXPECT_TRUE(tree_.heard.empty());
    EXPECT_EQ(Messages(), std::vector<std::string>{"ファイルの削除のエラー|reg を削除できません。"});
}

TEST_F(MoveDel, TheQuestionIsTheDeleteDialog)
{
    // Takes the test's own answer away, so the question is put by the real dialog.
    SetDeleteQuestion({});
    Put({"a.jpg"});
    // No comes first, because yes removes the file that both rounds need.
    for (bool yes : {false, true}) {
        std::string caption, text;
        // The handler has to be in place before the call, as DeletePathsAsk does not return until
        // the dialog is closed.
        formtest::OnModal([&](QWidget* w) {
            auto* box = dynamic_cast<fomMsgbox*>(w);
            ASSERT_TRUE(box);
            caption = box->windowTitle().toStdString();
            text = box->lblMessage->text().toStdString();
            (yes ? box->cmdYes : box->cmdNo)->click();
        });
        EXPECT_EQ(DeletePathsAsk({x_.Win("a.jpg")}, 1), yes ? 1 : 0);
        EXPECT_EQ(caption, "ファイル削除の確認");
        EXPECT_EQ(text, "\"a.jpg\" を削除してもよろしいですか？");
        EXPECT_EQ(x_.Exists("a.jpg"), !yes);
    }
}

// ---------------------------------------------------------------- the trash

TEST_F(MoveDel, TrashTakesEverythingInOneGoAndTheCatalogueFollowsWhatLeft)
{
    Put({"reg\\top.jpg", "reg\\sub\\deep.jpg", "u.jpg", "r.jpg"});
    const int32_t top = Reg("reg\\top.jpg"), deep = Reg("reg\\sub\\deep.jpg"), r = Reg("r.jpg");
    const int32_t regDID = FindFolder(x_.Win("reg"), -1), subDID = FindFolder(x_.Win("reg\\sub"), -1);
    const std::vector<std::string> paths = {x_.Win("reg\\"), x_.Win("u.jpg"), x_.Win("r.jpg")};
    // The count again includes r.jpg, which goes to the picture list, while reg and u.jpg are
    // moved to the trash directly.
    EXPECT_EQ(TrashPathsAsk(paths, 3), 3);
    EXPECT_EQ(asked_.size(), 1u);
    EXPECT_FALSE(x_.Exists("reg"));
    EXPECT_FALSE(x_.Exists("u.jpg"));
    const std::string trashFiles = platform::HomeTrashFolder() + "/files";
    EXPECT_TRUE(fs::exists(trashFiles + "/reg/sub/deep.jpg"));
    EXPECT_TRUE(fs::exists(trashFiles + "/u.jpg"));
    // The folders below leave with their files; the folder's own record and files stay.
    EXPECT_EQ(GetFolderPath(subDID), "");
    EXPECT_EQ(FL_FileIndex(deep), -1);
    // Unlike deleting for good, the trash leaves the named folder's record and the file directly
    // in it registered, though the tree is told of the folder. Code that reads the catalogue after
    // a trash must expect such records.
    EXPECT_NE(GetFolderPath(regDID), "");
    EXPECT_NE(FL_FileIndex(top), -1);
    EXPECT_EQ(tree_.heard, std::vector<int32_t>{regDID});
    ASSERT_EQ(list_.Calls().size(), 1u);
    // The value 1 passes the choice of the trash on, so the picture list does not delete the file
    // for good.
    EXPECT_EQ(list_.Calls()[0], (RecordingPicList::Call{"DeleteList", {r}, 1}));
}

// ---------------------------------------------------------------- the main window's delete

TEST_F(MoveDel, KillFilesDropsOnlyTheRecordsOfFilesReallyGone)
{
    MediaDrive ro('Y', DriveType::Fixed, "RO", 0x99);
    ro.Put("c.jpg", "c");
    Put({"a.jpg", "t.jpg"});
    // b.jpg is registered without ever being on the disk, the case of a file that has vanished
    // before it is deleted.
    const int32_t a = Reg("a.jpg"), b = Reg("b.jpg"), t = Reg("t.jpg");
    const int32_t c = FL_AddFile(ro.Win("c.jpg"));
    ro.Facts().readOnly = true;
    ro.Map();
    SetMemo(c, "stays", 2);

    // -1 and 999 name no registered file and are passed over without a message. The file on the
    // read-only drive stays, so its record and its information stay as well.
    KillFiles({a, b, c, -1, 999}, 5, 0);
    EXPECT_FALSE(x_.Exists("a.jpg"));
    EXPECT_TRUE(ro.Exists("c.jpg"));
    EXPECT_EQ(FL_FileIndex(a), -1);
    EXPECT_EQ(FL_FileIndex(b), -1); // already gone before
    EXPECT_NE(FL_FileIndex(c), -1);
    EXPECT_NE(FL_InfoIndex(c), -1);
    EXPECT_EQ(Messages(), std::vector<std::string>{"ファイルの削除のエラー|c.jpg を削除できません。"});

    // With 1 as the last argument the file goes to the trash. Its record is dropped all the same,
    // since the file has left its path.
    KillFiles({t}, 1, 1);
    EXPECT_FALSE(x_.Exists("t.jpg"));
    EXPECT_TRUE(fs::exists(platform::HomeTrashFolder() + "/files/t.jpg"));
    EXPECT_EQ(FL_FileIndex(t), -1);
    EXPECT_EQ(FL_CheckIndex(), 0);
}

TEST_F(MoveDel, WithoutAPictureListTheMainWindowDeletesTheFilesItself)
{
    // With no list to hand the file to, the same call deletes the file and drops its record; with
    // a list, as in the tests above, r.jpg is still on the disk when the call returns.
    SetPicList(nullptr);
    Put({"r.jpg"});
    const int32_t r = Reg("r.jpg");
    EXPECT_EQ(DeletePathsAsk({x_.Win("r.jpg")}, 1), 1);
    EXPECT_FALSE(x_.Exists("r.jpg"));
    EXPECT_EQ(FL_FileIndex(r), -1);
}

// ---------------------------------------------------------------- moving

TEST_F(MoveDel, MoveMergesWithFreeNumberedNamesAndKeepsTheRecords)
{
    // Each file's contents are its first path, so after the move the text in a file tells where it
    // came from.
    Put({"src\\x.jpg", "src\\y.jpg", "src\\sub\\z.jpg", "dst\\x.jpg"});
    const int32_t x = Reg("src\\x.jpg"), y = Reg("src\\y.jpg"), z = Reg("src\\sub\\z.jpg"), old = Reg("dst\\x.jpg");
    SetMemo(x, "memo", 7);
    const int32_t dstDID = FindFolder(x_.Win("dst"), -1);

    // Both outputs start with wrong values to show that the call replaces them and does not add to
    // them.
    std::vector<int32_t> dids{42};
    int32_t count = -5;
    // The 1 asks for free numbered names on a clash: src\x.jpg becomes dst\x (1).jpg, and the file
    // already there is left alone. With 0, the user is asked about each clash.
    EXPECT_EQ(MoveDirTree(x_.Win("dst"), x_.Win("src"), 1, dids, count), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(dids, std::vector<int32_t>{dstDID});
    EXPECT_FALSE(x_.Exists("src"));
    EXPECT_EQ(x_.Get("dst\\x (1).jpg"), "src\\x.jpg");
    EXPECT_EQ(x_.Get("dst\\x.jpg"), "dst\\x.jpg");
    EXPECT_EQ(x_.Get("dst\\sub\\z.jpg"), "src\\sub\\z.jpg");
    // The record keeps its FID and gets the new path with the number in it, so the memo and
    // keyword read below are still attached to it.
    EXPECT_EQ(FL_GetPath(x), x_.Win("dst\\x (1).jpg"));
    EXPECT_EQ(FL_GetPath(y), x_.Win("dst\\y.jpg"));
    EXPECT_EQ(FL_GetPath(z), x_.Win("dst\\sub\\z.jpg"));
    EXPECT_EQ(FL_GetPath(old), x_.Win("dst\\x.jpg"));
    FileInfoRec info;
    ASSERT_EQ(FL_GetInfo(info, x), 1);
    EXPECT_EQ(info.FileMemo, "memo");
    ASSERT_EQ(info.KeyCount, 1);
    EXPECT_EQ(info.KeyIDs[0], 7);
    EXPECT_TRUE(box_.Calls().empty());
}

TEST_F(MoveDel, CancelAtTheThirdClashKeepsTheRestAndTheSourceFolder)
{
    Put({"src\\a.jpg", "src\\b.jpg", "src\\c.jpg", "src\\d.jpg", "dst\\a.jpg", "dst\\b.jpg", "dst\\c.jpg"});
    const int32_t a = Reg("src\\a.jpg"), b = Reg("src\\b.jpg"), c = Reg("src\\c.jpg");
    const int32_t oldA = Reg("dst\\a.jpg"), oldC = Reg("dst\\c.jpg");
    // Two clashes are agreed to and the third is declined. a.jpg and b.jpg replace their
    // counterparts, c.jpg stays on both sides, and d.jpg is not reached although it has no clash.
    box_.Answer(platform::vbOK);
    box_.Answer(platform::vbOK);
    box_.Answer(platform::vbCancel);
    std::vector<int32_t> dids;
    int32_t count = 0;
    EXPECT_EQ(MoveDirTree(x_.Win("dst\\"), x_.Win("src\\"), 0, dids, count), -1);
    ASSERT_EQ(box_.Calls().size(), 3u);
    EXPECT_EQ(box_.Calls()[2].text, "c.jpg は既に存在します。上書きしますか？");
    EXPECT_EQ(box_.Calls()[2].style, platform::vbOKCancel | platform::vbExclamation);
    EXPECT_EQ(x_.Get("dst\\a.jpg"), "src\\a.jpg");
    EXPECT_EQ(x_.Get("dst\\b.jpg"), "src\\b.jpg");
    EXPECT_EQ(x_.Get("dst\\c.jpg"), "dst\\c.jpg");
    EXPECT_TRUE(x_.Exists("src\\c.jpg"));
    EXPECT_TRUE(x_.Exists("src\\d.jpg"));
    EXPECT_EQ(FL_GetPath(a), x_.Win("dst\\a.jpg"));
    EXPECT_EQ(FL_GetPath(b), x_.Win("dst\\b.jpg"));
    EXPECT_EQ(FL_GetPath(c), x_.Win("src\\c.jpg"));
    // The moved file now owns that path. The record of the file it replaced must go, or two
    // records would claim one path.
    EXPECT_EQ(FL_FileIndex(oldA), -1); // its file was replaced
    EXPECT_NE(FL_FileIndex(oldC), -1);
    // The destination is reported even though the move stopped, as part of the files have arrived
    // there.
    EXPECT_EQ(dids, std::vector<int32_t>{FindFolder(x_.Win("dst"), -1)});
    EXPECT_EQ(FL_CheckIndex(), 0);
}

TEST_F(MoveDel, AFileThatCannotBeRenamedStopsTheMoveThere)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs to switch users";
    MediaDrive shared('W', DriveType::Fixed, "OPEN", 0x77, true);
    const std::string src = shared.Host("src");
    fs::create_directories(src);
    fs::create_directories(shared.Host("dst"));
    ::chmod(shared.Host("dst").c_str(), 0777);
    // In a sticky folder only an entry's owner may rename it: a.jpg is ours, b.jpg is not.
    ::chmod(src.c_str(), 01777);
    for (const char* n : {"a.jpg", "b.jpg", "c.jpg"}) shared.Put(std::string("src\\") + n, n);
    // a.jpg and c.jpg are given to the other user and b.jpg stays root's, so a failure at b.jpg
    // has a movable file on either side of it.
    ASSERT_EQ(::chown(shared.Host("src\\a.jpg").c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown(shared.Host("src\\c.jpg").c_str(), 65534, 65534), 0);
    const int32_t a = FL_AddFile(shared.Win("src\\a.jpg")), b = FL_AddFile(shared.Win("src\\b.jpg"));
    // The move is journaled first: the user it runs as may write the data folder, as every user
    // may write their own.
    const std::string home = shared.Host("home");
    fs::create_directories(home + "/DataBase");
    for (const std::string& f : {home, home + "/DataBase"}) ::chmod(f.c_str(), 0777);
    // The data folder follows from this variable, so SetDataBasePath has to run after it is set.
    platform::host::SetEnv("KAVREL_HOME", home);
    SetDataBasePath();
    std::vector<int32_t> dids;
    int32_t count = 0;
    int32_t result = 0;
    AsUnprivileged([&] { result = MoveDirTree(shared.Win("dst"), shared.Win("src"), 0, dids, count); });
    // a.jpg has moved and keeps its new path in the catalogue. b.jpg fails with a message, and
    // c.jpg is not tried although the user could have moved it.
    EXPECT_EQ(result, -1);
    EXPECT_EQ(Messages(), std::vector<std::string>{"ファイルの移動のエラー|b.jpg を移動できません。"});
    EXPECT_TRUE(shared.Exists("dst\\a.jpg"));
    EXPECT_TRUE(shared.Exists("src\\b.jpg"));
    EXPECT_TRUE(shared.Exists("src\\c.jpg"));
    EXPECT_FALSE(shared.Exists("dst\\c.jpg"));
    EXPECT_EQ(FL_GetPath(a), shared.Win("dst\\a.jpg"));
    EXPECT_EQ(FL_GetPath(b), shared.Win("src\\b.jpg"));
}

TEST_F(MoveDel, AFolderThatCannotBeListedStopsTheWalk)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs to switch users";
    MediaDrive shared('W', DriveType::Fixed, "OPEN", 0x77, true);
    fs::create_directories(shared.Host("src\\sub"));
    shared.Put("src\\sub\\a.jpg", "a");
    ::chmod(shared.Host("src").c_str(), 0777);
    ::chmod(shared.Host("src\\sub").c_str(), 0333); // may be searched and changed, not listed
    std::vector<int32_t> dids;
    int32_t count = 0;
    int32_t copied = 0, moved = 0;
    // The move walks only across file systems (on one it is a single rename).
    AsUnprivileged([&] {
        copied = CopyDirTree(shared.Win("copy"), shared.Win("src"), 0, dids, count);
        // Switched on after the copy and off right after the move, so that neither the copy nor a
        // later test runs under the simulation.
        platform::host::SimulateCrossDevice(true);
        moved = MoveDirTree(shared.Win("moved"), shared.Win("src"), 0, dids, count);
        platform::host::SimulateCrossDevice(false);
    });
    ::chmod(shared.Host("src\\sub").c_str(), 0755);
    EXPECT_EQ(copied, -1);
    EXPECT_EQ(moved, -1);
    // The copy's message has a title; the one for a folder that cannot be moved has none, so its
    // text begins with the separator. A single file that cannot be moved does get a title, as in
    // the test before.
    EXPECT_EQ(Messages(), (std::vector<std::string>{"ファイルのコピーのエラー|sub をコピーできません。",
                                                    "|sub を移動できません。"}));
    EXPECT_TRUE(shared.Exists("src\\sub\\a.jpg"));
}

TEST_F(MoveDel, RefusalsTouchNothing)
{
    MediaDrive ro('Y', DriveType::Fixed, "RO", 0x99);
    ro.Put("r.jpg", "r");
    fs::create_directories(ro.Host("ro"));
    ro.Put("ro\\q.jpg", "q");
    ro.Facts().readOnly = true;
    ro.Map();
    Put({"src\\inner\\a.jpg", "other\\o.jpg"});
    // The link leads back to src, so a comparison of the path texts alone would not notice that
    // source and destination are the same folder.
    ASSERT_EQ(::symlink(x_.Host("src").c_str(), x_.Host("link").c_str()), 0);
    Reg("src\\inner\\a.jpg");
    struct Case {
        const char* what;
        bool copy;
        std::string destination, source;
        std::string message;
    };
    // Folder moves are refused with an empty title. The text names the source, except for the copy
    // to a read-only drive, where it names the destination "new". For the drive root the message
    // is counted but its text is not compared.
    const Case cases[] = {
        {"into itself", false, x_.Win("src\\inner\\new"), x_.Win("src"), "|src を移動できません。"},
        {"copy into itself", true, x_.Win("src\\new"), x_.Win("src"), "ファイルのコピーのエラー|src をコピーできません。"},
        {"onto a link to itself", false, x_.Win("link"), x_.Win("src"), "|src を移動できません。"},
        {"a drive root", false, x_.Win("got"), ro.Win(""), ""},
        {"a folder on a read-only drive", false, x_.Win("got"), ro.Win("ro"), "|ro を移動できません。"},
        {"a copy to a read-only drive", true, ro.Win("new"), x_.Win("other"), "ファイルのコピーのエラー|new をコピーできません。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t before = box_.Calls().size();
        std::vector<int32_t> dids;
        int32_t count = 0;
        EXPECT_EQ(c.copy ? CopyDirTree(c.destination, c.source, 0, dids, count)
                         : MoveDirTree(c.destination, c.source, 0, dids, count),
                  -1);
        EXPECT_EQ(count, 0);
        // Each refusal gives exactly one message, so a stop deep in the work must not be reported
        // again on the way out.
        ASSERT_EQ(box_.Calls().size(), before + 1);
        if (!c.message.empty()) {
            EXPECT_EQ(Messages().back(), c.message);
        }
        EXPECT_EQ(x_.Get("src\\inner\\a.jpg"), "src\\inner\\a.jpg");
        EXPECT_TRUE(x_.Exists("other\\o.jpg"));
        EXPECT_TRUE(ro.Exists("r.jpg"));
        EXPECT_TRUE(ro.Exists("ro\\q.jpg"));
    }
    EXPECT_FALSE(x_.Exists("src\\inner\\new"));
    EXPECT_FALSE(x_.Exists("src\\new"));
    EXPECT_FALSE(x_.Exists("got"));
    EXPECT_EQ(FL_GetPath(FL_FindFile(x_.Win("src\\inner\\a.jpg"))), x_.Win("src\\inner\\a.jpg"));
}

TEST_F(MoveDel, MovingAFolderOntoItsOwnPathChangesNothing)
{
    Put({"src\\a.jpg"});
    const int32_t a = Reg("src\\a.jpg");
    std::vector<int32_t> dids;
    // Starts at 9 to show that the count is set to 0 even when there is nothing to do.
    int32_t count = 9;
    EXPECT_EQ(MoveDirTree(x_.Win("src\\"), x_.Win("src"), 0, dids, count), 0);
    // Even with free numbered names asked for, a folder copied onto itself must not fill up with
    // numbered copies of its own files.
    EXPECT_EQ(CopyDirTree(x_.Win("src"), x_.Win("src"), 1, dids, count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(x_.Exists("src\\a.jpg"));
    EXPECT_EQ(FL_GetPath(a), x_.Win("src\\a.jpg"));
    EXPECT_TRUE(box_.Calls().empty());
}

TEST_F(MoveDel, WhatTheWalksSkipStaysWithTheSourceFolder)
{
    Put({"src\\a.jpg"});
    // A FIFO is neither a regular file nor a folder, so the walk does not list it.
    ASSERT_EQ(::mkfifo(x_.Host("src/pipe").c_str(), 0600), 0);
    std::vector<int32_t> dids;
    int32_t count = 0;
    // Across file systems the folder is walked, and a walk lists regular files only.
    platform::host::SimulateCrossDevice(true);
    // The move still counts as a success. The pipe was not taken along, so src is not empty and
    // has to remain with it.
    EXPECT_EQ(MoveDirTree(x_.Win("dst"), x_.Win("src"), 0, dids, count), 0);
    platform::host::SimulateCrossDevice(false);
    EXPECT_TRUE(x_.Exists("dst\\a.jpg"));
    EXPECT_FALSE(x_.Exists("src\\a.jpg"));
    EXPECT_TRUE(x_.Exists("src\\pipe"));
}

// On one file system a folder moves whole, by one rename: it keeps its identity and every entry
// (what no walk would take too), its registered files follow under the new path, and the tree
// hears of the folders made.
TEST_F(MoveDel, AFolderOnOneFileSystemMovesWholeByOneRename)
{
    Put({"src\\a.jpg", "src\\sub\\b.jpg"});
    const int32_t a = Reg("src\\a.jpg"), b = Reg("src\\sub\\b.jpg");
    SetMemo(a, "memo a", 3);
    ASSERT_EQ(::mkfifo(x_.Host("src/pipe").c_str(), 0600), 0);
    platform::host::EntryStat before, after;
    // The inode number identifies the folder on its file system; a rename keeps it, while a newly
    // made folder would have another one.
    ASSERT_EQ(platform::host::StatPath(x_.Host("src"), before), 0);
    std::vector<int32_t> dids;
    int32_t count = 0;
    // Just the parent is made. The destination itself must not exist yet, or the move would have
    // to merge file by file.
    fs::create_directories(x_.Host("dst"));
    EXPECT_EQ(MoveDirTree(x_.Win("dst\\moved"), x_.Win("src"), 0, dids, count), 0);
    ASSERT_EQ(platform::host::StatPath(x_.Host("dst/moved"), after), 0);
    EXPECT_EQ(after.inode, before.inode);
    EXPECT_FALSE(x_.Exists("src"));
    EXPECT_TRUE(x_.Exists("dst\\moved\\pipe"));
    EXPECT_EQ(FL_GetPath(a), x_.Win("dst\\moved\\a.jpg"));
    EXPECT_EQ(FL_GetPath(b), x_.Win("dst\\moved\\sub\\b.jpg"));
    FileInfoRec info;
    ASSERT_EQ(FL_GetInfo(info, a), 1);
    EXPECT_EQ(info.FileMemo, "memo a");
    EXPECT_GE(count, 1);
}

// ---------------------------------------------------------------- copying

TEST_F(MoveDel, CopyRegistersTheCopiesWithTheirSourcesInformation)
{
    Put({"src\\a.jpg", "src\\sub\\b.jpg", "dst\\a.jpg"});
    const int32_t a = Reg("src\\a.jpg"), b = Reg("src\\sub\\b.jpg");
    SetMemo(a, "memo a", 3);
    // dst\a.jpg is on the disk but not registered, so the folder is registered by hand here to
    // know its DID for the comparison below.
    const int32_t dstDID = Dir("dst");
    std::vector<int32_t> dids;
    int32_t count = 0;
    EXPECT_EQ(CopyDirTree(x_.Win("dst"), x_.Win("src"), 1, dids, count), 0);
    EXPECT_EQ(x_.Get("src\\a.jpg"), "src\\a.jpg");
    EXPECT_EQ(x_.Get("dst\\a (1).jpg"), "src\\a.jpg");
    EXPECT_EQ(x_.Get("dst\\a.jpg"), "dst\\a.jpg");
    EXPECT_EQ(x_.Get("dst\\sub\\b.jpg"), "src\\sub\\b.jpg");
    EXPECT_EQ(FL_GetPath(a), x_.Win("src\\a.jpg"));
    EXPECT_EQ(FL_GetPath(b), x_.Win("src\\sub\\b.jpg"));
    const int32_t copyA = FL_FindFile(x_.Win("dst\\a (1).jpg"));
    ASSERT_GE(copyA, 0);
    // A copy gets a record and a FID of its own, while the source's record keeps its path. The
    // memo is carried over to the new record.
    EXPECT_NE(copyA, a);
    FileInfoRec info;
    ASSERT_EQ(FL_GetInfo(info, copyA), 1);
    EXPECT_EQ(info.FileMemo, "memo a");
    EXPECT_GE(FL_FindFile(x_.Win("dst\\sub\\b.jpg")), 0);
    const int32_t subDID = FindFolder(x_.Win("dst\\sub"), -1);
    // Both folders that received files are reported, the destination first and then the one below
    // it.
    EXPECT_EQ(dids, (std::vector<int32_t>{dstDID, subDID}));
    EXPECT_EQ(count, 2);

    // Without the flag, a clash asks; OK replaces the file in one step.
    box_.Answer(platform::vbOK);
    box_.Answer(platform::vbOK);
    // After the first copy a.jpg and sub\b.jpg both exist in dst, so two questions come, one for
    // each prepared answer.
    EXPECT_EQ(CopyDirTree(x_.Win("dst"), x_.Win("src"), 0, dids, count), 0);
    EXPECT_EQ(x_.Get("dst\\a.jpg"), "src\\a.jpg");
    // Counts the calls of the whole test: the first copy with numbered names asked nothing.
    EXPECT_EQ(box_.Calls().size(), 2u);
}

TEST_F(MoveDel, AStoppedCopyStillRegistersWhatItCopied)
{
    Put({"src\\a.jpg", "src\\b.jpg", "src\\c.jpg", "dst\\b.jpg"});
    const int32_t a = Reg("src\\a.jpg");
    Reg("src\\b.jpg");
    // b.jpg is the one clash. Declining it stops the copy after a.jpg, and c.jpg is not reached.
    box_.Answer(platform::vbCancel);
    std::vector<int32_t> dids;
    int32_t count = 0;
    EXPECT_EQ(CopyDirTree(x_.Win("dst"), x_.Win("src"), 0, dids, count), -1);
    EXPECT_EQ(x_.Get("dst\\a.jpg"), "src\\a.jpg");
    EXPECT_EQ(x_.Get("dst\\b.jpg"), "dst\\b.jpg");
    EXPECT_FALSE(x_.Exists("dst\\c.jpg"));
    const int32_t copy = FL_FindFile(x_.Win("dst\\a.jpg"));
    // The registration also covers a stopped copy, so a file that has arrived does not stay
    // unknown to the catalogue.
    EXPECT_GE(copy, 0);
    EXPECT_NE(copy, a);
    EXPECT_EQ(count, 1);
}

TEST_F(MoveDel, MovesAcrossFileSystemsCopyThenRemove)
{
    MediaDrive other('Y', DriveType::Removable, "CARD", 0x55);
    fs::create_directories(other.Host("dcim"));
    other.Put("dcim\\p.jpg", "picture");
    const int32_t p = FL_AddFile(other.Win("dcim\\p.jpg"));
    // The test drives are host folders that may share one file system, where a plain rename would
    // do. The simulation forces the path that copies and then removes.
    platform::host::SimulateCrossDevice(true);
    std::vector<int32_t> dids;
    int32_t count = 0;
    // The result is kept and checked later, so that the simulation is off again before any check
    // runs.
    const int32_t result = MoveDirTree(x_.Win("photos"), other.Win("dcim"), 0, dids, count);
    platform::host::SimulateCrossDevice(false);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(x_.Get("photos\\p.jpg"), "picture");
    EXPECT_FALSE(other.Exists("dcim"));
    // The file was copied and its source removed, yet it counts as moved: the same FID now leads
    // to the new path on the other drive.
    EXPECT_EQ(FL_GetPath(p), x_.Win("photos\\p.jpg"));
}

} // namespace
