/*
 * Tests how the catalogue's record files are located, written, read back and converted. A fixture
 * points the KAVREL_HOME variable at a folder of its own and calls SetDataBasePath, which fills
 * the global path strings that the tests then pass to WriteRecordFile and ReadRecordFile. Raw
 * bytes are read with Slurp or planted with Spit, so that the stored form is checked apart from
 * the reader. The main file has two layouts, and the version stamp in its head decides which one
 * the reader expects. Paths are kept in drive-letter form and go through platform::HostPath before
 * the standard library may use them.
 */
#include "modDataBase.h"

#include "CatalogueSample.h"
#include "DriveTable.h"
#include "FileSizeLimit.h"
#include "HostFile.h"
#include "RecordCodec.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;
using platform::host::GetEnv;
using platform::host::SetEnv;
using platform::host::UnsetEnv;

namespace {

// Returns the whole file unconverted. A file that cannot be opened gives an empty string and no
// error, so a size or content check has to follow.
std::string Slurp(const std::string& winPath)
{
    std::ifstream in(platform::HostPath(winPath), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Replaces the whole file. The stream is a temporary that closes at the end of the statement, so
// the bytes can be read back as soon as this returns.
void Spit(const std::string& winPath, const std::string& bytes)
{
    std::ofstream(platform::HostPath(winPath), std::ios::binary) << bytes;
}

// Each test gets its own program folder under the scratch root.
class DataBaseFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto root = GetEnv("KAVREL_TEST_ROOT");
        // A fatal failure in SetUp makes the framework skip the test body, so no test runs without
        // a scratch root.
        ASSERT_TRUE(root);
        saved_ = GetEnv("KAVREL_HOME").value_or("");
        // The test's name is part of the path, so two tests of this fixture never meet each
        // other's files.
        home_ = fs::path(*root) / "progs" / ::testing::UnitTest::GetInstance()->current_test_info()->name() / "kavrel";
        SetEnv("KAVREL_HOME", home_.string());
        // Must come after the variable is set: the global paths are worked out from it during this
        // call, not when they are used.
        SetDataBasePath();
    }
    void TearDown() override { SetEnv("KAVREL_HOME", saved_); }

    std::string saved_;
    fs::path home_;
};

} // namespace

TEST_F(DataBaseFiles, SetDataBasePathMakesStampPathsAndDataFolder)
{
    EXPECT_EQ(VersionStamp, (Stamp4{0, 1, 5, 0}));
    // Starts with values unlike the expected ones, so that the comparison shows all four were
    // overwritten.
    Stamp4 s{9, 9, 9, 9};
    SetVersionStamp(s);
    EXPECT_EQ(s, (Stamp4{0, 1, 5, 0}));

    const std::string folder = platform::WinPath(home_.string());
    ASSERT_EQ(folder.substr(0, 3), "C:\\");
    EXPECT_EQ(PTempPath, folder + "\\PTemp\\");
    EXPECT_EQ(DataBasePath, folder + "\\DataBase\\");
    const std::pair<const std::string*, const char*> files[] = {
        {&DataBaseFile, "Kavrel.dat"},      {&SumnailDBFile, "KavrelS.dat"},   {&FileDBFile, "KavrelF.dat"},
        {&FileInfoDBFile, "KavrelI.dat"},   {&FileExDBFile, "KavrelX.dat"},    {&PicInfoDBFile, "KavrelP.dat"},
        {&DataBaseLockFile, "Kavrel.loc"},
    };
    // Every file path is the data folder, which already ends in a backslash, followed by the bare
    // name.
    for (const auto& [path, name] : files) EXPECT_EQ(*path, DataBasePath + name);
    // The data folder and its missing parents were made; the template folder was not.
    EXPECT_TRUE(fs::is_directory(home_ / "DataBase"));
    EXPECT_FALSE(fs::exists(home_ / "PTemp"));
    EXPECT_EQ(platform::HostPath(DataBaseFile), (home_ / "DataBase" / "Kavrel.dat").string());
}

TEST(DataBasePaths, DataHomeFallsBackToXdgDataHome)
{
    const std::string saved = GetEnv("KAVREL_HOME").value_or("");
    // The fallback is taken only while KAVREL_HOME is unset, so the variable is removed for the
    // one call and put back before the checks.
    UnsetEnv("KAVREL_HOME");
    SetDataBasePath();
    SetEnv("KAVREL_HOME", saved);
    const std::string data = GetEnv("XDG_DATA_HOME").value_or("");
    EXPECT_EQ(DataBasePath, platform::WinPath(data + "/kavrel") + "\\DataBase\\");
    EXPECT_TRUE(fs::is_directory(data + "/kavrel/DataBase"));
}

TEST(DataBasePaths, RelativeDataHomeIsTakenFromTheWorkingFolder)
{
    const std::string saved = GetEnv("KAVREL_HOME").value_or("");
    const fs::path cwd = fs::current_path();
    const fs::path root = GetEnv("KAVREL_TEST_ROOT").value_or("/tmp");
    // The relative setting is resolved against the working folder during SetDataBasePath, so the
    // folder is changed before that call and restored right after it. By the time of the checks
    // the stored path has to be absolute.
    fs::current_path(root);
    SetEnv("KAVREL_HOME", "rel/kavrel");
    SetDataBasePath();
    fs::current_path(cwd);
    SetEnv("KAVREL_HOME", saved);
    EXPECT_EQ(DataBasePath, platform::WinPath((root / "rel" / "kavrel").string()) + "\\DataBase\\");
    EXPECT_TRUE(fs::is_directory(root / "rel" / "kavrel" / "DataBase"));
}

TEST_F(DataBaseFiles, SideFilesOfANewCatalogue)
{
    SumnailDBRec s;
    FileDBRec f;
    FileInfoDBRec i;
    FileExDBRec x;
    PicInfoDBRec p;
    // The Init functions supply the magic and the version stamp that the checks below look for in
    // the first eight bytes.
    InitSumnailDB(s);
    InitFileDB(f);
    InitFileInfoDB(i);
    InitFileExDB(x);
    InitPicInfoDB(p);
    ASSERT_TRUE(WriteRecordFile(SumnailDBFile, s));
    ASSERT_TRUE(WriteRecordFile(FileDBFile, f));
    ASSERT_TRUE(WriteRecordFile(FileInfoDBFile, i));
    ASSERT_TRUE(WriteRecordFile(FileExDBFile, x));
    ASSERT_TRUE(WriteRecordFile(PicInfoDBFile, p));
    // The four-letter magic and the exact length of each side file as it is first created. A field
    // added to a record or resized shows up here as a changed length.
    const std::pair<const std::string*, std::pair<const char*, size_t>> want[] = {
        {&SumnailDBFile, {"KVSM", 62}}, {&FileDBFile, {"KVFM", 84}},   {&FileInfoDBFile, {"KVFI", 46}},
        {&FileExDBFile, {"KVFX", 56}},  {&PicInfoDBFile, {"KVFP", 82}},
    };
    for (const auto& [path, magicSize] : want) {
        const std::string b = Slurp(*path);
        EXPECT_EQ(b.size(), magicSize.second) << *path;
        // The length 4 is given because the stamp starts with a zero byte. Built from the bare
        // literal, the string would end there and be empty.
        EXPECT_EQ(b.substr(0, 8), std::string(magicSize.first) + std::string("\x00\x01\x05\x00", 4)) << *path;
    }
    // The expected file in pieces: 8 bytes of head, then 4, 10, 16 and 18, which add up to the 56
    // bytes listed for this file above.
    const std::string expectX = std::string("KVFX\x00\x01\x05\x00", 8) + std::string(4, '\0') +
                                std::string("\x01\x00\x01\x00\x00\x00\x00\x00\x00\x00", 10) + std::string(16, '\0') +
                                std::string(18, '\0');
    EXPECT_EQ(Hex(Slurp(FileExDBFile)), Hex(expectX));
    // A new file-information slot has its keyword array never sized.
    EXPECT_EQ(Hex(Slurp(FileInfoDBFile).substr(30)), "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
}

TEST_F(DataBaseFiles, MainFileLayoutAndChoiceByStamp)
{
    DataBaseRec d = SampleDataBase();
    d.FolderListPos = "写真";
    ASSERT_TRUE(WriteRecordFile(DataBaseFile, d));
    const std::string b = Slurp(DataBaseFile);
    EXPECT_EQ(b.substr(0, 8), std::string("KVSY\x00\x01\x05\x00", 8));
    // A text is stored as a two-byte length, low byte first, followed by its CP932 bytes. The
    // length counts bytes, not characters: the two characters of this text take four bytes, hence
    // 04 00.
    EXPECT_EQ(Hex(b.substr(40, 6)), "04 00 8E CA 90 5E");

    struct Case {
        Stamp4 stamp;
        bool old;
    };
    const Case cases[] = {
        {{0, 1, 4, 9}, true},   {{0, 0, 4, 7}, true},   {{0, 1, 0, 0}, true},
        {{0, 1, 5, 0}, false},  {{0, 2, 0, 0}, false},  {{1, 0, 0, 0}, false}, {{0, 0, 5, 0}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsOldDataBaseStamp(c.stamp), c.old);
        // The file in the layout its stamp names is read; the same tables in the other layout fail.
        DataBaseRec cur = SampleDataBase();
        cur.Stamp = c.stamp;
        OldDataBaseRec old;
        old.Magic = cur.Magic;
        old.Stamp = c.stamp;
        old.PicTypes = cur.PicTypes;
        old.Programs = cur.Programs;
        old.Bunruis = cur.Bunruis;
        old.KeyWords = cur.KeyWords;
        old.Volumes = cur.Volumes;
        old.Folders = cur.Folders;
        old.Albums = cur.Albums;
        for (bool writeOld : {false, true}) {
            ASSERT_TRUE(writeOld ? WriteRecordFile(DataBaseFile, old) : WriteRecordFile(DataBaseFile, cur));
            // A fresh record for each read, so that nothing from an earlier pass can be taken for
            // a result.
            DataBaseRec into;
            EXPECT_EQ(ReadRecordFile(DataBaseFile, into), writeOld == c.old)
                << int(c.stamp[1]) << "." << int(c.stamp[2]) << " written old: " << writeOld;
        }
    }
}

TEST_F(DataBaseFiles, OldLayoutIsConvertedWithOneSpareSlotPerTable)
{
    OldDataBaseRec old;
    SetMagic(old.Magic, "KVSY");
    old.Stamp = {0, 1, 4, 9};
    const DataBaseRec s = SampleDataBase();
    old.PicTypes = s.PicTypes;
    old.Programs = s.Programs;
    old.Bunruis = s.Bunruis;
    old.KeyWords = s.KeyWords;
    old.Volumes = s.Volumes;
    old.Folders = s.Folders;
    old.Albums = s.Albums;
    // Arrays with several spare slots, a table whose array was never sized, one with none spare.
    old.Folders.Recs.Items.resize(9);
    old.Albums.Recs.Items.resize(1);
    // Count and array are emptied together: this is the table that has neither records nor a sized
    // array, and the conversion still has to give it one slot.
    old.Bunruis.Count = 0;
    old.Bunruis.Recs.Erase();
    ASSERT_TRUE(WriteRecordFile(DataBaseFile, old));

    DataBaseRec d;
    SetMagic(d.Magic, "KVSY");
    d.Stamp = {0, 1, 5, 0};
    // A mark in a field that the old layout does not supply, to show that the conversion fills the
    // tables and leaves the rest alone.
    d.Reserved[0] = 3;
    ASSERT_TRUE(ReadRecordFile(DataBaseFile, d));
    EXPECT_EQ(d.FolderListPos, "");
    EXPECT_EQ(d.Reserved[0], 3) << "fields outside the tables keep what they held";
    EXPECT_EQ(d.Stamp, (Stamp4{0, 1, 5, 0}));
    // Compares one converted table with its source: the same count, equal records in the same
    // order, and an array of exactly count + 1 slots whatever size it had before. The folders,
    // stored with nine slots, are cut down to that; the keyword classes, stored with none, get
    // one.
    auto check = [](const auto& from, const auto& to, const char* what) {
        EXPECT_EQ(to.Count, from.Count) << what;
        // Fatal because the indexing below relies on this size. It leaves only the lambda, so the
        // tables after this one are still checked.
        ASSERT_EQ(to.Recs.Size(), static_cast<size_t>(from.Count) + 1) << what;
        EXPECT_TRUE(to.Recs.Sized) << what;
        for (int32_t k = 0; k < from.Count; ++k) EXPECT_TRUE(to.Recs[k] == from.Recs[k]) << what << " " << k;
        // The spare slot has to equal a default-made record, not a leftover of the source array.
        EXPECT_TRUE(to.Recs[from.Count] == std::decay_t<decltype(to.Recs[0])>{}) << what;
    };
    check(old.PicTypes, d.PicTypes, "picture types");
    check(old.Programs, d.Programs, "programs");
    check(old.Bunruis, d.Bunruis, "keyword classes");
    check(old.KeyWords, d.KeyWords, "keywords");
    check(old.Volumes, d.Volumes, "volumes");
    check(old.Folders, d.Folders, "folders");
    check(old.Albums, d.Albums, "albums");
    // Written back, it is the current layout.
    ASSERT_TRUE(WriteRecordFile(DataBaseFile, d));
    DataBaseRec again;
    ASSERT_TRUE(ReadRecordFile(DataBaseFile, again));
    EXPECT_TRUE(again == d);
}

TEST_F(DataBaseFiles, AllSixFilesRoundTrip)
{
    const auto [d, s, f, i, x, p] = SampleCatalogue();
    ASSERT_TRUE(WriteRecordFile(DataBaseFile, d) && WriteRecordFile(SumnailDBFile, s) && WriteRecordFile(FileDBFile, f) &&
                WriteRecordFile(FileInfoDBFile, i) && WriteRecordFile(FileExDBFile, x) &&
                WriteRecordFile(PicInfoDBFile, p));
    DataBaseRec d2;
    SumnailDBRec s2;
    FileDBRec f2;
    FileInfoDBRec i2;
    FileExDBRec x2;
    PicInfoDBRec p2;
    ASSERT_TRUE(ReadRecordFile(DataBaseFile, d2) && ReadRecordFile(SumnailDBFile, s2) && ReadRecordFile(FileDBFile, f2) &&
                ReadRecordFile(FileInfoDBFile, i2) && ReadRecordFile(FileExDBFile, x2) &&
                ReadRecordFile(PicInfoDBFile, p2));
    EXPECT_TRUE(d2 == d && s2 == s && f2 == f && i2 == i && x2 == x && p2 == p);
    // Neither this é nor the first character of the folder name below exists in CP932, so these
    // two show that such text survives the round trip as well.
    EXPECT_EQ(f2.Data.Recs[2].FileName, "café.jpg");
    EXPECT_EQ(d2.Folders.Recs[2].Path, "\\𠮷野家\\");
    // Encoding the record that was read gives the file's bytes again, so reading and rewriting
    // does not alter a file.
    EXPECT_EQ(Slurp(FileDBFile), EncodeRecord(f2));
    // No temporary file (a hidden name) is left beside them.
    for (const auto& e : fs::directory_iterator(home_ / "DataBase"))
        EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
}

TEST_F(DataBaseFiles, LargeFilesGoOutAndComeBackInPieces)
{
    FileDBRec f = SampleFileDB();
    // With 40000 records the file passes the 2 MiB checked below once a record takes about 53
    // bytes on average. Every third name is Japanese, so that multi-byte text is spread over the
    // whole length.
    f.Data.Count = 40000;
    f.Data.Recs.ReDim(40100);
    for (int k = 0; k < 40000; ++k) {
        f.Data.Recs[k].FID = k;
        f.Data.Recs[k].FileName = (k % 3 ? "IMG_" : "写真_") + std::to_string(k) + ".jpg";
    }
    ASSERT_TRUE(WriteRecordFile(FileDBFile, f));
    const std::string bytes = Slurp(FileDBFile);
    EXPECT_GT(bytes.size(), size_t{2} << 20);
    // EXPECT_TRUE on a comparison rather than EXPECT_EQ, which would print megabytes of binary
    // data on a failure.
    EXPECT_TRUE(bytes == EncodeRecord(f));
    FileDBRec back;
    ASSERT_TRUE(ReadRecordFile(FileDBFile, back));
    EXPECT_TRUE(back == f);
}

TEST_F(DataBaseFiles, UnreadableFilesLeaveTheRecord)
{
    const FileDBRec sample = SampleFileDB();
    const std::string good = EncodeRecord(sample);
    struct Case {
        const char* what;
        bool exists;
        std::string bytes;
    };
    const Case cases[] = {
        {"missing", false, ""},
        {"empty", true, ""},
        {"cut in the middle", true, good.substr(0, good.size() / 2)},
        {"head only", true, good.substr(0, 8)},
    };
    for (const auto& c : cases) {
        // Takes away the file of the previous case. Removing a path that does not exist is no
        // error, so the first pass needs no special treatment.
        fs::remove(platform::HostPath(FileDBFile));
        if (c.exists) Spit(FileDBFile, c.bytes);
        // Refilled for each case: a reader that stored fields before it noticed the damage would
        // be caught by the comparison below.
        FileDBRec rec = sample;
        EXPECT_FALSE(ReadRecordFile(FileDBFile, rec)) << c.what;
        EXPECT_TRUE(rec == sample) << c.what;
    }
    // A main file shorter than its head, or garbled after a good head.
    DataBaseRec keep = SampleDataBase();
    for (const std::string& b : {std::string("KVSY\x00\x01", 6), std::string("KVSY\x00\x01\x05\x00garbage", 15),
                                 std::string("KVSY\x00\x01\x04\x09\x01", 9)}) {
        Spit(DataBaseFile, b);
        EXPECT_FALSE(ReadRecordFile(DataBaseFile, keep));
        EXPECT_TRUE(keep == SampleDataBase());
    }
    // A folder where the file should be.
    fs::create_directories(platform::HostPath(PicInfoDBFile));
    PicInfoDBRec p = SamplePicInfoDB();
    EXPECT_FALSE(ReadRecordFile(PicInfoDBFile, p));
    EXPECT_TRUE(p == SamplePicInfoDB());
}

TEST_F(DataBaseFiles, FailedWriteKeepsTheOldFile)
{
    const FileDBRec sample = SampleFileDB();
    ASSERT_TRUE(WriteRecordFile(FileDBFile, sample));
    const std::string before = Slurp(FileDBFile);

    // The disk refuses the write part-way: a file-size limit below the record's size.
    FileDBRec bigger = sample;
    // A name of 3000 bytes cannot fit under the limit of 1024 bytes, so the write has to fail
    // after it has begun.
    bigger.Data.Recs[0].FileName = std::string(3000, 'n');
    // Starts as true, so that the check also fails if the lambda is not run.
    bool wrote = true;
    kavrel_test::WithFileSizeLimit([&] { wrote = WriteRecordFile(FileDBFile, bigger); }, 1024);
    EXPECT_FALSE(wrote);
    EXPECT_EQ(Slurp(FileDBFile), before);

    // A folder that does not exist, and a path off the mapped drives.
    EXPECT_FALSE(WriteRecordFile(DataBasePath + "nope\\KavrelF.dat", sample));
    // A bare name has no drive letter, so there is no host path to write to.
    EXPECT_FALSE(WriteRecordFile("KavrelF.dat", sample));
    // No temporary (a hidden name) is left in the folder.
    for (const auto& e : fs::directory_iterator(home_ / "DataBase"))
        EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
}

TEST(DataBaseRecords, ConvertIntoTheGlobalRecordKeepsItsOtherFields)
{
    // These tests share the global record, so this one starts from an empty record and leaves an
    // empty one behind.
    DataBase = DataBaseRec{};
    DataBase.FolderListPos = "";
    DataBase.RsvTexts[0] = "keep";
    OldDataBaseRec old;
    old.Programs.Count = 1;
    // One record and no spare slot: the array has to grow to two slots in the conversion.
    old.Programs.Recs.ReDim(1);
    old.Programs.Recs[0].ProgTitle = "（ビュアー）";
    ConvertOldDataBase(old);
    EXPECT_EQ(DataBase.RsvTexts[0], "keep");
    ASSERT_EQ(DataBase.Programs.Recs.Size(), 2u);
    EXPECT_EQ(DataBase.Programs.Recs[0].ProgTitle, "（ビュアー）");
    // Tables with count 0 get their one spare slot, a never-sized one included.
    EXPECT_EQ(DataBase.Volumes.Recs.Size(), 1u);
    EXPECT_TRUE(DataBase.Volumes.Recs.Sized);
    DataBase = DataBaseRec{};
}
