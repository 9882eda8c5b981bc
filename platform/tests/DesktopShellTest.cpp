#include "DesktopShell.h"
#include "FilePropsDialog.h"
#include "OpenWithDialog.h"
#include "SendToEntry.h"
#include "XdgFixture.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QThread>
#include <QUrl>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

using namespace platform;

namespace {

// A small desktop: user and system entries, one with actions, one shadowed, unusable ones,
// and mimeapps.list files at three levels.
class Desktop : public ::testing::Test {
protected:
    // The entries are chosen so that each rule of the lookup changes at least one expected list;
    // adding a MimeType or an association here shifts the results of several tests.
    void SetUp() override
    {
        // The edit action has no Icon and the slides action no Exec: the caption test needs the
        // first, the list and refusal tests the second.
        x.Put("data/applications/viewer.desktop",
              "[Desktop Entry]\nType=Application\nName=Viewer\nName[ja]=ビューア\nIcon=viewer\n"
              "Exec=\"" + x.Recorder("viewer") + "\" --view %f\n"
              "MimeType=image/jpeg;image/png;image/gif;\nActions=edit;slides;\n\n"
              "[Desktop Action edit]\nName=Edit\nName[ja]=編集\nExec=" + x.Recorder("viewer-edit") + " --edit %F\n\n"
              "[Desktop Action slides]\nName=Slides\n");
        // An entry in a subfolder has the ID of its path with dashes for the slashes, so this one
        // is kavrel-sub.desktop in the lists and verbs below.
        x.Put("data/applications/kavrel/sub.desktop",
              "[Desktop Entry]\nType=Application\nName=Sub\nExec=" + x.Recorder("sub") + " %U\n"
              "MimeType=image/jpeg;image/gif;x-scheme-handler/https;\n");
        x.Put("sys/applications/viewer.desktop", // shadowed by the user's own
              "[Desktop Entry]\nType=Application\nName=Old viewer\nExec=old %f\nMimeType=image/bmp;\n");
        // The blanks around the first equals sign belong to neither key nor value; an entry read
        // with them kept would have no Type and drop out of the lists.
        x.Put("sys/applications/painter.desktop",
              "[Desktop Entry]\nType = Application\nName=Painter\nExec=" + x.Recorder("painter") + " %f\n"
              "MimeType=image/jpeg;image/gif;image/tiff;\n");
        // This entry and the three after it claim image/jpeg, and each is unusable in its own way:
        // hidden, its TryExec program absent, a link, no command. One that slipped through would
        // show in the image/jpeg case.
        x.Put("sys/applications/hidden.desktop",
              "[Desktop Entry]\nType=Application\nName=Hidden\nHidden=true\nExec=h %f\nMimeType=image/jpeg;\n");
        x.Put("sys/applications/tryexec.desktop",
              "[Desktop Entry]\nType=Application\nName=Gone\nTryExec=/nonexistent/gone\nExec=gone %f\nMimeType=image/jpeg;\n");
        x.Put("sys/applications/link.desktop", "[Desktop Entry]\nType=Link\nName=Link\nURL=https://example.com/\nMimeType=image/jpeg;\n");
        x.Put("sys/applications/noexec.desktop", "[Desktop Entry]\nType=Application\nName=NoExec\nMimeType=image/jpeg;\n");
        x.Put("sys/applications/files.desktop",
              "[Desktop Entry]\nType=Application\nName=Files\nExec=" + x.Recorder("files") + " %U\nMimeType=inode/directory;\n");
        // No MimeType here: this entry reaches inode/directory only through the Added Associations
        // of the user's list, which also put it ahead of files.desktop.
        x.Put("sys/applications/term.desktop",
              "[Desktop Entry]\nType=Application\nName=Terminal here\nExec=" + x.Recorder("term") + " --dir %f\n");
        x.Put("sys/applications/editor.desktop",
              "[Desktop Entry]\nType=Application\nName=Editor\nExec=" + x.Recorder("editor") + " %f\nMimeType=text/plain;\n");

        x.Put("config/test-mimeapps.list",
              "[Default Applications]\nimage/png=viewer.desktop\n"
              "[Added Associations]\nimage/png=painter.desktop;\n"); // defaults only in desktop-specific files
        // The default for image/jpeg falls to painter.desktop because missing.desktop names no
        // entry. The removals take away associations that the entries' own MimeType lines claim.
        x.Put("config/mimeapps.list",
              "# the user's choices\n[Default Applications]\nimage/jpeg=missing.desktop;painter.desktop;\n"
              "[Added Associations]\ninode/directory=term.desktop;\n"
              "[Removed Associations]\nimage/jpeg=kavrel-sub.desktop;\nimage/gif=painter.desktop;\n");
        // Ranks after the user's list, which has already removed painter.desktop from image/gif:
        // the default named here and the list of applications therefore disagree on purpose.
        x.Put("sysconfig/mimeapps.list", "[Default Applications]\nimage/gif=painter.desktop;\n");
    }

    // Keeps the order of the verbs, so that one comparison checks both which verbs are offered and
    // how they rank.
    static std::vector<std::string> Ids(const TypeVerbs& tv)
    {
        std::vector<std::string> ids;
        for (const auto& v : tv.verbs) ids.push_back(v.verb);
        return ids;
    }

    // gtest makes a new Desktop for each TEST_F, and with it a new x that SetUp fills before the
    // test adds its own entries.
    XdgFixture x;
};

} // namespace

// Traced for image/jpeg: seven entries claim it. Four are unusable and kavrel-sub.desktop is
// removed by the user's list, which leaves painter.desktop, first as the default, and
// viewer.desktop, followed by its edit action. The slides action has no command and is not
// offered.
TEST_F(Desktop, ApplicationsOfATypeInMimeAppsOrder)
{
    struct Case {
        const char* type;
        std::vector<std::string> verbs;
        const char* defaultVerb;
    };
    const Case cases[] = {
        // The default first (a missing one skipped), removed and unusable entries left out.
        {"image/jpeg", {"painter.desktop", "viewer.desktop", "viewer.desktop:edit"}, "painter.desktop"},
        // A desktop-specific file names defaults but adds no associations.
        {"image/png", {"viewer.desktop", "viewer.desktop:edit"}, "viewer.desktop"},
        // A default removed by a file that comes before it is still named, but not listed.
        {"image/gif", {"kavrel-sub.desktop", "viewer.desktop", "viewer.desktop:edit"}, "painter.desktop"},
        {"image/tiff", {"painter.desktop"}, ""},
        // A shadowed entry does not speak for its ID.
        {"image/bmp", {}, ""},
        {"inode/directory", {"term.desktop", "files.desktop"}, ""},
        // The types a type is a kind of lend their applications.
        {"text/x-csrc", {"editor.desktop"}, ""},
        {"x-scheme-handler/https", {"kavrel-sub.desktop"}, ""},
        {"application/vnd.oasis.opendocument.spreadsheet", {}, ""},
        {"", {}, ""},
    };
    for (const Case& c : cases) {
        const TypeVerbs tv = VerbsOfType(c.type);
        EXPECT_EQ(Ids(tv), c.verbs) << c.type;
        // The default comes from the lists alone: image/tiff has painter.desktop as its one
        // application and still an empty default, since no Default Applications line names that
        // type.
        EXPECT_EQ(tv.defaultVerb, c.defaultVerb) << c.type;
    }
}

// Every type is a kind of application/octet-stream, but an application of that type alone is
// offered for no other type, nor made its default.
TEST_F(Desktop, AnApplicationForAnyBytesIsOfferedForThoseOnly)
{
    x.Put("sys/applications/hexer.desktop",
          "[Desktop Entry]\nType=Application\nName=Hexer\nExec=hexer %f\nMimeType=application/octet-stream;\n");
    x.Put("sysconfig/mimeapps.list", "[Default Applications]\napplication/octet-stream=hexer.desktop;\n");
    // image/webp has no application of its own, so an empty list shows that hexer.desktop is not
    // lent to it; image/tiff shows the same for a type that already has one.
    EXPECT_EQ(Ids(VerbsOfType("image/webp")), std::vector<std::string>{});
    EXPECT_EQ(VerbsOfType("image/webp").defaultVerb, "");
    EXPECT_EQ(Ids(VerbsOfType("image/tiff")), std::vector<std::string>{"painter.desktop"});
    EXPECT_EQ(VerbsOfType("image/tiff").defaultVerb, "");
    EXPECT_EQ(Ids(VerbsOfType("application/octet-stream")), std::vector<std::string>{"hexer.desktop"});
}

// A mimeapps.list in a data folder adds and removes associations only of the applications
// installed in that folder or a later one; the user's own folders reach every application.
TEST_F(Desktop, ListsInDataFoldersReachOnlyApplicationsAtTheirLevelOrLater)
{
    // viewer.desktop is the user's own (XDG_DATA_HOME), painter.desktop the system's.
    x.Put("sys/applications/mimeapps.list",
          "[Added Associations]\nimage/bmp=viewer.desktop;painter.desktop;\n"
          "[Removed Associations]\nimage/jpeg=viewer.desktop;\nimage/tiff=painter.desktop;\n");
    x.Put("data/applications/mimeapps.list", "[Removed Associations]\nimage/gif=viewer.desktop;\n");
    // The system list's removal of viewer.desktop has no effect here, because the entry in force
    // lies in the user's folder, which comes earlier. For the same reason its addition of
    // viewer.desktop to image/bmp is passed over, while the one of painter.desktop counts.
    EXPECT_EQ(Ids(VerbsOfType("image/jpeg")), (std::vector<std::string>{"painter.desktop", "viewer.desktop", "viewer.desktop:edit"}));
    EXPECT_EQ(Ids(VerbsOfType("image/bmp")), std::vector<std::string>{"painter.desktop"});
    EXPECT_EQ(Ids(VerbsOfType("image/tiff")), std::vector<std::string>{});
    // Of the three that claim image/gif, painter.desktop is removed by the list in the config
    // folder and viewer.desktop by the one in the user's data folder.
    EXPECT_EQ(Ids(VerbsOfType("image/gif")), std::vector<std::string>{"kavrel-sub.desktop"});
}

TEST_F(Desktop, CaptionsInTheUsersLanguage)
{
    // The entry has translations for Japanese only, so these plain names are expected under any
    // other default locale the tests start in.
    TypeVerbs tv = VerbsOfType("image/png");
    ASSERT_EQ(tv.verbs.size(), 2u);
    EXPECT_EQ(tv.verbs[0].caption, "Viewer");
    EXPECT_EQ(tv.verbs[0].icon, "viewer");
    EXPECT_EQ(tv.verbs[1].caption, "Edit");
    EXPECT_EQ(tv.verbs[1].icon, "viewer"); // an action without an icon shows its application's

    // A default-constructed QLocale is a copy of the current default, kept here to be put back.
    const QLocale old;
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    tv = VerbsOfType("image/png");
    // Put back before the next ASSERT, which leaves the test when it fails and would otherwise
    // leave later tests of the process in Japanese.
    QLocale::setDefault(old);
    ASSERT_EQ(tv.verbs.size(), 2u);
    EXPECT_EQ(tv.verbs[0].caption, "ビューア");
    EXPECT_EQ(tv.verbs[1].caption, "編集");
}

TEST(DesktopShell, TypesOfNames)
{
    XdgFixture x;
    // Bare names that are not made on disk: the answer rests on the ending, whatever its case, and
    // is empty where the ending is unknown or absent.
    EXPECT_EQ(MimeTypeOfName("a.jpg"), "image/jpeg");
    EXPECT_EQ(MimeTypeOfName("A.JPG"), "image/jpeg");
    EXPECT_EQ(MimeTypeOfName("a.xyz"), "");
    EXPECT_EQ(MimeTypeOfName("noext"), "");
    // Only the presence of a description is checked, not its wording; an unknown type has an empty
    // one.
    EXPECT_FALSE(MimeTypeDescription("image/jpeg").empty());
    EXPECT_EQ(MimeTypeDescription("no/such-type"), "");
}

// A file whose name says nothing is typed by its content, as the desktop types it; anything
// but a regular file only by its name, without a wait.
TEST(DesktopShell, TypesOfFilesByNameAndContent)
{
    XdgFixture x;
    QImage picture(2, 2, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(QString::fromStdString(x.Path("noext")), "PNG"));
    ASSERT_TRUE(picture.save(QString::fromStdString(x.Path("a.jpg")), "JPEG"));
    x.Put("notes", "plain words\n");
    // The length is given because the bytes contain a NUL: taken as a C string, the text would end
    // after four of the six.
    x.Put("blob", std::string("\x01\x02\xFE\xFF\x00\x13", 6));
    // Nobody writes to these FIFOs, so a plain open for reading would block and the test would
    // hang instead of failing.
    ASSERT_EQ(::mkfifo(x.Path("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(x.Path("fifo.png").c_str(), 0600), 0);
    // An empty type means that neither name nor content told one. gone.gif shows that a name is
    // enough for a file that does not exist.
    const struct {
        const char* name;
        const char* type;
    } cases[] = {
        {"noext", "image/png"}, {"a.jpg", "image/jpeg"}, {"notes", "text/plain"}, {"blob", ""},
        {"fifo", ""},           {"fifo.png", "image/png"}, {"gone.gif", "image/gif"}, {"gone", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(MimeTypeOfFile(x.Path(c.name)), c.type) << c.name;
}

TEST_F(Desktop, StartVerbPassesTheTargetAsOneArgument)
{
    const std::string dir = x.Path("work dir");
    std::filesystem::create_directories(dir);
    // Blanks, a variable, both kinds of quotes and something like an option: a shell or a careless
    // split of the command line would change or break up this name.
    const std::string file = x.Path("pics/a b $HOME 'q' \"d\" -x.jpg");

    // StartVerb answers a positive number for a program it started and 0 for a refusal.
    EXPECT_GT(StartVerb("viewer.desktop", file, dir), 0);
    auto rec = x.Recorded("viewer");
    ASSERT_TRUE(rec);
    // The recorder notes its working folder first and its arguments after it, so this also checks
    // that the folder with a blank in its name was passed on.
    EXPECT_EQ(*rec, (std::vector<std::string>{dir, "--view", file}));

    // The part after the colon picks the action, whose own Exec line is used instead of the
    // entry's.
    EXPECT_GT(StartVerb("viewer.desktop:edit", file, dir), 0);
    rec = x.Recorded("viewer-edit");
    ASSERT_TRUE(rec);
    EXPECT_EQ(*rec, (std::vector<std::string>{dir, "--edit", file}));

    // A web address goes through %U as it stands: neither the blank is encoded nor $HOME replaced.
    const std::string address = "https://example.com/a b?q=1&r=$HOME";
    EXPECT_GT(StartVerb("kavrel-sub.desktop", address, dir), 0);
    rec = x.Recorded("sub");
    ASSERT_TRUE(rec);
    EXPECT_EQ(*rec, (std::vector<std::string>{dir, address}));
}

namespace {

// The text of a file once it holds `lines` lines; what it holds after the timeout otherwise.
std::string WaitForLines(const std::string& path, size_t lines)
{
    // The started script writes in its own time, so the file is read afresh every 20 ms, 500 times
    // at most, about ten seconds. A file not made yet reads as empty, and counting newlines keeps
    // a half-written line from passing as a whole one.
    std::string text;
    for (int waited = 0; waited < 10000; waited += 20) {
        std::ifstream f(path, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(f), {});
        if (static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) >= lines) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return text;
}

} // namespace

// A wrapper script is a common way to write an Exec line: a file name that is shell syntax
// reaches the script as one quoted word and is never run, whether the file is opened through
// a verb or sent to the entry.
TEST_F(Desktop, AScriptInTheExecLineNeverRunsAFileName)
{
    const std::string dir = x.Path("work");
    std::filesystem::create_directories(dir);
    x.Put("pics/a$(touch PWNED).jpg", "j");
    const std::string file = x.Path("pics/a$(touch PWNED).jpg");
    const std::string log = x.Path("opened.log");
    // Path makes dir the script's working folder, so a command hidden in the file name would leave
    // PWNED there, where the last check looks.
    const std::string entry = "[Desktop Entry]\nType=Application\nName=Wrapper\nPath=" + dir +
                              "\nExec=sh -c \"echo opening %f >> " + log + "\"\n";
    x.Put("data/applications/wrapper.desktop", entry);
    x.Put("sendto/wrapper.desktop", entry);

    EXPECT_GT(StartVerb("wrapper.desktop", file, dir), 0);
    // Had the shell run the substitution, the logged name would end in "a.jpg"; the whole name
    // shows that it arrived as plain text.
    EXPECT_EQ(WaitForLines(log, 1), "opening " + file + "\n");
    EXPECT_TRUE(StartDesktopEntry(x.Path("sendto/wrapper.desktop"), {file}));
    // The script appends, so the second start is waited for as a second line and the first must
    // still stand before it.
    EXPECT_EQ(WaitForLines(log, 2), "opening " + file + "\nopening " + file + "\n");
    // Looked at last: a shell runs a substitution before the echo around it prints, so once both
    // lines are there, PWNED would be too.
    EXPECT_FALSE(std::filesystem::exists(dir + "/PWNED"));
}

// An Exec line without a file field code takes the file as its last argument, through a verb
// and through send-to alike.
TEST_F(Desktop, AnExecLineWithoutAFileCodeGetsTheFileLast)
{
    const std::string dir = x.Path("work");
    std::filesystem::create_directories(dir);
    const std::string file = x.Path("pics/a b.jpg");
    const std::string entry =
        "[Desktop Entry]\nType=Application\nName=Plain\nPath=" + dir + "\nExec=" + x.Recorder("plain") + " --flag\n";
    x.Put("data/applications/plain.desktop", entry);
    x.Put("sendto/plain.desktop", entry);

    EXPECT_GT(StartVerb("plain.desktop", file, dir), 0);
    auto rec = x.Recorded("plain");
    ASSERT_TRUE(rec);
    EXPECT_EQ(*rec, (std::vector<std::string>{dir, "--flag", file}));

    // Removes the record of the first start; otherwise the check below could pass on it although
    // the send-to entry started nothing.
    std::filesystem::remove(x.Path("rec/plain"));
    EXPECT_TRUE(StartDesktopEntry(x.Path("sendto/plain.desktop"), {file}));
    rec = x.Recorded("plain");
    ASSERT_TRUE(rec);
    EXPECT_EQ(*rec, (std::vector<std::string>{dir, "--flag", file}));
}

TEST_F(Desktop, TerminalProgramsStartInTheDesktopsTerminal)
{
    x.Put("sys/applications/vi.desktop", "[Desktop Entry]\nType=Application\nName=vi\nTerminal=true\nExec=" +
                                             x.Recorder("vi") + " -R %f\nMimeType=text/plain;\n");
    const std::string file = x.Path("a b.txt");
    x.Set("PATH", x.Path("none"));
    EXPECT_EQ(StartVerb("vi.desktop", file, x.Root()), 0); // no terminal: not started unseen

    const std::string terminal = x.Recorder("x-terminal-emulator");
    x.Set("PATH", x.Path("bin"));
    EXPECT_GT(StartVerb("vi.desktop", file, x.Root()), 0);
    const auto rec = x.Recorded("x-terminal-emulator");
    ASSERT_TRUE(rec);
    // The terminal gets the command after -e as separate arguments, so the blank in the file's
    // name needs no quoting.
    EXPECT_EQ(*rec, (std::vector<std::string>{x.Root(), "-e", x.Path("bin/vi"), "-R", file}));
    EXPECT_FALSE(std::filesystem::exists(x.Path("rec/vi")));
}

TEST_F(Desktop, StartVerbRefusesWhatItCannotStartSafely)
{
    const std::string file = x.Path("a.jpg");
    const struct {
        const char* verb;
        std::string target;
    } cases[] = {
        {"nosuch.desktop", file},
        {"hidden.desktop", file},
        {"tryexec.desktop", file},
        {"noexec.desktop", file},
        {"link.desktop", file},
        {"viewer.desktop:nosuch", file},
        {"viewer.desktop:slides", file}, // an action without a command
        {"viewer.desktop", "a.jpg"},     // relative: could be read as anything
        {"viewer.desktop", "-rf"},
        {"viewer.desktop", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(StartVerb(c.verb, c.target, x.Root()), 0) << c.verb << " " << c.target;
    // viewer.desktop is the entry here that could really start, so a record of it would show that
    // a refused action or target had run the program after all.
    EXPECT_FALSE(std::filesystem::exists(x.Path("rec/viewer")));
}

TEST(DesktopShell, NoSessionBusMeansNoFileManager)
{
    XdgFixture x; // clears DBUS_SESSION_BUS_ADDRESS, and the runtime folder has no bus
    EXPECT_FALSE(AskFileManagerProperties(x.Root()));
}

TEST(DesktopShell, TemplatesFolderAndNames)
{
    XdgFixture x;
    EXPECT_EQ(TemplatesFolder(), x.Path("Templates"));
    x.Put("Templates/b.txt", "b");
    x.Put("Templates/A.ods", "a");
    x.Put("Templates/.hidden.txt", "h");
    std::filesystem::create_directories(x.Path("Templates/sub.txt"));
    ASSERT_EQ(::mkfifo(x.Path("Templates/fifo.txt").c_str(), 0600), 0);
    // The hidden file, the folder with a file's name and the FIFO are left out, and the rest comes
    // sorted. A folder that does not exist gives an empty list, not an error.
    EXPECT_EQ(TemplateNames(x.Path("Templates")), (std::vector<std::string>{"A.ods", "b.txt"}));
    EXPECT_TRUE(TemplateNames(x.Path("nosuch")).empty());

    // A Templates folder that is the home folder is switched off.
    x.Put("config/user-dirs.dirs", "XDG_TEMPLATES_DIR=\"$HOME/\"\n");
    EXPECT_EQ(TemplatesFolder(), "");
}

TEST(DesktopShell, CopyToNewFileNeverReplaces)
{
    XdgFixture x;
    // Longer than a usual copy buffer: with one of 64 KiB it takes five rounds, so a copy that
    // ended after the first would come out short.
    const std::string big(300000, 'k');
    x.Put("t.txt", big);
    EXPECT_EQ(CopyToNewFile(x.Path("t.txt"), x.Path("new.txt")), HostError::None);
    std::ifstream f(x.Path("new.txt"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), big);

    x.Put("old.txt", "keep");
    EXPECT_EQ(CopyToNewFile(x.Path("t.txt"), x.Path("old.txt")), HostError::Exists);
    std::ifstream g(x.Path("old.txt"), std::ios::binary);
    // The error alone is not enough: a copy that emptied the target before noticing it would also
    // answer Exists.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(g), {}), "keep");

    // A missing target folder and a missing source give the same error, so a caller cannot tell
    // the two apart by it.
    EXPECT_EQ(CopyToNewFile(x.Path("t.txt"), x.Path("nosuch/new.txt")), HostError::NotFound);
    EXPECT_EQ(CopyToNewFile(x.Path("nosuch.txt"), x.Path("n2.txt")), HostError::NotFound);
    // A FIFO in place of a template never blocks the copy and leaves nothing behind.
    ASSERT_EQ(::mkfifo(x.Path("fifo").c_str(), 0600), 0);
    EXPECT_NE(CopyToNewFile(x.Path("fifo"), x.Path("n3.txt")), HostError::None);
    EXPECT_FALSE(std::filesystem::exists(x.Path("n3.txt")));
}

TEST(DesktopShell, FactsOfPath)
{
    XdgFixture x;
    x.Put("d/.a.jpg", "12345");
    const PathFacts f = FactsOfPath(x.Path("d/.a.jpg"));
    EXPECT_TRUE(f.exists);
    EXPECT_FALSE(f.folder);
    // Hidden goes by the leading dot of the last part of the path, here ".a.jpg".
    EXPECT_TRUE(f.hidden);
    EXPECT_EQ(f.size, 5);
    EXPECT_GT(f.modified, 0);
    EXPECT_TRUE(FactsOfPath(x.Path("d")).folder);
    EXPECT_FALSE(FactsOfPath(x.Path("nosuch")).exists);
    EXPECT_FALSE(FactsOfPath("").exists);
    // A camera card's name that is not UTF-8 has its facts like any other.
    x.Put("d/x\x93\xFA.jpg", "1234567");
    const PathFacts card = FactsOfPath(x.Path("d/x\x93\xFA.jpg"));
    EXPECT_TRUE(card.exists);
    EXPECT_FALSE(card.hidden);
    EXPECT_EQ(card.size, 7);
    EXPECT_GT(card.modified, 0);
    EXPECT_TRUE(FactsOfPath(x.Path("d") + "/").folder);
}

TEST(ShellDialogs, OpenWithChooserListsThePrograms)
{
    // One program without an icon, one with a theme icon's name and one with the path of a picture
    // that does not exist: each still gets its row.
    const std::vector<DesktopVerb> programs = {
        {"painter.desktop", "Painter", ""}, {"viewer.desktop", "ビューア", "image-x-generic"}, {"sub.desktop", "Sub", "/nonexistent.png"}};
    OpenWithDialog dlg("写真 1.jpg", programs);
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("ファイルを開くプログラムの選択"));
    EXPECT_EQ(dlg.lblPrompt->text(), QStringLiteral("「写真 1.jpg」を開くプログラムを選んでください。"));
    ASSERT_EQ(dlg.lstPrograms->count(), 3);
    EXPECT_EQ(dlg.lstPrograms->item(1)->text(), QStringLiteral("ビューア"));
    // The first program is selected from the start, so OK can be pressed at once; the rows keep
    // the order of the vector, and the index refers to it.
    EXPECT_EQ(dlg.SelectedIndex(), 0);
    EXPECT_TRUE(dlg.cmdOk->isEnabled());
    const QImage shot = SaveShot(&dlg, "OpenWithDialog");
    EXPECT_FALSE(shot.isNull());

    OpenWithDialog empty("a.xyz", {});
    empty.show();
    EXPECT_EQ(empty.lblPrompt->text(), QStringLiteral("「a.xyz」を開くプログラムが見つかりません。"));
    // With nothing to choose, the index is -1 and OK stays disabled, which keeps a caller from
    // being handed an index into an empty list.
    EXPECT_EQ(empty.SelectedIndex(), -1);
    EXPECT_FALSE(empty.cmdOk->isEnabled());
    SaveShot(&empty, "OpenWithDialogEmpty");
}

TEST(ShellDialogs, PropertiesWindowShowsTheFacts)
{
    FilePropsText t;
    t.name = "写真 1.jpg";
    t.type = "JPEG 画像";
    t.mimeType = "image/jpeg";
    t.location = "T:\\アルバム";
    t.size = "2.50 KB （2,560 バイト）";
    t.created = "";
    t.modified = "2026年12月12日、14:56:14";
    t.accessed = "2026年12月12日、15:00:00";
    // Only this flag is set and hidden keeps its default, so boxes wired to the wrong flag would
    // show up below.
    t.readOnly = true;
    FilePropsDialog dlg(t);
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("写真 1.jpgのプロパティ"));
    EXPECT_EQ(dlg.txtName->text(), QStringLiteral("写真 1.jpg"));
    EXPECT_EQ(dlg.lblType->text(), QStringLiteral("JPEG 画像"));
    EXPECT_EQ(dlg.lblLocation->text(), QStringLiteral("T:\\アルバム"));
    // An ASSERT, since the next line reads through the pointer, and it is null in a window for a
    // folder, as the end of this test checks.
    ASSERT_NE(dlg.lblSize, nullptr);
    EXPECT_EQ(dlg.lblSize->text(), QStringLiteral("2.50 KB （2,560 バイト）"));
    EXPECT_TRUE(dlg.chkReadOnly->isChecked());
    EXPECT_FALSE(dlg.chkHidden->isChecked());
    // The box shows the state and cannot be used to change it.
    EXPECT_FALSE(dlg.chkReadOnly->isEnabled());
    EXPECT_FALSE(SaveShot(&dlg, "FilePropsDialog").isNull());

    FilePropsText folder;
    folder.name = "アルバム";
    folder.type = "ファイル フォルダ";
    folder.folder = true;
    folder.location = "T:\\";
    FilePropsDialog fdlg(folder);
    EXPECT_EQ(fdlg.lblSize, nullptr);
    SaveShot(&fdlg, "FilePropsDialogFolder");
}

namespace {

// A file manager of our own on a private session bus: it records the requests it answers.
class FakeFileManager : public QDBusVirtualObject {
public:
    // Runs in the thread the object was moved to, not in the test's, hence the lock around both
    // lists. It is let go before the reply is sent. The reply carries no values, and the result of
    // sending it tells Qt whether the message was handled.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            calls.push_back(message.interface() + u'.' + message.member());
            for (const QVariant& a : message.arguments()) args.push_back(a);
        }
        return connection.send(message.createReply());
    }
    QString introspect(const QString&) const override { return {}; }

    std::mutex mutex;
    QStringList calls;
    QVariantList args;
};

} // namespace

TEST(DesktopShell, FileManagerShowsThePropertiesOverTheSessionBus)
{
    XdgFixture x;
    // With --fork the daemon goes into the background once it runs, so the pipe ends after the two
    // printed lines and closing it does not wait for the bus to end.
    FILE* p = ::popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
    ASSERT_NE(p, nullptr);
    char line[512] = {};
    std::string address, pid;
    if (std::fgets(line, sizeof line, p)) address = line;
    if (std::fgets(line, sizeof line, p)) pid = line;
    ::pclose(p);
    ASSERT_FALSE(address.empty()) << "dbus-daemon did not start";
    // Cuts off the newline that fgets keeps; it would become part of the address.
    address.pop_back();
    // Ends the daemon on every way out of the test, a failed ASSERT or a skip included. The check
    // for a positive number matters: a process number that was not read becomes 0, and kill with 0
    // signals the test's own process group.
    struct Kill {
        long pid;
        ~Kill() { if (pid > 0) ::kill(static_cast<pid_t>(pid), SIGTERM); }
    } kill{std::atol(pid.c_str())};
    x.Set("DBUS_SESSION_BUS_ADDRESS", address);
    {
        // Tries the new address under a connection name of its own and closes it again, so that
        // the test's real connections start afresh. If the process is still tied to an earlier
        // address, the probe fails and the test is skipped.
        QDBusConnection probe = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("probe"));
        const bool fresh = probe.isConnected();
        QDBusConnection::disconnectFromBus(QStringLiteral("probe"));
        if (!fresh) GTEST_SKIP() << "the session bus address was fixed earlier in this process; ctest runs each test alone";
    }

    // A bus without a file manager.
    x.Put("a b.jpg", "j");
    EXPECT_FALSE(AskFileManagerProperties(x.Path("a b.jpg")));

    // The file manager's own connection answers in a thread of its own.
    QThread thread;
    // The request below keeps the test's thread waiting for its reply, so the fake needs another
    // thread with a running event loop to answer from.
    thread.start();
    FakeFileManager fm;
    fm.moveToThread(&thread);
    // A second connection, opened by address, so that the request really travels over the bus as
    // it would to another program.
    QDBusConnection service = QDBusConnection::connectToBus(QString::fromStdString(address), QStringLiteral("fake-fm"));
    ASSERT_TRUE(service.isConnected());
    ASSERT_TRUE(service.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"), &fm));
    // The name is claimed after the object is registered: whoever finds the service on the bus
    // also finds the object behind it.
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));

    EXPECT_TRUE(AskFileManagerProperties(x.Path("a b.jpg")));
    // Taken down in this order so that no new request can arrive, and then the thread is ended and
    // waited for before fm is read and destroyed.
    service.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-fm"));
    thread.quit();
    thread.wait();
    std::lock_guard<std::mutex> lock(fm.mutex);
    // Compared as a whole list, so a request sent twice fails as well as a wrong one.
    ASSERT_EQ(fm.calls, QStringList{QStringLiteral("org.freedesktop.FileManager1.ShowItemProperties")});
    ASSERT_EQ(fm.args.size(), 2);
    // The path travels as a list of one encoded file URI, the blank in "a b.jpg" as %20. The
    // second argument is the startup ID of the interface, sent empty.
    EXPECT_EQ(fm.args[0].toStringList(), QStringList{QUrl::fromLocalFile(QString::fromStdString(x.Path("a b.jpg"))).toString(QUrl::FullyEncoded)});
    EXPECT_EQ(fm.args[1].toString(), QString());
}
