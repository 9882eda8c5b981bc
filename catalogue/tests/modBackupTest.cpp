#include "modBackup.h"

#include "CatalogueFaults.h"
#include "CatalogueSample.h"
#include "DataBaseSeams.h"
#include "DriveTable.h"
#include "HostFile.h"
#include "IFolderList.h"
#include "IPicList.h"
#include "MainWindowSeams.h"
#include "RecordCodec.h"
#include "SystemServices.h"
#include "modDataBase.h"
#include "modVirtualCtrl.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using platform::host::GetEnv;
using platform::host::SetEnv;

namespace {

// A file that cannot be opened reads as an empty string, so an expected absence needs fs::exists
// as well.
std::string Slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Replaces what was there. The temporary stream is closed at the end of the statement, so the
// bytes can be read back at once.
void Spit(const fs::path& p, const std::string& bytes)
{
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// 2024-03-05 09:07:03 (a Tuesday) as a catalogue date.
const double kMarch5 = 45356.0 + (9 * 3600 + 7 * 60 + 3) / 86400.0;
// The text after a successful restore, with the head's BackupDate written out: the fraction of
// kMarch5 is 32823 seconds, which is 09:07:03.
const char* const kDoneText = "2024年03月05日(火) 09時07分03秒のバックアップをデータベースに書き戻しました。";

// The folder tree as the restore sees it: its rebuilds go into a log shared with the list.
class LoggingTree : public IFolderList {
public:
    // Keeps a reference, so the log has to outlive the tree.
    explicit LoggingTree(std::vector<std::string>& log) : log_(log) {}
    int32_t DelFolderInfoDID(int32_t) override { return 0; }
    void Init() override { log_.push_back("tree.Init"); }

private:
    std::vector<std::string>& log_;
};

// Writes to the same log as LoggingTree, which keeps the order of calls across the two objects.
class LoggingList : public RecordingPicList {
public:
    explicit LoggingList(std::vector<std::string>& log) : log_(log) {}
    void YoyakuClear() override { log_.push_back("list.YoyakuClear"); }
    void Init() override { log_.push_back("list.Init"); }

private:
    std::vector<std::string>& log_;
};

// A clock whose every reading also notes the busy flag at that moment.
class WatchingClock : public platform::FakeClock {
public:
    using platform::FakeClock::FakeClock;
    // Mutable because Now() is const but has to append its note.
    mutable std::vector<int16_t> busy;
    QDateTime Now() const override
    {
        busy.push_back(BusyFlg);
        return platform::FakeClock::Now();
    }
};

// Each test: its own program folder, a scripted message box and clock, a stand-in main window,
// tree and list; the sample catalogue in memory.
class Backup : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto root = GetEnv("KAVREL_TEST_ROOT");
        // A fatal failure here ends SetUp and keeps the test body from running, so nothing is
        // deleted under a root that was not given.
        ASSERT_TRUE(root);
        saved_ = GetEnv("KAVREL_HOME").value_or("");
        // A folder named after the running test keeps tests apart; what an earlier run left in it
        // is removed next.
        home_ = fs::path(*root) / "backup" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(home_);
        SetEnv("KAVREL_HOME", (home_ / "kavrel").string());
        SetDataBasePath();
        data_ = home_ / "kavrel" / "DataBase";
        out_ = home_ / "out";
        fs::create_directories(out_);
        platform::SetMessageBoxService(&box_);
        platform::SetClock(&clock_);
        SetMainWindowStatus(&win_);
        SetDataBasePictureInput(&input_);
        SetPicList(&list_);
        SetFolderList(&tree_);
        SetSample();
        ClearVFolders();
    }
    void TearDown() override
    {
        platform::SetMessageBoxService(nullptr);
        platform::SetClock(nullptr);
        SetMainWindowStatus(nullptr);
        SetDataBasePictureInput(nullptr);
        SetPicList(nullptr);
        SetFolderList(nullptr);
        // Takes back a write fault that a test armed but did not use up, which would otherwise hit
        // a later test.
        FailNextBackupWrite(0);
        ClearVFolders();
        SetEnv("KAVREL_HOME", saved_);
    }

    static void SetSample()
    {
        const SampleCatalogueRecs c = SampleCatalogue();
        DataBase = c.main;
        SumnailDB = c.sumnail;
        FileDB = c.files;
        FileInfoDB = c.infos;
        FileExDB = c.ex;
        PicInfoDB = c.pics;
    }
    // The six records as bytes, for comparisons.
    static std::string Records()
    {
        // The order of the records is that of the block in a backup, so the result can be compared
        // with file contents directly. SampleBlock has to keep the same order.
        RecordWriter w;
        Encode(w, DataBase);
        Encode(w, SumnailDB);
        Encode(w, FileDB);
        Encode(w, FileInfoDB);
        Encode(w, FileExDB);
        Encode(w, PicInfoDB);
        return w.Bytes;
    }
    // Another catalogue in memory: a restore must replace it.
    static void SetOther()
    {
        InitDataBaseRec(DataBase);
        // A text to recognise the present catalogue by; the old-layout test expects it to survive
        // a restore.
        DataBase.FolderListPos = "現在の位置";
        InitSumnailDB(SumnailDB);
        InitFileDB(FileDB);
        InitFileInfoDB(FileInfoDB);
        InitFileExDB(FileExDB);
        InitPicInfoDB(PicInfoDB);
    }
    // The backup functions are given paths in the program's Windows form, while the tests work
    // with host paths.
    std::string Win(const fs::path& p) const { return platform::WinPath(p.string()); }
    // The names in the data folder, sorted, with their bytes.
    std::map<std::string, std::string> DataFolder() const
    {
        // A folder gets a fixed text in place of bytes, so comparing two snapshots also notices
        // folders that appear or vanish.
        std::map<std::string, std::string> files;
        for (const auto& e : fs::directory_iterator(data_))
            files[e.path().filename().string()] = e.is_regular_file() ? Slurp(e.path()) : "(folder)";
        return files;
    }

    // The thumbnail and icon data files of the data folder (the catalogue files left out).
    std::map<std::string, std::string> DataFiles() const
    {
        // A successful restore rewrites the six catalogue files, so they have to be left out where
        // only the data files should be unchanged.
        std::map<std::string, std::string> files = DataFolder();
        for (const char* name : {"Kavrel.dat", "KavrelS.dat", "KavrelF.dat", "KavrelI.dat", "KavrelX.dat", "KavrelP.dat"})
            files.erase(name);
        return files;
    }

    std::string saved_;
    fs::path home_, data_, out_;
    platform::ScriptedMessageBox box_;
    // Stands at the moment kMarch5 names, so the dates in backups made here are known.
    WatchingClock clock_{QDateTime(QDate(2024, 3, 5), QTime(9, 7, 3))};
    MainWindowStatusStandIn win_;
    DataBasePictureInputStandIn input_;
    // Declared ahead of list_ and tree_, which take a reference to it: members are built in this
    // order and destroyed in the reverse one.
    std::vector<std::string> log_;
    LoggingList list_{log_};
    LoggingTree tree_{log_};
};

// A backup file made by hand: head, block, data files.
std::string MakeBackup(const BackupHeadRec& head, const std::string& block, const std::string& data = "")
{
    // Joins the parts as they are. The sizes and counts in the head are the caller's business,
    // which lets tests make them disagree with the bytes.
    RecordWriter w;
    Encode(w, head);
    return w.Bytes + block + data;
}

// The head for an uncoded block without data files: DataSize is the block's length and CompSize
// keeps its default. Tests then change the one field they are about.
BackupHeadRec PlainHead(const std::string& block)
{
    BackupHeadRec h;
    h.Magic = {'K', 'V', 'B', 'K'};
    h.Stamp = {0, 1, 5, 0};
    h.BackupDate = kMarch5;
    h.DataSize = static_cast<int32_t>(block.size());
    h.RsvTextList1.ReDim(1);
    h.RsvLongList1.ReDim(1);
    h.RsvTextList2.ReDim(1);
    h.RsvLongList2.ReDim(1);
    return h;
}

// Sets Sized along with the items, because an array can also be unsized, as the file lists are in
// the head of a backup without data files.
template <class T>
DynArray<T> List(std::initializer_list<T> items)
{
    DynArray<T> a;
    a.Sized = true;
    a.Items = items;
    return a;
}

// Built from a fresh sample and not from the globals, so it stays a valid expectation after
// SetOther has replaced them.
std::string SampleBlock()
{
    const SampleCatalogueRecs c = SampleCatalogue();
    RecordWriter w;
    Encode(w, c.main);
    Encode(w, c.sumnail);
    Encode(w, c.files);
    Encode(w, c.infos);
    Encode(w, c.ex);
    Encode(w, c.pics);
    return w.Bytes;
}

} // namespace

TEST_F(Backup, HeadOfABackupWithoutDataFiles)
{
    const fs::path target = out_ / "a.kbk";
    BackupDataBase(Win(target));
    // An empty box means no error was reported; otherwise the first message is printed with the
    // failure.
    ASSERT_TRUE(box_.Calls().empty()) << box_.Calls()[0].text;
    // The busy flag was set while the backup was written, and only then.
    EXPECT_EQ(clock_.busy, std::vector<int16_t>{-1});
    EXPECT_EQ(BusyFlg, 0);
    // The work file in the program folder must be gone once the backup is done.
    EXPECT_FALSE(fs::exists(home_ / "kavrel" / "KVBACKUP.tmp"));

    const std::string file = Slurp(target);
    RecordReader r(file);
    BackupHeadRec head;
    ASSERT_TRUE(Decode(r, head));
    // What the decoder consumed is the head's length, since the head carries a path of varying
    // length.
    const size_t headBytes = file.size() - r.Left();
    // The encoded field is 2 bytes longer than the text in it. A path of 30 encoded bytes thus
    // makes a head of 118 + 30 = 148 bytes.
    const size_t n = EncodeTextField(DataBasePath).size() - 2;
    EXPECT_EQ(headBytes, 118 + n);
    // The length 8 is given because the stamp contains zero bytes, at which a plain literal would
    // end.
    EXPECT_EQ(file.substr(0, 8), std::string("KVBK\x00\x01\x05\x00", 8));
    EXPECT_EQ(head.DataPath, DataBasePath);
    EXPECT_DOUBLE_EQ(head.BackupDate, kMarch5);
    EXPECT_EQ(head.SumnailCount, 0);
    EXPECT_EQ(head.IconCount, 0);
    EXPECT_FALSE(head.SumnailFiles.Sized);
    EXPECT_FALSE(head.IconSizes.Sized);
    ASSERT_EQ(head.RsvLongList2.Size(), 1u);
    // DataSize is the size of the uncoded records whether or not the block was coded.
    EXPECT_EQ(head.DataSize, static_cast<int32_t>(Records().size()));
    // With no data files behind it, the block ends the file. A CompSize of 0 means it is stored
    // plain, with DataSize bytes.
    EXPECT_EQ(file.size(), headBytes + static_cast<size_t>(head.CompSize > 0 ? head.CompSize : head.DataSize));
}

TEST_F(Backup, CompressibleRecordsAreCodedAndRestoreToTheSameBytes)
{
    // Many files of one folder: the block shrinks under Huffman coding.
    FileDB.Data.Count = 3000;
    // One element more than Count, the spare one the catalogue's arrays carry.
    FileDB.Data.Recs.ReDim(3001);
    for (int i = 0; i < 3000; ++i) {
        FileRec& f = FileDB.Data.Recs[static_cast<size_t>(i)];
        f.FID = i;
        f.FileName = "IMG_" + std::to_string(1000 + i) + ".JPG";
        f.FileSize = 100000;
    }
    // The backup keeps the stamps the records carry.
    SumnailDB.Stamp = {0, 1, 3, 7};
    const std::string before = Records();
    const fs::path target = out_ / "c.kbk";
    BackupDataBase(Win(target));
    ASSERT_TRUE(box_.Calls().empty());
    BackupHeadRec head;
    {
        const std::string file = Slurp(target);
        RecordReader r(file);
        ASSERT_TRUE(Decode(r, head));
    }
    // Above 0 says the block is coded, and coding is only worth it when the result is smaller.
    EXPECT_GT(head.CompSize, 0);
    EXPECT_LT(head.CompSize, head.DataSize);

    SetOther();
    // A virtual folder of the present catalogue, there to be dropped by the restore.
    AddVFolder("検索結果", {1, 2}, 2);
    ASSERT_EQ(RestoreDataBase(Win(target)), 0);
    EXPECT_EQ(Records(), before);
    EXPECT_EQ(SumnailDB.Stamp, (Stamp4{0, 1, 3, 7}));
    // The virtual folders named FIDs of the catalogue that is gone.
    EXPECT_EQ(GetVFolderCount(), 0);
    // The thumbnail store is reset once per successful restore; the refusal tests expect no reset
    // at all.
    EXPECT_EQ(std::count(input_.calls.begin(), input_.calls.end(), "ResetSumnailStore"), 1);
    ASSERT_EQ(box_.Calls().size(), 1u);
    EXPECT_EQ(box_.Calls()[0].text, "2024年03月05日(火) 09時07分03秒のバックアップをデータベースに書き戻しました。");
    EXPECT_EQ(box_.Calls()[0].style, platform::vbOKOnly);
}

TEST_F(Backup, IncompressibleRecordsAreStoredUncoded)
{
    // A fixed seed keeps the bytes the same in every run.
    std::mt19937 rng(7);
    FileExRec& x = FileExDB.Data.Recs[0];
    // 100000 random 32-bit values outweigh the rest of the sample. Their bytes are spread about
    // evenly, so Huffman coding gains nothing and the plain form must be chosen.
    x.LongArrays[0].ReDim(100000);
    for (int32_t& v : x.LongArrays[0].Items) v = static_cast<int32_t>(rng());
    const std::string before = Records();
    const fs::path target = out_ / "r.kbk";
    BackupDataBase(Win(target));
    ASSERT_TRUE(box_.Calls().empty());
    const std::string file = Slurp(target);
    RecordReader r(file);
    BackupHeadRec head;
    ASSERT_TRUE(Decode(r, head));
    // The mark of a plain block, which the restore below has to honour.
    EXPECT_EQ(head.CompSize, 0);
    // The records follow the head as they are.
    EXPECT_EQ(file.substr(file.size() - r.Left()), before);
    SetOther();
    ASSERT_EQ(RestoreDataBase(Win(target)), 0);
    EXPECT_EQ(Records(), before);
}

TEST_F(Backup, DataFilesGoInNameOrderAndComeBackExactly)
{
    // Written before SD000000.dat, so the order expected below has to come from the names and not
    // from the order of creation.
    Spit(data_ / "SD000001.dat", std::string(5000, 'b'));
    Spit(data_ / "SD000000.dat", "thumbs 0");
    Spit(data_ / "SD000002.dat", ""); // holds nothing: not counted
    Spit(data_ / "ID000000.dat", "icons");
    // This name and the next come close to the pattern but have letters for digits or a lower-case
    // prefix; neither may enter the backup.
    Spit(data_ / "SDabcdef.dat", "not ours");
    Spit(data_ / "sd000003.dat", "not ours either");
    // The name fits but it is a folder, so it must be passed over.
    fs::create_directory(data_ / "SD000009.dat");
    const fs::path target = out_ / "d.kbk";
    BackupDataBase(Win(target));
    ASSERT_TRUE(box_.Calls().empty());
    const std::string file = Slurp(target);
    RecordReader r(file);
    BackupHeadRec head;
    ASSERT_TRUE(Decode(r, head));
    EXPECT_EQ(head.SumnailCount, 2);
    EXPECT_EQ(head.SumnailFiles.Items, (std::vector<std::string>{"SD000000.dat", "SD000001.dat"}));
    EXPECT_EQ(head.SumnailSizes.Items, (std::vector<int32_t>{8, 5000}));
    EXPECT_EQ(head.IconCount, 1);
    EXPECT_EQ(head.IconFiles.Items, std::vector<std::string>{"ID000000.dat"});
    // The data files end the backup, thumbnails first and then icons: 8 + 5000 + 5 = 5013 bytes.
    EXPECT_EQ(file.substr(file.size() - 5013), "thumbs 0" + std::string(5000, 'b') + "icons");

    // Restored over longer files of the same names: exactly the backed-up bytes.
    Spit(data_ / "SD000000.dat", std::string(20000, 'z'));
    // One file is missing and the other two are longer than their backup, so the restore has to
    // create as well as shorten.
    fs::remove(data_ / "SD000001.dat");
    Spit(data_ / "ID000000.dat", "something longer than before");
    SetOther();
    ASSERT_EQ(RestoreDataBase(Win(target)), 0);
    EXPECT_EQ(Slurp(data_ / "SD000000.dat"), "thumbs 0");
    EXPECT_EQ(Slurp(data_ / "SD000001.dat"), std::string(5000, 'b'));
    EXPECT_EQ(Slurp(data_ / "ID000000.dat"), "icons");
    // Files the backup does not name stay; nothing else appears (no temporaries).
    EXPECT_EQ(Slurp(data_ / "SDabcdef.dat"), "not ours");
    // Names left over from a save would show that a replacement was not finished.
    for (const auto& [name, bytes] : DataFolder()) EXPECT_FALSE(platform::host::IsSaveLeftoverName(name)) << name;
}

TEST_F(Backup, ABackupWithoutDataFilesLeavesTheDataFolderAlone)
{
    const fs::path target = out_ / "e.kbk";
    BackupDataBase(Win(target));
    // Made after the backup, whose head names no data files, so the restore has no reason to touch
    // it.
    Spit(data_ / "SD000000.dat", "made later");
    const auto folder = DataFiles();
    SetOther();
    ASSERT_EQ(RestoreDataBase(Win(target)), 0);
    EXPECT_EQ(DataFiles(), folder);
}

TEST_F(Backup, ARestoreWritesTheSixFilesAsOneCommitBeforeItReportsSuccess)
{
    Spit(data_ / "SD000000.dat", "thumbs 0");
    const fs::path target = out_ / "six.kbk";
    BackupDataBase(Win(target));
    const std::string restored = Records();
    Spit(data_ / "SD000000.dat", "made later");
    SetOther();
    // Puts the other catalogue on the disk as well; otherwise the files could match without the
    // restore having written them.
    ASSERT_EQ(SaveCatalogueNow(), 0);
    ASSERT_EQ(RestoreDataBase(Win(target)), 0);
    EXPECT_EQ(Records(), restored);
    // On the disk already, without a save: what the next start reads is the restore.
    const std::string six[] = {EncodeRecord(DataBase), EncodeRecord(SumnailDB), EncodeRecord(FileDB),
                               EncodeRecord(FileInfoDB), EncodeRecord(FileExDB), EncodeRecord(PicInfoDB)};
    const char* const names[] = {"Kavrel.dat", "KavrelS.dat", "KavrelF.dat", "KavrelI.dat", "KavrelX.dat", "KavrelP.dat"};
    // Each file is compared with the encoded form of the record now in memory, so disk and memory
    // have to agree.
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(Slurp(data_ / names[i]), six[i]) << names[i];
    EXPECT_EQ(Slurp(data_ / "SD000000.dat"), "thumbs 0");
    for (const auto& [name, bytes] : DataFolder()) {
        EXPECT_FALSE(platform::host::IsSaveLeftoverName(name)) << name;
        // KavrelC.dat may not remain either once the restore has returned.
        EXPECT_NE(name, "KavrelC.dat");
    }
}

TEST_F(Backup, ARestoreWhoseCatalogueFilesCannotBeWrittenChangesNothing)
{
    Spit(data_ / "SD000000.dat", "thumbs 0");
    const fs::path target = out_ / "fail.kbk";
    BackupDataBase(Win(target));
    Spit(data_ / "SD000000.dat", "made later");
    SetOther();
    ASSERT_EQ(SaveCatalogueNow(), 0);
    const std::string before = Records();
    // The snapshot covers the six catalogue files and the thumbnail file, which differs from the
    // one in the backup.
    const auto folder = DataFolder();
    // Makes a write of the catalogue files fail during the restore. Memory and folder must then
    // both be as before, including the data file the backup would have replaced.
    FailNextDataBaseWrite(3);
    EXPECT_EQ(RestoreDataBase(Win(target)), -1);
    EXPECT_EQ(Records(), before);
    EXPECT_EQ(DataFolder(), folder);
    ASSERT_FALSE(box_.Calls().empty());
    // A test for the beginning of the text; the reason that follows is not compared.
    EXPECT_EQ(box_.Calls().back().text.rfind("バックアップの読み込みに失敗しました", 0), 0u);
}

TEST_F(Backup, AFailedBackupLeavesThePreviousFileAndNothingElse)
{
    const fs::path target = out_ / "f.kbk";
    // An earlier backup under the target's name: it may only give way to a complete new one.
    Spit(target, "the backup of yesterday");
    Spit(data_ / "SD000000.dat", std::string(3000, 's'));
    // ENOSPC becomes the second line of the message, the one about disk space.
    FailNextBackupWrite(ENOSPC);
    BackupDataBase(Win(target));
    EXPECT_EQ(BusyFlg, 0);
    ASSERT_EQ(box_.Calls().size(), 1u);
    EXPECT_EQ(box_.Calls()[0].text, "バックアップの作成に失敗しました\r\nディスクの空き容量が不足しています。");
    EXPECT_EQ(box_.Calls()[0].style, platform::vbCritical);
    EXPECT_EQ(Slurp(target), "the backup of yesterday");
    // The target must be the only entry, so a partly written file beside it would fail here.
    for (const auto& e : fs::directory_iterator(out_)) EXPECT_EQ(e.path(), target);
    EXPECT_FALSE(fs::exists(home_ / "kavrel" / "KVBACKUP.tmp"));

    // No folder there: the path is not found.
    BackupDataBase(Win(out_ / "nowhere" / "g.kbk"));
    ASSERT_EQ(box_.Calls().size(), 2u);
    EXPECT_EQ(box_.Calls()[1].text, "バックアップの作成に失敗しました\r\nパスが見つかりません。");
    // A missing target folder is reported and not created.
    EXPECT_FALSE(fs::exists(out_ / "nowhere"));
}

TEST_F(Backup, RestoreRefusalsWithTheirMessages)
{
    const std::string block = SampleBlock();
    // The cases differ in where the refusal comes from: no file, a wrong or cut magic, a newer
    // stamp, or a block shorter than the head says.
    struct Case {
        const char* name;
        std::string bytes; // "" with missing: no file at all
        bool missing;
        std::string text;  // after the path for the first two, else the whole text
        int32_t style;
    } cases[] = {
        {"missing.kbk", "", true, " が存在しません", platform::vbExclamation},
        {"magic.kbk", "KVBX" + std::string(200, '\0'), false, "は正常なバックアップファイルではありません\r\n",
         platform::vbCritical},
        {"short.kbk", "KV", false, "は正常なバックアップファイルではありません\r\n", platform::vbCritical},
        {"newer.kbk",
         [&] {
             BackupHeadRec h = PlainHead(block);
             // The program writes 0, 1, 5, 0, so a third number of 6 is already too new.
             h.Stamp = {0, 1, 6, 0};
             return MakeBackup(h, block);
         }(),
         false, "このバックアップファイルは現在の Kavrel のバージョンでは読み込めません", platform::vbCritical},
        {"major.kbk",
         [&] {
             BackupHeadRec h = PlainHead(block);
             // A higher second number is too new by itself, even though the third is lower than
             // the program's.
             h.Stamp = {0, 2, 0, 0};
             return MakeBackup(h, block);
         }(),
         false, "このバックアップファイルは現在の Kavrel のバージョンでは読み込めません", platform::vbCritical},
        {"cut.kbk", MakeBackup(PlainHead(block), block).substr(0, 200), false,
         "バックアップの読み込みに失敗しました\r\nファイル形式が不正です。", platform::vbCritical},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path p = out_ / c.name;
        if (!c.missing) Spit(p, c.bytes);
        SetOther();
        const std::string before = Records();
        const size_t shown = box_.Calls().size();
        EXPECT_EQ(RestoreDataBase(Win(p)), -1);
        ASSERT_EQ(box_.Calls().size(), shown + 1);
        // These three messages begin with the path of the file; the others are compared as a
        // whole.
        const bool withPath = std::string(c.name) == "missing.kbk" || std::string(c.name) == "magic.kbk" ||
                              std::string(c.name) == "short.kbk";
        // The message names the file by its host path.
        EXPECT_EQ(box_.Calls()[shown].text, withPath ? p.string() + c.text : c.text);
        EXPECT_EQ(box_.Calls()[shown].style, c.style);
        EXPECT_EQ(Records(), before);
    }
    EXPECT_EQ(std::count(input_.calls.begin(), input_.calls.end(), "ResetSumnailStore"), 0);
}

TEST_F(Backup, StampsUpToTheProgramsOwnAreRead)
{
    const std::string block = SampleBlock();
    // The fourth number does not decide: 9 is read although the program writes 0. A lower second
    // number is read too, in the current layout.
    for (const Stamp4 stamp : {Stamp4{0, 1, 5, 9}, Stamp4{0, 1, 5, 0}, Stamp4{0, 0, 5, 0}}) {
        BackupHeadRec h = PlainHead(block);
        h.Stamp = stamp;
        const fs::path p = out_ / "ok.kbk";
        Spit(p, MakeBackup(h, block));
        // Puts the other catalogue back before each stamp; otherwise the records of the previous
        // round would already match.
        SetOther();
        EXPECT_EQ(RestoreDataBase(Win(p)), 0) << int(stamp[2]) << "." << int(stamp[3]);
        EXPECT_EQ(Records(), block);
        EXPECT_EQ(box_.Calls().back().text, kDoneText);
    }
}

TEST_F(Backup, AnUnsoundBackupChangesNothing)
{
    const std::string block = SampleBlock();
    const std::string data = "NEWTHUMB";
    // A backup with one thumbnail entry and the 8 bytes of data. Size 8 and count 1 fit, so each
    // case goes wrong in just the argument it varies; size 9 asks for a byte that is not there.
    auto withFile = [&](const std::string& name, int32_t size, int32_t count) {
        BackupHeadRec h = PlainHead(block);
        h.SumnailCount = count;
        h.SumnailFiles = List<std::string>({name});
        h.SumnailSizes = List<int32_t>({size});
        return MakeBackup(h, block, data);
    };
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"a name that is a path", withFile("../SD000000.dat", 8, 1)},
        {"a name with letters", withFile("SD00000a.dat", 8, 1)},
        {"a name in lower case", withFile("sd000000.dat", 8, 1)},
        {"an icon name among thumbnails", withFile("ID000000.dat", 8, 1)},
        {"a longer name", withFile("SD0000000.dat", 8, 1)},
        {"a negative size", withFile("SD000000.dat", -1, 1)},
        {"a size beyond the file", withFile("SD000000.dat", 9, 1)},
        {"a negative count", withFile("SD000000.dat", 8, -1)},
        {"a count beyond the list", withFile("SD000000.dat", 8, 2)},
        {"two data entries of one name",
         [&] {
             BackupHeadRec h = PlainHead(block);
             h.SumnailCount = 2;
             h.SumnailFiles = List<std::string>({"SD000000.dat", "SD000000.dat"});
             // 5 + 3 is exactly the 8 bytes present, so only the repeated name is wrong.
             h.SumnailSizes = List<int32_t>({5, 3});
             return MakeBackup(h, block, data);
         }()},
        {"a negative data size",
         [&] {
             BackupHeadRec h = PlainHead(block);
             h.DataSize = -5;
             return MakeBackup(h, block);
         }()},
        {"a data size beyond the file",
         [&] {
             BackupHeadRec h = PlainHead(block);
             // One byte more than the file holds, the smallest excess.
             h.DataSize += 1;
             return MakeBackup(h, block);
         }()},
        {"records cut short",
         [&] {
             // The head is made for the shortened block, so the sizes agree and the fault shows
             // only when the records are decoded.
             const std::string cut = block.substr(0, block.size() / 2);
             return MakeBackup(PlainHead(cut), cut);
         }()},
        {"a coded block that decodes to another size",
         [&] {
             BackupHeadRec h = PlainHead(block);
             // A coded form of a different text, claimed to be the block.
             h.CompSize = static_cast<int32_t>(block.size() / 2);
             return MakeBackup(h, block.substr(0, block.size() / 2));
         }()},
        {"a coded block that could never hold the data size",
         [&] {
             BackupHeadRec h = PlainHead(block);
             // 10 bytes are 80 bits. A Huffman code takes at least one bit for each byte it stands
             // for, so 81 bytes cannot come out of them.
             h.CompSize = 10;
             h.DataSize = 81;
             return MakeBackup(h, std::string(10, 'x'));
         }()},
    };
    // The file most of the bad heads aim at; its old content has to survive every case.
    Spit(data_ / "SD000000.dat", "old thumbs");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path p = out_ / "bad.kbk";
        Spit(p, c.bytes);
        SetOther();
        const std::string before = Records();
        const auto folder = DataFolder();
        const size_t shown = box_.Calls().size();
        EXPECT_EQ(RestoreDataBase(Win(p)), -1);
        EXPECT_EQ(Records(), before);
        EXPECT_EQ(DataFolder(), folder);
        // Where the name with "../" would have ended up, outside the data folder and thus outside
        // the snapshot.
        EXPECT_FALSE(fs::exists(data_.parent_path() / "SD000000.dat"));
        ASSERT_EQ(box_.Calls().size(), shown + 1);
        EXPECT_EQ(box_.Calls()[shown].text, "バックアップの読み込みに失敗しました\r\nファイル形式が不正です。");
    }
    EXPECT_EQ(std::count(input_.calls.begin(), input_.calls.end(), "ResetSumnailStore"), 0);
}

TEST_F(Backup, OldLayoutKeepsTheTreePositionAndTakesTheTables)
{
    const SampleCatalogueRecs c = SampleCatalogue();
    // The older main record is filled here without a tree position, so the restore has none to
    // take over and must keep the present one. The other five records are encoded in their current
    // form.
    OldDataBaseRec old;
    old.Magic = c.main.Magic;
    old.Stamp = {0, 1, 4, 0};
    old.PicTypes = c.main.PicTypes;
    old.Programs = c.main.Programs;
    old.Bunruis = c.main.Bunruis;
    old.KeyWords = c.main.KeyWords;
    old.Volumes = c.main.Volumes;
    old.Folders = c.main.Folders;
    old.Albums = c.main.Albums;
    RecordWriter b;
    Encode(b, old);
    Encode(b, c.sumnail);
    Encode(b, c.files);
    Encode(b, c.infos);
    Encode(b, c.ex);
    Encode(b, c.pics);
    OldBackupHeadRec h;
    h.Magic = {'K', 'V', 'B', 'K'};
    h.Stamp = {0, 1, 4, 0};
    h.BackupDate = kMarch5;
    h.DataSize = static_cast<int32_t>(b.Bytes.size());
    // The lists have two entries but the count is 1: the second is the spare element, so no
    // SD000001.dat may be created.
    h.SumnailCount = 1;
    // A folder path from the older head. The data file is still expected in the present data
    // folder.
    h.Text = "C:\\Program Files\\Kavrel\\DataBase\\";
    h.SumnailFiles = List<std::string>({"SD000000.dat", "SD000001.dat"});
    h.SumnailSizes = List<int32_t>({4, 0});
    RecordWriter w;
    Encode(w, h);
    const fs::path p = out_ / "old.kbk";
    Spit(p, w.Bytes + b.Bytes + "OLD!");

    SetOther();
    ASSERT_EQ(RestoreDataBase(Win(p)), 0);
    EXPECT_EQ(DataBase.FolderListPos, "現在の位置");
    // The main record takes the program's own stamp and not the 0, 1, 4, 0 it was read with.
    EXPECT_EQ(DataBase.Stamp, VersionStamp);
    EXPECT_EQ(DataBase.Folders.Count, c.main.Folders.Count);
    // The converted table has to have the usual spare element behind its Count.
    EXPECT_EQ(DataBase.Folders.Recs.Size(), static_cast<size_t>(c.main.Folders.Count) + 1);
    EXPECT_EQ(DataBase.Folders.Recs[0], c.main.Folders.Recs[0]);
    EXPECT_EQ(FileDB, c.files);
    EXPECT_EQ(PicInfoDB, c.pics);
    EXPECT_EQ(Slurp(data_ / "SD000000.dat"), "OLD!");
    EXPECT_FALSE(fs::exists(data_ / "SD000001.dat"));
    EXPECT_EQ(box_.Calls().back().text, kDoneText);
}

TEST_F(Backup, AFolderOrAFifoIsNoBackupFile)
{
    // A folder in the backup's place is no file at all; a FIFO is none either.
    fs::create_directory(out_ / "dir.kbk");
    EXPECT_EQ(RestoreDataBase(Win(out_ / "dir.kbk")), -1);
    ASSERT_EQ(box_.Calls().size(), 1u);
    EXPECT_EQ(box_.Calls()[0].text, (out_ / "dir.kbk").string() + " が存在しません");
    // Opening a FIFO for reading normally waits until something writes to it, so without a check
    // of the file's kind the test would hang here.
    ASSERT_EQ(::mkfifo((out_ / "fifo.kbk").c_str(), 0600), 0);
    EXPECT_EQ(RestoreDataBase(Win(out_ / "fifo.kbk")), -1);
    EXPECT_EQ(box_.Calls().back().text, (out_ / "fifo.kbk").string() + " が存在しません");
    // The reader itself refuses it at once instead of waiting for a writer.
    EXPECT_EQ(RestoreBackupData(Win(out_ / "fifo.kbk")), -1);
    // The reader called directly shows no message box; its reason is fetched with BackupErrorText.
    EXPECT_EQ(BackupErrorText(), "パス/ファイル アクセス エラーです。");
}
