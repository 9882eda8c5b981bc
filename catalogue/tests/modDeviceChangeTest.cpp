/*
 * Tests the hook that turns drive arrivals and removals into a log line and a refresh of the
 * folder tree. The fixture stops the clock, sends the run log to a mapped test drive and installs
 * a recording tree, so that each event leaves exact text in the log and a number in the tree's
 * list. Tests hook a window, map or unmap a drive in the drive table and read both at once. The
 * hook hears only changes made while it is set, so the order of hooking and mapping decides what
 * is logged.
 */
#include "modDeviceChange.h"

#include "HostFile.h"
#include "IFolderList.h"
#include "SystemServices.h"
#include "TextCodec.h"
#include "clsLogCtrl.h"
#include "modDataBase.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using platform::DriveType;
using platform::VolumeFacts;

namespace {

// The folder tree: notes each refresh it is asked for.
class RecordingTree : public IFolderList {
public:
    int32_t DelFolderInfoDID(int32_t) override { return 0; }
    void RefreshFolderList(int32_t md) override { refreshes.push_back(md); }
    std::vector<int32_t> refreshes;
};

// What the stopped clock puts before each log line; it has to agree with the time given to clock_
// below.
const std::string kStamp = "2024/03/05 09:07:03 ";

// The run log on drive L: in mode 3, the clock stopped, the tree recorded, the main window hooked.
class DeviceHook : public ::testing::Test {
protected:
    void SetUp() override
    {
        base_ = fs::path(platform::host::GetEnv("KAVREL_TEST_ROOT").value_or("")) /
                ("device-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // A run of the test again starts with no log: the one before it left its lines there.
        fs::remove_all(base_);
        fs::create_directories(base_ / "log");
        fs::create_directories(base_ / "t");
        // Stopped before the log starts, so that no line carries the real time. The clock that was
        // in place is kept for TearDown.
        oldClock_ = platform::SetClock(&clock_);
        // Drive L: must exist before LogStart opens a file on it. No hook is set yet, so its
        // arrival is not among the logged events.
        platform::DriveTable::Instance().MapTestDrive('L', (base_ / "log").string(), {});
        RunLog().LogStart("L:\\Kavrel.log", 3, 100);
        SetFolderList(&tree_);
    }
    void TearDown() override
    {
        // The hook goes first, so that the unmapping below is neither logged nor sent to the tree.
        // The log is closed before its drive L: disappears.
        UnhookDeviceChange();
        SetFolderList(nullptr);
        RunLog().LogEnd();
        platform::DriveTable::Instance().UnmapTestDrive('T');
        platform::DriveTable::Instance().UnmapTestDrive('E');
        platform::DriveTable::Instance().UnmapTestDrive('L');
        // The fixture's clock dies with the fixture and must not stay installed, so null is passed
        // if it was already the one in place.
        platform::SetClock(oldClock_ == &clock_ ? nullptr : oldClock_);
    }

    // The lines written since the log started.
    std::vector<std::string> Lines() const
    {
        // The log is CP932 text and the expected lines are UTF-8, so it is converted before it is
        // split.
        std::ifstream f(base_ / "log/Kavrel.log", std::ios::binary);
        const std::string text = platform::FromCp932(std::string(std::istreambuf_iterator<char>(f), {}));
        std::vector<std::string> out;
        for (size_t i = 0; i < text.size();) {
            size_t j = text.find("\r\n", i);
            if (j == std::string::npos) j = text.size();
            out.push_back(text.substr(i, j - i));
            // Steps over the two bytes of the line end. A log that ends in a line end therefore
            // gives no empty last entry.
            i = j + 2;
        }
        if (!out.empty()) out.erase(out.begin()); // the start mark
        return out;
    }

    // Every letter uses the same host folder; only the drive type matters here. TearDown unmaps
    // just T:, E: and L:, so another letter would stay mapped for later tests.
    void MapT(DriveType type, char letter = 'T')
    {
        VolumeFacts f;
        f.type = type;
        platform::DriveTable::Instance().MapTestDrive(letter, (base_ / "t").string(), f);
    }

    fs::path base_;
    platform::FakeClock clock_{QDateTime(QDate(2024, 3, 5), QTime(9, 7, 3))};
    platform::Clock* oldClock_ = nullptr;
    RecordingTree tree_;
    QWidget window_;
};

} // namespace

TEST_F(DeviceHook, ArrivalAndRemovalAreLoggedAndRefreshTheTree)
{
    HookDeviceChange(&window_);
    EXPECT_EQ(DeviceHookWindow(), &window_);
    MapT(DriveType::Fixed);
    // The first number is the drive's bit in hexadecimal, counted from A: as bit 0. T: is bit 19,
    // which gives 80000. The second number is 0 for a fixed drive.
    EXPECT_EQ(Lines(), (std::vector<std::string>{kStamp + "情:デバイスの追加 (80000,0)"}));
    EXPECT_EQ(tree_.refreshes, (std::vector<int32_t>{1}));
    platform::DriveTable::Instance().UnmapTestDrive('T');
    EXPECT_EQ(Lines(), (std::vector<std::string>{kStamp + "情:デバイスの追加 (80000,0)",
                                                 kStamp + "情:デバイスの取り外し  (80000,0)"}));
    EXPECT_EQ(tree_.refreshes, (std::vector<int32_t>{1, 1}));
}

TEST_F(DeviceHook, FlagsTellDiscsAndNetworkVolumes)
{
    // A machine whose own volume holds E: would see it go first.
    if (platform::DriveTable::Instance().DriveTypeOf('E') != DriveType::NoRootDir) GTEST_SKIP() << "E: is in use";
    HookDeviceChange(&window_);
    struct Case {
        DriveType type;
        char letter;
        const char* line;
    };
    // The second number is 1 for a disc, 2 for a network drive and 0 for a removable one. E: is
    // bit 4, hence 10 in hexadecimal.
    const Case cases[] = {
        {DriveType::CdRom, 'T', "情:デバイスの追加 (80000,1)"},
        {DriveType::Remote, 'T', "情:デバイスの追加 (80000,2)"},
        {DriveType::Removable, 'T', "情:デバイスの追加 (80000,0)"},
        {DriveType::CdRom, 'E', "情:デバイスの追加 (10,1)"},
    };
    for (const Case& c : cases) {
        // Drops the drive left by the previous case before the lines are counted, so its removal
        // line is not taken for part of the new arrival.
        platform::DriveTable::Instance().UnmapTestDrive(c.letter);
        const size_t before = Lines().size();
        MapT(c.type, c.letter);
        const auto lines = Lines();
        ASSERT_EQ(lines.size(), before + 1) << c.line;
        EXPECT_EQ(lines.back(), kStamp + c.line);
    }
    platform::DriveTable::Instance().UnmapTestDrive('E');
    EXPECT_EQ(Lines().back(), kStamp + "情:デバイスの取り外し  (10,1)");
}

TEST_F(DeviceHook, MachineMountsThroughTheTable)
{
    // A machine of the test's own: only a real volume is told, a pseudo file system is not.
    const fs::path info = base_ / "mountinfo";
    // Rewrites the whole mount table: the root line stays and the argument is everything mounted
    // besides it.
    const auto mounts = [&](const std::string& more) {
        std::ofstream(info, std::ios::binary) << "20 1 0:20 / / rw - ext4 /dev/vda rw\n" << more;
    };
    mounts("");
    platform::DriveSources s;
    s.mountinfo = info.string();
    // These two folders do not exist, which leaves the mount table as the source of volumes.
    s.devDisk = (base_ / "nodisk").string();
    s.sysBlock = (base_ / "noblock").string();
    s.settingsApp = "DeviceHookMachine";
    const auto table = platform::DriveTable::Create(s);
    // Hooks the table made here and not the shared one, so the computer's real mounts cannot add
    // lines.
    HookDeviceChange(&window_, *table);

    const std::string proc = "21 20 0:21 / /proc rw - proc proc rw\n22 20 0:22 / /run/lock rw - tmpfs tmpfs rw\n";
    mounts(proc);
    table->Refresh();
    EXPECT_TRUE(Lines().empty());
    EXPECT_TRUE(tree_.refreshes.empty());

    mounts(proc + "30 20 0:30 / /mnt/nas rw - nfs4 nas:/photos rw\n");
    table->Refresh();
    // The share is given D:, bit 3, hence 8, and the 2 marks a network volume.
    EXPECT_EQ(Lines(), (std::vector<std::string>{kStamp + "情:デバイスの追加 (8,2)"}));
    mounts("");
    table->Refresh();
    EXPECT_EQ(Lines().back(), kStamp + "情:デバイスの取り外し  (8,2)");
    // The table is a local that ends with this body, before TearDown runs, so its hook is taken
    // off here.
    UnhookDeviceChange();
}

TEST_F(DeviceHook, NothingAfterTheHookEnds)
{
    HookDeviceChange(&window_);
    UnhookDeviceChange();
    UnhookDeviceChange(); // no hook: nothing
    EXPECT_EQ(DeviceHookWindow(), nullptr);
    MapT(DriveType::Fixed);
    EXPECT_TRUE(Lines().empty());
    EXPECT_TRUE(tree_.refreshes.empty());

    // A window that goes away takes its hook with it.
    {
        QWidget main;
        HookDeviceChange(&main);
    }
    EXPECT_EQ(DeviceHookWindow(), nullptr);
    // T: was mapped above while no hook was set. It is removed while there is still none, which
    // also makes the mapping further down a new arrival.
    platform::DriveTable::Instance().UnmapTestDrive('T');
    EXPECT_TRUE(Lines().empty());

    // Hooking again replaces the hook: one line per event.
    HookDeviceChange(&window_);
    HookDeviceChange(&window_);
    MapT(DriveType::Fixed);
    EXPECT_EQ(Lines().size(), 1u);
    EXPECT_EQ(tree_.refreshes.size(), 1u);
}

TEST_F(DeviceHook, WithoutATreeTheLineIsStillWritten)
{
    // Takes away the tree that SetUp installed: the hook has to cope with having none.
    SetFolderList(nullptr);
    HookDeviceChange(&window_);
    MapT(DriveType::Fixed);
    EXPECT_EQ(Lines(), (std::vector<std::string>{kStamp + "情:デバイスの追加 (80000,0)"}));
}
