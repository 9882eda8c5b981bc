// The database menu's backup and restore commands over the catalogue's backup: the questions,
// the file dialog, the hourglass and the panes rebuilt after a restore.
#include "BackupCommands.h"

#include "CatalogueSample.h"
#include "CatalogueState.h"
#include "DataBaseSeams.h"
#include "DriveTable.h"
#include "HostFile.h"
#include "IFolderList.h"
#include "IPicList.h"
#include "MainWindowSeams.h"
#include "RecordCodec.h"
#include "SystemServices.h"
#include "clsComDlg.h"
#include "modBackup.h"
#include "modDataBase.h"
#include "modVirtualCtrl.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty string,
// so a missing backup fails the comparison instead of throwing.
std::string FileBytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The temporary stream closes at the end of the statement, so the bytes are written out before the
// next step opens the file.
void PutFile(const fs::path& p, const std::string& bytes)
{
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// The date and time are those of the fixture's clock_, 2024-03-05 09:07:03; change one and the
// other must follow, as must the offered name 20240305.kbk.
const char* const kDoneText = "2024年03月05日(火) 09時07分03秒のバックアップをデータベースに書き戻しました。";
const char* const kBackupQuestion = "現在のデータベースをバックアップファイルに書き出します。宜しいですか？";
const char* const kRestoreQuestion = "データベースにバックアップファイルを読み込みます。宜しいですか？";
// Pair 0 is the backup filter and pair 1 all files, the numbers the dialog answers below use.
const char* const kFilter = "Kavrelﾊﾞｯｸｱｯﾌﾟﾌｧｲﾙ(*.kbk)|*.kbk|全てのﾌｧｲﾙ(*.*)|*.*";

// The folder tree as the restore sees it: its rebuilds go into a log shared with the list.
class LoggingTree : public IFolderList {
public:
    explicit LoggingTree(std::vector<std::string>& log) : log_(log) {}
    // Not logged: the restore tests look only at rebuilds.
    int32_t DelFolderInfoDID(int32_t) override { return 0; }
    void Init() override { log_.push_back("tree.Init"); }

private:
    std::vector<std::string>& log_;
};

// Logs only the two calls whose order against the tree matters; the rest is inherited from
// RecordingPicList.
class LoggingList : public RecordingPicList {
public:
    explicit LoggingList(std::vector<std::string>& log) : log_(log) {}
    void YoyakuClear() override { log_.push_back("list.YoyakuClear"); }
    void Init() override { log_.push_back("list.Init"); }

private:
    std::vector<std::string>& log_;
};

// The six records as one block.
template <class Main>
std::string RecordBlock(const Main& main, const SumnailDBRec& sumnail, const FileDBRec& files, const FileInfoDBRec& infos,
                        const FileExDBRec& ex, const PicInfoDBRec& pics)
{
    // Both sides of a comparison are encoded in this one order, so a single string comparison
    // covers all six records.
    RecordWriter w;
    Encode(w, main);
    Encode(w, sumnail);
    Encode(w, files);
    Encode(w, infos);
    Encode(w, ex);
    Encode(w, pics);
    return w.Bytes;
}

// Built from a fresh sample rather than the globals, so the expected bytes do not depend on what a
// test did to the catalogue.
std::string SampleBlock()
{
    const SampleCatalogueRecs c = SampleCatalogue();
    return RecordBlock(c.main, c.sumnail, c.files, c.infos, c.ex, c.pics);
}

// Each test: its own program folder, a scripted message box, dialog and clock (2024-03-05), a
// stand-in main window, tree and list; the sample catalogue in memory.
class BackupCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto root = platform::host::GetEnv("KAVREL_TEST_ROOT");
        // The tests need KAVREL_TEST_ROOT in the environment; without it the setup stops here and
        // the test body is not run.
        ASSERT_TRUE(root);
        saved_ = platform::host::GetEnv("KAVREL_HOME").value_or("");
        home_ = fs::path(*root) / "backup-commands" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Removes what an earlier run left, so a file found in the folder was made by this test.
        fs::remove_all(home_);
        platform::host::SetEnv("KAVREL_HOME", (home_ / "kavrel").string());
        SetDataBasePath();
        out_ = home_ / "out";
        fs::create_directories(out_);
        // The services are held as plain pointers to members of this fixture, so TearDown has to
        // unhook them before the members go.
        platform::SetMessageBoxService(&box_);
        platform::SetClock(&clock_);
        SetFileDialogRunner(&dlg_);
        SetMainWindowStatus(&win_);
        SetDataBasePictureInput(&input_);
        SetPicList(&list_);
        SetFolderList(&tree_);
        // The catalogue is global state shared by the tests, so each one starts by loading the
        // whole sample again.
        const SampleCatalogueRecs c = SampleCatalogue();
        DataBase = c.main;
        SumnailDB = c.sumnail;
        FileDB = c.files;
        FileInfoDB = c.infos;
        FileExDB = c.ex;
        PicInfoDB = c.pics;
        ClearVFolders();
    }
    void TearDown() override
    {
        platform::SetMessageBoxService(nullptr);
        platform::SetClock(nullptr);
        SetFileDialogRunner(nullptr);
        SetMainWindowStatus(nullptr);
        SetDataBasePictureInput(nullptr);
        SetPicList(nullptr);
        SetFolderList(nullptr);
        ClearVFolders();
        platform::host::SetEnv("KAVREL_HOME", saved_);
    }

    // The catalogue now in memory, encoded like SampleBlock so the two can be compared directly.
    static std::string Records() { return RecordBlock(DataBase, SumnailDB, FileDB, FileInfoDB, FileExDB, PicInfoDB); }
    // Another catalogue in memory: a restore must replace it.
    static void SetOther()
    {
        // Resets the six records, then gives the main one a folder position of its own, so a
        // restore that left this field alone would show in the comparison.
        InitDataBaseRec(DataBase);
        DataBase.FolderListPos = "現在の位置";
        InitSumnailDB(SumnailDB);
        InitFileDB(FileDB);
        InitFileInfoDB(FileInfoDB);
        InitFileExDB(FileExDB);
        InitPicInfoDB(PicInfoDB);
    }
    // Expected paths are converted because the selection returns the Windows form, while the
    // scripted dialog answers with the host's.
    std::string Win(const fs::path& p) const { return platform::WinPath(p.string()); }
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> t;
        for (const auto& c : box_.Calls()) t.push_back(c.text);
        return t;
    }

    std::string saved_;
    fs::path home_, out_;
    platform::ScriptedMessageBox box_;
    platform::FakeClock clock_{QDateTime(QDate(2024, 3, 5), QTime(9, 7, 3))};
    ScriptedFileDialog dlg_;
    MainWindowStatusStandIn win_;
    DataBasePictureInputStandIn input_;
    // Declared before the list and the tree, which keep references to it, so it is built first and
    // destroyed last. One shared log shows the order of calls across both panes.
    std::vector<std::string> log_;
    LoggingList list_{log_};
    LoggingTree tree_{log_};
};

} // namespace

// Under pair 0 a name without the extension gains it, a trailing dot is not doubled, and the check
// ignores case: foo.KBK stays, foo.txt becomes foo.txt.kbk. Under pair 1 the name is returned as
// chosen. The last argument picks the kind of dialog, 1 to save and 0 to open.
TEST_F(BackupCommands, SelectAddsTheExtensionOnlyUnderTheBackupFilter)
{
    struct Case {
        const char* chosen;
        int32_t pair; // 0-based pair in force when the dialog closed
        const char* want;
    } cases[] = {
        {"foo", 0, "foo.kbk"},
        {"foo.", 0, "foo.kbk"},
        {"foo.KBK", 0, "foo.KBK"},
        {"foo.kbk", 0, "foo.kbk"},
        {"foo.txt", 0, "foo.txt.kbk"},
        {"foo", 1, "foo"},
        {"foo.", 1, "foo."},
    };
    for (const Case& c : cases) {
        dlg_.Answer(FileDialogAnswer{{(out_ / c.chosen).string()}, c.pair});
        EXPECT_EQ(BkupSelect(nullptr, "20240305.kbk", 1), Win(out_ / c.want)) << c.chosen << " " << c.pair;
    }
    // Cancelled.
    EXPECT_EQ(BkupSelect(nullptr, "20240305.kbk", 0), "");

    // Seven cases and the cancelled call make eight requests; the first is checked as a save
    // dialog, the last as an open one.
    ASSERT_EQ(dlg_.Calls().size(), std::size(cases) + 1);
    const FileDialogRequest& save = dlg_.Calls()[0];
    EXPECT_TRUE(save.save);
    EXPECT_EQ(save.title, "ﾊﾞｯｸｱｯﾌﾟﾌｧｲﾙの選択");
    EXPECT_EQ(save.filters, ParseDialogFilter(kFilter));
    EXPECT_EQ(save.filterIndex, 0);
    EXPECT_EQ(save.offeredName, "20240305.kbk");
    EXPECT_EQ(save.flags, OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_EXPLORER | 0x200000);
    const FileDialogRequest& open = dlg_.Calls().back();
    EXPECT_FALSE(open.save);
    // Opening differs from saving by one flag: the file must already exist.
    EXPECT_EQ(open.flags, OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_EXPLORER | 0x200000 | OFN_FILEMUSTEXIST);
}

// Both commands pass three gates in order: the free space check, the question and the file dialog.
// The rows stop each command one gate later than the last, and the expected texts and dialog count
// show how far it got. A free space answer of -1 stops the command, 0 lets it go on.
TEST_F(BackupCommands, CommandsStopAtEachRefusal)
{
    using Command = void (*)();
    struct Case {
        const char* what;
        Command command;
        std::vector<int32_t> freeSpace;
        std::vector<platform::MsgBoxResult> answers;
        bool chooses;                 // the dialog answers a path (else it is cancelled)
        std::vector<std::string> texts;
        size_t dialogs;
    } cases[] = {
        {"backup: no space", mnuDBBackup_Click, {-1}, {}, true, {}, 0},
        {"backup: no", mnuDBBackup_Click, {0}, {platform::vbNo}, true, {kBackupQuestion}, 0},
        {"backup: cancelled", mnuDBBackup_Click, {0}, {platform::vbYes}, false, {kBackupQuestion}, 1},
        {"restore: no space", mnuDBRollback_Click, {-1}, {}, true, {}, 0},
        {"restore: no", mnuDBRollback_Click, {0}, {platform::vbNo}, true, {kRestoreQuestion}, 0},
        {"restore: cancelled", mnuDBRollback_Click, {0}, {platform::vbYes}, false, {kRestoreQuestion}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::ScriptedMessageBox box;
        platform::SetMessageBoxService(&box);
        for (auto a : c.answers) box.Answer(a);
        ScriptedFileDialog dlg;
        SetFileDialogRunner(&dlg);
        // The rows that should stop before the dialog also have a path ready, so a command that
        // went on too far would have a file to work with and be noticed.
        if (c.chooses) dlg.Answer(FileDialogAnswer{{(out_ / "x.kbk").string()}, 0});
        MainWindowStatusStandIn win;
        win.freeSpaceAnswers = c.freeSpace;
        SetMainWindowStatus(&win);
        log_.clear();
        c.command();
        // The space check runs exactly once per command, with mode 1, even when it is the gate
        // that refuses.
        EXPECT_EQ(win.freeSpaceModes, std::vector<int32_t>{1});
        std::vector<std::string> texts;
        for (const auto& call : box.Calls()) texts.push_back(call.text);
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(dlg.Calls().size(), c.dialogs);
        // No hourglass, no call to the panes and no file: nothing starts until all the gates are
        // passed.
        EXPECT_TRUE(win.pointers.empty());
        EXPECT_TRUE(log_.empty());
        EXPECT_FALSE(fs::exists(out_ / "x.kbk"));
        // The fixture's own services go back before this row's locals are destroyed; otherwise the
        // global pointers would dangle.
        SetFileDialogRunner(&dlg_);
        SetMainWindowStatus(&win_);
        platform::SetMessageBoxService(&box_);
    }
}

TEST_F(BackupCommands, BackupCommandWritesTheChosenFileUnderTheHourglass)
{
    box_.Answer(platform::vbYes);
    // Chosen without an extension, so the file checked at the end is mine.kbk.
    dlg_.Answer(FileDialogAnswer{{(out_ / "mine").string()}, 0});
    mnuDBBackup_Click();
    // The question is the only message: a successful backup reports nothing more.
    ASSERT_EQ(box_.Calls().size(), 1u);
    EXPECT_EQ(box_.Calls()[0].text, kBackupQuestion);
    EXPECT_EQ(box_.Calls()[0].style, platform::vbYesNo);
    ASSERT_EQ(dlg_.Calls().size(), 1u);
    EXPECT_EQ(dlg_.Calls()[0].offeredName, "20240305.kbk");
    EXPECT_TRUE(dlg_.Calls()[0].save);
    // The pointer goes to the hourglass once and back to the default once, in that order.
    EXPECT_EQ(win_.pointers, (std::vector<int32_t>{vbHourglass, vbDefault}));
    EXPECT_EQ(win_.refreshes, 1);
    // A backup file begins with these four bytes; the rest of the format is not checked here.
    EXPECT_EQ(FileBytes(out_ / "mine.kbk").substr(0, 4), "KVBK");
}

TEST_F(BackupCommands, RestoreCommandRebuildsThePanesOnlyAfterASuccess)
{
    const fs::path good = out_ / "good.kbk";
    // Must come while the sample is still in memory, because this file is what the second half
    // restores.
    BackupDataBase(Win(good));
    PutFile(out_ / "bad.kbk", "not a backup");

    box_.Answer(platform::vbYes);
    dlg_.Answer(FileDialogAnswer{{(out_ / "bad.kbk").string()}, 0});
    mnuDBRollback_Click();
    // The list's YoyakuClear runs even when the file is refused, but neither pane is rebuilt.
    EXPECT_EQ(log_, std::vector<std::string>{"list.YoyakuClear"});
    // The normal pointer returns after a failure too.
    EXPECT_EQ(win_.pointers, (std::vector<int32_t>{vbHourglass, vbDefault}));

    log_.clear();
    // Replaces the sample first, so the match with SampleBlock can only come from the restore.
    SetOther();
    box_.Answer(platform::vbYes);
    dlg_.Answer(FileDialogAnswer{{good.string()}, 0});
    mnuDBRollback_Click();
    // After a success the tree is rebuilt before the list.
    EXPECT_EQ(log_, (std::vector<std::string>{"list.YoyakuClear", "tree.Init", "list.Init"}));
    EXPECT_EQ(Records(), SampleBlock());
    EXPECT_FALSE(dlg_.Calls().back().save);
    EXPECT_EQ(dlg_.Calls().back().offeredName, "20240305.kbk");
    const auto texts = Texts();
    // Two per attempt: the question, then the outcome. The wording of the failure, texts[1], is
    // left open.
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0], kRestoreQuestion);
    EXPECT_EQ(texts[2], kRestoreQuestion);
    EXPECT_EQ(texts[3], kDoneText);
}
