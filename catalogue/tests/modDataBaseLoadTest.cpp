#include "modDataBase.h"

#include "CatalogueFaults.h"
#include "DataBaseHelper.h"
#include "DataBaseSeams.h"
#include "DriveTable.h"
#include "HostFile.h"
#include "MainWindowSeams.h"
#include "RecordCodec.h"
#include "SystemServices.h"
#include "TestPrintServer.h"
#include "VolumeTestSupport.h"
#include "CatalogueSample.h"
#include "modAlbumCtrl.h"
#include "modDirList.h"
#include "modFileListCtrl.h"
#include "modFolderCtrl.h"
#include "modSettings.h"
#include "modVolumeCtrl.h"

#include <QProcess>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using platform::host::GetEnv;
using platform::host::SetEnv;

namespace {

// A file that cannot be opened reads as an empty string, so a comparison of contents does not by
// itself prove that the file exists.
std::string Slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Replaces whatever the file held. The temporary stream is closed at the end of the statement, so
// the bytes are written before the next line of a test runs.
void Spit(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// The order matters: SixBytes and the size table in the first-start test index by it, and the path
// and result arrays of the six-file read follow the same order.
const char* const kSix[] = {"Kavrel.dat", "KavrelS.dat", "KavrelF.dat", "KavrelI.dat", "KavrelX.dat", "KavrelP.dat"};

// Empties the global records together with the folder and file indexes built over them. Resetting
// the records alone could leave an index pointing at rows that are gone.
void ClearCatalogue()
{
    DataBase = DataBaseRec{};
    SumnailDB = SumnailDBRec{};
    FileDB = FileDBRec{};
    FileInfoDB = FileInfoDBRec{};
    FileExDB = FileExDBRec{};
    PicInfoDB = PicInfoDBRec{};
    ResetFolderIndex();
    FL_ResetIndex();
}

// Runs the helper process with the test's program folder.
class Helper {
public:
    explicit Helper(QStringList args)
    {
        process_.setProgram(QString(KAVREL_BIN_DIR) + "/kavrel_database_helper");
        process_.setArguments(args);
        // Standard error goes straight to the test's own output, which leaves standard output free
        // for the lines that Line() reads.
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
    }
    // An assertion that fails returns early from the test, so the destructor has to end a helper
    // that still runs; otherwise it could keep holding the lock.
    ~Helper()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(10000);
        }
    }
    // The next line it says; "" when it ends or stays silent for a minute.
    std::string Line()
    {
        // Output can arrive in pieces, so it waits until a complete line is buffered rather than
        // taking the first bytes that come.
        while (!process_.canReadLine()) {
            if (!process_.waitForReadyRead(60000)) return {};
        }
        return process_.readLine().trimmed().toStdString();
    }
    // A helper that crashed or was killed gives -1, which keeps it apart from the exit codes the
    // helper chooses itself.
    int Wait()
    {
        process_.waitForFinished(120000);
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    }
    // Waits for the process to be gone, since the caller goes on to test what a dead holder leaves
    // behind.
    void Kill()
    {
        process_.kill();
        process_.waitForFinished(10000);
    }

private:
    QProcess process_;
};

class CatalogueStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto root = GetEnv("KAVREL_TEST_ROOT");
        ASSERT_TRUE(root);
        // An unset variable is kept as an empty string, and that is what TearDown passes back for
        // KAVREL_HOME.
        savedHome_ = GetEnv("KAVREL_HOME").value_or("");
        userHome_ = GetEnv("HOME").value_or("");
        // The folder carries the name of the test, so tests of this fixture do not see one
        // another's files.
        home_ = fs::path(*root) / "stores" / ::testing::UnitTest::GetInstance()->current_test_info()->name() / "kavrel";
        // Each run of a test starts without a catalogue: a repeated run finds the files the
        // run before it saved in the same folder.
        fs::remove_all(home_);
        // Must come before a test works out the catalogue paths, because data_ expects the files
        // below this home.
        SetEnv("KAVREL_HOME", home_.string());
        data_ = home_ / "DataBase";
        // The user's pictures folder of a first start, unless a test takes it away.
        fs::create_directories(fs::path(userHome_) / "Pictures");
        platform::SetMessageBoxService(&box_);
        SetDataBasePictureInput(&input_);
        ClearCatalogue();
        Settings = SettingsRec{};
    }
    void TearDown() override
    {
        // Some tests end with the lock still held, for example after a save that was given up. The
        // lock belongs to the process, so it has to go before the next test starts.
        DataBaseUnlock();
        SetDataBasePictureInput(nullptr);
        platform::SetMessageBoxService(nullptr);
        // Disarms a planned write failure that the test did not use up, which would otherwise hit
        // a save in a later test.
        FailNextDataBaseWrite(-1);
        SetEnv("KAVREL_HOME", savedHome_);
        ClearCatalogue();
    }

    std::string File(const char* name) const { return Slurp(data_ / name); }
    std::vector<std::string> SixBytes() const
    {
        std::vector<std::string> out;
        for (const char* name : kSix) out.push_back(File(name));
        return out;
    }
    // Leftovers and set-aside files of the data folder.
    std::vector<std::string> OtherEntries() const
    {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(data_)) {
            const std::string n = e.path().filename().string();
            // The lock file counts as expected, so an empty result means no temporary and no
            // set-aside files, whether or not the lock is held.
            bool known = n == "Kavrel.loc";
            for (const char* s : kSix) known = known || n == s;
            if (!known) out.push_back(n);
        }
        return out;
    }
    // A first run that saved a catalogue with one file in the pictures folder.
    void SaveFirstCatalogue()
    {
        // A failed ASSERT leaves this helper but not the test that called it; the test carries on
        // with its own checks.
        ASSERT_EQ(LoadDataBase(), 0);
        FileRec f;
        f.FID = 0;
        f.DID = 0;
        f.FileName = "a.jpg";
        FileDB.Data.Count = 1;
        // Tables carry one slot more than their count: one file needs two slots, just as four
        // programs sit in five and an empty table has one.
        FileDB.Data.Recs.ReDim(2);
        FileDB.Data.Recs[0] = f;
        ASSERT_EQ(SaveDataBaseSub(), 0);
        // Drops the records from memory so that a following load has to bring them from disk. No
        // unlock is called here, which is fine because taking the lock again in the same process
        // succeeds.
        ClearCatalogue();
    }
    std::string PicturesWin() const { return platform::WinPath((fs::path(userHome_) / "Pictures").string()); }

    platform::ScriptedMessageBox box_;
    DataBasePictureInputStandIn input_;
    std::string savedHome_, userHome_;
    fs::path home_, data_;
};

} // namespace

TEST_F(CatalogueStore, DefaultCatalogueOfAFirstStart)
{
    // The path comes before the defaults because the default album depends on whether a catalogue
    // file is already there. The folder was just emptied, so this counts as a first start.
    SetDataBasePath();
    SetDefaultDataBase();
    EXPECT_EQ(DataBase.Magic, (Magic4{'K', 'V', 'S', 'Y'}));
    EXPECT_EQ(DataBase.Stamp, (Stamp4{0, 1, 5, 0}));

    // Programs: count 4 in five slots, window style 4, short names.
    ASSERT_EQ(DataBase.Programs.Count, 4);
    ASSERT_EQ(DataBase.Programs.Recs.Size(), 5u);
    const std::tuple<int32_t, const char*, const char*> programs[] = {
        {0, "（Windows標準）", ""}, {1, "（ビュアー）", ""}, {100, "Kavrel レタッチ", "retouch"}, {101, "ペイント", "kolourpaint"}};
    for (size_t i = 0; i < 4; ++i) {
        const ProgramRec& p = DataBase.Programs.Recs[i];
        EXPECT_EQ(p.ID, std::get<0>(programs[i]));
        EXPECT_EQ(p.ProgTitle, std::get<1>(programs[i]));
        EXPECT_EQ(p.ProgPath, std::get<2>(programs[i]));
        EXPECT_EQ(p.WinStyle, 4);
        EXPECT_EQ(p.LongFlg, 0);
    }
    // The spare fifth slot must stay an empty record; only the first four are counted.
    EXPECT_EQ(DataBase.Programs.Recs[4], ProgramRec{});

    // The six types went to the file-type table's own store, in order, with the viewer.
    ASSERT_EQ(input_.putTypes.size(), 6u);
    const std::vector<std::vector<std::string>> patterns = {
        {"*.bmp"}, {"*.jpg", "*.jpeg", "*.jpe"}, {"*.gif", "*.giff"}, {"*.ico"}, {"*.tif", "*.tiff"}, {"*.png"}};
    const char* names[] = {"Bitmap イメージ", "JPEG イメージ", "GIFF イメージ", "ICON イメージ", "TIFF イメージ", "PNG イメージ"};
    for (size_t i = 0; i < 6; ++i) {
        const PicTypeRec& t = input_.putTypes[i];
        // Type numbers start at 1, unlike the keyword and class numbers below, which start at 0.
        EXPECT_EQ(t.ID, static_cast<int32_t>(i + 1));
        EXPECT_EQ(t.TypeName, names[i]);
        EXPECT_EQ(t.EnableFlg, 1);
        EXPECT_EQ(t.StdProg, 1);
        EXPECT_EQ(t.SpiFlg, 0);
        ASSERT_EQ(t.nSfx, static_cast<int32_t>(patterns[i].size()));
        // The suffix list has the spare slot too: JPEG with three patterns has nSfx 3 and a list
        // of 4.
        EXPECT_EQ(t.SfxList.Size(), patterns[i].size() + 1);
        for (size_t k = 0; k < patterns[i].size(); ++k) EXPECT_EQ(t.SfxList[k], patterns[i][k]);
    }

    // Keyword classes and keywords.
    ASSERT_EQ(DataBase.Bunruis.Count, 2);
    EXPECT_EQ(DataBase.Bunruis.Recs[0].Name, "種類");
    EXPECT_EQ(DataBase.Bunruis.Recs[1].ID, 1);
    EXPECT_EQ(DataBase.Bunruis.Recs[1].Name, "内容");
    const char* words[] = {"写真", "絵画", "漫画", "人物", "動物", "植物", "建物"};
    ASSERT_EQ(DataBase.KeyWords.Count, 7);
    for (int32_t i = 0; i < 7; ++i) {
        const KeyWordRec& k = DataBase.KeyWords.Recs[static_cast<size_t>(i)];
        EXPECT_EQ(k.ID, i);
        EXPECT_EQ(k.Name, words[i]);
        // The first three words belong to class 0 and the remaining four to class 1, so index 2
        // gives 0 and index 3 gives 1.
        EXPECT_EQ(k.BunruiID, i < 3 ? 0 : 1);
    }

    // One open album holding the pictures folder; the side records are empty.
    ASSERT_EQ(DataBase.Albums.Count, 1);
    const AlbumRec& album = DataBase.Albums.Recs[0];
    EXPECT_EQ(album.Name, "アルバム");
    ASSERT_EQ(album.nDID, 1);
    // Folder paths come back in Windows form with a closing backslash, hence the one added to the
    // expected text.
    EXPECT_EQ(GetFolderPath(album.DIDs[0]), PicturesWin() + "\\");
    EXPECT_EQ(FileDB.Data.Count, 0);
    EXPECT_EQ(FileDB.Data.Recs.Size(), 1u);
    EXPECT_EQ(FileDB.Magic, (Magic4{'K', 'V', 'F', 'M'}));
}

// The way to the main window never waits on the print service: with one that takes the
// connection and never answers (and the desktop's own printer list in force), a first start, a
// later start and a reset of the catalogue load without asking it; no printer is named until
// printing asks for one.
TEST_F(CatalogueStore, TheStartNeverAsksThePrintService)
{
    SilentPrintServer silent;
    ASSERT_TRUE(silent.Up());
    silent.Use();
    // Returns the list that was in force, which is kept so that it can be put back at the end of
    // the test.
    platform::PrinterList* const desktops = platform::SetPrinters(nullptr);
    ASSERT_EQ(LoadDataBase(), 0);
    EXPECT_EQ(Settings.Printer.DeviceName, "");
    ASSERT_EQ(SaveDataBaseSub(), 0);
    // Unlocking and clearing makes the next load stand for a later start, with nothing carried
    // over in memory and a saved catalogue on disk.
    DataBaseUnlock();
    ClearCatalogue();
    ASSERT_EQ(LoadDataBase(), 0);
    ASSERT_EQ(ResetDataBase(), 0);
    EXPECT_EQ(Settings.Printer.DeviceName, "");
    EXPECT_FALSE(silent.Reached()) << "the print service was asked on the way to the main window";
    platform::SetPrinters(desktops);
}

TEST_F(CatalogueStore, AlbumFolderOfAFirstStart)
{
    const fs::path user(userHome_);
    struct Case {
        bool pictures, documents, myPictures;
        std::string expect; // below HOME, "" for an empty album
    };
    // The rows walk down the order of preference: Pictures wins even when the others exist, then
    // My Pictures inside Documents, then Documents itself, and with none of them the album is
    // empty.
    const Case cases[] = {
        {true, true, true, "Pictures"},
        {false, true, true, "Documents/My Pictures"},
        {false, true, false, "Documents"},
        {false, false, false, ""},
    };
    for (const Case& c : cases) {
        // Both folders go first so that a folder made for the previous row cannot decide this one.
        fs::remove_all(user / "Pictures");
        fs::remove_all(user / "Documents");
        if (c.pictures) fs::create_directories(user / "Pictures");
        if (c.documents) fs::create_directories(user / "Documents");
        if (c.myPictures) fs::create_directories(user / "Documents" / "My Pictures");
        ClearCatalogue();
        SetDataBasePath();
        SetDefaultDataBase();
        const AlbumRec& album = DataBase.Albums.Recs[0];
        if (c.expect.empty()) {
            EXPECT_EQ(album.nDID, 0);
        } else {
            ASSERT_EQ(album.nDID, 1) << c.expect;
            EXPECT_EQ(GetFolderPath(album.DIDs[0]), platform::WinPath((user / c.expect).string()) + "\\");
        }
    }
    // Puts back the layout SetUp provides: a Pictures folder and no Documents.
    fs::remove_all(user / "Documents");
    fs::create_directories(user / "Pictures");

    // With a catalogue on disk the default album stays empty: the file replaces it.
    SetDataBasePath();
    // One byte is no readable catalogue, so this shows that the presence of the file alone keeps
    // the default album empty.
    Spit(data_ / "Kavrel.dat", "x");
    ClearCatalogue();
    SetDefaultDataBase();
    EXPECT_EQ(DataBase.Albums.Recs[0].nDID, 0);
}

TEST_F(CatalogueStore, FirstStartSavesSixFilesAndLeavesNoLock)
{
    ASSERT_EQ(LoadDataBase(), 0);
    EXPECT_TRUE(fs::exists(data_ / "Kavrel.loc"));
    // The order is part of the check: the six built-in types go in first, then the plug-in types,
    // and the thumbnail store is reset last.
    EXPECT_EQ(input_.calls, (std::vector<std::string>{"PutPicType", "PutPicType", "PutPicType", "PutPicType",
                                                       "PutPicType", "PutPicType", "AddSusiePicTypes",
                                                       "ResetSumnailStore"}));
    // Unlike SaveDataBaseSub, which returns a result, this is the save that ends a session: it
    // talks to the user on failure and gives up the lock on success.
    SaveDataBase();
    EXPECT_TRUE(box_.Calls().empty());
    // Sizes in bytes in the order of kSix, for side files without records. The 0 for the main file
    // means that its size is not checked, since it holds the defaults, including a path that
    // depends on the machine.
    const size_t sizes[] = {0, 62, 84, 46, 56, 82};
    for (size_t i = 0; i < 6; ++i) {
        ASSERT_TRUE(fs::exists(data_ / kSix[i])) << kSix[i];
        if (sizes[i]) {
            EXPECT_EQ(fs::file_size(data_ / kSix[i]), sizes[i]) << kSix[i];
        }
    }
    EXPECT_FALSE(fs::exists(data_ / "Kavrel.loc"));
    EXPECT_FALSE(IsDataBaseLocked());
    EXPECT_TRUE(OtherEntries().empty());
}

TEST_F(CatalogueStore, SavedCatalogueLoadsBackAndReadOnlyFilesStillSave)
{
    SaveFirstCatalogue();
    // Read-only files stand for a catalogue copied from read-only media. The load has to give the
    // owner write permission again, which is checked below for the six files and the thumbnail
    // file alike.
    for (const char* name : kSix) fs::permissions(data_ / name, fs::perms(0444), fs::perm_options::replace);
    Spit(data_ / "SD000001.dat", "thumbs");
    fs::permissions(data_ / "SD000001.dat", fs::perms(0444), fs::perm_options::replace);

    ASSERT_EQ(LoadDataBase(), 0);
    ASSERT_EQ(FileDB.Data.Count, 1);
    EXPECT_EQ(FileDB.Data.Recs[0].FileName, "a.jpg");
    EXPECT_EQ(DataBase.Albums.Count, 1);
    for (const char* name : kSix) {
        EXPECT_TRUE((fs::status(data_ / name).permissions() & fs::perms::owner_write) != fs::perms::none) << name;
    }
    EXPECT_TRUE((fs::status(data_ / "SD000001.dat").permissions() & fs::perms::owner_write) != fs::perms::none);
    FileDB.Data.Recs[0].FileName = "b.jpg";
    ASSERT_EQ(SaveDataBaseSub(), 0);
    // Without this the last check would find the new name still in memory and prove nothing about
    // the save.
    ClearCatalogue();
    ASSERT_EQ(LoadDataBase(), 0);
    EXPECT_EQ(FileDB.Data.Recs[0].FileName, "b.jpg");
}

TEST_F(CatalogueStore, MissingFileTableLeavesItEmptyAndReadsTheRest)
{
    SaveFirstCatalogue();
    const std::string before = File("KavrelI.dat");
    fs::remove(data_ / "KavrelF.dat");
    SumnailDB.Data.Count = 99; // overwritten by the defaults and the file
    ASSERT_EQ(LoadDataBase(), 0);
    EXPECT_EQ(FileDB.Data.Count, 0);
    EXPECT_EQ(FileDB.Data.Recs.Size(), 1u);
    EXPECT_EQ(SumnailDB.Data.Count, 0);
    EXPECT_EQ(DataBase.Albums.Count, 1);
    // With a catalogue on disk the default album is empty, so a folder in the album can only have
    // been read from Kavrel.dat.
    EXPECT_EQ(DataBase.Albums.Recs[0].nDID, 1); // read from the file
    ASSERT_EQ(SaveDataBaseSub(), 0);
    // Saving must reproduce the untouched memo file byte for byte, while the missing file table is
    // written anew at the 84 bytes of an empty one.
    EXPECT_EQ(File("KavrelI.dat"), before);
    EXPECT_EQ(fs::file_size(data_ / "KavrelF.dat"), 84u);
}

TEST_F(CatalogueStore, OlderStampsLoadAndSaveWithTheProgramsStamp)
{
    SetDataBasePath();
    SetDefaultDataBase();
    OldDataBaseRec old;
    old.Magic = {'K', 'V', 'S', 'Y'};
    old.Stamp = {0, 1, 4, 0};
    old.PicTypes = DataBase.PicTypes;
    old.Programs = DataBase.Programs;
    // Differs from the default title in that slot, so finding it after the load shows that the
    // programs came from the older file.
    old.Programs.Recs[2].ProgTitle = "old editor";
    old.Bunruis = DataBase.Bunruis;
    old.KeyWords = DataBase.KeyWords;
    old.Folders = DataBase.Folders;
    old.Albums = DataBase.Albums;
    ASSERT_TRUE(WriteRecordFile(DataBaseFile, old));
    FileDBRec files;
    InitFileDB(files);
    // The file table gets an older stamp of its own, different from that of the main file, so the
    // two are accepted independently.
    files.Stamp = {0, 1, 3, 0};
    ASSERT_TRUE(WriteRecordFile(FileDBFile, files));
    ClearCatalogue();

    std::vector<std::string> aside;
    ASSERT_EQ(LoadDataBase(aside), 0);
    // An older stamp is not damage: nothing may be set aside.
    EXPECT_TRUE(aside.empty());
    EXPECT_EQ(DataBase.Programs.Recs[2].ProgTitle, "old editor");
    EXPECT_EQ(DataBase.Programs.Recs.Size(), 5u);
    ASSERT_EQ(SaveDataBaseSub(), 0);
    // The stamp is the four bytes after the four-byte magic. The explicit length is needed because
    // the expected text starts with a zero byte, which would otherwise end the string at once.
    EXPECT_EQ(File("Kavrel.dat").substr(4, 4), std::string("\x00\x01\x05\x00", 4));
    EXPECT_EQ(File("KavrelF.dat").substr(4, 4), std::string("\x00\x01\x05\x00", 4));
    DataBaseRec current;
    ASSERT_TRUE(DecodeRecord(File("Kavrel.dat"), current));
    EXPECT_EQ(current.Programs.Recs[2].ProgTitle, "old editor");
}

TEST_F(CatalogueStore, UnreadableSideFileIsSetAsideAlone)
{
    SaveFirstCatalogue();
    // Magic and stamp are right, so it is the body that fails. The length counts 4 + 4 + 7 bytes
    // and is given because the stamp contains zero bytes.
    Spit(data_ / "KavrelI.dat", std::string("KVFI\x00\x01\x05\x00garbage", 15));
    // A fixed clock makes the suffix predictable: year, month and day, a dash, then hour, minute
    // and second.
    platform::FakeClock clock(QDateTime(QDate(2026, 12, 12), QTime(15, 40, 5)));
    platform::SetClock(&clock);
    std::vector<std::string> aside;
    ASSERT_EQ(LoadDataBase(aside), 0);
    // The clock is a local object, so the global pointer to it is dropped as soon as the load is
    // over and before an assertion can leave the test.
    platform::SetClock(nullptr);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(aside[0], FileInfoDBFile + ".bad-20261212-154005");
    EXPECT_TRUE(fs::exists(data_ / "KavrelI.dat.bad-20261212-154005"));
    EXPECT_EQ(File("KavrelI.dat.bad-20261212-154005"), std::string("KVFI\x00\x01\x05\x00garbage", 15));
    EXPECT_EQ(FileInfoDB.Data.Count, 0);
    EXPECT_EQ(FileDB.Data.Count, 1); // the others are read
    ASSERT_EQ(SaveDataBaseSub(), 0);
    // A later save writes a new memo file beside the one set aside and must not remove it.
    EXPECT_TRUE(fs::exists(data_ / "KavrelI.dat.bad-20261212-154005"));
}

// The six files are read together, the large ones on other threads: each record is read or
// left as it was, and each result is its own file's.
TEST_F(CatalogueStore, SixFilesReadTogetherEachWithItsOwnResult)
{
    SetDataBasePath();
    fs::create_directories(data_);
    const SampleCatalogueRecs sample = SampleCatalogue();
    ASSERT_TRUE(WriteRecordFile(DataBaseFile, sample.main) && WriteRecordFile(SumnailDBFile, sample.sumnail) &&
                WriteRecordFile(FileDBFile, sample.files) && WriteRecordFile(FileInfoDBFile, sample.infos) &&
                WriteRecordFile(FileExDBFile, sample.ex) && WriteRecordFile(PicInfoDBFile, sample.pics));
    const std::array<std::string, 6> paths = {DataBaseFile,   SumnailDBFile, FileDBFile,
                                              FileInfoDBFile, FileExDBFile,  PicInfoDBFile};
    CatalogueRecords all;
    // One result for each path, in the order of the paths: 1 for read, 0 for missing and -1 for
    // present but unreadable, as the second call below shows.
    EXPECT_EQ(ReadCatalogueFiles(paths, all), (std::array<int32_t, 6>{1, 1, 1, 1, 1, 1}));
    EXPECT_TRUE(all.main == sample.main);
    EXPECT_TRUE(all.sumnail == sample.sumnail);
    EXPECT_TRUE(all.files == sample.files);
    EXPECT_TRUE(all.infos == sample.infos);
    EXPECT_TRUE(all.ex == sample.ex);
    EXPECT_TRUE(all.pics == sample.pics);

    // A missing picture-information file, a cut file table and a garbled memo file.
    fs::remove(data_ / "KavrelP.dat");
    const std::string files = File("KavrelF.dat");
    // Cutting three bytes off the end leaves the head intact, so the reader has to notice that the
    // data runs out.
    Spit(data_ / "KavrelF.dat", files.substr(0, files.size() - 3));
    Spit(data_ / "KavrelI.dat", std::string("KVFI\x00\x01\x05\x00garbage", 15));
    CatalogueRecords some;
    InitFileDB(some.files);
    // Three different counts are planted in the records whose files will fail. If a failed read
    // cleared its record, or a result went to the wrong one, a count would change.
    some.files.Data.Count = 5;
    some.pics.Data.Count = 6;
    some.infos.Data.Count = 7;
    // The file table (third) is cut and the memo file (fourth) garbled, so both give -1; the
    // picture information (last) is missing and gives 0. The other three are still read.
    EXPECT_EQ(ReadCatalogueFiles(paths, some), (std::array<int32_t, 6>{1, 1, -1, -1, 1, 0}));
    EXPECT_TRUE(some.main == sample.main);
    EXPECT_TRUE(some.ex == sample.ex);
    EXPECT_EQ(some.files.Data.Count, 5);
    EXPECT_EQ(some.infos.Data.Count, 7);
    EXPECT_EQ(some.pics.Data.Count, 6);
}

TEST_F(CatalogueStore, UnreadableMainFileTakesTheSideFilesAside)
{
    SaveFirstCatalogue();
    const std::string files = File("KavrelF.dat");
    Spit(data_ / "Kavrel.dat", std::string("KVSY\x00\x01", 6)); // shorter than its head
    std::vector<std::string> aside;
    ASSERT_EQ(LoadDataBase(aside), 0);
    // Only the main file is damaged, yet the five side files go with it: their records belong to
    // the old catalogue and would not fit the new one that starts here.
    ASSERT_EQ(aside.size(), 6u);
    for (const std::string& p : aside) EXPECT_NE(p.find(".bad-"), std::string::npos) << p;
    EXPECT_EQ(FileDB.Data.Count, 0);
    EXPECT_EQ(DataBase.Programs.Count, 4);
    ASSERT_EQ(DataBase.Albums.Count, 1);
    EXPECT_EQ(DataBase.Albums.Recs[0].nDID, 1); // a new start: the pictures folder again
    // Nothing of the old catalogue is lost: its file table is among the files set aside.
    bool found = false;
    // Matches by the start of the name, because the time in the suffix is not fixed here, and by
    // content, so that a renamed but altered file would not pass.
    for (const std::string& n : OtherEntries()) found = found || (n.rfind("KavrelF.dat.bad-", 0) == 0 && File(n.c_str()) == files);
    EXPECT_TRUE(found);
}

TEST_F(CatalogueStore, LockIsTakenOnceAndRefusedWhileAnotherHoldsIt)
{
    SetDataBasePath();
    ASSERT_EQ(DataBaseLock(), 0);
    // Taking a lock that this process already holds succeeds and must not open the file a second
    // time, which the count below confirms.
    ASSERT_EQ(DataBaseLock(), 0);
    // One descriptor open on the lock file, and it does not survive into started programs.
    int open = 0;
    // Each entry is a link to an open file of this process. The error code form is used because a
    // descriptor can be closed while the list is walked, and that must not throw.
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (fs::read_symlink(e.path(), ec) == data_ / "Kavrel.loc") ++open;
    }
    EXPECT_EQ(open, 1);
    // Run while this process holds the lock, so 3 is the helper's exit code for being refused.
    EXPECT_EQ(Helper({"try"}).Wait(), 3);
    DataBaseUnlock();
    EXPECT_FALSE(fs::exists(data_ / "Kavrel.loc"));

    Helper holder({"hold"});
    // Waiting for this word makes sure the other process really has the lock before the refusals
    // are checked.
    ASSERT_EQ(holder.Line(), "locked");
    EXPECT_EQ(DataBaseLock(), -1);
    ASSERT_EQ(box_.Calls().size(), 1u);
    EXPECT_EQ(box_.Calls()[0].text, "他のプロセスによりデータベースが使用中のため起動できません。");
    EXPECT_EQ(box_.Calls()[0].title, "Kavrel 起動エラー");
    EXPECT_EQ(box_.Calls()[0].style, platform::vbCritical | platform::vbOKOnly);
    EXPECT_EQ(LoadDataBase(), -1);
    EXPECT_EQ(ResetDataBase(), -1);
    // The lock, the load and the reset were each refused with a message of their own, which makes
    // three.
    EXPECT_EQ(box_.Calls().size(), 3u);

    // Killed, the holder leaves its file behind, and the file holds nobody up, read-only or not.
    holder.Kill();
    ASSERT_TRUE(fs::exists(data_ / "Kavrel.loc"));
    fs::permissions(data_ / "Kavrel.loc", fs::perms(0444), fs::perm_options::replace);
    // The lock rests on a living holder and not on the file being there. No further message may
    // appear, so the count stays at three.
    EXPECT_EQ(DataBaseLock(), 0);
    EXPECT_EQ(box_.Calls().size(), 3u);
}

TEST_F(CatalogueStore, LockFileThatCannotBeMadeStopsTheStart)
{
    SetDataBasePath();
    // A folder under the lock file's name cannot be opened as a file for writing. Unlike
    // permission bits, this also holds when the tests run as root.
    fs::create_directories(data_ / "Kavrel.loc");
    EXPECT_EQ(DataBaseLock(), -1);
    ASSERT_EQ(box_.Calls().size(), 1u);
    EXPECT_EQ(box_.Calls()[0].title, "Kavrel 起動エラー");
    EXPECT_FALSE(IsDataBaseLocked());
}

TEST_F(CatalogueStore, FailedSaveAsksAndRetriesFromTheSettings)
{
    SaveFirstCatalogue();
    ASSERT_EQ(LoadDataBase(), 0);
    FileDB.Data.Recs[0].FileName = "new.jpg";
    Settings.SpritLeft = 222;
    // Counted from zero, so the third file fails after two have been dealt with.
    FailNextDataBaseWrite(2);
    // The answer is queued beforehand, because SaveDataBase asks while it runs. The planned
    // failure hits one write, so the retry goes through.
    box_.Answer(platform::vbYes);
    SaveDataBase();
    ASSERT_EQ(box_.Calls().size(), 1u);
    EXPECT_EQ(box_.Calls()[0].text, "データベースの保存に失敗しました。再試行しますか？");
    EXPECT_EQ(box_.Calls()[0].style, platform::vbYesNo | platform::vbCritical | platform::vbDefaultButton1);
    FileDBRec saved;
    ASSERT_TRUE(DecodeRecord(File("KavrelF.dat"), saved));
    EXPECT_EQ(saved.Data.Recs[0].FileName, "new.jpg");
    EXPECT_FALSE(fs::exists(data_ / "Kavrel.loc"));
    SettingsRec stored;
    InitSettings(stored);
    LoadSettings(stored);
    // The default is 168, as the reset test shows, so 222 can only come from the stored settings.
    EXPECT_EQ(stored.SpritLeft, 222);
}

TEST_F(CatalogueStore, FailedSaveAnsweredNoLeavesEveryFileAsItWas)
{
    SaveFirstCatalogue();
    ASSERT_EQ(LoadDataBase(), 0);
    // Taken after the load and before the changes in memory, so it is the state on disk that the
    // failed save has to leave alone.
    const std::vector<std::string> before = SixBytes();
    DataBase.FolderListPos = "changed";
    FileDB.Data.Recs[0].FileName = "new.jpg";
    FailNextDataBaseWrite(2);
    box_.Answer(platform::vbNo);
    SaveDataBase();
    EXPECT_EQ(box_.Calls().size(), 1u);
    // Not even the first two files are new: a new folder table beside an old file table
    // would be a damaged catalogue.
    EXPECT_EQ(SixBytes(), before);
    EXPECT_TRUE(OtherEntries().empty());
    EXPECT_TRUE(fs::exists(data_ / "Kavrel.loc"));
    EXPECT_TRUE(IsDataBaseLocked());
    // Still held until the process ends (a killed holder frees it: the lock test).
    platform::host::LockFile next;
    // Refused even to another lock object in the same process, which shows that the file is really
    // locked and not merely present.
    EXPECT_EQ(next.Take((data_ / "Kavrel.loc").string()), EWOULDBLOCK);
}

TEST_F(CatalogueStore, LeftoversOfAKilledSaveGoAtTheNextStart)
{
    SaveFirstCatalogue();
    // The name is the prefix followed by twelve hexadecimal digits. The second name shares the
    // prefix but not that form, and has to survive the cleanup.
    Spit(data_ / ".kv0123456789ab", "half a file");
    Spit(data_ / ".kvnotours", "someone else's");
    ASSERT_EQ(LoadDataBase(), 0);
    EXPECT_FALSE(fs::exists(data_ / ".kv0123456789ab"));
    EXPECT_TRUE(fs::exists(data_ / ".kvnotours"));
}

TEST_F(CatalogueStore, ResetDeletesTheStoredCatalogueAndKeepsTheLock)
{
    SaveFirstCatalogue();
    Settings.SpritLeft = 300;
    ASSERT_TRUE(SaveSettings(Settings));
    Spit(data_ / "SD000001.dat", "t");
    Spit(data_ / "ID000002.dat", "i");
    // Five digits instead of six: close to a thumbnail file name, but not one, so the reset must
    // leave it.
    Spit(data_ / "SD00001.dat", "not ours");
    fs::permissions(data_ / "KavrelF.dat", fs::perms(0444), fs::perm_options::replace);
    ASSERT_EQ(ResetDataBase(), 0);
    for (const char* name : kSix) EXPECT_FALSE(fs::exists(data_ / name)) << name;
    EXPECT_FALSE(fs::exists(data_ / "SD000001.dat"));
    EXPECT_FALSE(fs::exists(data_ / "ID000002.dat"));
    EXPECT_TRUE(fs::exists(data_ / "SD00001.dat"));
    EXPECT_TRUE(fs::exists(data_ / "Kavrel.loc"));
    EXPECT_TRUE(IsDataBaseLocked());
    // 300 was stored just before, so 168 shows that the reset uses the default.
    EXPECT_EQ(Settings.SpritLeft, 168); // stored values are not read
    EXPECT_EQ(FileDB.Data.Count, 0);
    ASSERT_EQ(DataBase.Albums.Count, 1);
    EXPECT_EQ(DataBase.Albums.Recs[0].nDID, 1);
    // A first start ends with ResetSumnailStore, whereas the last call recorded for a reset is
    // this one.
    EXPECT_EQ(input_.calls.back(), "AddSusiePicTypes");
}

TEST(CatalogueNames, SortNameList)
{
    std::vector<std::string> names = {"B.jpg", "a.jpg", "c", ".x", "写.jpg", "A2.jpg"};
    // Case is ignored, so a.jpg and A2.jpg stand together before B.jpg; the dot sorts before the
    // digit 2, and the Japanese name comes after the ASCII ones.
    SortNameList(names, 6);
    EXPECT_EQ(names, (std::vector<std::string>{".x", "a.jpg", "A2.jpg", "B.jpg", "c", "写.jpg"}));
    std::vector<std::string> part = {"b", "a", "0"};
    // Only the first two names take part, so "0" stays last although it would sort first.
    SortNameList(part, 2);
    EXPECT_EQ(part, (std::vector<std::string>{"a", "b", "0"}));
    std::vector<std::string> one = {"z"};
    SortNameList(one, 1);
    EXPECT_EQ(one, std::vector<std::string>{"z"});
    // A host name's ":" (U+F03A in the program) sorts as the ":" people read.
    std::vector<std::string> escaped = {"apple.jpg", "a\xEF\x80\xBA" "b.jpg", "xzy.jpg", "x\xEF\x80\xBA" "y.jpg"};
    SortNameList(escaped, 4);
    // As a colon the character sorts before "p" and "z", which puts a:b.jpg ahead of apple.jpg; by
    // its own code it would come after both. The literals are split because the "b" that follows
    // would otherwise be read as part of the hexadecimal escape.
    EXPECT_EQ(escaped, (std::vector<std::string>{"a\xEF\x80\xBA" "b.jpg", "apple.jpg", "x\xEF\x80\xBA" "y.jpg", "xzy.jpg"}));
}

TEST(CatalogueNames, SortNameListCarriesEachFileFactsWithItsName)
{
    // The size tells which name a fact came with; past n nothing moves.
    std::vector<std::string> names = {"B.jpg", "a.jpg", "写.jpg", "A2.jpg", "0.jpg"};
    std::vector<ListedFileFacts> facts;
    for (uint64_t size : {2, 1, 9, 3, 0}) facts.push_back({true, size, 0});
    SortNameList(names, facts, 4);
    EXPECT_EQ(names, (std::vector<std::string>{"a.jpg", "A2.jpg", "B.jpg", "写.jpg", "0.jpg"}));
    std::vector<uint64_t> sizes;
    for (const ListedFileFacts& f : facts) sizes.push_back(f.Size);
    // Sizes 2, 1, 9 and 3 belonged to B, a, 写 and A2, so sorted by name they read 1, 3, 2, 9. The
    // fifth pair lies past n and keeps its place.
    EXPECT_EQ(sizes, (std::vector<uint64_t>{1, 3, 2, 9, 0}));
}


TEST_F(CatalogueStore, ShowFileIDsNamesTheFilesIdentifiers)
{
    MediaDrive drive('K', platform::DriveType::Fixed, "DATA", 0xDEADBEEFu);
    drive.Put("p.jpg", "x");
    SetDataBasePath();
    SetDefaultDataBase();
    const int32_t fid = FL_AddFile(drive.Win("p.jpg"));
    ASSERT_GE(fid, 0);
    FileRec file;
    ASSERT_EQ(FL_GetRec(file, fid), 0);
    const int32_t vid = GetFolderVID(file.DID);
    PicInfoRec info;
    info.FID = fid;
    info.SID = 77;
    ASSERT_GE(FL_PutPicInfo(info), 0);
    // Pmd is set directly in the table, at the row FL_FileIndex gives for the identifier; an FID
    // is not itself used as a row number.
    FileDB.Data.Recs[static_cast<size_t>(FL_FileIndex(fid))].Pmd = 1;
    // Fetched again so that the expected text is built from the record as it stands after Pmd was
    // changed.
    ASSERT_EQ(FL_GetRec(file, fid), 0);
    ShowFileIDs(fid);
    ASSERT_EQ(box_.Calls().size(), 1u);
    EXPECT_EQ(box_.Calls()[0].style, platform::vbOKOnly);
    // The volume's serial number is shown in hexadecimal and the rest in decimal. An unknown
    // identifier is still echoed as FID below, with zeros for the other values.
    EXPECT_EQ(box_.Calls()[0].text, "VID:" + std::to_string(vid) + "\r\nSNo:0xDEADBEEF\r\nDID:" +
                                          std::to_string(file.DID) + "\r\nFID:" + std::to_string(fid) +
                                          "\r\nSID:77\r\nPmd:" + std::to_string(file.Pmd));
    // Nothing known: the values of empty records.
    EXPECT_EQ(FileIDsText(123456), "VID:0\r\nSNo:0x0\r\nDID:0\r\nFID:123456\r\nSID:0\r\nPmd:0");
}

TEST(MainWindowSeam, StandInRecordsAndAnswersTheFreeSpaceCheckFromItsScript)
{
    MainWindowStatusStandIn window;
    window.freeSpaceAnswers = {-1};
    IMainWindowStatus* before = SetMainWindowStatus(&window);
    // Starts at a value that neither answer uses, so a call that failed to write its result would
    // be noticed.
    int32_t result = 5;
    MainWindowStatus().CheckFreeSpace(1, result);
    EXPECT_EQ(result, -1);
    MainWindowStatus().CheckFreeSpace(0, result);
    EXPECT_EQ(result, 0); // the script used up: go on
    // Both modes are recorded in call order, including the one asked after the script had run out.
    EXPECT_EQ(window.freeSpaceModes, (std::vector<int32_t>{1, 0}));
    MainWindowStatus().SetMousePointer(vbHourglass);
    MainWindowStatus().SetCaption("Kavrel - 50%");
    MainWindowStatus().Refresh();
    MainWindowStatus().SetMousePointer(vbDefault);
    EXPECT_EQ(window.pointers, (std::vector<int32_t>{vbHourglass, vbDefault}));
    EXPECT_EQ(window.Caption(), "Kavrel - 50%");
    EXPECT_EQ(window.refreshes, 1);
    EXPECT_EQ(MainWindowStatus().Owner(), nullptr);
    EXPECT_EQ(SetMainWindowStatus(before), &window);
}
