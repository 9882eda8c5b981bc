/*
 * Exercises how drives are recognised as volumes, whether a volume is present, the identification
 * file written to media without a serial, and the store of disc icons. A test maps MediaDrive
 * objects as fake drives, calls AddVolume or a lower function, and checks the returned ID, the
 * global volume table and the files left on the drive. Clock, message box, file table and icon
 * renderer are replaceable services, so time and user answers are scripted. The table, the caches
 * and those services are global, so the fixture sets them up before each test and puts them back
 * afterwards. Swapping a medium is written as a change of Facts() followed by Map().
 */
#include "modVolumeCtrl.h"
#include "modFileListCtrl.h"

#include "Dib.h"
#include "DriveTable.h"
#include "HostFile.h"
#include "LibraryBinding.h"
#include "SystemServices.h"
#include "VolumeSeams.h"
#include "VolumeTestSupport.h"
#include "clsLogCtrl.h"
#include "modDataBase.h"
#include "modDriveCtrl.h"
#include "modSettings.h"
#include "modStdLib.h"
#include "modVolume.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using platform::DriveType;
using platform::MsgBoxResult;

namespace {

// The identification file test computes its expected date from this moment, so a change here must
// be carried over there.
const QDateTime kStart(QDate(2024, 5, 6), QTime(7, 8, 9));

// Every test starts with an empty volume table, empty caches, VolumeMode 0, a fake clock, a
// scripted message box, the stand-in seams and a data folder of its own.
class Volumes : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::optional<std::string> root = platform::host::GetEnv("KAVREL_TEST_ROOT");
        ASSERT_TRUE(root);
        home_ = *root + "/volumes-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(home_);
        savedHome_ = platform::host::GetEnv("KAVREL_HOME").value_or("");
        // Has to come before SetDataBasePath, so that the data path is taken from this test's own
        // folder. The folder name holds the test name, which keeps the store files of different
        // tests apart.
        platform::host::SetEnv("KAVREL_HOME", home_);
        SetDataBasePath();
        DataBase.Volumes = Table<VolumeRec>{};
        ClearVolumeCaches();
        Settings.VolumeMode = 0;
        oldClock_ = platform::SetClock(&clock_);
        oldBox_ = platform::SetMessageBoxService(&box_);
        platform::SetKavrelLibraryFolder(KAVREL_BIN_DIR);
        platform::DriveTable::Instance().ResetProbeCounts();
    }
    void TearDown() override
    {
        // Both services are members of this fixture and die with it, so a saved pointer that turns
        // out to be the fixture's own object is replaced by null and not put back.
        platform::SetClock(oldClock_ == &clock_ ? nullptr : oldClock_);
        platform::SetMessageBoxService(oldBox_ == &box_ ? nullptr : oldBox_);
        // Tests install a file table or a renderer that is a local variable, already destroyed by
        // now; null drops the dangling pointer before the next test runs.
        SetVolumeFileTable(nullptr);
        SetDriveIconRenderer(nullptr);
        DataBase.Volumes = Table<VolumeRec>{};
        platform::host::SetEnv("KAVREL_HOME", savedHome_);
    }

    // The volume must be registered, as VolumeIndex gives -1 otherwise. The reference points into
    // the table, so it should not be held across an AddVolume, which can grow and move the
    // records.
    const VolumeRec& Rec(int32_t vid) const { return DataBase.Volumes.Recs[VolumeIndex(vid)]; }
    // Counts since the last ResetProbeCounts. AddVolume probes the drive too, so tests reset the
    // counts after registering and before measuring.
    uint64_t Probes(char letter) const { return platform::DriveTable::Instance().ProbeCount(letter); }

    std::string home_;
    std::string savedHome_;
    platform::FakeClock clock_{kStart};
    platform::ScriptedMessageBox box_;
    platform::Clock* oldClock_ = nullptr;
    platform::MessageBoxService* oldBox_ = nullptr;
};

VolumeRec MakeRec(int32_t type, int32_t serial, std::string root, std::string label = "")
{
    VolumeRec r;
    // Leaves the VID at -1, which marks a free element. A record put in the table this way is not
    // found by ID until a test gives it one.
    InitVolumeRec(r);
    r.DriveType = type;
    r.Serial = serial;
    r.Root = std::move(root);
    r.Label = std::move(label);
    return r;
}

// The 32-bit little-endian value at an offset.
int32_t Le32(const std::string& bytes, size_t at)
{
    uint32_t v = 0;
    // Goes from the highest byte down: 78 56 34 12 gives 0x12345678. The cast to uint8_t keeps a
    // byte of 0x80 or more from being sign-extended over the bits already gathered.
    for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<uint8_t>(bytes[at + k]);
    return static_cast<int32_t>(v);
}

// ---------------------------------------------------------------- drives and volume facts

TEST_F(Volumes, DriveListInLetterOrderAndDriveTypes)
{
    MediaDrive q('Q', DriveType::CdRom, "DISC", 0x11112222);
    MediaDrive t('T', DriveType::Removable, "CARD", 0x33334444);
    // Filled beforehand to show that the call replaces the list and does not append to it: the
    // count equals the size and C: comes first.
    std::vector<std::string> roots = {"left", "over"};
    const int32_t n = GetDriveList(roots);
    ASSERT_EQ(n, static_cast<int32_t>(roots.size()));
    // The machine may have drives of its own; ours are there, in letter order, after C:.
    EXPECT_EQ(roots.front(), "C:\\");
    EXPECT_TRUE(std::is_sorted(roots.begin(), roots.end()));
    EXPECT_NE(std::find(roots.begin(), roots.end(), "Q:\\"), roots.end());
    EXPECT_NE(std::find(roots.begin(), roots.end(), "T:\\"), roots.end());
    for (const auto& r : roots) EXPECT_EQ(r.size(), 3u);

    struct Case { const char* path; int32_t type; };
    const Case cases[] = {
        {"T:\\Photos", 2}, {"t:\\", 2}, {"Q:\\", 5}, {"C:\\tmp", 3}, {"R:\\x", 1}, {"\\\\srv\\share\\x", 1}, {"plain", 1},
    };
    // A mapped letter gives its own type in either case, here 2 for the removable T: and 5 for the
    // disc drive Q:. An unmapped letter, a share and a path without a drive all give 1.
    for (const auto& c : cases) EXPECT_EQ(GetPathDriveType(c.path), c.type) << c.path;
}

TEST_F(Volumes, VolumeInfoOfMappedUnmappedAndEmptyDrives)
{
    MediaDrive t('T', DriveType::Removable, "", 0x9ABCDEF0);
    VolumeInfoRec info;
    ASSERT_EQ(GetVolumeInfo(info, "T:\\"), 0);
    EXPECT_EQ(info.Label, "");
    // Serials are held as signed 32-bit numbers: 0x9ABCDEF0 is 2596069104, and less 2^32 that is
    // -1698898192.
    EXPECT_EQ(info.Serial, -1698898192);
    EXPECT_EQ(info.FileSystem, "vfat");
    EXPECT_EQ(info.MaxNameLength, 255);

    VolumeInfoRec untouched;
    untouched.Label = "KEEP";
    untouched.Serial = 7;
    // Filled with known values, because a failed query must leave the caller's record as it was.
    VolumeInfoRec r = untouched;
    EXPECT_EQ(GetVolumeInfo(r, "R:\\"), -1);
    EXPECT_EQ(r.Label, "KEEP");
    EXPECT_EQ(r.Serial, 7);

    // A drive whose root folder is gone is not asked about its volume at all.
    fs::remove_all(t.Host());
    platform::DriveTable::Instance().ResetProbeCounts();
    EXPECT_EQ(GetVolumeInfo(r, "T:\\"), -1);
    EXPECT_EQ(r.Label, "KEEP");
    EXPECT_EQ(Probes('T'), 0u);
}

// ---------------------------------------------------------------- recognition

TEST_F(Volumes, MatchVolumeTable)
{
    // The result has three levels: 1 is a sure match, 0 a weak one resting on root and label
    // alone, -1 none. Removable media go by serial, where 0x12345678 also equals its byte reverse
    // 0x78563412, and the root plays no part once a serial is there. Fixed disks and shares go by
    // root even if the serials differ. A disc drive with serial -1 also goes by root. Different
    // types never match.
    struct Case { VolumeRec a, b; int32_t want; const char* what; };
    const Case cases[] = {
        {MakeRec(2, 0x12345678, "A:"), MakeRec(2, 0x78563412, "B:"), 1, "byte-reversed serial"},
        {MakeRec(2, 0x12345678, "A:"), MakeRec(2, 0x12345678, "B:"), 1, "same serial, other drive"},
        {MakeRec(2, 0x12345678, "A:"), MakeRec(2, 0x12345679, "A:"), -1, "other serial"},
        {MakeRec(2, 0, "A:", "X"), MakeRec(2, 0, "A:", "X"), 0, "no serial, same root and label"},
        {MakeRec(2, 0, "A:", "X"), MakeRec(2, 0, "A:", "Y"), -1, "no serial, other label"},
        {MakeRec(2, 0, "A:", "X"), MakeRec(2, 0, "B:", "X"), -1, "no serial, other root"},
        {MakeRec(5, -1, "Q:"), MakeRec(5, -1, "Q:"), 1, "unread disc drive, same root"},
        {MakeRec(5, -1, "Q:"), MakeRec(5, -1, "R:"), -1, "unread disc drive, other root"},
        {MakeRec(6, 0, "R:", "RAM"), MakeRec(6, 0, "R:", "RAM"), 0, "RAM disk without serial"},
        {MakeRec(3, 1, "D:"), MakeRec(3, 2, "D:"), 1, "fixed by root"},
        {MakeRec(4, 1, "\\\\s\\x"), MakeRec(4, 1, "\\\\s\\y"), -1, "shares by root"},
        {MakeRec(2, 5, "D:"), MakeRec(3, 5, "D:"), -1, "different types"},
    };
    for (const auto& c : cases) EXPECT_EQ(MatchVolume(c.a, c.b), c.want) << c.what;
}

TEST_F(Volumes, FirstVolumeAndAMediumThatMovesToAnotherDrive)
{
    {
        // The inner block ends the life of this drive, so the medium is gone from A: before the
        // same serial turns up in B:.
        MediaDrive a('A', DriveType::Removable, "PHOTOS", 0x1234ABCD);
        EXPECT_EQ(AddVolume("A:\\dcim\\x.jpg"), 0);
        EXPECT_EQ(DataBase.Volumes.Count, 1);
        // One volume but two elements: the table keeps a blank spare element behind the used ones,
        // so loops must stop at Count and not at the size.
        EXPECT_EQ(DataBase.Volumes.Recs.Size(), 2u);
        EXPECT_EQ(DataBase.Volumes.Recs[1], VolumeRec{});
        const VolumeRec& r = Rec(0);
        EXPECT_EQ(r.DriveType, 2);
        EXPECT_EQ(r.Serial, 0x1234ABCD);
        EXPECT_EQ(r.Root, "A:");
        EXPECT_EQ(r.Label, "PHOTOS");
        EXPECT_EQ(r.FileSystem, "vfat");
        // The product is 10,000,000,000, beyond 32 bits, hence the LL on the first factor.
        EXPECT_EQ(r.DiskSize, 1'000'000LL * 10000);
        EXPECT_EQ(r.IconFID, -1);
        EXPECT_EQ(r.IconSlot, 0);
        EXPECT_EQ(AddVolume("A:\\"), 0);
        EXPECT_EQ(DataBase.Volumes.Count, 1);
    }
    MediaDrive b('B', DriveType::Removable, "PHOTOS", 0x1234ABCD);
    SetVolumeTitle(0, "旅行");
    // The serial alone identifies the medium, so the record stays the same one: its root moves to
    // B: while the title given by the user survives.
    EXPECT_EQ(AddVolume("B:\\dcim"), 0);
    EXPECT_EQ(GetVolumeRoot(0), "B:");
    EXPECT_EQ(GetVolumeTitle(0), "旅行");
    EXPECT_EQ(DataBase.Volumes.Count, 1);

    // Another medium in the same drive is a volume of its own.
    b.Facts().serial = 0x55556666;
    b.Map();
    EXPECT_EQ(AddVolume("B:\\"), 1);
    EXPECT_EQ(DataBase.Volumes.Count, 2);
    EXPECT_EQ(DataBase.Volumes.Recs.Size(), 3u);
}

TEST_F(Volumes, RootsKeepTheLetterUpperCased)
{
    MediaDrive x('X', DriveType::Fixed, "DATA", 0x10);
    EXPECT_EQ(AddVolume("X:\\a"), 0);
    // The letter is folded to upper case before the lookup, otherwise x: and X: would become two
    // volumes.
    EXPECT_EQ(AddVolume("x:\\a"), 0);
    EXPECT_EQ(GetVolumeRoot(0), "X:");
    EXPECT_EQ(DataBase.Volumes.Count, 1);
    EXPECT_EQ(AddVolume("no root"), -1);
    EXPECT_EQ(AddVolume(""), -1);
}

TEST_F(Volumes, MediumWithoutSerialIsFoundByRootAndLabelWhenNoFileIsMade)
{
    MediaDrive t('T', DriveType::Removable, "CARD", 0);
    EXPECT_EQ(AddVolume("T:\\"), 0);
    EXPECT_EQ(Rec(0).Serial, 0);
    // With no serial the match is just the weak one, and VolumeMode 0 accepts it without asking to
    // write a file.
    EXPECT_EQ(AddVolume("T:\\a"), 0);
    EXPECT_TRUE(box_.Calls().empty());
    EXPECT_FALSE(t.Exists("kvserial.dat"));
    // Another label in the same drive is another medium.
    t.Facts().label = "OTHER";
    t.Map();
    EXPECT_EQ(AddVolume("T:\\"), 1);
}

TEST_F(Volumes, IdentificationFileGivesANewVolumeEvenBesideAWeakCandidate)
{
    MediaDrive t('T', DriveType::Removable, "CARD", 0);
    EXPECT_EQ(AddVolume("T:\\"), 0);
    // Mode 1 changes the outcome for the very same medium. The weak match with volume 0 is no
    // longer enough, so the user is asked, a file with a fresh serial is written, and that serial
    // matches no record. The result is volume 1, while volume 0 keeps its serial 0.
    Settings.VolumeMode = 1;
    box_.Answer(platform::vbYes);
    EXPECT_EQ(AddVolume("T:\\"), 1);
    ASSERT_EQ(box_.Calls().size(), 1u);
    const std::string file = t.Get("kvserial.dat");
    ASSERT_EQ(file.size(), 32u);
    // The serial sits at offset 16 of the 32-byte file, and the record must carry the same number,
    // or the file could not find the volume again.
    EXPECT_EQ(Rec(1).Serial, Le32(file, 16));
    EXPECT_EQ(Rec(0).Serial, 0);
    // From now on the file recognises the medium, in any drive, without a question.
    EXPECT_EQ(AddVolume("T:\\x"), 1);
    EXPECT_EQ(box_.Calls().size(), 1u);
}

TEST_F(Volumes, UnreadableDriveIsAVolumeOfItsOwnFoundAgainByRoot)
{
    MediaDrive q('Q', DriveType::CdRom, "DISC", 0x77);
    fs::remove_all(q.Host()); // the drive is there, its medium is not readable
    EXPECT_EQ(AddVolume("Q:\\"), 0);
    // Serial -1 marks a medium that could not be read, distinct from 0 for one that has no serial.
    // For a disc drive it switches matching to the root, which is why the second AddVolume finds
    // volume 0 again.
    EXPECT_EQ(Rec(0).Serial, -1);
    EXPECT_EQ(Rec(0).Label, "");
    EXPECT_EQ(Rec(0).DiskSize, 0);
    EXPECT_EQ(AddVolume("Q:\\x"), 0);
}

TEST_F(Volumes, NewVolumesAreLogged)
{
    MediaDrive logDrive('L', DriveType::Fixed, "LOG", 0x99);
    RunLog().LogStart(logDrive.Win("Kavrel.log"), 3, 100);
    {
        MediaDrive a('A', DriveType::Removable, "PHOTOS", 0x1234ABCD);
        EXPECT_EQ(AddVolume("A:\\"), 0);
        AddVolume("A:\\"); // found again: no new line
    }
    // The block above has ended, so A: is no longer mapped. The drive now has type 1 and serial
    // -1, which the log prints as FFFFFFFF; the type differs from that of volume 0, so a second
    // volume is registered.
    EXPECT_EQ(AddVolume("A:\\"), 1); // an empty drive
    RunLog().LogEnd();
    const std::string log = ReadTextFile(logDrive.Win("Kavrel.log"), "");
    EXPECT_NE(log.find("新規ドライブの認識 ID:0 SNO:1234ABCD Label:PHOTOS Name:A: Type:2 I:-1\r\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("新規ドライブの認識 ID:1 SNO:FFFFFFFF Label: Name:A: Type:1 I:-1\r\n"), std::string::npos) << log;
    size_t lines = 0;
    // Stepping p one past the start of a hit keeps the search from finding it again. Three
    // AddVolume calls on A: must give two lines.
    for (size_t p = 0; (p = log.find("新規ドライブの認識", p)) != std::string::npos; ++p) ++lines;
    EXPECT_EQ(lines, 2u);
}

// ---------------------------------------------------------------- presence

TEST_F(Volumes, OnlineCacheRenewsOnUseAndProbesAfterTenSeconds)
{
    MediaDrive t('T', DriveType::Removable, "CARD", 0xCAFE);
    ASSERT_EQ(AddVolume("T:\\"), 0);
    platform::DriveTable::Instance().ResetProbeCounts();

    // In seconds from here: probe at 0, hits at 9 and 18, probe at 28 because the entry is then
    // exactly 10 old, forced probe still at 28, hit at 29, and probe at 24 after the clock is set
    // back. That makes four probes.
    EXPECT_TRUE(IsVolumeOnline(0, true));
    EXPECT_EQ(Probes('T'), 1u);
    clock_.Advance(9000);
    EXPECT_TRUE(IsVolumeOnline(0, true)); // a hit, which renews the entry
    EXPECT_EQ(Probes('T'), 1u);
    clock_.Advance(9000); // 18 s after the probe, 9 s after the last use
    EXPECT_TRUE(IsVolumeOnline(0, true));
    EXPECT_EQ(Probes('T'), 1u);
    clock_.Advance(10000);
    EXPECT_TRUE(IsVolumeOnline(0, true));
    EXPECT_EQ(Probes('T'), 2u);

    // Without the cache the drive is tested again, and the new answer is cached.
    t.Facts().serial = 0xBEEF; // another medium
    t.Map();
    EXPECT_TRUE(IsVolumeOnline(0, true)); // still the cached answer
    // Skipping the cache applies to reading it, not to writing it: the false found here replaces
    // the cached true, and the next cached call returns it.
    EXPECT_FALSE(IsVolumeOnline(0, false));
    EXPECT_EQ(Probes('T'), 3u);
    clock_.Advance(1000);
    EXPECT_FALSE(IsVolumeOnline(0, true));
    EXPECT_EQ(Probes('T'), 3u);
    EXPECT_FALSE(IsVolumeOnline(7, false)); // not registered

    // An answer from the future (the clock was set back) is not reused.
    clock_.Advance(-5000);
    EXPECT_FALSE(IsVolumeOnline(0, true));
    EXPECT_EQ(Probes('T'), 4u);
}

TEST_F(Volumes, FixedDiskIsOnlineWhileItsRootExists)
{
    MediaDrive d('W', DriveType::Fixed, "DATA", 0x44);
    ASSERT_EQ(AddVolume("W:\\"), 0);
    d.Facts().serial = 0x45; // a fixed disk is known by its root alone
    d.Map();
    EXPECT_TRUE(IsVolumeOnline(0, false));
    // The changed serial did not matter, but a missing root does: once the drive is unmapped the
    // volume is offline.
    d.Unmap();
    EXPECT_FALSE(IsVolumeOnline(0, false));
}

TEST_F(Volumes, NegativeFolderTestsAreReusedForThreeSecondsPositiveOnesNever)
{
    MediaDrive t('T', DriveType::Removable, "CARD", 0xCAFE);
    ASSERT_EQ(AddVolume("T:\\"), 0);
    const std::string host = t.Host();
    ASSERT_EQ(platform::host::Rename(host, host + ".out"), 0); // the medium is taken out
    // Passing false skips the cache of volume answers, but the folder test beneath it has its own
    // short memory and stores a negative result here. At 2 s that result still hides the returned
    // medium; at 3 s the folder is tested again.
    EXPECT_FALSE(IsVolumeOnline(0, false));
    ASSERT_EQ(platform::host::Rename(host + ".out", host), 0); // and put back
    clock_.Advance(2000);
    EXPECT_FALSE(IsVolumeOnline(0, false)); // the negative folder test of 2 s ago
    clock_.Advance(1000);
    EXPECT_TRUE(IsVolumeOnline(0, false));
    platform::DriveTable::Instance().ResetProbeCounts();
    EXPECT_TRUE(IsVolumeOnline(0, false)); // a positive folder test is never reused
    EXPECT_EQ(Probes('T'), 1u);

    EXPECT_FALSE(IsDirExistCache("T:\\none\\", true));
    t.Put("none", "");
    fs::remove(t.Host("none"));
    fs::create_directories(t.Host("none"));
    // The clock has not moved since the first negative answer, so that answer is reused although
    // the folder now exists. The uncached call below finds the folder and clears the stale answer,
    // which the last call shows.
    EXPECT_FALSE(IsDirExistCache("T:\\none\\", true));
    EXPECT_TRUE(IsDirExistCache("T:\\none\\", false));
    EXPECT_TRUE(IsDirExistCache("T:\\none\\", true));
}

TEST_F(Volumes, SixthVolumeEvictsTheOldestCacheEntry)
{
    std::vector<std::unique_ptr<MediaDrive>> drives;
    const char letters[] = "EFGHIJ";
    for (int i = 0; i < 6; ++i) {
        drives.push_back(std::make_unique<MediaDrive>(letters[i], DriveType::Removable, "M", 0x100 + i));
        // Six registrations in order give the IDs 0 to 5, so the index of a letter is also its
        // volume ID below.
        ASSERT_EQ(AddVolume(std::string(1, letters[i]) + ":\\"), i);
    }
    platform::DriveTable::Instance().ResetProbeCounts();
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(IsVolumeOnline(i, true));
        // One second apart, so volume 0 has the oldest entry. The whole loop takes 6 s, less than
        // the 10 s after which an entry expires, so the second probe of E: can come from eviction
        // alone.
        clock_.Advance(1000);
    }
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Probes(letters[i]), 1u) << letters[i];
    EXPECT_TRUE(IsVolumeOnline(1, true)); // still cached
    EXPECT_EQ(Probes('F'), 1u);
    EXPECT_TRUE(IsVolumeOnline(0, true)); // evicted by the sixth
    EXPECT_EQ(Probes('E'), 2u);
}

// ---------------------------------------------------------------- titles and lookups

TEST_F(Volumes, UnregisteredVidsAnswerNothing)
{
    MediaDrive x('X', DriveType::Fixed, "DATA", 0x10);
    ASSERT_EQ(AddVolume("X:\\"), 0);
    // A free element carries VID -1: asking for -1 never finds it.
    DataBase.Volumes.Recs.Items.insert(DataBase.Volumes.Recs.Items.begin(), MakeRec(3, 0, "Y:"));
    // The free element went in at the front and moved X: to index 1. The count must include it, or
    // X: would lie beyond the end of the table.
    DataBase.Volumes.Count = 2;
    EXPECT_EQ(VolumeIndex(-1), -1);
    EXPECT_EQ(VolumeIndex(0), 1);
    // Filled beforehand to show that a failed lookup leaves the caller's record alone.
    VolumeRec out = MakeRec(1, 2, "keep");
    EXPECT_EQ(GetVolume(out, -1), -1);
    EXPECT_EQ(GetVolume(out, 5), -1);
    EXPECT_EQ(out.Root, "keep");
    EXPECT_EQ(GetVolumeRoot(5), "");
    EXPECT_EQ(GetVolumeLabel(-1), "");
    EXPECT_EQ(SetVolumeTitle(5, "t"), "");
    EXPECT_EQ(SetVolumeTitle(-1, "t"), "");
    EXPECT_EQ(DataBase.Volumes.Recs[0].Title, "");
    EXPECT_EQ(RefreshVolume(5), -1);
    // The return value is the title before the change: empty on the first call, then the one just
    // set. An unregistered ID also gives an empty string.
    EXPECT_EQ(SetVolumeTitle(0, "作業"), "");
    EXPECT_EQ(SetVolumeTitle(0, ""), "作業");
    EXPECT_EQ(GetVolumeLabel(0), "DATA");
    ASSERT_EQ(GetVolume(out, 0), 0);
    EXPECT_EQ(out.Root, "X:");
    // The free element is reused by the next registration.
    MediaDrive y('Y', DriveType::Fixed, "MORE", 0x11);
    // The ID and the position are independent: the new volume gets ID 1 but sits in element 0, and
    // the count stays 2.
    EXPECT_EQ(AddVolume("Y:\\"), 1);
    EXPECT_EQ(DataBase.Volumes.Recs[0].VID, 1);
    EXPECT_EQ(DataBase.Volumes.Count, 2);
}

// ---------------------------------------------------------------- identification file

TEST_F(Volumes, IdentificationFileLayoutAndReading)
{
    MediaDrive t('T', DriveType::Removable, "CARD", 0);
    box_.Answer(platform::vbYes);
    const int32_t serial = MakeVolSerialFile("T:");
    // Neither 0 nor -1 can be a generated serial, as they stand for no serial and for an unread
    // medium.
    ASSERT_NE(serial, 0);
    EXPECT_NE(serial, -1);
    ASSERT_EQ(box_.Calls().size(), 1u);
    const auto& call = box_.Calls()[0];
    EXPECT_EQ(call.title, "ドライブ識別ファイルの作成");
    EXPECT_EQ(call.text, "このドライブにはシリアル番号が設定されていません。\r\n"
                         "Kavrel はドライブを正しく認識する為に識別ファイル(" + t.Host("kvserial.dat") + ")を作成します。\r\n"
                         "宜しいですか？");
    EXPECT_EQ(call.style, platform::vbYesNo);

    const std::string bytes = t.Get("kvserial.dat");
    ASSERT_EQ(bytes.size(), 32u);
    // The explicit length is needed because the literal contains zero bytes, at which the string
    // would otherwise end after four characters.
    EXPECT_EQ(bytes.substr(0, 8), std::string("KVVS\x00\x01\x05\x00", 8));
    double when = 0;
    // Bytes 8 to 15 hold the creation time as a double counting days, with the time of day as the
    // fraction: 45418 for the date and 25689 / 86400 for 07:08:09. Copying the bytes avoids
    // reading a double through a misaligned pointer.
    std::memcpy(&when, bytes.data() + 8, 8);
    EXPECT_DOUBLE_EQ(when, 45418.0 + (7 * 3600 + 8 * 60 + 9) / 86400.0); // 2024-05-06 07:08:09
    EXPECT_EQ(Le32(bytes, 16), serial);
    EXPECT_EQ(bytes.substr(20), std::string(12, '\0'));
    struct stat st {};
    ASSERT_EQ(::stat(t.Host("kvserial.dat").c_str(), &st), 0);
    // The file is left without write permission for its owner, so the cases further down remove it
    // before putting their own bytes in its place.
    EXPECT_EQ(st.st_mode & S_IWUSR, 0u);
    EXPECT_EQ(ReadVolSerialFile("T:"), serial);
    EXPECT_EQ(DecodeVolSerial(EncodeVolSerial(1.5, -7)), -7);

    struct Case { std::string bytes; int32_t want; const char* what; };
    std::string other = bytes;
    other[20] = 'x'; // the trailing bytes are not tested
    other[4] = 9;    // nor the version
    // The length must be exactly 32 and the first four bytes must match; version and trailing
    // bytes are ignored. A stored serial of 0 reads the same as no file, so callers have one value
    // to test for.
    const Case cases[] = {
        {bytes.substr(0, 31), 0, "31 bytes"},
        {bytes + '\0', 0, "33 bytes"},
        {"KVVT" + bytes.substr(4), 0, "other magic"},
        {other, serial, "other version and trailing bytes"},
        {EncodeVolSerial(2.0, 0), 0, "serial 0"},
        {"", 0, "empty"},
    };
    for (const auto& c : cases) {
        fs::remove(t.Host("kvserial.dat"));
        t.Put("kvserial.dat", c.bytes);
        EXPECT_EQ(ReadVolSerialFile("T:"), c.want) << c.what;
        // The same bytes go through the decoder directly, so that the file reader and the decoder
        // are held to the same rules.
        EXPECT_EQ(DecodeVolSerial(c.bytes), c.want) << c.what;
    }
    fs::remove(t.Host("kvserial.dat"));
    EXPECT_EQ(ReadVolSerialFile("T:"), 0);
    // A folder bearing the file's name counts as no file and must not raise an error.
    fs::create_directories(t.Host("kvserial.dat"));
    EXPECT_EQ(ReadVolSerialFile("T:"), 0);
}

TEST_F(Volumes, AnsweringNoWritesNothingAndAsksAgain)
{
    MediaDrive t('T', DriveType::Removable, "CARD", 0);
    Settings.VolumeMode = 1;
    // One answer for each of the two AddVolume calls. A refusal is not remembered, so the question
    // comes again, yet both calls end at volume 0 through the weak match on root and label.
    box_.Answer(platform::vbNo);
    box_.Answer(platform::vbNo);
    EXPECT_EQ(AddVolume("T:\\"), 0);
    EXPECT_FALSE(t.Exists("kvserial.dat"));
    EXPECT_EQ(Rec(0).Serial, 0);
    EXPECT_EQ(AddVolume("T:\\"), 0);
    EXPECT_EQ(box_.Calls().size(), 2u);
    EXPECT_FALSE(t.Exists("kvserial.dat"));

    // A rejected file is replaced; with No it is gone, as the question says nothing of it.
    t.Put("kvserial.dat", "not ours");
    box_.Answer(platform::vbNo);
    // The unacceptable file is removed before the question is put, so it is gone even though the
    // answer is No.
    EXPECT_EQ(MakeVolSerialFile("T:"), 0);
    EXPECT_FALSE(t.Exists("kvserial.dat"));
    // No root folder: no question.
    EXPECT_EQ(MakeVolSerialFile("R:"), 0);
    EXPECT_EQ(box_.Calls().size(), 3u);
}

TEST_F(Volumes, WriteProtectedMediumAsksUntilCancel)
{
    MediaDrive t('T', DriveType::Removable, "CARD", 0);
    t.Facts().readOnly = true;
    t.Map();
    // Yes answers the question whether to create the file. Each OK makes another attempt, which
    // finds the drive still protected and asks again, and Cancel ends the loop with serial 0.
    for (auto a : {platform::vbYes, platform::vbOK, platform::vbOK, platform::vbCancel}) box_.Answer(a);
    EXPECT_EQ(MakeVolSerialFile("T:"), 0);
    ASSERT_EQ(box_.Calls().size(), 4u);
    // Call 0 is the question about creating the file, so the protect messages start at 1.
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(box_.Calls()[i].text, "メディアが書き込み禁止になっています。\r\n"
                                        "プロテクトを解除してから [OK] を選択して下さい。");
        EXPECT_EQ(box_.Calls()[i].style, platform::vbOKCancel);
        EXPECT_EQ(box_.Calls()[i].title, "ドライブ識別ファイルの作成");
    }
    EXPECT_FALSE(t.Exists("kvserial.dat"));
}

// The user removes the protection while the second protect message is up.
class UnprotectOnSecondAsk : public platform::MessageBoxService {
public:
    explicit UnprotectOnSecondAsk(MediaDrive& drive) : drive_(drive) {}
    MsgBoxResult Show(const std::string&, int32_t style, const std::string&) override
    {
        ++shown;
        // The low three bits of the style hold the set of buttons. Yes/No identifies the question
        // about creating the file; the other message is the one about write protection.
        if ((style & 7) == platform::vbYesNo) return platform::vbYes;
        // The drive becomes writable before OK is returned, so the attempt that follows this
        // answer is the first that can succeed.
        if (++protects == 2) {
            drive_.Facts().readOnly = false;
            drive_.Map();
        }
        return platform::vbOK;
    }
    int shown = 0;
    int protects = 0;

private:
    MediaDrive& drive_;
};

TEST_F(Volumes, ProtectionRemovedThenFileIsWritten)
{
    MediaDrive t('T', DriveType::Removable, "CARD", 0);
    t.Facts().readOnly = true;
    t.Map();
    UnprotectOnSecondAsk user(t);
    platform::SetMessageBoxService(&user);
    const int32_t serial = MakeVolSerialFile("T:");
    // Puts the fixture's box back before the local one goes out of scope, so the service pointer
    // does not outlive its object.
    platform::SetMessageBoxService(&box_);
    EXPECT_NE(serial, 0);
    EXPECT_EQ(user.protects, 2);
    EXPECT_EQ(ReadVolSerialFile("T:"), serial);
}

TEST_F(Volumes, UnreadableIdentificationFileIsNeitherDeletedNorReplaced)
{
    MediaDrive t('T', DriveType::Removable, "CARD", 0, /*open=*/true);
    t.Put("kvserial.dat", EncodeVolSerial(1.0, 0x2468));
    ::chmod(t.Host("kvserial.dat").c_str(), 0);
    box_.Answer(platform::vbYes);
    // Starting values that neither call should return, so a call that did not run cannot pass as
    // the expected 0.
    int32_t read = -5, made = -5;
    // Mode 0 does not stop a process running as root from reading a file, so both calls are made
    // without that privilege.
    AsUnprivileged([&] {
        read = ReadVolSerialFile("T:");
        made = MakeVolSerialFile("T:");
    });
    EXPECT_EQ(read, 0);
    EXPECT_EQ(made, 0);
    // The file exists but cannot be read, which is not the same as a rejected one: no question is
    // asked, the waiting Yes stays unused, and the stored serial is still there afterwards.
    EXPECT_TRUE(box_.Calls().empty());
    EXPECT_EQ(DecodeVolSerial(t.Get("kvserial.dat")), 0x2468);
}

TEST_F(Volumes, NewSerialsAvoidTheTableAndTheirByteReverses)
{
    const double when = 45418.25;
    const int32_t first = NewVolSerial(when);
    EXPECT_EQ(NewVolSerial(when), first); // the draw follows from the time
    EXPECT_NE(first, 0);
    EXPECT_NE(first, -1);
    // Swaps the four bytes, 0x12345678 to 0x78563412. MatchVolume treats such a pair as the same
    // medium, so a new serial must avoid the reverse of a registered one as well. The work is done
    // unsigned so that the right shifts bring in zeros.
    const auto reversed = [](int32_t v) {
        const auto u = static_cast<uint32_t>(v);
        return static_cast<int32_t>((u >> 24) | ((u >> 8) & 0xFF00u) | ((u << 8) & 0xFF0000u) | (u << 24));
    };
    DataBase.Volumes.Recs.ReDim(3);
    DataBase.Volumes.Count = 2;
    DataBase.Volumes.Recs[0] = MakeRec(2, first, "A:");
    // The time is the same, so the first draw is again the number now in the table; the result
    // differs because taken numbers are passed over.
    const int32_t second = NewVolSerial(when);
    EXPECT_NE(second, first);
    // The table now holds the reverse of the first number, which must rule out the first number
    // itself, and the second number as it stands.
    DataBase.Volumes.Recs[0] = MakeRec(2, reversed(first), "A:");
    DataBase.Volumes.Recs[1] = MakeRec(2, second, "B:");
    const int32_t third = NewVolSerial(when);
    EXPECT_NE(third, first);
    EXPECT_NE(third, second);
    EXPECT_NE(third, reversed(second));
}

// ---------------------------------------------------------------- AutoRun.inf

TEST_F(Volumes, AutoRunIconLines)
{
    MediaDrive q('Q', DriveType::CdRom, "DISC", 0x51);
    // The names cover the traps of the icon line: a comma inside a name, a blank that needs
    // quotes, and capitals on the disc that the text writes in lower case.
    for (const char* f : {"disc.ico", "disc.ico,2", "my disc.ico", "second.ico", "UPPER.ICO"}) q.Put(f, "icon");
    fs::create_directories(q.Host("Icons"));
    q.Put("Icons/Deep.ico", "icon");
    struct Case { std::string text; std::string path; int32_t index; const char* what; };
    // The key must be followed directly by the equals sign, and an icon line counts from [autorun]
    // onwards, in later sections too. A blank separates the name from the index. A line whose file
    // is missing is skipped: missing.ico followed by "second.ico 3" gives second.ico with index 3.
    // An index that is not numeric or too large becomes 0 without losing the icon. The returned
    // path has the spelling found on the disc.
    const Case cases[] = {
        {"[autorun]\r\nopen=setup.exe\r\nicon=disc.ico\r\n", "Q:\\disc.ico", 0, "plain"},
        {"[autorun]\r\nICON = x\r\n", "", 0, "blank before the equals sign"},
        {"[AutoRun]\r\n  Icon=disc.ico 2  \r\n", "Q:\\disc.ico", 2, "index after a blank"},
        {"[autorun]\r\nicon=disc.ico,2\r\n", "Q:\\disc.ico,2", 0, "comma is part of the name"},
        {"[autorun]\r\nicon=\"my disc.ico\" 1\r\n", "Q:\\my disc.ico", 1, "quoted name"},
        {"[autorun]\r\nicon=missing.ico\r\nicon=second.ico 3\r\n", "Q:\\second.ico", 3, "missing file, next line"},
        {"[autorun]\r\nopen=a\r\n[other]\r\nicon=second.ico\r\n", "Q:\\second.ico", 0, "later section"},
        {"[autorun]\nicon=disc.ico\n", "Q:\\disc.ico", 0, "LF-only text"},
        {"[autorun]\ricon=disc.ico\r\n", "Q:\\disc.ico", 0, "lone CR before a CR LF"},
        {"[autorun]\r\nicon=missing.ico\r\ricon=second.ico 3\nopen=x\r\n", "Q:\\second.ico", 3, "mixed line ends"},
        {"[autorun]\r\nicon=disc.ico\n\r", "Q:\\disc.ico", 0, "LF CR is two line ends"},
        {"icon=disc.ico\r\n", "", 0, "no [autorun]"},
        {"icon=disc.ico\r\n[autorun]\r\n", "", 0, "icon line before [autorun]"},
        {"[autorun]\ricon=disc.ico\r", "Q:\\disc.ico", 0, "lone CR"},
        {"[autorun]\r\nicon=\\disc.ico\r\n", "Q:\\disc.ico", 0, "leading backslash"},
        {"[autorun]\r\nicon=disc.ico x\r\n", "Q:\\disc.ico", 0, "index not numeric"},
        {"[autorun]\r\nicon=upper.ico\r\n", "Q:\\UPPER.ICO", 0, "name in another ASCII case"},
        {"[autorun]\r\nicon=icons\\deep.ico\r\n", "Q:\\Icons\\Deep.ico", 0, "folder in another ASCII case"},
        {"[autorun]\r\nicon=disc.ico 99999999999\r\n", "Q:\\disc.ico", 0, "index out of range"},
        {"[autorun]\r\nicon=icons\\\r\n", "", 0, "a folder is no icon file"},
        {"[autorun]\r\nicon=icons\r\n", "", 0, "a folder without the backslash neither"},
    };
    for (const auto& c : cases) {
        q.Put("AutoRun.inf", c.text);
        // Set to a value no case expects, so the check shows that the index is written even when
        // no icon is found.
        int32_t index = -9;
        EXPECT_EQ(GetAutoRunIcon("Q:", index), c.path) << c.what;
        EXPECT_EQ(index, c.index) << c.what;
    }
    // iso9660 shows the file in lower case.
    fs::remove(q.Host("AutoRun.inf"));
    q.Put("autorun.inf", "[autorun]\r\nicon=disc.ico 4\r\n");
    int32_t index = 0;
    EXPECT_EQ(GetAutoRunIcon("Q:", index), "Q:\\disc.ico");
    EXPECT_EQ(index, 4);
    fs::remove(q.Host("autorun.inf"));
    // Without the file the path is empty and the index goes back to 0, although it still held 4
    // from the call before.
    EXPECT_EQ(GetAutoRunIcon("Q:", index), "");
    EXPECT_EQ(index, 0);
}

// Files that once made the scan's work grow with the square of their size: each is scanned
// in one pass, with each folder of the disc listed once.
TEST_F(Volumes, AutoRunLargeFilesFindTheirIcon)
{
    MediaDrive q('Q', DriveType::CdRom, "DISC", 0x51);
    q.Put("a.ico", "icon");
    for (int i = 0; i < 1000; ++i) q.Put("entry" + std::to_string(i) + ".txt", "x");
    // The lone CRs make tens of thousands of empty lines between the section and its icon line.
    std::string text = "[autorun]" + std::string(50000, '\r') + "icon=a.ico\r\n";
    q.Put("AutoRun.inf", text);
    int32_t index = -1;
    EXPECT_EQ(GetAutoRunIcon("Q:", index), "Q:\\a.ico") << "50,000 lone CRs before a CR LF";
    text = "[autorun]\r\n";
    for (int i = 0; i < 5000; ++i) text += "icon=missing" + std::to_string(i) + ".ico\r\n";
    // Written in capitals, so the last line succeeds just through the lookup that ignores case,
    // after 5,000 names that are not on the disc.
    q.Put("AutoRun.inf", text + "icon=A.ICO 7\r\n");
    EXPECT_EQ(GetAutoRunIcon("Q:", index), "Q:\\a.ico") << "5,000 missing icons before it";
    EXPECT_EQ(index, 7);
}

// ---------------------------------------------------------------- drive icon store

class FailingRenderer : public IDriveIconRenderer {
public:
    // Returns 0, where a successful extraction returns 1, and leaves both handles untouched.
    int32_t ExtractSmallIconDib(DibHandle&, DibHandle&, const std::string&, int32_t) override { return 0; }
};

std::string StandInSlotBytes()
{
    DibHandle image = 0, mask = 0;
    StandInDriveIconRenderer r;
    const std::string any = std::string(KAVREL_SOURCE_DIR) + "/CMakeLists.txt";
    const std::string win = platform::WinPath(any);
    if (r.ExtractSmallIconDib(image, mask, win, 0) != 1) return {};
    std::string slot(kIconSlotBytes, '\0');
    std::memcpy(slot.data(), reinterpret_cast<void*>(image), kIconImageBytes);
    // The image takes 808 bytes from 0 but the mask starts at 807, so this copy has to come
    // second: it overwrites the image's last byte. The mask's 112 bytes end at 918 and byte 919
    // stays zero.
    std::memcpy(slot.data() + kIconMaskOffset, reinterpret_cast<void*>(mask), kIconMaskBytes);
    // The handles belong to the caller once extraction succeeds, so they are freed after their
    // bytes have been copied.
    KAVREL(PicIO_DibFree)(image);
    KAVREL(PicIO_DibFree)(mask);
    return slot;
}

TEST_F(Volumes, IconSlotsLiveInNumberedStoreFiles)
{
    MediaDrive q('Q', DriveType::CdRom, "DISC", 0x51);
    q.Put("disc.ico", "icon");
    const std::string expected = StandInSlotBytes();
    ASSERT_EQ(expected.size(), 920u);

    // A store file holds 1,000 slots: number / 1000 picks the file and the remainder the place in
    // it. Slot 999 is the last of file 0, slot 1000 the first of file 1.
    EXPECT_EQ(IconDataFile(999), DataBasePath + "ID000000.dat");
    EXPECT_EQ(IconDataFile(1000), DataBasePath + "ID000001.dat");
    const std::string file0 = platform::HostPath(IconDataFile(1));
    // Bytes around the slot were there before and stay.
    std::ofstream(file0, std::ios::binary) << std::string(1000, '\xAA');
    EXPECT_EQ(StoreVolumeIcon("Q:\\disc.ico", 0, 999), 999);
    EXPECT_EQ(StoreVolumeIcon("Q:\\disc.ico", 0, 1000), 1000);
    std::ifstream in0(file0, std::ios::binary);
    const std::string bytes0((std::istreambuf_iterator<char>(in0)), {});
    // Slot 999 starts at 999 * 920 = 919,080. Writing it extends the file, and the gap after the
    // 1,000 bytes already there reads as zeros.
    ASSERT_EQ(bytes0.size(), 919'080u + 920u);
    EXPECT_EQ(bytes0.substr(0, 1000), std::string(1000, '\xAA'));
    EXPECT_EQ(bytes0.substr(1000, 919'080 - 1000), std::string(919'080 - 1000, '\0'));
    EXPECT_EQ(bytes0.substr(919'080), expected);
    std::ifstream in1(platform::HostPath(IconDataFile(1000)), std::ios::binary);
    const std::string bytes1((std::istreambuf_iterator<char>(in1)), {});
    EXPECT_EQ(bytes1, expected);
    EXPECT_EQ(static_cast<uint8_t>(expected[919]), 0u);

    // Read back: the image is the stored one but its last byte, which the mask's first byte
    // (0x28, the low byte of its header size) overwrote.
    DibHandle image = 0, mask = 0;
    ASSERT_EQ(ReadVolumeIcon(image, mask, 999), 1);
    const auto* img = reinterpret_cast<const uint8_t*>(image);
    const auto* msk = reinterpret_cast<const uint8_t*>(mask);
    EXPECT_EQ(std::memcmp(img, expected.data(), 807), 0);
    EXPECT_EQ(img[807], 0x28);
    EXPECT_EQ(std::memcmp(msk, expected.data() + 807, 112), 0);
    KAVREL(PicIO_DibFree)(image);
    KAVREL(PicIO_DibFree)(mask);

    // A store file shorter than the slot's end, or a slot of a file never written, gives no icon.
    EXPECT_EQ(ReadVolumeIcon(image, mask, 2000), 0);
    // Cuts one byte off the end of slot 999. Byte 919 of a slot carries no data, but a slot that
    // is not complete is refused all the same.
    fs::resize_file(file0, 919'080 + 919);
    EXPECT_EQ(ReadVolumeIcon(image, mask, 999), 0);
    EXPECT_EQ(ReadVolumeIcon(image, mask, 0), 0);
    EXPECT_EQ(ReadVolumeIcon(image, mask, -3), 0);

    std::string got;
    EXPECT_EQ(ReadIconData(got, IconDataFile(1000), 0, 0), 0);
    EXPECT_EQ(ReadIconData(got, IconDataFile(1000), 0, 920), 920);
    // From offset 1 just 919 bytes remain, and a short read is reported as -1 instead of a smaller
    // count.
    EXPECT_EQ(ReadIconData(got, IconDataFile(1000), 1, 920), -1);
    EXPECT_EQ(ReadIconData(got, IconDataFile(5000), 0, 4), -1);
}

TEST_F(Volumes, SlotWhoseHeaderIsGarbledGivesNoIcon)
{
    MediaDrive q('Q', DriveType::CdRom, "DISC", 0x51);
    std::string slot = StandInSlotBytes();
    ASSERT_FALSE(slot.empty());
    const std::string fileWin = IconDataFile(1);
    // Bytes 4 and 5 are the low half of the width in the bitmap header: 0x2710 is 10000. The
    // pixels such a header announces would run far past the slot, so the header has to be checked
    // before its sizes are used.
    slot[4] = 0x10; slot[5] = 0x27; // width 10000 in 808 bytes
    // The offset 920 is the place of slot 1, as 1 * 920.
    ASSERT_EQ(WriteIconData(slot, fileWin, 920), 0);
    DibHandle image = 0, mask = 0;
    EXPECT_EQ(ReadVolumeIcon(image, mask, 1), 0);
    slot = StandInSlotBytes();
    // Offset 14 of a bitmap header is the number of bits per pixel, which must be 1 for the mask.
    slot[kIconMaskOffset + 14] = 8; // a mask of 8 bits per pixel
    ASSERT_EQ(WriteIconData(slot, fileWin, 920), 0);
    EXPECT_EQ(ReadVolumeIcon(image, mask, 1), 0);
    EXPECT_EQ(WriteIconData(slot, fileWin, -1), -1);
}

TEST_F(Volumes, NewIconSlotTakesTheLowestFreeNumber)
{
    // Numbering starts at 1, because 0 in a record means that it has no slot.
    EXPECT_EQ(NewIconSlot(), 1);
    DataBase.Volumes.Recs.ReDim(5);
    DataBase.Volumes.Count = 4;
    // The -1 of a failed extraction takes up no number. With 1, 2 and 4 held, the lowest free one
    // is 3.
    const int32_t held[] = {4, 1, -1, 2};
    for (int i = 0; i < 4; ++i) {
        DataBase.Volumes.Recs[i] = MakeRec(5, i + 1, "Q:");
        DataBase.Volumes.Recs[i].VID = i;
        DataBase.Volumes.Recs[i].IconSlot = held[i];
    }
    DataBase.Volumes.Recs[4].IconSlot = 3; // beyond the count: not held
    EXPECT_EQ(NewIconSlot(), 3);
}

TEST_F(Volumes, DiscIconIsStoredAndReadBackByVolume)
{
    MediaDrive q('Q', DriveType::CdRom, "DISC", 0x51);
    q.Put("disc.ico", "icon");
    q.Put("AutoRun.inf", "[autorun]\r\nicon=disc.ico 3\r\n");
    ASSERT_EQ(AddVolume("Q:\\"), 0);
    const VolumeRec& r = Rec(0);
    EXPECT_EQ(FL_GetPath(r.IconFID), "Q:\\disc.ico");
    EXPECT_EQ(r.IconIndex, 3);
    EXPECT_EQ(r.IconSlot, 1);
    DibHandle image = 0, mask = 0;
    ASSERT_EQ(GetVolumeIcon(image, mask, 0), 1);
    const auto* h = reinterpret_cast<const BitmapInfoHeader*>(image);
    EXPECT_EQ(h->biWidth, 16);
    EXPECT_EQ(h->biBitCount, 24);
    EXPECT_EQ(reinterpret_cast<const BitmapInfoHeader*>(mask)->biBitCount, 1);
    KAVREL(PicIO_DibFree)(image);
    KAVREL(PicIO_DibFree)(mask);
    // An ID that is not registered gives no icon, like a volume without one.
    EXPECT_EQ(GetVolumeIcon(image, mask, 9), 0);

    // Another disc with an icon: a new volume takes the next slot.
    q.Facts().serial = 0x52;
    q.Map();
    ASSERT_EQ(AddVolume("Q:\\"), 1);
    EXPECT_EQ(Rec(1).IconSlot, 2);
    // The first disc's record refreshed in the drive (as the tree does for a present disc)
    // keeps its slot.
    q.Put("AutoRun.inf", "[autorun]\r\nicon=disc.ico 5\r\n");
    // Refreshing takes whatever is in the drive now, so the record of volume 0 gets the serial of
    // the second disc. It writes the new icon over its own slot 1 and does not ask for the next
    // free one.
    ASSERT_EQ(RefreshVolume(0), 0);
    EXPECT_EQ(Rec(0).IconSlot, 1);
    EXPECT_EQ(Rec(0).IconIndex, 5);
    EXPECT_EQ(Rec(0).Serial, 0x52); // what the drive shows now
    // Without an icon the fields are cleared and the slot is free again.
    fs::remove(q.Host("AutoRun.inf"));
    ASSERT_EQ(RefreshVolume(0), 0);
    EXPECT_EQ(Rec(0).IconFID, -1);
    EXPECT_EQ(Rec(0).IconSlot, 0);
    EXPECT_EQ(GetVolumeIcon(image, mask, 0), 0);
    EXPECT_EQ(NewIconSlot(), 1);
}

TEST_F(Volumes, FailedExtractionStoresSlotMinusOneAndIconFileZero)
{
    MediaDrive q('Q', DriveType::CdRom, "DISC", 0x51);
    q.Put("disc.ico", "icon");
    q.Put("AutoRun.inf", "[autorun]\r\nicon=disc.ico\r\n");
    FailingRenderer failing;
    SetDriveIconRenderer(&failing);
    ASSERT_EQ(AddVolume("Q:\\"), 0);
    // A failed extraction is kept apart from a disc without an icon: slot -1 and file 0 here,
    // against slot 0 and file -1 there. Code that tests for an icon has to allow for both pairs.
    EXPECT_EQ(Rec(0).IconSlot, -1);
    EXPECT_EQ(Rec(0).IconFID, 0);
    DibHandle image = 0, mask = 0;
    EXPECT_EQ(GetVolumeIcon(image, mask, 0), 0);
    EXPECT_EQ(StoreVolumeIcon("Q:\\disc.ico", 0, 4), -1);
}

// The file table registers the icon's folder, and through it other volumes: the table grows
// (and moves) while the volume table waits for the answer.
class ReenteringFileTable : public IVolumeFileTable {
public:
    explicit ReenteringFileTable(std::vector<std::string> paths) : paths_(std::move(paths)) {}
    int32_t FL_AddFile(const std::string& path) override
    {
        // Comes back for the disc whose own registration is waiting for this answer. Its record
        // must already be findable at this point, or the disc would be registered twice.
        AddVolume(path);
        for (const auto& p : paths_) AddVolume(p);
        // A recognisable number, which the test looks for in the record afterwards.
        return 42;
    }

private:
    std::vector<std::string> paths_;
};

TEST_F(Volumes, FileTableMayReenterTheTableWhileADiscIsRegistered)
{
    MediaDrive q('Q', DriveType::CdRom, "DISC", 0x51);
    q.Put("disc.ico", "icon");
    q.Put("AutoRun.inf", "[autorun]\r\nicon=disc.ico 1\r\n");
    std::vector<std::unique_ptr<MediaDrive>> others;
    std::vector<std::string> paths;
    const char letters[] = "EFGHIJKLMN";
    // Ten further volumes make the table grow several elements during the one call from the outer
    // AddVolume.
    for (int i = 0; i < 10; ++i) {
        others.push_back(std::make_unique<MediaDrive>(letters[i], DriveType::Fixed, "F", 0x900 + i));
        paths.push_back(std::string(1, letters[i]) + ":\\");
    }
    ReenteringFileTable table(paths);
    SetVolumeFileTable(&table);
    ASSERT_EQ(AddVolume("Q:\\"), 0);
    // The disc and the ten others, with the disc not counted again for the nested call.
    EXPECT_EQ(DataBase.Volumes.Count, 11);
    // The answer has to land in the disc's record after the table has moved. A reference or
    // pointer taken before the call would be stale by then, so the record must be looked up anew.
    EXPECT_EQ(Rec(0).IconFID, 42);
    EXPECT_EQ(Rec(0).IconIndex, 1);
    EXPECT_EQ(Rec(0).IconSlot, 1);
    EXPECT_EQ(Rec(0).Root, "Q:");
    // A refresh asks the file table as well and so re-enters in the same way; the slot must stay
    // the one already held.
    EXPECT_EQ(RefreshVolume(0), 0);
    EXPECT_EQ(Rec(0).IconSlot, 1);
}

} // namespace
