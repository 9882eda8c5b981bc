#include "modProgramCtrl.h"

#include "DriveTable.h"
#include "PicTypeTestSupport.h"
#include "PicViewerSeam.h"
#include "TestDrive.h"
#include "XdgFixture.h"
#include "modDataBase.h"

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// The default program table and a recording viewer for one test.
class Launcher : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitProgramTable(DataBase);
        SetPicViewer(&viewer);
    }
    void TearDown() override { SetPicViewer(nullptr); }

    // A program at the host path that writes its arguments, NUL-separated, to `out`.
    static void PutRecorder(const std::string& hostProgram, const std::string& out)
    {
        fs::create_directories(fs::path(hostProgram).parent_path());
        std::ofstream(hostProgram) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" << out
                                   << ".part' && /bin/mv '" << out << ".part' '" << out << "'\n";
        fs::permissions(hostProgram, fs::perms::owner_all);
    }
    // The arguments a recorder wrote; nullopt when it has not run within the timeout (as long as
    // a loaded machine may take to start a program).
    static std::optional<std::vector<std::string>> Recorded(const std::string& out, int timeoutMs = 120000)
    {
        for (int waited = 0; !fs::exists(out); waited += 20) {
            if (waited >= timeoutMs) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::ifstream f(out, std::ios::binary);
        std::vector<std::string> items;
        for (std::string item; std::getline(f, item, '\0');) items.push_back(item);
        return items;
    }
    // A program row; the new ID.
    static int32_t AddRow(const std::string& path, int32_t longFlg, int32_t winStyle = 4, const std::string& title = "P")
    {
        ProgramRec r;
        InitProgramRec(r);
        r.ProgPath = path;
        r.ProgTitle = title;
        r.LongFlg = longFlg;
        r.WinStyle = winStyle;
        return AddProgram(r);
    }

    PicViewerStandIn viewer;
};

ProgramRec Row(const std::string& path, int32_t longFlg)
{
    ProgramRec r;
    InitProgramRec(r);
    r.ProgPath = path;
    r.LongFlg = longFlg;
    return r;
}

} // namespace

TEST(ProgramCommandLine, TheSystemsWording)
{
    struct Case {
        int32_t longFlg;
        std::vector<std::string> items;
        int32_t n;
        std::string line;
    } cases[] = {
        {1, {"a b.jpg", "c.jpg"}, 2, "P \"a b.jpg\" \"c.jpg\""},
        {0, {"a.jpg", "c.jpg"}, 2, "P a.jpg c.jpg"},
        {0, {}, 0, "P "},
        {1, {"a.jpg"}, 0, "P "},
        // A file without a short path was an empty item: two blanks in a row.
        {0, {"a.jpg", "", "c.jpg"}, 3, "P a.jpg  c.jpg"},
        // Only the first n, and never more than the array holds.
        {1, {"a.jpg", "b.jpg"}, 1, "P \"a.jpg\""},
        {0, {"a.jpg"}, 5, "P a.jpg"},
        // Any LongFlg other than 1 means short paths.
        {2, {"a b.jpg"}, 1, "P a b.jpg"},
    };
    for (const auto& c : cases) EXPECT_EQ(ProgramCommandLine(Row("P", c.longFlg), c.items, c.n), c.line) << c.line;
}

// A program path is the start of a command line: the program (quoted, or an unquoted path
// with blanks) and its own options, drive paths as host paths.
TEST_F(Launcher, ProgramPathIsTheStartOfACommandLine)
{
    TestDrive drive;
    PutRecorder(drive.Host("my progs/rec"), drive.Host("unused"));
    PutRecorder(drive.Host("bin/it's"), drive.Host("unused"));
    const std::string rec = drive.Host("my progs/rec");
    using Line = std::vector<std::string>;
    struct Case {
        std::string progPath;
        Line line;
    };
    const Case cases[] = {
        {drive.Win("my progs\\rec"), {rec}},
        {"\"" + drive.Win("my progs\\rec") + "\"", {rec}},
        {"\"" + drive.Win("my progs\\rec") + "\" --opt \"two words\"", {rec, "--opt", "two words"}},
        {drive.Win("my progs\\rec") + " --opt", {rec, "--opt"}},
        {drive.Win("my progs\\rec") + " -o " + drive.Win("out dir\\a.txt"), {rec, "-o", drive.Host("out"), "dir\\a.txt"}},
        {drive.Win("my progs\\rec") + " \"" + drive.Win("out dir\\a.txt") + "\" 50% $HOME", {rec, drive.Host("out dir/a.txt"), "50%", "$HOME"}},
        {"'" + rec + "' -x '100%' \"50% \\ done\"", {rec, "-x", "100%", "50% \\ done"}},
        {rec + " --new-window", {rec, "--new-window"}},
        {drive.Win("bin\\it's"), {drive.Host("bin/it's")}}, // no line by the rules: the path whole
        // Nothing that names a program starts.
        {"\"" + drive.Win("my progs") + "\" \\rec", {}},
        {drive.Win("nothing here") + " --opt", {}},
        {"Q:\\unmapped\\prog", {}},
        {"\"" + drive.Win("my progs\\rec"), {}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(ProgramStartLine(c.progPath), c.line) << c.progPath;
}

// The program's own options come before the files, each one argument; nothing goes through a
// shell.
TEST_F(Launcher, ProgramsWithOptionsStartWithTheirOptionsAndFiles)
{
    TestDrive drive;
    const std::string out = drive.Host("argv");
    PutRecorder(drive.Host("my progs/rec"), out);
    drive.Put("a b.jpg", "x");
    const std::string quoted = "\"" + drive.Win("my progs\\rec") + "\"";
    struct Case {
        std::string progPath;
        bool files;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {quoted, true, {drive.Host("a b.jpg")}},
        {quoted + " --opt", true, {"--opt", drive.Host("a b.jpg")}},
        {drive.Win("my progs\\rec") + " --opt $(id)", false, {"--opt", "$(id)"}},
        {drive.Host("my progs/rec") + " --in=x", true, {"--in=x", drive.Host("a b.jpg")}},
    };
    for (const Case& c : cases) {
        const int32_t id = AddRow(c.progPath, 1);
        fs::remove(out);
        EXPECT_EQ(c.files ? ExecProgramFiles(id, {drive.Win("a b.jpg")}, 1, "") : ExecProgram(id), 0) << c.progPath;
        const auto args = Recorded(out);
        ASSERT_TRUE(args) << c.progPath;
        EXPECT_EQ(*args, c.args) << c.progPath;
        DeleteProgram(id);
    }
}

TEST_F(Launcher, ShellAssociationHandsOverEveryFileAndReportsARefusal)
{
    XdgFixture x;
    x.Put("data/applications/jpgapp.desktop",
          "[Desktop Entry]\nType=Application\nName=J\nExec=" + x.Recorder("jpgapp") + " %f\nMimeType=image/jpeg;\n");
    x.Put("data/applications/pngapp.desktop",
          "[Desktop Entry]\nType=Application\nName=P\nExec=" + x.Recorder("pngapp") + " %f\nMimeType=image/png;\n");
    TestDrive drive;
    drive.Put("a b.jpg", "x");
    drive.Put("b.ods", "x"); // no application takes it
    drive.Put("c.png", "x");
    const std::vector<std::string> files = {drive.Win("a b.jpg"), drive.Win("b.ods"), drive.Win("c.png")};

    EXPECT_EQ(ExecProgramFiles(0, files, 3, ""), -1);
    const auto jpg = x.Recorded("jpgapp");
    const auto png = x.Recorded("pngapp");
    ASSERT_TRUE(jpg);
    ASSERT_TRUE(png);
    EXPECT_EQ(jpg->back(), drive.Host("a b.jpg"));
    EXPECT_EQ(png->back(), drive.Host("c.png"));

    // A verb names the program; every file accepted gives 0.
    fs::remove(x.Path("rec/pngapp"));
    EXPECT_EQ(ExecProgramFiles(0, {drive.Win("a b.jpg")}, 1, "pngapp.desktop"), 0);
    const auto verb = x.Recorded("pngapp");
    ASSERT_TRUE(verb);
    EXPECT_EQ(verb->back(), drive.Host("a b.jpg"));
    EXPECT_TRUE(viewer.calls.empty());
}

TEST_F(Launcher, ViewerTakesTheListAndTheEmptyStart)
{
    const std::vector<std::string> files = {"T:\\a.jpg", "T:\\b.jpg", "T:\\c.jpg"};
    EXPECT_EQ(ExecProgramFiles(1, files, 2, "edit"), 0);
    EXPECT_EQ(ExecProgram(1), 0);
    EXPECT_EQ(ExecProgram(0), 0);
    ASSERT_EQ(viewer.calls.size(), 2u);
    EXPECT_EQ(viewer.calls[0].kind, "ViewList");
    EXPECT_EQ(viewer.calls[0].files, files);
    EXPECT_EQ(viewer.calls[0].n, 2);
    EXPECT_EQ(viewer.calls[1].kind, "View");
    EXPECT_EQ(viewer.calls[1].files, std::vector<std::string>{""});
}

TEST_F(Launcher, ExternalProgramGetsOneHostPathArgumentPerFile)
{
    TestDrive drive;
    const std::string out = drive.Host("argv");
    PutRecorder(drive.Host("my progs/rec prog"), out);
    const char* names[] = {"a b.jpg", "it's \"q\".jpg", "$HOME $(id).jpg", "c.jpg"};
    std::vector<std::string> files, hosts;
    for (const char* n : names) {
        drive.Put(n, "x");
        files.push_back(drive.Win(n));
        hosts.push_back(drive.Host(n));
    }

    // Linux has no short names: both forms pass the paths whole; the window style does nothing.
    for (const auto& [longFlg, winStyle] : {std::pair{1, 4}, std::pair{0, 3}}) {
        const int32_t id = AddRow(drive.Win("my progs\\rec prog"), longFlg, winStyle);
        fs::remove(out);
        EXPECT_EQ(ExecProgramFiles(id, files, 4, "ignored"), 0) << longFlg;
        const auto args = Recorded(out);
        ASSERT_TRUE(args) << longFlg;
        EXPECT_EQ(*args, hosts) << longFlg;
        DeleteProgram(id);
    }
}

TEST_F(Launcher, MissingFilesAndNoFiles)
{
    TestDrive drive;
    const std::string out = drive.Host("argv");
    PutRecorder(drive.Host("rec"), out);
    drive.Put("a.jpg", "x");
    drive.Put("c.jpg", "x");
    const std::vector<std::string> files = {drive.Win("a.jpg"), drive.Win("gone.jpg"), drive.Win("c.jpg")};

    struct Case {
        int32_t longFlg;
        int32_t n;
        std::vector<std::string> args;
    } cases[] = {
        // No short path for a file that is gone: it is left out, not passed as an empty argument.
        {0, 3, {drive.Host("a.jpg"), drive.Host("c.jpg")}},
        {1, 3, {drive.Host("a.jpg"), drive.Host("gone.jpg"), drive.Host("c.jpg")}},
        {1, 0, {}},
    };
    for (const auto& c : cases) {
        const int32_t id = AddRow(drive.Win("rec"), c.longFlg);
        fs::remove(out);
        EXPECT_EQ(ExecProgramFiles(id, files, c.n, ""), 0);
        const auto args = Recorded(out);
        ASSERT_TRUE(args);
        EXPECT_EQ(*args, c.args) << c.longFlg << " " << c.n;
        DeleteProgram(id);
    }
    // ExecProgram starts the program without files.
    const int32_t id = AddRow(drive.Win("rec"), 1);
    fs::remove(out);
    EXPECT_EQ(ExecProgram(id), 0);
    const auto none = Recorded(out);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

TEST_F(Launcher, BareNamesBesideTheProgramThenOnPath)
{
    XdgFixture x; // restores PATH afterwards
    TestDrive drive;
    const std::string name = "kvrec-" + std::to_string(::getpid());
    const std::string beside = QCoreApplication::applicationDirPath().toStdString() + "/" + name;
    PutRecorder(drive.Host("path/" + name), drive.Host("from-path"));
    x.Set("PATH", drive.Host("path") + ":/usr/bin:/bin");
    drive.Put("a.jpg", "x");
    const int32_t id = AddRow(name, 1);

    EXPECT_EQ(ExecProgramFiles(id, {drive.Win("a.jpg")}, 1, ""), 0);
    auto args = Recorded(drive.Host("from-path"));
    ASSERT_TRUE(args);
    EXPECT_EQ(*args, std::vector<std::string>{drive.Host("a.jpg")});

    // The one beside the program comes first.
    PutRecorder(beside, drive.Host("from-beside"));
    fs::remove(drive.Host("from-path"));
    EXPECT_EQ(ExecProgram(id), 0);
    EXPECT_TRUE(Recorded(drive.Host("from-beside")));
    fs::remove(beside);
    EXPECT_FALSE(fs::exists(drive.Host("from-path")));
}

TEST_F(Launcher, FailuresStartNothing)
{
    TestDrive drive;
    const std::string out = drive.Host("argv");
    PutRecorder(drive.Host("rec"), out);
    drive.Put("a.jpg", "x");
    drive.Put("plain", "not a program");
    const std::vector<std::string> files = {drive.Win("a.jpg")};

    const int32_t missing = AddRow(drive.Win("nothing here"), 1);
    const int32_t notExecutable = AddRow(drive.Win("plain"), 1);
    const int32_t unknownName = AddRow("kavrel-no-such-program", 1);
    const int32_t separator = AddRow("", 0, 4, "-");
    for (const int32_t id : {missing, notExecutable, unknownName, separator}) {
        EXPECT_EQ(ExecProgramFiles(id, files, 1, ""), -1) << id;
        EXPECT_EQ(ExecProgram(id), -1) << id;
    }
    // A deleted program: its ID is absent.
    const int32_t deleted = AddRow(drive.Win("rec"), 1);
    DeleteProgram(deleted);
    EXPECT_EQ(ExecProgramFiles(deleted, files, 1, ""), -1);
    EXPECT_EQ(ExecProgram(deleted), -1);
    EXPECT_EQ(ExecProgram(-1), -1);
    // A program started after all of them has run: none of them started the recorder before.
    PutRecorder(drive.Host("after"), drive.Host("after-argv"));
    const int32_t after = AddRow(drive.Win("after"), 1);
    EXPECT_EQ(ExecProgramFiles(after, files, 1, ""), 0);
    EXPECT_TRUE(Recorded(drive.Host("after-argv")).has_value());
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(Launcher, NewProgramTakesTheDeletedLargestIDAndItsTypes)
{
    TestDrive drive;
    PutRecorder(drive.Host("old"), drive.Host("old-argv"));
    PutRecorder(drive.Host("new"), drive.Host("new-argv"));
    drive.Put("a.jpg", "x");
    picture_test::DefaultTypes();
    const int32_t old = AddRow(drive.Win("old"), 1);
    EXPECT_EQ(old, 102);
    PicTypeRec jpeg;
    ASSERT_EQ(GetPicType(jpeg, 2), 0);
    jpeg.StdProg = old;
    UpdatePicType(jpeg);

    DeleteProgram(old);
    EXPECT_EQ(ExecProgramFiles(GetPicTypeProgram(2), {drive.Win("a.jpg")}, 1, ""), -1);
    const int32_t again = AddRow(drive.Win("new"), 1);
    EXPECT_EQ(again, old);
    EXPECT_EQ(ExecProgramFiles(GetPicTypeProgram(2), {drive.Win("a.jpg")}, 1, ""), 0);
    const auto args = Recorded(drive.Host("new-argv"));
    ASSERT_TRUE(args);
    EXPECT_EQ(*args, std::vector<std::string>{drive.Host("a.jpg")});
    EXPECT_FALSE(fs::exists(drive.Host("old-argv")));
}

// A picture's file reaches the program of its row and the desktop program of its type as the
// bytes of its name: one that is not UTF-8, as an old camera card leaves it, and ones a shell
// would read as syntax, an option or two lines, each one argument.
TEST_F(Launcher, AFileReachesTheProgramAsTheBytesOfItsName)
{
    XdgFixture x;
    x.Put("data/applications/jpgapp.desktop",
          "[Desktop Entry]\nType=Application\nName=J\nExec=" + x.Recorder("jpgapp") + " --open %f\nMimeType=image/jpeg;\n");
    TestDrive drive;
    const std::string out = drive.Host("argv");
    PutRecorder(drive.Host("rec"), out);
    const int32_t id = AddRow(drive.Win("rec"), 1);
    const char* const names[] = {"x\x93\xFA.jpg", "a; touch pwned;.jpg", "$(touch pwned).jpg", "-n.jpg", "two\nlines.jpg"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        drive.Put(name, "x");
        const std::vector<std::string> files = {drive.Win(platform::HostNameToWin(name))};

        fs::remove(out);
        EXPECT_EQ(ExecProgramFiles(id, files, 1, ""), 0);
        const auto row = Recorded(out);
        ASSERT_TRUE(row);
        EXPECT_EQ(*row, std::vector<std::string>{drive.Host(name)});

        fs::remove(x.Path("rec/jpgapp"));
        EXPECT_EQ(ExecProgramFiles(0, files, 1, ""), 0);
        const auto desktop = x.Recorded("jpgapp");
        ASSERT_TRUE(desktop);
        ASSERT_FALSE(desktop->empty());
        EXPECT_EQ(std::vector<std::string>(desktop->begin() + 1, desktop->end()),
                  (std::vector<std::string>{"--open", drive.Host(name)}));
    }
    EXPECT_FALSE(fs::exists(drive.Host("pwned")));
}
