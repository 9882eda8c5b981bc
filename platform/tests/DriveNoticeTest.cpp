/*
 * Checks which notices a drive table gives its listeners when volumes come and go, comparing
 * event, unit mask, flags and order. Three tests run over a mountinfo and device folders written
 * under KAVREL_TEST_ROOT, which must be set. There the table changes either through a rewritten
 * mountinfo followed by Refresh, or through test drives, which need no Refresh. The last test
 * makes real mounts in a mount namespace of one thread, where a MountWatcher and an event loop
 * stand in for the explicit Refresh.
 */
#include "DriveTable.h"
#include "MountWatcher.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace platform;

namespace {

struct Notice {
    DriveEvent event;
    uint32_t mask;
    uint16_t flags;
    bool operator==(const Notice&) const = default;
};

// Lets gtest print a notice when a comparison fails. The closing std::dec matters because std::hex
// stays set on the stream; the flags print in hex as well.
std::ostream& operator<<(std::ostream& os, const Notice& n)
{
    return os << (n.event == DriveEvent::Arrival ? "arrival" : "removal") << " mask " << std::hex << n.mask
              << " flags " << n.flags << std::dec;
}

constexpr DriveEvent kCame = DriveEvent::Arrival;
constexpr DriveEvent kWent = DriveEvent::RemoveComplete;

// Bit 0 is A, so 'D' gives 1 << 3 = 8. Takes capitals only: 't' would shift by 51, past the width
// of the mask.
uint32_t Bit(char letter) { return 1u << (letter - 'A'); }

// A table over a mountinfo the test rewrites; every notice it raises is recorded.
class NoticeMachine {
public:
    explicit NoticeMachine(const std::string& name) : base_(fs::path(std::getenv("KAVREL_TEST_ROOT")) / name)
    {
        fs::create_directories(base_ / "dev/disk/by-uuid");
        fs::create_directories(base_ / "sys/block");
        // The file must be there before Create, so that the table starts out with the root alone.
        Mounts("");
        DriveSources s;
        s.mountinfo = (base_ / "mountinfo").string();
        s.devDisk = (base_ / "dev/disk").string();
        s.sysBlock = (base_ / "sys/block").string();
        s.settingsApp = "DriveNotice" + name;
        table = DriveTable::Create(s);
        // Attached after Create, so only later changes are recorded. The lambda keeps this
        // object's address, so the machine must stay where it was built.
        id_ = table->AddChangeListener([this](const DriveChange& c) { notices.push_back({c.event, c.unitMask, c.flags}); });
    }

    // The machine's mounts: the root, then `more` (lines of mountinfo).
    void Mounts(const std::string& more)
    {
        // Replaces the whole file: a volume left out of `more` counts as unmounted. The temporary
        // stream closes at the end of the statement, so the text is complete before a Refresh
        // reads it.
        std::ofstream(base_ / "mountinfo", std::ios::binary)
            << "20 1 0:20 / / rw,relatime - ext4 /dev/vda rw\n21 20 0:21 / /proc rw - proc proc rw\n" << more;
    }
    std::string Folder(const std::string& name) const
    {
        fs::create_directories(base_ / name);
        return (base_ / name).string();
    }
    void StopListening() { table->RemoveChangeListener(id_); }

    std::unique_ptr<DriveTable> table;
    std::vector<Notice> notices;

private:
    fs::path base_;
    int64_t id_ = 0;
};

// The id also serves as the minor device number, so lines with different ids are different file
// systems. Line(30, "/media/u/CARD", "vfat", "/dev/sdz1") gives "30 20 0:30 / /media/u/CARD rw -
// vfat /dev/sdz1 rw".
std::string Line(int id, const std::string& point, const std::string& type, const std::string& source)
{
    return std::to_string(id) + " 20 0:" + std::to_string(id) + " / " + point + " rw - " + type + " " + source + " rw\n";
}

} // namespace

TEST(DriveNotice, MountsThatComeAndGoAreToldByLetterWithTheirFlags)
{
    NoticeMachine m("mounts");
    const std::string card = Line(30, "/media/u/CARD", "vfat", "/dev/sdz1");
    const std::string disc = Line(31, "/media/u/DISC", "iso9660", "/dev/sr9");
    const std::string share = Line(32, "/mnt/share", "nfs4", "server:/photos");
    struct Step {
        const char* what;
        std::string mounts;
        std::vector<Notice> want;
    };
    // Each step lists all the mounts, but the table carries over, so the order of the steps
    // counts. Letters with the same event and flags share one notice, as D and G do in the last
    // step (mask 0x48); D and F differ in flags and get two. The second card takes G because E and
    // F stay with the disc and the share that left.
    const Step steps[] = {
        {"a card", card, {{kCame, Bit('D'), 0}}},
        {"nothing new", card, {}},
        {"a disc in an optical drive", card + disc, {{kCame, Bit('E'), kDriveFlagMedia}}},
        {"a network volume", card + disc + share, {{kCame, Bit('F'), kDriveFlagNet}}},
        {"pseudo file systems", card + disc + share + Line(40, "/sys/kernel/debug", "debugfs", "debugfs") +
                                    Line(41, "/run/user/0", "tmpfs", "tmpfs") + Line(42, "/media/u/snap", "squashfs", "/dev/loop3"),
         {}},
        {"a plain folder mount", card + disc + share + Line(43, "/srv/backup", "ext4", "/dev/vdb"), {}},
        {"the disc leaves", card + share, {{kWent, Bit('E'), kDriveFlagMedia}}},
        {"two at once", "", {{kWent, Bit('D'), 0}, {kWent, Bit('F'), kDriveFlagNet}}},
        {"two cards at once", card + Line(33, "/media/u/CARD2", "exfat", "/dev/sdy1"), {{kCame, Bit('D') | Bit('G'), 0}}},
    };
    for (const Step& s : steps) {
        m.notices.clear();
        m.Mounts(s.mounts);
        // The notices are compared right after this call, so the table must have delivered them
        // before it returns.
        m.table->Refresh();
        EXPECT_EQ(m.notices, s.want) << s.what;
    }
}

TEST(DriveNotice, TestDrivesRaiseTheNoticesToo)
{
    NoticeMachine m("testdrives");
    VolumeFacts cd;
    cd.type = DriveType::CdRom;
    VolumeFacts net;
    net.type = DriveType::Remote;
    m.table->MapTestDrive('T', m.Folder("t"), {});
    EXPECT_EQ(m.notices, (std::vector<Notice>{{kCame, Bit('T'), 0}}));

    // Another volume on the same letter: the old one went, the new one came.
    m.notices.clear();
    m.table->MapTestDrive('t', m.Folder("t2"), cd);
    EXPECT_EQ(m.notices, (std::vector<Notice>{{kWent, Bit('T'), 0}, {kCame, Bit('T'), kDriveFlagMedia}}));

    m.notices.clear();
    m.table->MapTestDrive('U', m.Folder("u"), net);
    m.table->UnmapTestDrive('T');
    m.table->UnmapTestDrive('T'); // no longer mapped: nothing
    m.table->UnmapTestDrive('V');
    // A removal carries the flags of the volume that left: T was last mapped as a CD, hence the
    // media flag.
    EXPECT_EQ(m.notices, (std::vector<Notice>{{kCame, Bit('U'), kDriveFlagNet}, {kWent, Bit('T'), kDriveFlagMedia}}));

    m.notices.clear();
    m.table->MapTestDrive('W', m.Folder("w"), {});
    m.table->UnmapAllTestDrives();
    // W goes before U, although U was mapped first. T, unmapped earlier, is not told again.
    EXPECT_EQ(m.notices, (std::vector<Notice>{{kCame, Bit('W'), 0}, {kWent, Bit('W'), 0}, {kWent, Bit('U'), kDriveFlagNet}}));

    // Mapping a letter to a folder that cannot be one changes nothing and tells nothing.
    m.notices.clear();
    m.table->MapTestDrive('X', "", {});
    m.table->MapTestDrive('1', m.Folder("x"), {});
    EXPECT_TRUE(m.notices.empty());

    m.StopListening();
    m.table->MapTestDrive('T', m.Folder("t"), {});
    EXPECT_TRUE(m.notices.empty());
}

TEST(DriveNotice, ListenerMayAskTheTableWhatItHas)
{
    NoticeMachine m("reentry");
    std::vector<std::string> seen;
    // Asking from inside the callback shows that the table has already changed when it tells: an
    // arrival finds the new volume, a removal finds none. A table that held a plain lock during
    // the call would hang here.
    m.table->AddChangeListener([&](const DriveChange& c) {
        const auto v = m.table->Volume('T');
        seen.push_back(std::string(c.event == kCame ? "came " : "went ") + (v ? v->hostRoot : "-"));
    });
    const std::string t = m.Folder("t");
    m.table->MapTestDrive('T', t, {});
    m.table->UnmapTestDrive('T');
    EXPECT_EQ(seen, (std::vector<std::string>{"came " + t, "went -"}));
}

// A real mount and unmount in a mount namespace of the watching thread's own: the kernel flags
// the open mountinfo, and the watcher has the table raise the notices.
TEST(DriveNotice, WatcherHearsRealMountsAndUnmounts)
{
    std::string refused;
    bool watching = false;
    std::vector<Notice> notices;
    std::string mountFailure;
    // Results go into the outer variables and are judged after wait(), since a gtest skip or fatal
    // assertion returns only from the function it stands in.
    QThread* thread = QThread::create([&] {
        const auto fail = [&](const char* what) { refused = std::string(what) + ": " + std::strerror(errno); };
        if (::unshare(CLONE_NEWNS) != 0) return fail("unshare");
        // A new namespace inherits shared propagation, so without this step the mounts below could
        // spread to the rest of the machine.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return fail("private /");
        if (::mount("kavrel-scratch", "/mnt", "tmpfs", 0, "size=1m") != 0) return fail("tmpfs on /mnt");
        if (::mkdir("/mnt/card", 0755) != 0) return fail("mkdir");
        DriveSources s;
        // Not /proc/self, which shows the main thread's mounts and not this namespace.
        s.mountinfo = "/proc/thread-self/mountinfo";
        s.settingsApp = "DriveNoticeReal";
        const auto table = DriveTable::Create(s);
        table->AddChangeListener([&](const DriveChange& c) { notices.push_back({c.event, c.unitMask, c.flags}); });
        // Declared after the table it refers to, so it is destroyed first.
        MountWatcher watcher(*table);
        watching = watcher.IsWatching();
        if (!watching) return;

        // Waits in the event loop until the notices number n, for 10 s at most.
        const auto waitFor = [&](size_t n) {
            QElapsedTimer clock;
            clock.start();
            QEventLoop loop;
            while (notices.size() < n && clock.elapsed() < 10000) loop.processEvents(QEventLoop::WaitForMoreEvents, 100);
        };
        if (::mount("kavrel-card", "/mnt/card", "tmpfs", 0, "size=1m") != 0) {
            // Kept apart from `refused`: by now the namespace has allowed one mount, so a failure
            // here fails the test and does not skip it.
            mountFailure = std::strerror(errno);
            return;
        }
        // The arrival must be heard before the unmount; if both fell between two readings of the
        // mounts, the table would see no change.
        waitFor(1);
        ::umount("/mnt/card");
        waitFor(2);
        ::umount("/mnt");
    });
    thread->start();
    thread->wait();
    delete thread;
    // Comes before the other checks because a refused setup also leaves `watching` false.
    if (!refused.empty()) GTEST_SKIP() << "no mount namespace here (" << refused << ")";
    ASSERT_TRUE(watching);
    ASSERT_EQ(mountFailure, "");
    ASSERT_EQ(notices.size(), 2u);
    // The scratch tmpfs under /mnt takes a letter of its own from the start; the card the next.
    EXPECT_EQ(notices[0].event, kCame);
    // The letter depends on what this machine has mounted, so the removal is compared with the
    // arrival's own mask and flags.
    EXPECT_EQ(notices[1], (Notice{kWent, notices[0].mask, notices[0].flags}));
    EXPECT_EQ(__builtin_popcount(notices[0].mask), 1);
}
