#include "ProcessStart.h"

#include "DesktopShell.h"
#include "DriveTable.h"
#include "ProgramStart.h"
#include "SendToEntry.h"
#include "TestDrive.h"
#include "XdgFixture.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Names a file really has on a disk, each handed on as one argument of its own bytes: one that
// is not UTF-8, as an old camera card or an archive leaves it, and ones a shell would read as
// syntax, an option or two lines.
const char* const kNames[] = {
    "x\x93\xFA.jpg",
    "a; touch pwned;.jpg",
    "$(touch pwned).jpg",
    "`touch pwned` & b.jpg",
    "-n.jpg",
    "--help",
    "two\nlines.jpg",
    "it's \"q\" \\ \x93.jpg",
};

} // namespace

// Every way Kavrel hands a local file to another program: send-to with %f and %F (and %f
// within a script of the Exec line), a desktop program's verb, and a program of the program
// table.
TEST(ProcessStart, AFileReachesTheProgramAsTheBytesOfItsName)
{
    XdgFixture x;
    TestDrive drive;
    const std::string work = drive.Host();
    x.Put("sendto/one.desktop", "[Desktop Entry]\nType=Application\nName=One\nPath=" + work + "\nExec=" +
                                    x.Recorder("sendto-f") + " --one %f\n");
    x.Put("sendto/list.desktop", "[Desktop Entry]\nType=Application\nName=List\nPath=" + work + "\nExec=" +
                                     x.Recorder("sendto-F") + " %F --last\n");
    // A script of the Exec line gets the name as one shell-quoted word of its text.
    x.Put("sendto/script.desktop", "[Desktop Entry]\nType=Application\nName=Script\nPath=" + work +
                                       "\nExec=sh -c \"" + x.Recorder("sendto-sh") + " --sh %f\"\n");
    x.Put("data/applications/kv-viewer.desktop",
          "[Desktop Entry]\nType=Application\nName=Viewer\nExec=" + x.Recorder("verb") + " --view %f\n");
    const std::string program = x.Recorder("program");

    struct Route {
        const char* name;
        std::string recorder;
        std::vector<std::string> before, after;
        std::string folder; // where the program runs, "" for ours
        std::function<bool(const std::string&)> start;
    };
    auto sendTo = [&](const char* entry) {
        return [&x, entry](const std::string& file) { return platform::StartDesktopEntry(x.Path(entry), {file}); };
    };
    const Route routes[] = {
        {"send-to %f", "sendto-f", {"--one"}, {}, work, sendTo("sendto/one.desktop")},
        {"send-to %F", "sendto-F", {}, {"--last"}, work, sendTo("sendto/list.desktop")},
        {"send-to sh -c", "sendto-sh", {"--sh"}, {}, work, sendTo("sendto/script.desktop")},
        {"verb", "verb", {"--view"}, {}, work,
         [&](const std::string& file) { return platform::StartVerb("kv-viewer.desktop", file, work) > 0; }},
        {"program table", "program", {}, {}, "",
         [&](const std::string& file) { return platform::StartProgram(program, {file}) > 0; }},
    };
    for (const char* name : kNames) {
        const std::string onDisk = work + '/' + name; // a backslash is a character of the name
        std::ofstream(onDisk) << "j";
        ASSERT_TRUE(fs::exists(onDisk));
        // The file as the Windows side names it maps back to the very bytes on the disk.
        const std::string host = platform::HostPath(drive.Win(platform::HostNameToWin(name)));
        ASSERT_EQ(host, onDisk);
        for (const Route& r : routes) {
            SCOPED_TRACE(std::string(r.name) + " with " + name);
            fs::remove(x.Path("rec/" + r.recorder));
            const bool started = r.start(host);
            EXPECT_TRUE(started);
            const auto got = x.Recorded(r.recorder);
            ASSERT_TRUE(got);
            ASSERT_FALSE(got->empty());
            if (!r.folder.empty()) {
                EXPECT_EQ(got->front(), r.folder);
            }
            std::vector<std::string> want = r.before;
            want.push_back(host);
            want.insert(want.end(), r.after.begin(), r.after.end());
            EXPECT_EQ(std::vector<std::string>(got->begin() + 1, got->end()), want);
        }
    }
    EXPECT_FALSE(fs::exists(drive.Host("pwned")));
}

// The one starter: bytes in, the same bytes out, and a failure value when nothing ran.
TEST(ProcessStart, StartsDetachedWithTheBytesItIsGiven)
{
    XdgFixture x;
    const std::string rec = x.Recorder("rec");
    const std::string folder = x.Path("f\xE9\xFF \"q\"");
    fs::create_directories(folder);

    const int64_t pid = platform::StartDetached(rec, {"", "a\x80", "$HOME", "-x"}, folder);
    ASSERT_GT(pid, 0);
    // Never a child of ours: nothing is left for us to reap.
    EXPECT_EQ(::waitpid(static_cast<pid_t>(pid), nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    const auto got = x.Recorded("rec");
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, (std::vector<std::string>{folder, "", "a\x80", "$HOME", "-x"}));

    // A bare name is found on PATH.
    x.Set("PATH", "relative:" + x.Path("bin"));
    fs::remove(x.Path("rec/rec"));
    EXPECT_GT(platform::StartDetached("rec", {"b"}, folder), 0);
    const auto bare = x.Recorded("rec");
    ASSERT_TRUE(bare);
    EXPECT_EQ(*bare, (std::vector<std::string>{folder, "b"}));

    // A program whose own name is not UTF-8, by its path and by its bare name.
    const std::string odd = x.Recorder("rec\x93\xFA");
    EXPECT_EQ(platform::FindProgram(odd), odd);
    EXPECT_EQ(platform::FindProgram("rec\x93\xFA"), odd);
    EXPECT_GT(platform::StartProgram(odd, {"c"}), 0);
    const auto byPath = x.Recorded("rec\x93\xFA");
    ASSERT_TRUE(byPath);
    EXPECT_EQ(std::vector<std::string>(byPath->begin() + 1, byPath->end()), std::vector<std::string>{"c"});

    x.Put("bin/plain", "not a program");
    fs::remove(x.Path("rec/rec"));
    const struct {
        const char* what;
        std::string program;
        std::vector<std::string> args;
        std::string folder;
    } failures[] = {
        {"no such program", x.Path("bin/none"), {}, ""},
        {"no such bare name", "none", {}, ""},
        {"not executable", x.Path("bin/plain"), {}, ""},
        {"a folder", x.Path("bin"), {}, ""},
        {"no program", "", {}, ""},
        {"no such working folder", rec, {}, x.Path("gone")},
        {"a NUL in an argument", rec, {std::string("a\0b", 3)}, ""},
    };
    for (const auto& f : failures) EXPECT_EQ(platform::StartDetached(f.program, f.args, f.folder), 0) << f.what;
    // A failure is told once the program could not be run: it never ran.
    EXPECT_FALSE(fs::exists(x.Path("rec/rec")));
}

// Folders as the host names them: the current one, so that a verb started there can enter it,
// and a folder to be opened, so that it is opened as a folder.
TEST(ProcessStart, FoldersKeepTheirBytes)
{
    XdgFixture x;
    const std::string folder = x.Path("cwd\x93\xFA");
    fs::create_directories(folder);
    EXPECT_TRUE(platform::HostFolderExists(folder));
    const std::string before = platform::CurrentFolder();
    ASSERT_EQ(::chdir(folder.c_str()), 0);
    const std::string inside = platform::CurrentFolder();
    ASSERT_EQ(::chdir(before.c_str()), 0);
    EXPECT_EQ(inside, fs::canonical(folder).string());
}
