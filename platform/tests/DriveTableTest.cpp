#include "DriveTable.h"

#include "SettingsStore.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <initializer_list>
#include <thread>

namespace fs = std::filesystem;
using namespace platform;

namespace {

std::string TestRoot()
{
    return std::getenv("KAVREL_TEST_ROOT");
}

void WriteFile(const fs::path& p, const std::string& text)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// A machine of its own: block devices, udev links, sysfs flags and a mountinfo that the test
// writes, mount points being plain (not existing) paths since conversions are by name. Each
// machine starts new, as do the letters its tables keep: a test run again finds neither the
// machine nor the letters the run before it left.
class FakeMachine {
public:
    explicit FakeMachine(const std::string& name) : base_(TestRoot() + "/" + name)
    {
        fs::remove_all(base_);
        for (const char* dev : {"sda2", "sdb1", "sdc1", "sdd1", "sr0"}) WriteFile(base_ / "dev" / dev, "");
        Link("by-uuid/ABCD-1234", "sdb1");
        Link("by-uuid/0A1B2C3D4E5F6789", "sdc1");
        Link("by-uuid/3f1c7a52-9a4e-4c1e-8d67-2b7e0d5e9a10", "sdd1");
        Link("by-label/My\\x20Card", "sdb1");
        Link("by-label/PHOTO_CD", "sr0");
        WriteFile(base_ / "sys/block/sdb/removable", "1\n");
        fs::create_directories(base_ / "sys/block/sdb/sdb1");
        WriteFile(base_ / "sys/block/sdc/removable", "0\n");
        fs::create_directories(base_ / "sys/block/sdc/sdc1");
        WriteFile(base_ / "sys/block/sdd/removable", "1\n");
        fs::create_directories(base_ / "sys/block/sdd/sdd1");
    }

    std::string Dev(const char* name) const { return (base_ / "dev" / name).string(); }
    // One more device, known by its label.
    void LabelledDevice(const char* name, const std::string& label)
    {
        WriteFile(base_ / "dev" / name, "");
        Link("by-label/" + label, name);
    }

    std::unique_ptr<DriveTable> Table(const std::string& mountinfo, const std::string& app = "DriveTest") const
    {
        WriteFile(base_ / "mountinfo", mountinfo);
        DriveSources s;
        s.mountinfo = (base_ / "mountinfo").string();
        s.devDisk = (base_ / "dev/disk").string();
        s.sysBlock = (base_ / "sys/block").string();
        s.settingsApp = app;
        if (apps_.insert(app).second) DeleteSetting(app, "Platform\\DriveLetters");
        return DriveTable::Create(s);
    }

private:
    void Link(const std::string& name, const std::string& dev)
    {
        fs::create_directories((base_ / "dev/disk" / name).parent_path());
        fs::create_symlink("../../" + dev, base_ / "dev/disk" / name);
    }
    fs::path base_;
    mutable std::set<std::string> apps_; // the stores whose letters this machine has cleared
};

std::string Line(int id, const std::string& point, const std::string& opts, const std::string& type,
                 const std::string& source)
{
    return std::to_string(id) + " 1 0:" + std::to_string(id) + " / " + point + " " + opts + " - " + type + " " +
           source + " " + opts + "\n";
}

// A mount of the file system with device number `device`, showing its folder `root`.
std::string DeviceLine(int id, const std::string& device, const std::string& root, const std::string& point,
                       const std::string& type, const std::string& source)
{
    return std::to_string(id) + " 1 " + device + " " + root + " " + point + " rw,relatime - " + type + " " + source +
           " rw\n";
}

std::string StandardMounts(const FakeMachine& m)
{
    return Line(21, "/proc", "rw", "proc", "proc") +
           Line(27, "/", "rw,relatime", "ext4", "/dev/vda") +
           Line(30, "/media/u/My\\040Card", "rw", "vfat", m.Dev("sdb1")) +
           Line(31, "/mnt/data", "rw", "ntfs3", m.Dev("sdc1")) +
           Line(32, "/media/u/PHOTO_CD", "ro", "iso9660", m.Dev("sr0")) +
           Line(33, "/mnt/share", "rw", "cifs", "//server/photos") +
           Line(34, "/home", "rw", "ext4", m.Dev("sda2")) +
           Line(35, "/run/user/1000", "rw", "tmpfs", "tmpfs") +
           Line(36, "/media/u/My\\040Card/inner", "rw", "tmpfs", "tmpfs") +
           Line(37, "/snap/core/1", "ro", "squashfs", "/dev/loop0");
}

std::map<char, std::string> Letters(const DriveTable& t)
{
    std::map<char, std::string> out;
    for (const auto& v : t.Drives()) out[v.letter] = v.hostRoot;
    return out;
}

} // namespace

TEST(DriveTable, NameEscapesRoundTrip)
{
    struct Case { std::string host; std::string win; };
    const Case cases[] = {
        {"写真.jpg", "写真.jpg"},
        {"a:b?.jpg", "a\uF03Ab\uF03F.jpg"},
        {"\\:*?\"<>|", "\uF05C\uF03A\uF02A\uF03F\uF022\uF03C\uF03E\uF07C"},
        {"caf\xE9.jpg", "caf\uF7E9.jpg"},            // Latin-1 byte, no UTF-8
        {"\xE5\x86.jpg", "\uF7E5\uF786.jpg"},         // a sequence cut short
        {"\xC0\xAF", "\uF7C0\uF7AF"},                 // overlong "/"
        // A host name that already holds an escape character keeps it through its bytes, so it
        // never meets the name "a:b".
        {"a\uF03Ab", "a\uF7EF\uF780\uF7BA" "b"},
        {"\uF7E9", "\uF7EF\uF79F\uF7A9"},
        {"\uF000\uF041", "\uF000\uF041"},             // private-use characters that escape nothing stay
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HostNameToWin(c.host), c.win) << c.host;
        EXPECT_EQ(WinNameToHost(c.win), c.host) << c.host;
    }
}

// Captions show the host name as a UTF-8 desktop does, never the private-use escapes.
TEST(DriveTable, NamesForPeopleShowWhatAFileManagerShows)
{
    struct Case { std::string host; std::string shown; };
    const Case cases[] = {
        {"x\x93\xFA.jpg", "x\uFFFD\uFFFD.jpg"}, // CP932 bytes, no UTF-8
        {"a:b?.jpg", "a:b?.jpg"},
        {"写真 <1>.jpg", "写真 <1>.jpg"},
        {"a\uF03Ab", "a\uF03Ab"}, // a private-use character of the host name itself
        {"co:lon.jpg", "co:lon.jpg"},
        {"back\\slash.jpg", "back\\slash.jpg"},
        {"file:", "file:"},
        {"bad\xFF\xFE.jpg", "bad\uFFFD\uFFFD.jpg"},
        // A control character shows as its picture, never as a jump or a break of the line.
        {"a\tb.jpg", "a\u2409b.jpg"},
        {"line\nfeed", "line\u240Afeed"},
        {"\x01\x1F\x7F", "\u2401\u241F\u2421"},
        {"\t\xFF", "\u2409\uFFFD"},
    };
    for (const auto& c : cases) EXPECT_EQ(NameForPeople(HostNameToWin(c.host)), c.shown) << c.host;
}

// A rename box opens on the shown name; what the person leaves of it keeps the bytes it stood for.
TEST(DriveTable, EditedNamesForPeopleKeepWhatTheyLeftAsItWas)
{
    struct Case {
        std::string host;   // the name on the disk
        std::string edited; // the box's text when the person is done
        std::string win;    // the Windows-form name it stands for
    };
    const Case cases[] = {
        {"co:lon.jpg", "co:lon.jpg", HostNameToWin("co:lon.jpg")},           // left as it was
        {"co:lon.jpg", "co:lon2.jpg", HostNameToWin("co:lon2.jpg")},
        {"back\\slash.jpg", "back\\slash-1.jpg", HostNameToWin("back\\slash-1.jpg")},
        {"file:", "new file:", HostNameToWin("new file:")},
        {"bad\xFF\xFE.jpg", "bad\uFFFD\uFFFD.jpg", HostNameToWin("bad\xFF\xFE.jpg")},
        {"bad\xFF\xFE.jpg", "bad\uFFFD\uFFFD-2.jpg", HostNameToWin("bad\xFF\xFE-2.jpg")},
        {"bad\xFF\xFE.jpg", "x-bad\uFFFD\uFFFD.jpg", HostNameToWin("x-bad\xFF\xFE.jpg")},
        {"bad\xFF\xFE.jpg", "bad\uFFFD.jpg", HostNameToWin("bad\xFF.jpg")},   // one of two deleted
        {"a\tb.jpg", "a\u2409b-c.jpg", HostNameToWin("a\tb-c.jpg")},
        {"a\uF03Ab", "a\uF03Abc", HostNameToWin("a\uF03Abc")},            // the host's own private-use character
        {"plain.jpg", "other.bmp", "other.bmp"},
        {"co:lon.jpg", "", ""},
        // What is typed anew is taken as typed, for the name checks to refuse: a new ":" stays ":".
        {"co:lon.jpg", "co:lon:.jpg", "co\uF03Alon:.jpg"},
        {"co:lon.jpg", "colon.jpg", "colon.jpg"},
        // A typed U+FFFD is a character of its own: it stands for no byte.
        {"a.jpg", "a\uFFFD.jpg", "a\uFFFD.jpg"},
        // The same text at both ends never counts twice.
        {"aa", "a", "a"},
        {"a:a", "a:", HostNameToWin("a:")},
    };
    for (const auto& c : cases) {
        const std::string win = HostNameToWin(c.host);
        EXPECT_EQ(NameFromPeople(win, c.edited), c.win) << c.host << " -> " << c.edited;
    }
    // What is shown, left as it is, gives the name back byte for byte.
    for (const char* host : {"co:lon.jpg", "back\\slash.jpg", "file:", "bad\xFF\xFE.jpg", "\xE5\x86", "a\uF7E9",
                             "t\tab\x7F", "写真\x93.jpg", ""}) {
        const std::string win = HostNameToWin(host);
        EXPECT_EQ(NameFromPeople(win, NameForPeople(win)), win) << host;
    }
}

// What a person typed anew in a rename box, apart from what was left of the shown name.
TEST(DriveTable, TypedPartOfAnEditedNameIsWhatWasWrittenAnew)
{
    struct Case {
        std::string host, edited, typed;
    };
    const Case cases[] = {
        {"a\tb.jpg", "a\u2409b-c.jpg", "-c"},           // the tab left as it was is no typing
        {"line\nfeed", "line\u240Afeed2", "2"},
        {"co:lon.jpg", "co:lon2.jpg", "2"},
        {"bad\xFF.jpg", "bad\uFFFD-1.jpg", "-1"},
        {"co:lon.jpg", "co:lon:.jpg", ":"},
        {"a.jpg", "a*.jpg", "*"},
        {"a.jpg", "a\t.jpg", "\t"},
        {"plain.jpg", "other.bmp", "other.bmp"},
        {"a\tb.jpg", "a\u2409b.jpg", ""},
        {"aa", "a", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(NameTypedByPeople(HostNameToWin(c.host), c.edited), c.typed) << c.host << " -> " << c.edited;
}

TEST(DriveTable, LettersTypesAndFacts)
{
    FakeMachine m("facts");
    auto t = m.Table(StandardMounts(m), "DriveFacts");
    const std::map<char, std::string> expected = {
        {'C', "/"},          {'D', "/media/u/My Card"}, {'E', "/mnt/data"},
        {'F', "/media/u/PHOTO_CD"}, {'G', "/mnt/share"}, {'H', "/media/u/My Card/inner"},
    };
    EXPECT_EQ(Letters(*t), expected);

    struct Case { char letter; DriveType type; const char* label; const char* fs; bool readOnly; std::optional<uint32_t> serial; };
    const Case cases[] = {
        {'C', DriveType::Fixed, "", "ext4", false, std::nullopt},
        {'D', DriveType::Removable, "My Card", "vfat", false, 0xABCD1234u}, // FAT serial as it is
        {'E', DriveType::Fixed, "", "ntfs3", false, 0x4E5F6789u},           // NTFS: the low 32 bits
        {'F', DriveType::CdRom, "PHOTO_CD", "iso9660", true, std::nullopt},
        {'G', DriveType::Remote, "", "cifs", false, std::nullopt},
        {'H', DriveType::RamDisk, "", "tmpfs", false, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto v = t->Volume(c.letter);
        ASSERT_TRUE(v) << c.letter;
        EXPECT_EQ(v->letter, c.letter);
        EXPECT_EQ(v->type, c.type) << c.letter;
        EXPECT_EQ(v->label, c.label) << c.letter;
        EXPECT_EQ(v->fsName, c.fs) << c.letter;
        EXPECT_EQ(v->readOnly, c.readOnly) << c.letter;
        EXPECT_EQ((v->fsFlags & kFsReadOnlyVolume) != 0, c.readOnly) << c.letter;
        if (c.serial) {
            EXPECT_EQ(v->serial, *c.serial) << c.letter;
        }
    }
    EXPECT_FALSE(t->Volume('I'));
    EXPECT_FALSE(t->Volume('A'));
    // The real root answers its sizes.
    EXPECT_GT(t->Volume('C')->totalBytes, 0u);
}

TEST(DriveTable, OtherUuidsFoldToStableSerials)
{
    FakeMachine m("serial");
    const std::string mounts = Line(27, "/", "rw", "ext4", "/dev/vda") + Line(40, "/media/u/STICK", "rw", "ext4", m.Dev("sdd1"));
    auto a = m.Table(mounts, "DriveSerialA");
    auto b = m.Table(mounts, "DriveSerialB");
    ASSERT_TRUE(a->Volume('D'));
    EXPECT_EQ(a->Volume('D')->type, DriveType::Removable);
    EXPECT_EQ(a->Volume('D')->serial, b->Volume('D')->serial);
    EXPECT_NE(a->Volume('D')->serial, 0u);
}

TEST(DriveTable, PathsBothWays)
{
    FakeMachine m("paths");
    auto t = m.Table(StandardMounts(m), "DrivePaths");

    struct Case { const char* win; std::optional<std::string> host; };
    const Case toHost[] = {
        {"C:\\", "/"},
        {"c:\\", "/"},
        {"C:", "/"},
        {"C:\\home\\u\\a.jpg", "/home/u/a.jpg"},     // /home is part of the root's tree
        {"C:\\a\\..\\..\\etc", "/etc"},               // ".." never leaves the drive
        {"C:\\a/b", "/a/b"},
        {"C:\\a\\\\b\\", "/a/b"},
        {"D:\\", "/media/u/My Card"},
        {"D:\\x.jpg", "/media/u/My Card/x.jpg"},
        {"D:\\..\\x.jpg", "/media/u/My Card/x.jpg"},
        {"D:\\a\uF03Ab?.jpg", "/media/u/My Card/a:b?.jpg"},
        {"G:\\2024\\a.jpg", "/mnt/share/2024/a.jpg"},
        {"Q:\\x", std::nullopt},                      // no such drive
        {"\\\\server\\share\\x", std::nullopt},       // UNC
        {"C:relative", std::nullopt},
        {"", std::nullopt},
        {"CC:\\", std::nullopt},
        {"C:\\media\\u\\My Card\\a.jpg", std::nullopt}, // D: lives there
        {"C:\\mnt\\data", std::nullopt},
        {"C:\\proc\\1", std::nullopt},                 // pseudo file system
        {"C:\\run\\user\\1000\\x", std::nullopt},
        {"C:\\snap\\core\\1", std::nullopt},
        {"D:\\inner\\b", std::nullopt},                // H: lives there
    };
    for (const auto& c : toHost) EXPECT_EQ(t->ToHost(c.win), c.host) << c.win;
    // A deep path, and ".." cutting back through it past the components kept on the stack:
    // 80 folders, two back, one in and out again, then eleven more back leave 67.
    std::string deep = "C:", deepHost;
    for (int i = 0; i < 80; ++i) {
        deep += "\\d" + std::to_string(i);
        if (i < 67) deepHost += "/d" + std::to_string(i);
    }
    deep += "\\..\\..\\x\\..";
    for (int i = 0; i < 11; ++i) deep += "\\..";
    EXPECT_EQ(t->ToHost(deep), deepHost);

    const Case toWin[] = {
        {"C:\\", "/"},
        {"C:\\home\\u\\a.jpg", "/home/u/a.jpg"},
        {"C:\\home\\u\\a.jpg", "/home//u/./a.jpg"},
        {"D:\\", "/media/u/My Card"},
        {"D:\\", "/media/u/My Card/"},
        {"D:\\sub\\x.jpg", "/media/u/My Card/sub/x.jpg"},
        {"H:\\b", "/media/u/My Card/inner/b"},        // the most specific lettered mount wins
        {"G:\\2024\\a.jpg", "/mnt/share/2024/a.jpg"},
        {"C:\\media\\u\\My Cardigan\\x", "/media/u/My Cardigan/x"}, // whole names only
        {"C:\\media\\u\\a\uF03Ab", "/media/u/a:b"},
        {"C:\\run\\x", "/run/x"},
    };
    for (const auto& c : toWin) EXPECT_EQ(t->ToWindows(*c.host), std::optional<std::string>(c.win)) << *c.host;
    for (const char* host : {"/proc/self", "/run/user/1000/x", "/snap/core/1/bin", "relative/x", ""})
        EXPECT_EQ(t->ToWindows(host), std::nullopt) << host;

    for (const auto& [host, hidden] : std::map<std::string, bool>{
             {"/media/u/My Card", true}, {"/media/u/My Card/", true}, {"/media/u/My Card/inner", true},
             {"/proc", true}, {"/run/user/1000", true}, {"/home", false}, {"/media/u", false}, {"/", false}})
        EXPECT_EQ(t->IsHiddenMountPoint(host), hidden) << host;
}

// A folder translated once and its names joined answer what the whole paths answer: beside the
// plain names, the names and folders that take the whole translation, and mounts standing at
// the joined path itself.
TEST(DriveTable, NamesJoinedToAFolderAnswerAsWholePaths)
{
    FakeMachine m("joined");
    auto t = m.Table(StandardMounts(m), "DriveJoined");

    struct Case { const char* folder; std::string name; std::optional<std::string> host; };
    const Case cases[] = {
        {"C:\\home\\u\\", "a.jpg", "/home/u/a.jpg"},
        {"C:\\", "etc", "/etc"},                              // the root joins without a second "/"
        {"c:/home/u/", "a.jpg", "/home/u/a.jpg"},
        {"C:\\a\\..\\..\\", "b", "/b"},
        {"D:\\", "x.jpg", "/media/u/My Card/x.jpg"},
        {"D:\\", "a\uF03Ab?.jpg", "/media/u/My Card/a:b?.jpg"}, // an escaped name
        {"D:\\sub\\", "\uF03A", "/media/u/My Card/sub/:"},
        {"D:\\", "inner\uF05Cb", "/media/u/My Card/inner\\b"}, // an escaped "\\" is no separator
        {"C:\\home\\", ".", "/home"},
        {"C:\\home\\u\\", "..", "/home"},
        {"C:\\home\\u\\", "", "/home/u"},
        {"C:\\home\\", "u\\a.jpg", "/home/u/a.jpg"},
        {"C:\\home\\", "u/a.jpg", "/home/u/a.jpg"},
        {"C:\\home\\", std::string("u\0x", 3), std::nullopt},
        {"C:\\mnt\\", "data", std::nullopt},                // another letter's mount at the joined path
        {"C:\\mnt\\", "data2", "/mnt/data2"},
        {"C:\\run\\user\\", "1000", std::nullopt},         // a hidden mount at the joined path
        {"D:\\", "inner", std::nullopt},
        {"D:\\", "innermost", "/media/u/My Card/innermost"},
        {"C:\\proc\\", "1", std::nullopt},                   // the folder itself lies in a hidden mount
        {"C:\\media\\u\\My Card\\", "a.jpg", std::nullopt},
        {"C:\\home", "x", "/homex"},                          // no separator: the name is no component
        {"C:", "x", std::nullopt},                             // "C:x" is relative
        {"Q:\\", "x", std::nullopt},
        {"", "C:\\x", "/x"},
    };
    for (const auto& c : cases) {
        const std::string whole = std::string(c.folder) + c.name;
        ASSERT_EQ(t->ToHost(whole), c.host) << whole;
        EXPECT_EQ(t->ToHostIn(t->ToHostFolder(c.folder), c.name), c.host) << whole;
    }

    // The table changes after the folder was translated: the name goes to the new place.
    const fs::path a = fs::path(TestRoot()) / "joined-a", b = fs::path(TestRoot()) / "joined-b";
    t->MapTestDrive('T', a.string(), VolumeFacts{});
    const auto folder = t->ToHostFolder("T:\\sub\\");
    EXPECT_EQ(t->ToHostIn(folder, "x.jpg"), (a / "sub/x.jpg").string());
    t->MapTestDrive('T', b.string(), VolumeFacts{});
    EXPECT_EQ(t->ToHostIn(folder, "x.jpg"), (b / "sub/x.jpg").string());
    // Another letter mapped at the joined path after the folder was translated.
    t->MapTestDrive('U', (b / "sub/x.jpg").string(), VolumeFacts{});
    EXPECT_EQ(t->ToHostIn(t->ToHostFolder("T:\\sub\\"), "x.jpg"), std::nullopt);
    EXPECT_EQ(t->ToHostIn(t->ToHostFolder("T:\\sub\\"), "y.jpg"), (b / "sub/y.jpg").string());
}

// What a person reads and copies is the host path; what a person types may be either form.
TEST(DriveTable, PathsForPeopleAreHostPaths)
{
    FakeMachine m("people");
    auto t = m.Table(StandardMounts(m), "DrivePeople");

    struct Case { std::string win; std::string shown; };
    const Case shown[] = {
        {"C:\\", "/"},
        {"C:", "/"},
        {"C:\\home\\me\\Pictures", "/home/me/Pictures"},
        {"C:\\home\\me\\Pictures\\", "/home/me/Pictures/"},   // a folder's trailing separator stays
        {"D:\\", "/media/u/My Card"},
        {"D:\\sub\\a.jpg", "/media/u/My Card/sub/a.jpg"},
        {"D:\\a\uF03Ab?.jpg", "/media/u/My Card/a:b?.jpg"},     // escapes shown as the real name
        {"G:\\2024", "/mnt/share/2024"},
        {"Q:\\x", "Q:\\x"},                                       // a letter not in use: unchanged
        {"a.jpg", "a.jpg"},
        {"", ""},
        {"\\\\server\\share", "\\\\server\\share"},
    };
    for (const auto& c : shown) EXPECT_EQ(t->ForPeople(c.win), c.shown) << c.win;
    // A name that is no UTF-8 shows as a desktop shows it, the path still whole.
    EXPECT_EQ(t->ForPeople("C:\\x\\" + HostNameToWin("a\x93.jpg")), "/x/a\uFFFD.jpg");

    struct Typed { std::string typed; std::string win; };
    const Typed typed[] = {
        {"/home/me/Pictures", "C:\\home\\me\\Pictures"},
        {"/home/me/Pictures/", "C:\\home\\me\\Pictures\\"},
        {"/", "C:\\"},
        {"/media/u/My Card/sub", "D:\\sub"},
        {"/media/u/a:b", "C:\\media\\u\\a\uF03Ab"},
        {"C:\\home\\me", "C:\\home\\me"},                      // the programs' own form is taken as it is
        {"D:\\", "D:\\"},
        {"/proc/self", "/proc/self"},                                // on no lettered volume: unchanged
        {"relative", "relative"},
        {"", ""},
    };
    for (const auto& c : typed) EXPECT_EQ(t->FromPeople(c.typed), c.win) << c.typed;
    // What is shown and typed back names the same folder.
    for (const char* win : {"C:\\home\\me", "D:\\sub\\a.jpg", "G:\\", "C:\\media\\u\\a\uF03Ab"})
        EXPECT_EQ(t->FromPeople(t->ForPeople(win)), win) << win;
}

// Drive rows name a volume as a Linux file manager does.
TEST(DriveTable, DrivesForPeopleAreLabelsAndMountPoints)
{
    FakeMachine m("driverows");
    auto t = m.Table(StandardMounts(m), "DriveRows");
    const std::map<std::string, std::string> cases = {
        {"C:\\", "/"},
        {"D:\\", "My Card (/media/u/My Card)"},
        {"E:\\", "/mnt/data"},                  // no label: the mount point alone
        {"F:\\", "PHOTO_CD (/media/u/PHOTO_CD)"},
        {"G:", "/mnt/share"},
        {"Q:\\", "Q:\\"},                       // not in use: unchanged
        {"", ""},
    };
    for (const auto& [root, shown] : cases) EXPECT_EQ(t->DriveForPeople(root), shown) << root;
}

// A medium that is out has no host path: its folders are named by the label the catalogue
// remembers and the path on the medium.
TEST(DriveTable, PathsOnAMediumThatIsOutShowItsLabel)
{
    FakeMachine m("outmedium");
    auto t = m.Table(StandardMounts(m), "DriveOut");
    SetOutMediumLabels([](std::string_view win) { return win.starts_with("Q:") || win.starts_with("q:") ? std::string("KVCARD") : std::string(); });
    const std::map<std::string, std::string> cases = {
        {"Q:\\DCIM\\100TEST", "KVCARD: /DCIM/100TEST"},
        {"Q:\\DCIM\\100TEST\\", "KVCARD: /DCIM/100TEST/"},
        {"Q:\\", "KVCARD: /"},
        {"Q:", "KVCARD: /"},
        {"Q:\\a\uF03Ab\\" + HostNameToWin("x\xFF.jpg"), "KVCARD: /a:b/x\uFFFD.jpg"},
        {"R:\\DCIM", "R:\\DCIM"},                    // no medium known: unchanged
        {"D:\\sub", "/media/u/My Card/sub"},           // a letter in use: the host path
        {"Qx", "Qx"},
    };
    for (const auto& [win, shown] : cases) EXPECT_EQ(t->ForPeople(win), shown) << win;
    SetOutMediumLabels({});
    EXPECT_EQ(t->ForPeople("Q:\\DCIM"), "Q:\\DCIM");
}

// A path names the file system it is on: one mounted as a folder of its drive by its own mount
// point (the free space of that one is what a write there takes), not as the drive's root.
TEST(DriveTable, VolumeForPeopleIsTheFileSystemThatHoldsThePath)
{
    FakeMachine m("volumerows");
    m.LabelledDevice("sdf1", "Photos");
    auto t = m.Table(StandardMounts(m) + Line(38, "/srv/photos", "rw", "ext4", m.Dev("sdf1")) +
                         Line(39, "/home/me/old", "rw", "xfs", "/dev/vdc") +
                         Line(40, "/srv/tab\\011dir", "rw", "ext4", "/dev/vdd"),
                     "VolumeRows");
    const std::map<std::string, std::string> cases = {
        {"C:\\home\\me\\.local\\share\\kavrel\\DataBase\\", "/home"},
        {"C:\\home", "/home"},
        {"C:\\home\\me\\old\\a.jpg", "/home/me/old"}, // the most specific mount
        {"C:\\homeless\\a", "/"},                        // whole components only
        {"C:\\var\\lib", "/"},
        {"C:\\", "/"},
        {"C:\\srv\\photos\\2024", "Photos (/srv/photos)"},
        {"C:\\srv\\tab\tdir\\a.jpg", "/srv/tab\u2409dir"},   // a control character as its picture, as in a drive row
        {"D:\\DCIM\\a.jpg", "My Card (/media/u/My Card)"},
        {"E:\\x", "/mnt/data"},
        {"Q:\\x", "Q:\\"},                                // not in use: its root unchanged
        {"\\DataBase\\", ""},                            // no drive at all
        {"", ""},
    };
    for (const auto& [path, shown] : cases) EXPECT_EQ(t->VolumeForPeople(path), shown) << path;
}

TEST(DriveTable, SecondInstanceGivesEveryVolumeItsLetter)
{
    FakeMachine m("second");
    const auto first = Letters(*m.Table(StandardMounts(m), "DriveSecond"));

    // The same store, the volumes mounted in another order and on other points, the card away
    // and a new stick in: every known volume keeps its letter, the stick takes none of theirs.
    const std::string later = Line(27, "/", "rw", "ext4", "/dev/vda") +
                              Line(40, "/media/u/STICK", "rw", "ext4", m.Dev("sdd1")) +
                              Line(33, "/mnt/share", "rw", "cifs", "//server/photos") +
                              Line(32, "/media/v/PHOTO_CD", "ro", "iso9660", m.Dev("sr0")) +
                              Line(31, "/mnt/other", "rw", "ntfs3", m.Dev("sdc1"));
    const auto second = Letters(*m.Table(later, "DriveSecond"));
    const std::map<char, std::string> expected = {
        {'C', "/"}, {'E', "/mnt/other"}, {'F', "/media/v/PHOTO_CD"}, {'G', "/mnt/share"}, {'I', "/media/u/STICK"},
    };
    EXPECT_EQ(second, expected);

    // Back to the first machine: the same letters as the first time.
    EXPECT_EQ(Letters(*m.Table(StandardMounts(m), "DriveSecond")), first);

    // A letter in the store that is no letter is taken as none.
    for (const auto& [key, value] : GetAllSettings("DriveSecond", "Platform\\DriveLetters"))
        SaveSetting("DriveSecond", "Platform\\DriveLetters", key, value == "E" ? "7" : value);
    const auto repaired = Letters(*m.Table(StandardMounts(m), "DriveSecond"));
    EXPECT_EQ(repaired.size(), first.size());
    EXPECT_EQ(repaired.at('D'), first.at('D'));
}

TEST(DriveTable, SameVolumeTwiceHasOneLetter)
{
    FakeMachine m("twice");
    auto t = m.Table(Line(27, "/", "rw", "ext4", "/dev/vda") + Line(30, "/media/u/A", "rw", "vfat", m.Dev("sdb1")) +
                         Line(31, "/media/u/B", "rw", "vfat", m.Dev("sdb1")),
                     "DriveTwice");
    const std::map<char, std::string> expected = {{'C', "/"}, {'D', "/media/u/A"}};
    EXPECT_EQ(Letters(*t), expected);
    EXPECT_EQ(t->ToWindows("/media/u/B/x.jpg"), std::nullopt);
}

TEST(DriveTable, OneFileSystemMountedTwiceHasOneLetter)
{
    FakeMachine m("bydevice");
    const std::string root = DeviceLine(27, "254:0", "/", "/", "ext4", "/dev/vda");
    struct Case {
        const char* name;
        std::string mounts;
        std::map<char, std::string> letters;
        std::vector<std::string> hidden; // mount points that no Windows path reaches
    };
    const Case cases[] = {
        {"a file system without UUID or label on two points",
         root + DeviceLine(40, "0:42", "/", "/mnt/a", "tmpfs", "vol") +
             DeviceLine(41, "0:42", "/", "/mnt/b", "tmpfs", "vol"),
         {{'C', "/"}, {'D', "/mnt/a"}},
         {"/mnt/b"}},
        {"a device without UUID or label, then two views of one of its folders",
         root + DeviceLine(40, "8:33", "/", "/media/u/A", "ext2", m.Dev("sda2")) +
             DeviceLine(41, "8:33", "/photos", "/mnt/p", "ext2", m.Dev("sda2")) +
             DeviceLine(42, "8:33", "/photos", "/mnt/q", "ext2", m.Dev("sda2")),
         {{'C', "/"}, {'D', "/media/u/A"}, {'E', "/mnt/p"}},
         {"/mnt/q"}},
        {"a lettered volume bound again into the tree under C:",
         root + DeviceLine(40, "0:42", "/", "/srv/photos", "tmpfs", "vol") +
             DeviceLine(41, "0:42", "/", "/mnt/a", "tmpfs", "vol"),
         {{'C', "/"}, {'D', "/mnt/a"}},
         {"/srv/photos"}},
        {"the root file system bound under a mount folder and into the tree",
         root + DeviceLine(40, "254:0", "/", "/mnt/rootview", "ext4", "/dev/vda") +
             DeviceLine(41, "254:0", "/", "/srv/rootview", "ext4", "/dev/vda"),
         {{'C', "/"}},
         {"/mnt/rootview", "/srv/rootview"}},
        {"two file systems that share nothing keep a letter each",
         root + DeviceLine(40, "0:42", "/", "/mnt/a", "tmpfs", "vol") +
             DeviceLine(41, "0:43", "/", "/mnt/b", "tmpfs", "vol"),
         {{'C', "/"}, {'D', "/mnt/a"}, {'E', "/mnt/b"}},
         {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        const auto t = m.Table(c.mounts, "DriveByDevice" + std::to_string(n++));
        EXPECT_EQ(Letters(*t), c.letters) << c.name;
        for (const std::string& point : c.hidden) {
            EXPECT_TRUE(t->IsHiddenMountPoint(point)) << c.name << ": " << point;
            EXPECT_EQ(t->ToWindows(point + "/x.jpg"), std::nullopt) << c.name << ": " << point;
        }
    }
}

TEST(DriveTable, VolumeMountedTwiceKeepsItsLetterWhicheverPointComesFirst)
{
    FakeMachine m("bydevice-order");
    const std::string root = DeviceLine(27, "254:0", "/", "/", "ext4", "/dev/vda");
    const auto only = m.Table(root + DeviceLine(41, "0:42", "/", "/mnt/b", "tmpfs", "vol"), "DriveByDeviceOrder");
    EXPECT_EQ(Letters(*only), (std::map<char, std::string>{{'C', "/"}, {'D', "/mnt/b"}}));

    // Now also mounted on a point listed before it: the point that had the letter keeps it.
    const auto both = m.Table(root + DeviceLine(40, "0:42", "/", "/mnt/a", "tmpfs", "vol") +
                                  DeviceLine(41, "0:42", "/", "/mnt/b", "tmpfs", "vol"),
                              "DriveByDeviceOrder");
    EXPECT_EQ(Letters(*both), (std::map<char, std::string>{{'C', "/"}, {'D', "/mnt/b"}}));
    EXPECT_TRUE(both->IsHiddenMountPoint("/mnt/a"));
    EXPECT_EQ(both->ToWindows("/mnt/b/x.jpg"), "D:\\x.jpg");
}

// The kernel's own view of a file system mounted twice. The mounts are made in a mount
// namespace of one thread, so they vanish with it and nothing else on the machine sees them;
// the test skips only where the kernel refuses that namespace or the mounts.
TEST(DriveTable, RealFileSystemMountedTwiceHasOneLetter)
{
    std::string refused;
    std::map<char, std::string> letters;
    bool bHidden = false;
    std::optional<std::string> aPath, bPath;
    std::thread([&] {
        const auto fail = [&](const char* what) { refused = std::string(what) + ": " + std::strerror(errno); };
        if (::unshare(CLONE_NEWNS) != 0) return fail("unshare");
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return fail("private /");
        // A scratch /mnt of this thread only, holding the two mount points.
        if (::mount("kavrel-scratch", "/mnt", "tmpfs", 0, "size=1m") != 0) return fail("tmpfs on /mnt");
        if (::mkdir("/mnt/a", 0755) != 0 || ::mkdir("/mnt/b", 0755) != 0) return fail("mkdir");
        if (::mount("kavrel-vol", "/mnt/a", "tmpfs", 0, "size=1m") != 0) return fail("tmpfs on /mnt/a");
        if (::mount("/mnt/a", "/mnt/b", nullptr, MS_BIND, nullptr) != 0) return fail("bind /mnt/b");
        DriveSources s;
        s.mountinfo = "/proc/thread-self/mountinfo";
        s.settingsApp = "DriveRealTwice";
        const auto t = DriveTable::Create(s);
        for (const auto& v : t->Drives())
            if (v.hostRoot == "/mnt/a" || v.hostRoot == "/mnt/b") letters[v.letter] = v.hostRoot;
        bHidden = t->IsHiddenMountPoint("/mnt/b");
        aPath = t->ToWindows("/mnt/a/x.jpg");
        bPath = t->ToWindows("/mnt/b/x.jpg");
    }).join();
    if (!refused.empty()) GTEST_SKIP() << "no mount namespace here (" << refused << ")";
    ASSERT_EQ(letters.size(), 1u);
    EXPECT_EQ(letters.begin()->second, "/mnt/a");
    EXPECT_EQ(aPath, std::string(1, letters.begin()->first) + ":\\x.jpg");
    EXPECT_TRUE(bHidden);
    EXPECT_EQ(bPath, std::nullopt);
}

TEST(DriveTable, RealRootIsDriveC)
{
    DriveTable& t = DriveTable::Instance();
    EXPECT_EQ(HostPath("C:\\"), "/");
    EXPECT_EQ(WinPath("/"), "C:\\");
    const auto c = t.Volume('C');
    ASSERT_TRUE(c);
    EXPECT_EQ(c->hostRoot, "/");
    EXPECT_EQ(t.Drives().front().letter, 'C');
    for (const auto& v : t.Drives()) {
        for (const char* system : {"/proc", "/sys", "/dev"})
            EXPECT_NE(v.hostRoot.rfind(system, 0), 0u) << v.letter << " " << v.hostRoot;
        if (std::getenv("KAVREL_SHOW_DRIVES"))
            std::printf("%c: %s %s type %d serial %08X\n", v.letter, v.hostRoot.c_str(), v.fsName.c_str(),
                        static_cast<int>(v.type), v.serial);
    }
}

TEST(DriveTable, TestDriveMapsBothWaysAndListsEscapedNames)
{
    DriveTable& t = DriveTable::Instance();
    const std::string folder = TestRoot() + "/drive-t";
    fs::create_directories(folder + "/a");
    VolumeFacts facts;
    facts.type = DriveType::Removable;
    facts.label = "CARD";
    facts.serial = 0x12345678;
    facts.fsName = "FAT32";
    facts.totalBytes = 1u << 30;
    facts.freeBytes = 12345;
    facts.readOnly = true;
    t.MapTestDrive('t', folder, facts);

    EXPECT_EQ(HostPath("T:\\a\\b.jpg"), folder + "/a/b.jpg");
    EXPECT_EQ(WinPath(folder + "/a/b.jpg"), "T:\\a\\b.jpg");
    EXPECT_EQ(WinPath(folder), "T:\\");
    EXPECT_TRUE(t.IsHiddenMountPoint(folder));
    EXPECT_EQ(HostPath("C:" + folder + "/a"), ""); // the folder is T:, never also a folder of C:

    const auto v = t.Volume('T');
    ASSERT_TRUE(v);
    EXPECT_EQ(v->letter, 'T');
    EXPECT_EQ(v->hostRoot, folder);
    EXPECT_EQ(v->type, DriveType::Removable);
    EXPECT_EQ(v->label, "CARD");
    EXPECT_EQ(v->serial, 0x12345678u);
    EXPECT_EQ(v->fsName, "FAT32");
    EXPECT_EQ(v->totalBytes, 1u << 30);
    EXPECT_EQ(v->freeBytes, 12345u);
    EXPECT_TRUE(v->readOnly);

    // A host file whose name no Windows name can hold lists under a name that leads back to it.
    std::ofstream(folder + "/a/a:b?.jpg") << "x";
    std::string listed;
    for (const auto& e : fs::directory_iterator(folder + "/a")) listed = HostNameToWin(e.path().filename().string());
    EXPECT_EQ(listed, "a\uF03Ab\uF03F.jpg");
    const std::string host = HostPath("T:\\a\\" + listed);
    EXPECT_EQ(host, folder + "/a/a:b?.jpg");
    EXPECT_TRUE(fs::exists(host));
    EXPECT_EQ(WinPath(host), "T:\\a\\" + listed);

    t.UnmapTestDrive('T');
    EXPECT_FALSE(t.Volume('T'));
    EXPECT_EQ(HostPath("T:\\a\\b.jpg"), "");
    EXPECT_EQ(WinPath(folder + "/a/b.jpg").substr(0, 3), "C:\\");
}

TEST(DriveTable, ProbesAreCountedPerLetterAndTypeLookupsAreNotProbes)
{
    DriveTable& t = DriveTable::Instance();
    const std::string folder = TestRoot() + "/drive-p";
    fs::create_directories(folder);
    VolumeFacts facts;
    facts.type = DriveType::CdRom;
    t.MapTestDrive('P', folder, facts);
    t.ResetProbeCounts();
    const uint64_t loads = t.LoadCount();

    EXPECT_EQ(t.DriveTypeOf('p'), DriveType::CdRom);
    EXPECT_EQ(t.DriveTypeOf('C'), DriveType::Fixed);
    EXPECT_EQ(t.ProbeCount('P'), 0u);
    ASSERT_TRUE(t.Volume('P'));
    ASSERT_TRUE(t.Volume('p'));
    t.Volume('C');
    EXPECT_EQ(t.ProbeCount('P'), 2u);
    EXPECT_EQ(t.ProbeCount('c'), 1u);
    EXPECT_EQ(t.LoadCount(), loads); // a probe never re-reads the mounts
    t.Refresh();
    EXPECT_EQ(t.LoadCount(), loads + 1);
    t.ResetProbeCounts();
    EXPECT_EQ(t.ProbeCount('P'), 0u);

    t.UnmapTestDrive('P');
    EXPECT_EQ(t.DriveTypeOf('P'), DriveType::NoRootDir);
    EXPECT_EQ(t.DriveTypeOf('?'), DriveType::NoRootDir);
}

namespace {

// Whether the file system of a device is mounted, lettered or not: the mount table's device
// numbers decide; a device it does not name counts as mounted only where the path's nearest
// folder lies on it (a file system whose entries report another device than its mount); a test
// may say a device is out.
TEST(DriveTable, ADeviceIsMountedWhenTheMountTableOrThePathsFolderHasIt)
{
    const FakeMachine m("devices");
    const fs::path here = fs::path(TestRoot()) / "devices-here";
    fs::create_directories(here);
    struct stat st{};
    ASSERT_EQ(::stat(here.c_str(), &st), 0);
    const uint64_t own = (uint64_t{major(st.st_dev)} << 32) | minor(st.st_dev);
    const uint64_t loop = (uint64_t{7} << 32) | 3;
    const uint64_t unknown = (uint64_t{7} << 32) | 4;
    const std::string mounts = StandardMounts(m) + DeviceLine(40, "7:3", "/", "/home/u/Pictures/dest", "ext4", "/dev/loop3") +
                               "41 1 garbage / /x rw - ext4 /dev/x rw\n";
    EXPECT_EQ(MountedDevices((fs::path(TestRoot()) / "devices" / "none").string()), std::set<uint64_t>{});
    const auto table = m.Table(mounts);
    const std::set<uint64_t> devices = MountedDevices((fs::path(TestRoot()) / "devices" / "mountinfo").string());
    EXPECT_TRUE(devices.count(loop));
    EXPECT_TRUE(devices.count(uint64_t{27}));
    EXPECT_FALSE(devices.count(unknown));
    struct Case {
        const char* what;
        uint64_t device;
        std::string path;
        bool mounted;
    } cases[] = {
        {"named by the mount table", loop, "/home/u/Pictures/dest/a.jpg", true},
        {"named, wherever the path lies", loop, here.string(), true},
        {"not known", 0, "/nowhere", true},
        {"not named, the path on another one", unknown, "/home/u/Pictures/dest/a.jpg", false},
        {"not named, the path's nearest folder on it", own, (here / "gone" / "deeper").string(), true},
    };
    for (const Case& c : cases) EXPECT_EQ(table->DeviceMounted(c.device, c.path), c.mounted) << c.what;
    table->SetTestDeviceGone(loop, true);
    EXPECT_FALSE(table->DeviceMounted(loop, "/home/u/Pictures/dest/a.jpg"));
    table->SetTestDeviceGone(loop, false);
    EXPECT_TRUE(table->DeviceMounted(loop, "/home/u/Pictures/dest/a.jpg"));
}

} // namespace

namespace {

// A place's file system by its own identity: the mount table's mount of the place's device,
// known by its UUID, else its label and type, else its mount point; where the table names no
// mount of the device, the mount that holds the place. Another medium under the same number is
// another identity; the test API stands a medium on a folder, or says a device is out.
TEST(DriveTable, APlacesFileSystemIsKnownByItsIdentityWhateverItsNumber)
{
    FakeMachine m("identities");
    const fs::path here = fs::path(TestRoot()) / "identities-here";
    fs::create_directories(here / "card" / "inner");
    struct stat st{};
    ASSERT_EQ(::stat(here.c_str(), &st), 0);
    const uint64_t own = (uint64_t{major(st.st_dev)} << 32) | minor(st.st_dev);
    const std::string number = std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
    const std::string deep = "/mnt/" + std::string(300, 'd');
    struct Case {
        const char* what;
        std::string mounts;
        std::string identity;
    } cases[] = {
        {"by its UUID", DeviceLine(40, number, "/", "/media/u/card", "vfat", m.Dev("sdb1")), "uuid:ABCD-1234"},
        {"another medium that took the number", DeviceLine(40, number, "/", "/media/u/card", "ext4", m.Dev("sdd1")),
         "uuid:3f1c7a52-9a4e-4c1e-8d67-2b7e0d5e9a10"},
        {"a bind mount of a folder beside the whole file system",
         DeviceLine(40, number, "/sub", "/srv/sub", "ext4", m.Dev("sda2")) +
             DeviceLine(41, number, "/", "/media/u/card", "ext4", m.Dev("sda2")),
         "mount:/media/u/card"},
        {"by its label and type, with no UUID", DeviceLine(40, number, "/", "/media/u/cd", "iso9660", m.Dev("sr0")),
         "label:PHOTO_CD|iso9660"},
        {"by its mount point, with neither", DeviceLine(40, number, "/", "/mnt/plain", "ext4", m.Dev("sda2")),
         "mount:/mnt/plain"},
        {"a network volume by its source", DeviceLine(40, number, "/", "/mnt/share", "cifs", "//server/photos"),
         "net://server/photos"},
        {"a mount point too long to keep, by a hash", DeviceLine(40, number, "/", deep, "ext4", m.Dev("sda2")), ""},
        {"the number named nowhere: the mount that holds the place",
         DeviceLine(27, "254:0", "/", "/", "ext4", m.Dev("sdc1")), "uuid:0A1B2C3D4E5F6789"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto table = m.Table(c.mounts);
        for (const fs::path& p : {here / "card" / "a.jpg", here / "gone" / "deeper"}) {
            const DriveTable::FileSystemId id = table->FileSystemAt(p.string());
            EXPECT_EQ(id.device, own) << p;
            if (c.identity.empty()) {
                EXPECT_TRUE(id.identity.starts_with("hash:")) << id.identity;
                EXPECT_LE(id.identity.size(), kMaxFileSystemIdentity);
            } else {
                EXPECT_EQ(id.identity, c.identity) << p;
            }
        }
    }
    const auto table = m.Table(DeviceLine(40, number, "/", "/media/u/card", "vfat", m.Dev("sdb1")));
    EXPECT_EQ(table->FileSystemAt("relative/a.jpg").identity, "");
    // A medium stood on a folder by the test API, the most specific one answering; taken away.
    table->SetTestFileSystem((here / "card").string(), "uuid:medium");
    table->SetTestFileSystem((here / "card" / "inner").string(), "uuid:inner");
    EXPECT_EQ(table->FileSystemAt((here / "card" / "a.jpg").string()).identity, "uuid:medium");
    EXPECT_EQ(table->FileSystemAt((here / "card" / "inner" / "a.jpg").string()).identity, "uuid:inner");
    EXPECT_EQ(table->FileSystemAt((here / "cardigan").string()).identity, "uuid:ABCD-1234");
    table->SetTestFileSystem((here / "card").string(), "");
    EXPECT_EQ(table->FileSystemAt((here / "card" / "a.jpg").string()).identity, "uuid:ABCD-1234");
    // Asked with a reading, the mount table is read once: a medium mounted in between is seen
    // by the next reading.
    {
        DriveTable::MountReading reading;
        EXPECT_EQ(table->FileSystemAt((here / "card" / "a.jpg").string(), &reading).identity, "uuid:ABCD-1234");
        const auto rewritten = m.Table(DeviceLine(40, number, "/", "/media/u/card", "ext4", m.Dev("sdd1")));
        EXPECT_EQ(table->FileSystemAt((here / "gone").string(), &reading).identity, "uuid:ABCD-1234");
        DriveTable::MountReading later;
        EXPECT_EQ(table->FileSystemAt((here / "gone").string(), &later).identity, "uuid:3f1c7a52-9a4e-4c1e-8d67-2b7e0d5e9a10");
        EXPECT_EQ(table->FileSystemAt((here / "card").string()).identity, "uuid:3f1c7a52-9a4e-4c1e-8d67-2b7e0d5e9a10");
        m.Table(DeviceLine(40, number, "/", "/media/u/card", "vfat", m.Dev("sdb1")));
    }
    // A device the reading does not name (mounted after the reading was taken) is looked for in
    // the table as it is now, not taken for the file system of a mount that holds the folder.
    {
        const std::string other = number == "0:999" ? "0:998" : "0:999";
        const auto before = m.Table(DeviceLine(27, other, "/", "/", "ext4", m.Dev("sdc1")));
        DriveTable::MountReading reading;
        EXPECT_EQ(before->FileSystemAt((here / "card").string(), &reading).identity, "uuid:0A1B2C3D4E5F6789");
        m.Table(DeviceLine(27, other, "/", "/", "ext4", m.Dev("sdc1")) +
                DeviceLine(40, number, "/", "/media/u/card", "vfat", m.Dev("sdb1")));
        EXPECT_EQ(before->FileSystemAt((here / "card" / "a.jpg").string(), &reading).identity, "uuid:ABCD-1234");
        m.Table(DeviceLine(40, number, "/", "/media/u/card", "vfat", m.Dev("sdb1")));
    }
    // A device said to be out has no identity.
    table->SetTestDeviceGone(own, true);
    EXPECT_EQ(table->FileSystemAt((here / "card" / "a.jpg").string()).identity, "");
    table->SetTestDeviceGone(own, false);
    EXPECT_EQ(table->FileSystemAt((here / "card" / "a.jpg").string()).identity, "uuid:ABCD-1234");
}


// A floppy's FAT12 file system with the serial 1234-5678 and the label "KVSTANDIN": the boot
// sector's parameters, its two FATs' first entries and the volume label in the root folder.
std::string FatImage()
{
    std::string image(1474560, '\0');
    const auto put = [&image](size_t at, std::initializer_list<int> bytes) {
        for (int b : bytes) image[at++] = static_cast<char>(b);
    };
    const auto text = [&image](size_t at, std::string_view t) { image.replace(at, t.size(), t); };
    put(0, {0xEB, 0x3C, 0x90});
    text(3, "MSWIN4.1");
    // 512 bytes a sector, 1 a cluster, 1 reserved, 2 FATs, 224 root entries, 2880 sectors,
    // medium F0, 9 sectors a FAT, 18 a track, 2 heads.
    put(11, {0x00, 0x02, 0x01, 0x01, 0x00, 0x02, 0xE0, 0x00, 0x40, 0x0B, 0xF0, 0x09, 0x00, 0x12, 0x00, 0x02, 0x00});
    put(38, {0x29, 0x78, 0x56, 0x34, 0x12});
    text(43, "KVSTANDIN  FAT12   ");
    put(510, {0x55, 0xAA});
    for (size_t fat : {512u, 512u + 9 * 512u}) put(fat, {0xF0, 0xFF, 0xFF});
    text(19 * 512, "KVSTANDIN  ");
    put(19 * 512 + 11, {0x08});
    return image;
}

// A mounted device that udev's links do not name (no /dev/disk at all, or none for it) is known
// by what its superblock says of itself, as the links would have named it: its UUID, for the
// file system that holds a place and for the letter of a volume (its serial and label too). The
// mount point is the last resort: a device with no file system to read, or a source that is no
// device (a FIFO, which is never opened, a folder).
TEST(DriveTable, AFileSystemUdevDoesNotNameIsKnownByWhatItsDeviceSays)
{
    FakeMachine m("superblocks");
    const fs::path here = fs::path(TestRoot()) / "superblocks-here";
    fs::create_directories(here / "card");
    struct stat st{};
    ASSERT_EQ(::stat(here.c_str(), &st), 0);
    const std::string number = std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
    const fs::path dev = fs::path(TestRoot()) / "superblocks" / "dev";
    WriteFile(dev / "sde1", FatImage());
    const std::string fifo = (dev / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* what;
        std::string source;
        std::string identity;
    } cases[] = {
        {"a device holding a FAT file system", (dev / "sde1").string(), "uuid:1234-5678"},
        {"a device with no file system on it", m.Dev("sda2"), "mount:/media/u/card"},
        {"a FIFO", fifo, "mount:/media/u/card"},
        {"a folder", dev.string(), "mount:/media/u/card"},
    };
    for (const bool udev : {true, false}) {
        if (!udev) fs::remove_all(fs::path(TestRoot()) / "superblocks" / "dev" / "disk");
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (udev ? ", udev naming other devices" : ", no /dev/disk"));
            const auto table = m.Table(DeviceLine(40, number, "/", "/media/u/card", "vfat", c.source));
            EXPECT_EQ(table->FileSystemAt((here / "card" / "a.jpg").string()).identity, c.identity);
            const auto letters = m.Table(Line(30, "/media/u/card", "rw", "vfat", c.source));
            const auto drives = letters->Drives();
            const auto card = std::find_if(drives.begin(), drives.end(),
                                           [](const VolumeFacts& v) { return v.hostRoot == "/media/u/card"; });
            ASSERT_NE(card, drives.end());
            const bool read = c.identity.starts_with("uuid:");
            EXPECT_EQ(card->label, read ? "KVSTANDIN" : "");
            if (read) {
                EXPECT_EQ(card->serial, 0x12345678u);
            }
        }
    }
}

} // namespace
