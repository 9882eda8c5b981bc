/*
 * Runs the shell calls against a made-up desktop and checks what they start, list or show. SetUp
 * writes desktop entries and association lists through x, and the programs those entries name are
 * recorders, so a test calls with a drive path and then reads back the words the program received.
 * The expected host paths come from a TestDrive, which maps a drive letter to a host folder. Calls
 * that open a modal dialog block, so the code that answers the dialog has to be queued with
 * OnModal first. Message boxes and the default locale are process-wide, and the tests that replace
 * them put the old ones back.
 */
#include "modShellEx.h"

#include "DesktopShell.h"
#include "FilePropsDialog.h"
#include "OpenWithDialog.h"
#include "SystemServices.h"
#include "TestDrive.h"
#include "XdgFixture.h"
#include "modStdLib.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <functional>

namespace {

// The desktop the shell module sees in these tests: an image type with a default application
// and one with actions, folder applications, a browser, and a Templates folder.
class Shell : public ::testing::Test {
protected:
    // The order of the lists expected in the tests comes from where each entry and association is
    // written here. Moving a line from the user's files (data, config) to the system's (sys,
    // sysconfig) changes which program comes first.
    void SetUp() override
    {
        // One entry with one action gives two verbs, "viewer.desktop" and "viewer.desktop:edit".
        // It does not claim image/tiff, so it reaches TIFF files only through the added
        // association below.
        x.Put("data/applications/viewer.desktop",
              "[Desktop Entry]\nType=Application\nName=Viewer\nExec=" + x.Recorder("viewer") + " %f\n"
              "MimeType=image/jpeg;image/png;image/gif;\nActions=edit;\n\n"
              "[Desktop Action edit]\nName=Edit\nExec=" + x.Recorder("viewer-edit") + " --edit %f\n");
        // Leaves out image/png on purpose: only the default in test-mimeapps.list brings this
        // program to PNG files. It is also the only one to claim image/bmp, for the case of a
        // single program without a default.
        x.Put("sys/applications/painter.desktop",
              "[Desktop Entry]\nType=Application\nName=Painter\nExec=" + x.Recorder("painter") + " --open %F\n"
              "MimeType=image/jpeg;image/gif;image/tiff;image/bmp;\n");
        x.Put("sys/applications/files.desktop",
              "[Desktop Entry]\nType=Application\nName=Files\nExec=" + x.Recorder("files") + " %U\nMimeType=inode/directory;\n");
        // Has no MimeType line, so it becomes a folder application only through the added
        // association for inode/directory.
        x.Put("sys/applications/term.desktop",
              "[Desktop Entry]\nType=Application\nName=Terminal here\nExec=" + x.Recorder("term") + " --dir %f\n");
        x.Put("sys/applications/browser.desktop",
              "[Desktop Entry]\nType=Application\nName=Browser\nExec=" + x.Recorder("browser") + " %u\n"
              "MimeType=x-scheme-handler/https;text/html;\n");
        // The GIF default names an entry that no test writes, which gives the case of a default
        // that is not installed.
        x.Put("config/mimeapps.list",
              "[Default Applications]\nimage/jpeg=painter.desktop;\nimage/gif=missing.desktop;\n"
              "[Added Associations]\ninode/directory=term.desktop;\nimage/tiff=viewer.desktop;\n");
        // The user's file has already added viewer for TIFF when this default is read, so the
        // verbs start as viewer, viewer:edit, painter. Moving the default to the front by a swap
        // gives painter, viewer:edit, viewer, the order that the x.tif row expects.
        x.Put("sysconfig/mimeapps.list", "[Default Applications]\nimage/tiff=painter.desktop;\n");
        x.Put("config/test-mimeapps.list", "[Default Applications]\nimage/png=painter.desktop\n");
    }
    // The properties windows are not modal and outlive the call that opened them. topLevelWidgets
    // returns a list of its own, so deleting a dialog does not disturb the loop.
    void TearDown() override
    {
        // A test that fails part way leaves no window behind for the next one.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<platform::FilePropsDialog*>(w)) delete w;
    }

    // gtest builds a new Shell for each test, so each test starts with its own x and then the
    // entries of SetUp; a test may overwrite them with Put without touching the next one.
    XdgFixture x;
};

// Runs f on the modal dialog once it shows.
void OnModal(std::function<void(QWidget*)> f)
{
    // The timer fires only from an event loop, here the one that the dialog itself runs. So
    // OnModal is called before the blocking call, and whatever f captures by reference must still
    // be alive when f runs.
    QTimer::singleShot(0, [f = std::move(f)] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w) {
            // Queues the same function again, once per pass of the event loop, until a modal
            // widget is active. The lambda is not mutable, so f is copied here and not moved out.
            OnModal(f); // not up yet
            return;
        }
        f(w);
    });
}

} // namespace

TEST_F(Shell, FileVerbsDefaultFirst)
{
    struct Case {
        // No TestDrive is made in this test, so the type can come from the name alone; whether
        // there is a path before the name makes no difference.
        const char* file;
        std::vector<std::string> verbs;
        std::vector<std::string> captions;
        // Empty where the type has no usable default, even if it has verbs, as for x.gif.
        const char* defaultVerb;
    };
    const Case cases[] = {
        {"T:\\d\\x.jpg", {"painter.desktop", "viewer.desktop", "viewer.desktop:edit"}, {"Painter", "Viewer", "Edit"}, "painter.desktop"},
        {"x.JPG", {"painter.desktop", "viewer.desktop", "viewer.desktop:edit"}, {"Painter", "Viewer", "Edit"}, "painter.desktop"},
        // A default listed after another file's additions trades places with the first verb.
        {"x.tif", {"painter.desktop", "viewer.desktop:edit", "viewer.desktop"}, {"Painter", "Edit", "Viewer"}, "painter.desktop"},
        // No default and one application: that one.
        {"x.bmp", {"painter.desktop"}, {"Painter"}, "painter.desktop"},
        // A default that is not installed: the order stays and there is no default.
        {"x.gif", {"viewer.desktop", "viewer.desktop:edit", "painter.desktop"}, {"Viewer", "Edit", "Painter"}, ""},
        // A default named by the current desktop's own file joins the type's programs.
        {"x.png", {"painter.desktop", "viewer.desktop", "viewer.desktop:edit"}, {"Painter", "Viewer", "Edit"}, "painter.desktop"},
        // No application, no extension, an unknown extension: nothing.
        {"x.ods", {}, {}, ""},
        {"T:\\d\\noext", {}, {}, ""},
        {"x.xyz", {}, {}, ""},
    };
    for (const Case& c : cases) {
        // Filled beforehand so that leftovers show: for x.ods the call must return 0 and also
        // empty both lists and the default.
        std::vector<std::string> captions{"old"}, verbs{"old"};
        std::string def = "old";
        EXPECT_EQ(GetFileVerbs(c.file, captions, verbs, def), static_cast<int32_t>(c.verbs.size())) << c.file;
        EXPECT_EQ(verbs, c.verbs) << c.file;
        EXPECT_EQ(captions, c.captions) << c.file;
        EXPECT_EQ(def, c.defaultVerb) << c.file;
    }
}

TEST_F(Shell, DefaultNotAmongTheVerbs)
{
    // The system's file names painter for PNG, but the user's file takes painter away.
    x.Put("config/test-mimeapps.list", "");
    // Replaces the user's whole list, so the defaults and additions from SetUp are gone as well,
    // and only the removal is left.
    x.Put("config/mimeapps.list", "[Removed Associations]\nimage/png=painter.desktop;\n");
    x.Put("sysconfig/mimeapps.list", "[Default Applications]\nimage/png=painter.desktop;\n");
    // Painter now claims image/png by itself. Without that it would be missing from the verbs
    // anyway, and the removal would not be what the test shows.
    x.Put("sys/applications/painter.desktop",
          "[Desktop Entry]\nType=Application\nName=Painter\nExec=p %f\nMimeType=image/png;\n");
    x.Put("sys/applications/other.desktop", "[Desktop Entry]\nType=Application\nName=Other\nExec=o %f\nMimeType=image/png;\n");
    std::vector<std::string> captions, verbs;
    std::string def = "old";
    // The three are viewer, its edit action and other. The default must come back empty rather
    // than name a program that the caller cannot find among the verbs.
    EXPECT_EQ(GetFileVerbs("x.png", captions, verbs, def), 3);
    EXPECT_EQ(verbs, (std::vector<std::string>{"viewer.desktop", "viewer.desktop:edit", "other.desktop"}));
    EXPECT_EQ(def, "");
}

TEST_F(Shell, DirVerbs)
{
    std::vector<std::string> captions{"old"}, verbs;
    // Neither folder application is a default here. Terminal comes first because an added
    // association goes before the types an entry claims for itself.
    EXPECT_EQ(GetDirVerbs(captions, verbs), 2);
    EXPECT_EQ(verbs, (std::vector<std::string>{"term.desktop", "files.desktop"}));
    EXPECT_EQ(captions, (std::vector<std::string>{"Terminal here", "Files"}));

    // The rewrite takes away both programs at once: files by the removal, and term because its
    // added association is no longer in the list.
    x.Put("config/mimeapps.list", "[Removed Associations]\ninode/directory=files.desktop;\n");
    EXPECT_EQ(GetDirVerbs(captions, verbs), 0);
    EXPECT_TRUE(verbs.empty());
    EXPECT_TRUE(captions.empty());
}

TEST_F(Shell, ExecOpenStartsTheDefaultWithTheFileAsOneArgument)
{
    TestDrive drive;
    // The spaces and the dollar sign would be split or expanded if the command went through a
    // shell unquoted. The record must hold the name unchanged, as one word.
    drive.Put("a b $x.jpg", "jpeg");
    const std::string host = drive.Host("a b $x.jpg");
    // A recorder writes its working folder as the first word, so the comparisons below also check
    // that the program starts in the caller's current folder.
    const std::string cwd = QDir::currentPath().toStdString();

    // Every style code is taken and starts the program the same way.
    for (int32_t style : {0, 1, 6, -1, 99}) {
        // Drops the record of the previous style; otherwise a start that failed could pass on the
        // old record.
        std::filesystem::remove(x.Path("rec/painter"));
        EXPECT_GT(ShellExecOpen(drive.Win("a b $x.jpg"), style), 0) << style;
        const auto rec = x.Recorded("painter");
        ASSERT_TRUE(rec) << style;
        EXPECT_EQ(*rec, (std::vector<std::string>{cwd, "--open", host})) << style;
    }

    // A verb is the entry's file name, with a colon and the action's name after it for an action.
    // This is the form in which GetFileVerbs hands it out.
    EXPECT_GT(ShellExecVerb("viewer.desktop:edit", drive.Win("a b $x.jpg"), 1), 0);
    auto rec = x.Recorded("viewer-edit");
    ASSERT_TRUE(rec);
    EXPECT_EQ(*rec, (std::vector<std::string>{cwd, "--edit", host}));

    // A folder opens with the folder applications, the first of them without a default.
    drive.Dir("sub dir");
    // The trailing backslash marks a folder in drive paths but is not handed on: the program gets
    // the host path without a separator at its end.
    EXPECT_GT(ShellExecOpen(drive.Win("sub dir\\"), 0), 0);
    rec = x.Recorded("term");
    ASSERT_TRUE(rec);
    EXPECT_EQ(*rec, (std::vector<std::string>{cwd, "--dir", drive.Host("sub dir")}));

    // An address goes to its scheme's application as it is.
    EXPECT_GT(ShellExecOpen("https://example.com/?q=a b&r=1", 1), 0);
    rec = x.Recorded("browser");
    ASSERT_TRUE(rec);
    EXPECT_EQ(*rec, (std::vector<std::string>{cwd, "https://example.com/?q=a b&r=1"}));
}

// A picture named without an extension is typed by its content: it opens with its type's
// default application and has that type's verbs.
TEST_F(Shell, APictureWithoutAnExtensionGoesByItsContent)
{
    TestDrive drive;
    QImage picture(2, 2, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    // The format is given explicitly because Qt would otherwise take it from the file's extension,
    // and this name has none.
    ASSERT_TRUE(picture.save(QString::fromStdString(drive.Host("noext")), "PNG"));

    // The content makes it image/png, whose default is painter, so painter's record is the one to
    // look for although its entry does not claim that type.
    EXPECT_GT(ShellExecOpen(drive.Win("noext"), 1), 0);
    const auto rec = x.Recorded("painter");
    ASSERT_TRUE(rec);
    EXPECT_EQ(*rec, (std::vector<std::string>{QDir::currentPath().toStdString(), "--open", drive.Host("noext")}));

    std::vector<std::string> captions, verbs;
    std::string def;
    // The same kind of name gives no verbs in FileVerbsDefaultFirst, where there is no picture to
    // look into. Here the three verbs are those of x.png.
    EXPECT_EQ(GetFileVerbs(drive.Win("noext"), captions, verbs, def), 3);
    EXPECT_EQ(verbs, (std::vector<std::string>{"painter.desktop", "viewer.desktop", "viewer.desktop:edit"}));
    EXPECT_EQ(def, "painter.desktop");
}

TEST_F(Shell, ExecFailuresGiveZero)
{
    TestDrive drive;
    // Both files exist, so the zeros for them come from the missing application, verb or program
    // and not from a missing file.
    drive.Put("a.ods", "x");
    drive.Put("a.jpg", "x");
    EXPECT_EQ(ShellExecOpen(drive.Win("a.ods"), 0), 0);            // no application
    EXPECT_EQ(ShellExecOpen("mailto:someone@example.com", 0), 0); // no application for the scheme
    EXPECT_EQ(ShellExecVerb("nosuch.desktop", drive.Win("a.jpg"), 0), 0);
    EXPECT_EQ(ShellExecOpen("", 0), 0);
    EXPECT_EQ(ShellExecOpen("Q:\\unmapped\\a.jpg", 0), 0);
    // An entry whose program is not there.
    x.Put("data/applications/viewer.desktop",
          "[Desktop Entry]\nType=Application\nName=Viewer\nExec=/nonexistent/viewer %f\nMimeType=image/jpeg;\n");
    EXPECT_EQ(ShellExecVerb("viewer.desktop", drive.Win("a.jpg"), 0), 0);
}

TEST_F(Shell, OpenWithShowsTheTypesPrograms)
{
    TestDrive drive;
    drive.Put("写真.jpg", "jpeg");
    QStringList listed;
    // Queued before ShellOpenWith, which returns only when its dialog has closed. The results go
    // into listed, to be compared after the call.
    OnModal([&](QWidget* w) {
        auto* dlg = qobject_cast<platform::OpenWithDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        SaveShot(dlg, "ShellOpenWith");
        for (int i = 0; i < dlg->lstPrograms->count(); ++i) listed << dlg->lstPrograms->item(i)->text();
        EXPECT_EQ(dlg->lblPrompt->text(), QStringLiteral("「写真.jpg」を開くプログラムを選んでください。"));
        // Row 1 is Viewer, which is not the default, so a record from viewer proves that the
        // user's choice was followed.
        dlg->lstPrograms->setCurrentRow(1);
        dlg->cmdOk->click();
    });
    EXPECT_GT(ShellOpenWith(drive.Win("写真.jpg")), 0);
    // The default first; applications only, no actions.
    EXPECT_EQ(listed, (QStringList{QStringLiteral("Painter"), QStringLiteral("Viewer")}));
    const auto rec = x.Recorded("viewer");
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->back(), drive.Host("写真.jpg"));

    OnModal([](QWidget* w) { qobject_cast<platform::OpenWithDialog*>(w)->cmdCancel->click(); });
    EXPECT_EQ(ShellOpenWith(drive.Win("写真.jpg")), 0);
    // Nothing is queued to close a dialog here, so the call has to give up on the unmapped path
    // before it shows one.
    EXPECT_EQ(ShellOpenWith("Q:\\unmapped.jpg"), 0);
}

TEST_F(Shell, OpenWithSaysWhenTheChosenProgramDoesNotStart)
{
    TestDrive drive;
    drive.Put("a.jpg", "jpeg");
    // A program that is not there, and a script whose code stands where we do not quote.
    const char* const execs[] = {"/nonexistent/viewer %f", "sh -c \"echo \\\\$(cat %f)\""};
    int chosen = 0;
    for (const char* exec : execs) {
        // Both entries go into the same file, so the second replaces the first. The four
        // backslashes of the second literal are two in the C++ string and so two in the entry.
        x.Put("data/applications/broken.desktop", std::string("[Desktop Entry]\nType=Application\nName=Broken\nExec=") +
                                                      exec + "\nMimeType=image/jpeg;\n");
        bool listed = false;
        OnModal([&listed](QWidget* w) {
            auto* dlg = qobject_cast<platform::OpenWithDialog*>(w);
            ASSERT_NE(dlg, nullptr);
            for (int i = 0; i < dlg->lstPrograms->count(); ++i) {
                if (dlg->lstPrograms->item(i)->text() == QStringLiteral("Broken")) {
                    dlg->lstPrograms->setCurrentRow(i);
                    listed = true;
                }
            }
            // One button must be pressed either way, because ShellOpenWith waits for the dialog.
            // Cancelling when Broken is not listed gives 0, while choosing it gives -1, so a
            // caller can tell a cancel from a failed start.
            if (listed) dlg->cmdOk->click();
            else dlg->cmdCancel->click();
        });
        const int32_t started = ShellOpenWith(drive.Win("a.jpg"));
        if (listed) EXPECT_EQ(started, -1) << exec;
        else EXPECT_EQ(started, 0) << exec;
        chosen += listed ? 1 : 0;
    }
    // The chooser may leave out a program that is not there, never a shell.
    EXPECT_GE(chosen, 1);
}

TEST_F(Shell, PropertiesFallBackToOurWindow)
{
    TestDrive drive('T', true);
    drive.Dir("アルバム");
    drive.Put("アルバム\\写真 1.jpg", std::string(2560, 'j'));
    // The call returns while its window stays open, so two calls leave two windows, which are
    // picked out of the top-level widgets below.
    ASSERT_NE(ShowFileProps(drive.Win("アルバム\\写真 1.jpg")), 0);
    ASSERT_NE(ShowFileProps(drive.Win("アルバム\\")), 0);
    EXPECT_EQ(ShowFileProps(drive.Win("nosuch.jpg")), 0);

    std::vector<platform::FilePropsDialog*> shown;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<platform::FilePropsDialog*>(w)) shown.push_back(d);
    ASSERT_EQ(shown.size(), 2u);
    // The order of topLevelWidgets is not fixed. Only the file's window has a size label, the
    // folder's pointer being null, so sorting on that puts the file at index 0.
    std::sort(shown.begin(), shown.end(), [](auto* a, auto* b) { return (a->lblSize != nullptr) > (b->lblSize != nullptr); });

    platform::FilePropsDialog* file = shown[0];
    EXPECT_TRUE(file->isVisible());
    EXPECT_TRUE(file->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(file->windowTitle(), QStringLiteral("写真 1.jpgのプロパティ"));
    EXPECT_EQ(file->lblType->text().toStdString(), platform::MimeTypeDescription("image/jpeg"));
    // The folder as a person reads it: its host path.
    EXPECT_EQ(file->lblLocation->text().toStdString(), drive.Host("アルバム"));
    EXPECT_EQ(file->lblSize->text().toStdString(), ByteSizeText(2560));
    EXPECT_FALSE(file->lblModified->text().isEmpty());
    EXPECT_TRUE(file->chkReadOnly->isChecked()); // the drive is read-only
    SaveShot(file, "ShowFilePropsFile");

    platform::FilePropsDialog* folder = shown[1];
    EXPECT_EQ(folder->windowTitle(), QStringLiteral("アルバムのプロパティ"));
    EXPECT_EQ(folder->lblType->text(), QStringLiteral("ファイル フォルダ"));
    EXPECT_EQ(folder->lblLocation->text().toStdString(), drive.Host());
    for (auto* d : shown) d->close();
    // Closing a window with WA_DeleteOnClose only posts its deletion, and no event loop runs here
    // to carry it out. Sending those events deletes both now; the pointers in shown are not usable
    // afterwards.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(Shell, NewDocumentTypesFromTheTemplates)
{
    x.Put("Templates/Text.txt", "text");
    x.Put("Templates/Sheet.ods", "ods");
    x.Put("Templates/x.lnk", "link");
    std::vector<std::string> names, exts;
    // The result counts the types found; the .lnk template is not one of them.
    EXPECT_EQ(ListShellNewTypes(names, exts), 2);
    EXPECT_EQ(exts, (std::vector<std::string>{".ods", ".txt"}));
    EXPECT_EQ(names, (std::vector<std::string>{platform::MimeTypeDescription("application/vnd.oasis.opendocument.spreadsheet"),
                                               platform::MimeTypeDescription("text/plain")}));

    // ".lnk" in any case, hidden files, names without an extension, unknown types and a second
    // template of an extension are not listed; the arrays grow from what they held.
    x.Put("Templates/y.LNK", "link");
    x.Put("Templates/.hidden.png", "h");
    x.Put("Templates/README", "r");
    x.Put("Templates/u.xyz", "u");
    x.Put("Templates/Memo.TXT", "memo");
    names = {"kept"};
    exts = {".kept"};
    // The count covers only the two added types, not the "kept" element. Memo.TXT comes before
    // Text.txt by name and takes the extension, so ".TXT" is listed in its own spelling and ".txt"
    // counts as its repeat.
    EXPECT_EQ(ListShellNewTypes(names, exts), 2);
    EXPECT_EQ(exts, (std::vector<std::string>{".kept", ".TXT", ".ods"}));
    EXPECT_EQ(names.size(), 3u);
}

TEST_F(Shell, NoTemplatesFolderNoTypes)
{
    // By the convention of user-dirs.dirs, a folder set to the home folder itself is switched off,
    // so there is no templates folder to search.
    x.Put("config/user-dirs.dirs", "XDG_TEMPLATES_DIR=\"$HOME/\"\n");
    std::vector<std::string> names, exts;
    EXPECT_EQ(ListShellNewTypes(names, exts), 0);
    EXPECT_EQ(MakeShellNewFile("T:\\", "txt"), "");
}

TEST_F(Shell, MakeShellNewFileCopiesTheTemplateToAFreeName)
{
    TestDrive drive;
    drive.Dir("d");
    x.Put("Templates/Text.txt", "テンプレート");
    x.Put("Templates/u.xyz", "xyz template");
    x.Put("Templates/p.wpg", "wpg");
    platform::ScriptedMessageBox box;
    // The service holds a pointer to the local box, so the old one has to be back in place before
    // the test returns.
    platform::MessageBoxService* old = platform::SetMessageBoxService(&box);

    // A default-constructed QLocale is a copy of the current default, which is how the setting is
    // saved here.
    const QLocale oldLocale;
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    const std::string txt = "新規" + platform::MimeTypeDescription("text/plain");
    EXPECT_EQ(txt, "新規平文テキストドキュメント");
    const std::string first = MakeShellNewFile(drive.Win("d"), "txt");
    // The folder with or without its backslash and the extension with or without its dot mean the
    // same. The name is taken by now, so the number goes in before the extension.
    const std::string second = MakeShellNewFile(drive.Win("d\\"), ".txt");
    QLocale::setDefault(oldLocale);
    EXPECT_EQ(first, drive.Win("d\\" + txt + ".txt"));
    EXPECT_EQ(second, drive.Win("d\\" + txt + " (1).txt"));
    EXPECT_EQ(drive.Get("d\\" + txt + ".txt"), "テンプレート");
    EXPECT_EQ(drive.Get("d\\" + txt + " (1).txt"), "テンプレート");

    // An extension the MIME database does not know is named after itself.
    EXPECT_EQ(MakeShellNewFile(drive.Win("d"), "xyz"), drive.Win("d\\新規xyz ファイル.xyz"));
    // The template u.xyz is found whatever the case asked for, but the new file carries the case
    // of the request. That makes it a different name from the xyz file, so no number is added.
    EXPECT_EQ(MakeShellNewFile(drive.Win("d"), "XYZ"), drive.Win("d\\新規XYZ ファイル.XYZ")); // names are case-sensitive
    EXPECT_EQ(drive.Get("d\\新規xyz ファイル.xyz"), "xyz template");
    // A description that holds a folder separator cannot reach another folder.
    const std::string wpg = platform::MimeTypeDescription(platform::MimeTypeOfName("p.wpg"));
    // The check depends on this type's description containing a slash; if it did not, the
    // expectation below would show nothing about separators.
    ASSERT_NE(wpg.find('/'), std::string::npos) << wpg;
    std::string safe = wpg;
    std::replace(safe.begin(), safe.end(), '/', '_');
    EXPECT_EQ(MakeShellNewFile(drive.Win("d"), "wpg"), drive.Win("d\\新規" + safe + ".wpg"));
    EXPECT_EQ(drive.Get("d\\新規" + safe + ".wpg"), "wpg");

    // No extension, no template: nothing, and nothing to say.
    EXPECT_EQ(MakeShellNewFile(drive.Win("d"), ""), "");
    EXPECT_EQ(MakeShellNewFile(drive.Win("d"), "."), "");
    EXPECT_EQ(MakeShellNewFile(drive.Win("d"), "pdf"), "");
    // The box has been in place since before the first call, so this covers the successful calls
    // as well as the three that found no template.
    EXPECT_TRUE(box.Calls().empty());
    platform::SetMessageBoxService(old);
}

TEST_F(Shell, MakeShellNewFileInTheCurrentFolder)
{
    TestDrive drive;
    x.Put("Templates/u.xyz", "xyz");
    const QString cwd = QDir::currentPath();
    // An empty folder argument means the current folder, so that is moved to the drive's root
    // first; the result still comes back as a drive path. The setting is process-wide and is put
    // back straight after the call.
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(drive.Host())));
    const std::string made = MakeShellNewFile("", "xyz");
    QDir::setCurrent(cwd);
    EXPECT_EQ(made, drive.Win("新規xyz ファイル.xyz"));
    EXPECT_EQ(drive.Get("新規xyz ファイル.xyz"), "xyz");
}

TEST_F(Shell, MakeShellNewFileFailuresAreShown)
{
    TestDrive drive;
    TestDrive readOnly('R', true);
    x.Put("Templates/u.xyz", "xyz");
    platform::ScriptedMessageBox box;
    platform::MessageBoxService* old = platform::SetMessageBoxService(&box);
    EXPECT_EQ(MakeShellNewFile(drive.Win("nosuch"), "xyz"), "");
    EXPECT_EQ(MakeShellNewFile("Q:\\unmapped", "xyz"), "");
    EXPECT_EQ(MakeShellNewFile(readOnly.Win(), "xyz"), "");
    platform::SetMessageBoxService(old);
    EXPECT_FALSE(readOnly.Exists("新規xyz ファイル.xyz"));

    // Each failure returns an empty string and shows exactly one box. The two unreachable folders
    // share one text, and the read-only drive has its own.
    ASSERT_EQ(box.Calls().size(), 3u);
    const char* texts[] = {"パスが見つかりません。", "パスが見つかりません。", "書き込みできません。"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(box.Calls()[i].text, texts[i]);
        EXPECT_EQ(box.Calls()[i].style, platform::vbExclamation);
        EXPECT_EQ(box.Calls()[i].title, "オブジェクト作成のエラー");
    }
}
