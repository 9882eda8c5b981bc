#include "ProcessStart.h"

#include "DesktopShell.h"
#include "DriveTable.h"
#include "ProgramStart.h"
#include "SendToEntry.h"
#include "TestDrive.h"
#include "XdgFixture.h"
#include "RunEvents.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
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

namespace {

// Names that are shell syntax of every kind a script's quoting meets: substitutions, command
// separators, each quote, a backslash, a newline, and a byte that is no UTF-8.
const char* const kScriptNames[] = {
    "$(touch pwned).jpg",
    "`touch pwned`.jpg",
    ";touch pwned;.jpg",
    ";rm -rf x;.jpg",
    "it's.jpg",
    "'; touch pwned; '.jpg",
    "a\"b.jpg",
    "\"; touch pwned; \".jpg",
    "\\\"; touch pwned; #.jpg",
    "back\\slash\\.jpg",
    "$HOME ${HOME} $1.jpg",
    "two\nlines; touch pwned\n.jpg",
    "x\x93\xFA '\x80\".jpg",
};

} // namespace

// A desktop entry whose Exec line hands a script to a shell, with the file's field code outside
// the script's quotes, within its '...' or within its "...": started through a verb and through
// send-to, the script's program gets the name's own bytes as one argument, and nothing of a
// name ever runs (no marker file appears, the folder "x" is still there). The script ends with
// a second recorder, so that once it has run every command the shell was given has run.
TEST(ProcessStart, AScriptOfTheExecLineGetsTheNameAsOneWord)
{
    XdgFixture x;
    const std::string work = x.Path("work");
    fs::create_directories(work + "/x");
    struct Shape {
        const char* id;
        const char* flag;
        std::string exec; // %R the recorder, %D the recorder that says the script has ended
    };
    const Shape shapes[] = {
        {"plain", "--plain", R"(sh -c "%R --plain %f; %D")"},
        {"single", "--single", R"(sh -c "%R --single '%f'; %D")"},
        {"double", "--double", R"(sh -c "%R --double \\"%f\\"; %D")"}, // \\" is \" after the entry's escapes
        {"bash", "--bash", R"(bash -c '%R --bash "x=%f"; %D')"},
        {"env", "--env", R"(env KV=1 dash -ec "%R --env 'x'%f'y'; %D")"},
    };
    for (const Shape& s : shapes) {
        std::string exec = s.exec;
        exec.replace(exec.find("%R"), 2, x.Recorder(std::string("rec-") + s.id));
        exec.replace(exec.find("%D"), 2, x.Recorder(std::string("done-") + s.id));
        const std::string entry = "[Desktop Entry]\nType=Application\nName=" + std::string(s.id) + "\nPath=" + work +
                                  "\nExec=" + exec + "\n";
        x.Put(std::string("data/applications/kv-") + s.id + ".desktop", entry);
        x.Put(std::string("sendto/") + s.id + ".desktop", entry);
    }
    const std::function<bool(const Shape&, const std::string&)> routes[] = {
        [&](const Shape& s, const std::string& file) {
            return platform::StartVerb(std::string("kv-") + s.id + ".desktop", file, work) > 0;
        },
        [&](const Shape& s, const std::string& file) {
            return platform::StartDesktopEntry(x.Path(std::string("sendto/") + s.id + ".desktop"), {file});
        },
    };
    for (const char* name : kScriptNames) {
        const std::string file = work + "/" + name;
        std::ofstream(file) << "j";
        for (const Shape& s : shapes) {
            for (size_t r = 0; r < std::size(routes); ++r) {
                SCOPED_TRACE(std::string(s.id) + (r == 0 ? " verb" : " send-to") + " with " + name);
                fs::remove(x.Path(std::string("rec/rec-") + s.id));
                fs::remove(x.Path(std::string("rec/done-") + s.id));
                ASSERT_TRUE(routes[r](s, file));
                ASSERT_TRUE(x.Recorded(std::string("done-") + s.id));
                const auto got = x.Recorded(std::string("rec-") + s.id);
                ASSERT_TRUE(got);
                std::string want = file;
                if (std::string_view(s.id) == "bash") want = "x=" + file;
                if (std::string_view(s.id) == "env") want = "x" + file + "y";
                EXPECT_EQ(*got, (std::vector<std::string>{work, s.flag, want}));
                EXPECT_FALSE(fs::exists(work + "/pwned"));
                EXPECT_TRUE(fs::is_directory(work + "/x"));
            }
        }
    }
}

// Where a script's quoting cannot be followed, or its shell quotes by rules of its own, a field
// code gets no value: the line is refused and nothing starts, through a verb and send-to alike.
TEST(ProcessStart, AScriptWhoseQuotingIsNotFollowedStartsNothing)
{
    XdgFixture x;
    const std::string work = x.Path("work");
    fs::create_directories(work);
    const std::string rec = x.Recorder("rec");
    const std::string file = work + "/$(touch pwned).jpg";
    std::ofstream(file) << "j";
    const std::string lines[] = {
        "sh -c \"" + rec + " \\\\$(echo %f)\"",       // within $( )
        "sh -c '" + rec + " `echo %f`'",              // within backquotes
        "sh -c '" + rec + " $(date) %f'",             // after a substitution
        "sh -c '" + rec + " # %f'",                   // in a comment
        "sh -c '" + rec + " \\\\%f'",                 // right after a backslash
        "sh -c '" + rec + " $%f'",                    // right after a "$"
        "bash -c \"" + rec + " $'%f'\"",              // within $'...'
        "sh -c 'cat <<E\\n%f\\nE'",                   // a here-document (\n: a newline in the entry)
        "fish -c '" + rec + " %f'",                   // a shell with quoting of its own
        "sh -o %f -c '" + rec + "'",                  // a code among a shell's options
        "sh -c",                                      // no script: the file would be it
    };
    for (size_t k = 0; k < std::size(lines); ++k) {
        SCOPED_TRACE(lines[k]);
        const std::string id = "refused" + std::to_string(k);
        const std::string entry = "[Desktop Entry]\nType=Application\nName=R\nPath=" + work + "\nExec=" + lines[k] + "\n";
        x.Put("data/applications/" + id + ".desktop", entry);
        x.Put("sendto/" + id + ".desktop", entry);
        EXPECT_EQ(platform::StartVerb(id + ".desktop", file, work), 0);
        EXPECT_FALSE(platform::StartDesktopEntry(x.Path("sendto/" + id + ".desktop"), {file}));
    }
    // Nothing was started, so nothing is left to wait for.
    EXPECT_FALSE(fs::exists(x.Path("rec/rec")));
    EXPECT_FALSE(fs::exists(work + "/pwned"));
}

// A program watched to its end: how it ended is heard from the event loop once it has ended,
// and all the while it is in a session of its own, never a child of ours.
TEST(ProcessStart, AWatchedProgramIsHeardOfWhenItEnds)
{
    XdgFixture x;
    const std::string go = x.Path("go");
    const struct {
        const char* what;
        std::string script;
        bool succeeded;
    } cases[] = {
        {"exits with 0", "exit 0", true},
        {"exits with 3", "echo 'no method available' >&2; exit 3", false},
        {"killed", "kill -KILL $$", false},
        // Runs until the test lets it go: nothing is heard before.
        {"runs on", "while [ ! -e '" + go + "' ]; do sleep 0.02; done; exit 0", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string prog = x.Path("bin/watched");
        x.Put("bin/watched", "#!/bin/sh\n" + c.script + "\n");
        fs::permissions(prog, fs::perms::owner_all);
        auto heard = std::make_shared<std::vector<bool>>();
        const int64_t pid = platform::StartWatched(prog, {}, "", [heard](bool ok) { heard->push_back(ok); });
        ASSERT_GT(pid, 0);
        EXPECT_EQ(::waitpid(static_cast<pid_t>(pid), nullptr, WNOHANG), -1);
        EXPECT_EQ(errno, ECHILD);
        if (c.script.find(go) != std::string::npos) {
            RunEvents(200, [] { return false; });
            EXPECT_TRUE(heard->empty());
            std::ofstream(go) << "";
        }
        RunEvents(20000, [&] { return !heard->empty(); });
        EXPECT_EQ(*heard, std::vector<bool>{c.succeeded});
        fs::remove(go);
    }
    // Nothing ran: no answer ever comes.
    auto heard = std::make_shared<int>(0);
    EXPECT_EQ(platform::StartWatched(x.Path("bin/none"), {}, "", [heard](bool) { ++*heard; }), 0);
    EXPECT_EQ(platform::StartWatched(x.Path("bin/watched"), {}, x.Path("gone"), [heard](bool) { ++*heard; }), 0);
    RunEvents(100, [] { return false; });
    EXPECT_EQ(*heard, 0);
}
