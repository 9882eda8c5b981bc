/*
 * Runs the retouch tool's main window from start-up to close against a scripted screen, scripted
 * dialogs and message boxes and a test drive of pictures. A test puts files on the drive, starts a
 * window through Form_Load and then works its commands, queuing the user's answers before the
 * command that asks for them. The results are read from the handles CrntDib, UndoDib and OrgDib,
 * from EditFlg and CrntFileName, and from the recorded calls. For reads that count as large, the
 * LoadWait hooks can hold the reading thread while a zero timer acts on the window thread inside
 * the wait's own loop.
 */
#include "RetouchTestSupport.h"

#include "FormShots.h"
#include "FormTestSupport.h"
#include "HostServices.h"
#include "PictureBox.h"
#include "ShownTexts.h"
#include "fomRetouch.h"
#include "modRetouchPicIO.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

using namespace retouch_test;

namespace {

// The settings file comes into being with the first write, so its existence tells whether anything
// was stored at all.
bool StoreWritten() { return std::filesystem::exists(platform::SettingsFilePath("Kavrel")); }

// Adds to the shared fixture the two steps the tests repeat: a start through Form_Load and an edit
// that can be undone.
class Window : public RetouchTest {
protected:
    // A window after its start-up with the command line.
    std::unique_ptr<fomRetouch> Started(const std::string& commandLine = "")
    {
        // Form_Load leaves an ordinary window hidden, so tests that need real geometry or visible
        // widgets call show() themselves. A picture that counts as large shows the window during
        // the load.
        auto w = std::make_unique<fomRetouch>();
        EXPECT_TRUE(w->Form_Load(commandLine));
        return w;
    }
    // Changes one pixel of the current picture the way every tool command does.
    static void Edit(fomRetouch& w)
    {
        // The copy has to come before the pixel changes: UndoPicture swaps these two handles, so
        // the undo picture must hold the state before the edit.
        w.CopyDibTo(w.UndoDib, w.CrntDib);
        // XOR with 0xFF changes the byte whatever it holds, for example 0x12 becomes 0xED. A
        // second Edit of the same picture would turn it back.
        PixelAt(w.CrntDib, 0, 0)[0] ^= 0xFF;
        w.EditFlg = true;
        w.RefreshView();
    }
};

} // namespace

TEST_F(Window, TheLibraryCheckEndsTheStartWithItsMessages)
{
    const std::string stubs = KAVREL_RETOUCH_STUB_DIR;
    const std::string missing = "必要な DLL ファイル KAVREL.DLL が見つかりませんでした。";
    const std::string version = "DLL ファイル KAVREL.DLL のバージョンが合いません。";
    struct Case {
        const char* folder;
        bool starts;
        const char* message; // nullptr: none
    };
    // v010409 is refused and v010500 accepted, so the two stubs sit on either side of the limit. A
    // library that is absent and one without a version get different messages, and the negative
    // stub ends the start without a message.
    const Case cases[] = {
        {"empty", false, missing.c_str()},   {"noversion", false, version.c_str()},
        {"v010409", false, version.c_str()}, {"negative", false, nullptr},
        {"v010500", true, nullptr},          {"v020000", true, nullptr},
    };
    std::filesystem::create_directories(stubs + "/empty");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        // A recorder for each folder keeps the expected count at one message per start instead of
        // adding up over the cases.
        platform::ScriptedMessageBox local;
        platform::SetMessageBoxService(&local);
        platform::SetKavrelLibraryFolder(stubs + "/" + c.folder);
        {
            // The window lives in a block of its own, so that it is gone before the shared boxes
            // are put back and local is destroyed.
            fomRetouch w;
            EXPECT_EQ(w.Form_Load(""), c.starts);
            platform::SetKavrelLibraryFolder("");
            EXPECT_FALSE(w.isVisible());
            if (c.message) {
                ASSERT_EQ(local.Calls().size(), 1u);
                EXPECT_EQ(local.Calls()[0].text, c.message);
                EXPECT_EQ(local.Calls()[0].style, platform::vbCritical);
                EXPECT_EQ(local.Calls()[0].title, "Kavrel Retouch 起動エラー");
            } else {
                EXPECT_TRUE(local.Calls().empty());
            }
            if (!c.starts) {
                w.close();
                EXPECT_FALSE(StoreWritten()) << "an ended start writes nothing";
            }
        }
        platform::SetMessageBoxService(&boxes);
    }
}

TEST_F(Window, TheFirstStartCentresTheWindowAndAStoredPlacementReturns)
{
    {
        auto w = Started();
        EXPECT_EQ(w->windowTitle().toStdString(), "レタッチツール");
        // On a screen of 1024 x 768, a window of 600 x 400 would land at (212, 184).
        EXPECT_EQ(w->pos(), QPoint((1024 - w->width()) / 2, (768 - w->height()) / 2));
        EXPECT_FALSE(w->mnuFilePart2->isVisible());
        EXPECT_EQ(w->CrntDib, 0u);
        EXPECT_EQ(RetouchSettings, RetouchSettingsRec{});
    }
    // Placements are kept in twips, 15 to the pixel: 1500, 3000, 9000 and 6000 become 100, 200,
    // 600 and 400. The last value, 2, asks for a maximized window.
    MainWinPlacement = {1500, 3000, 9000, 6000, 2};
    ASSERT_TRUE(SaveSettings());
    auto w = Started();
    // A maximized window's geometry is the enlarged one, so the stored rectangle is looked for in
    // normalGeometry first, and in geometry only where the former is not valid.
    EXPECT_EQ(w->normalGeometry().isValid() ? w->normalGeometry() : w->geometry(), QRect(100, 200, 600, 400));
    EXPECT_TRUE(w->windowState() & Qt::WindowMaximized);
}

TEST_F(Window, TheWholeFrameFitsTheScreensAvailableArea)
{
    // A 640 x 480 screen with a 24-pixel panel at its top: the first start's size, a stored
    // placement larger than the screen, and one beyond its right and bottom edges all end with
    // the window's frame (not only its inside) within the area, the status line on the screen.
    screen.Set({24, 640, 480});
    // The area begins below the panel, so its height is 480 - 24 = 456 and its last row is 479.
    screen.SetAvailable({0, 24, 640, 456});
    const QRect area(0, 24, 640, 456);
    struct Case {
        const char* what;
        RetouchPlacement placement;
    };
    // The four -1 stand for a placement that was never stored; the others are pixels times 15. The
    // second has to shrink from 800 x 600. The third spans 500 to 900 across and 400 to 700 down,
    // so it fits in size but has to be moved.
    const Case cases[] = {
        {"first start", {-1, -1, -1, -1, 0}},
        {"larger than the screen", {0, 0, 800 * 15, 600 * 15, 0}},
        {"beyond the edges", {500 * 15, 400 * 15, 400 * 15, 300 * 15, 0}},
        {"above the panel", {-50 * 15, 0, 300 * 15, 200 * 15, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MainWinPlacement = c.placement;
        ASSERT_TRUE(SaveSettings());
        auto w = Started();
        w->show();
        // The frame's margins are settled only once the show has been handled, so events run
        // before the frame is measured.
        QApplication::processEvents();
        const QRect frame = w->frameGeometry();
        EXPECT_TRUE(area.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        const QPoint statusBottom = w->picStatus->mapToGlobal(QPoint(0, w->picStatus->height() - 1));
        EXPECT_LE(statusBottom.y(), area.bottom());
        // QRect::bottom() is the last row inside the rectangle, y + height - 1, hence the - 1 on
        // the other side.
        EXPECT_EQ(w->picStatus->geometry().bottom(), w->centralWidget()->height() - 1) << "the status line at the bottom";
        // Only the case beyond the edges has this width. Its 400 x 300 pixels are smaller than the
        // area, so the window may be moved but not resized.
        if (c.placement.Width == 400 * 15) {
            EXPECT_EQ(w->size(), QSize(400, 300)) << "a window that fits keeps its size";
        }
        // c refers to the element in the array itself, so the pointer difference is its index, 0
        // to 3, and gives each shot a name of its own.
        formtest::SaveShot(w.get(), std::string("fomRetouch-fits-") + std::to_string(&c - cases));
        w->close();
    }
}

TEST_F(Window, CloseAsksAboutChangesAndStoresThePlacementInTwips)
{
    PutPicture(drive.Host("a.bmp"), Kind::Bmp);
    auto w = Started(drive.Win("a.bmp"));
    w->show();
    // At 15 twips to the pixel, left 40 and width 500 come back as the 600 and 7500 checked at the
    // end.
    w->setGeometry(40, 60, 500, 400);
    Edit(*w);

    boxes.Answer(platform::vbCancel);
    EXPECT_FALSE(w->close());
    EXPECT_TRUE(w->isVisible());
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, "\"a.bmp\" は修正されています。保存しますか？");
    EXPECT_EQ(boxes.Calls()[0].style, platform::vbYesNoCancel | platform::vbInformation);
    EXPECT_EQ(boxes.Calls()[0].title, "Retouch");
    EXPECT_FALSE(StoreWritten());

    // Yes opens the save dialog; cancelling it keeps the window.
    boxes.Answer(platform::vbYes);
    // No file is queued for the save dialog, so it ends as cancelled and the close ends with it:
    // the picture stays loaded and no placement is stored.
    EXPECT_FALSE(w->close());
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_TRUE(dialogs.Calls()[0].save);
    EXPECT_NE(w->CrntDib, 0u);
    EXPECT_FALSE(StoreWritten());

    // Meanwhile the image manager writes a key of its own.
    ASSERT_TRUE(platform::SaveSetting("Kavrel", "Settings", "SpritLeft", "222"));
    // Closing while maximized must store state 2 together with the normal rectangle and not the
    // enlarged one, or the next start would have no normal size to go back to.
    w->showMaximized();
    boxes.Answer(platform::vbNo);
    EXPECT_TRUE(w->close());
    EXPECT_EQ(w->CrntDib, 0u);
    EXPECT_EQ(platform::GetSetting("Kavrel", "Retouch\\Settings\\MainWin", "State"), "2");
    EXPECT_EQ(platform::GetSetting("Kavrel", "Retouch\\Settings\\MainWin", "Left"), "600");
    EXPECT_EQ(platform::GetSetting("Kavrel", "Retouch\\Settings\\MainWin", "Width"), "7500");
    EXPECT_EQ(platform::GetSetting("Kavrel", "Retouch\\Settings", "ProFlg"), "False");
    EXPECT_EQ(platform::GetSetting("Kavrel", "Retouch\\Settings\\FileHistory", "0"), drive.Win("a.bmp"));
    // The close may touch only its own keys; writing back the whole file as it was read at
    // start-up would lose the key written meanwhile.
    EXPECT_EQ(platform::GetSetting("Kavrel", "Settings", "SpritLeft"), "222");
}

TEST_F(Window, TheCommandLineIsOnePath)
{
    drive.Dir("my pics");
    PutPicture(drive.Host("my pics\\a b.jpg"), Kind::Jpeg, 30, 20);
    PutPicture(drive.Host("c.jpg"), Kind::Jpeg, 31, 21);
    const QString before = QDir::currentPath();
    // Two of the lines below are relative paths, which resolve against the current folder. The
    // drive becomes that folder for the loop, and the old one is put back right after it.
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(drive.Host())));
    struct Case {
        std::string line;
        std::string opened; // "" nothing
    };
    // Outer blanks and one pair of quotes are stripped, and a host path, a relative path or
    // forward slashes all end up as the drive path in CrntFileName. The last two lines name two
    // files each; since the whole line counts as one path, they name no file and the window starts
    // empty.
    const Case cases[] = {
        {"\"" + drive.Win("my pics\\a b.jpg") + "\"", drive.Win("my pics\\a b.jpg")},
        {"  " + drive.Host("c.jpg") + " ", drive.Win("c.jpg")},
        {"c.jpg", drive.Win("c.jpg")},
        {"\"my pics/a b.jpg\"", drive.Win("my pics\\a b.jpg")},
        {drive.Win("c.jpg") + " " + drive.Win("my pics\\a b.jpg"), ""},
        {"\"" + drive.Win("c.jpg") + "\" \"" + drive.Win("c.jpg") + "\"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        auto w = Started(c.line);
        EXPECT_EQ(w->CrntFileName, c.opened);
        EXPECT_EQ(w->CrntDib != 0, !c.opened.empty());
        EXPECT_FALSE(w->EditFlg);
    }
    QDir::setCurrent(before);
    EXPECT_TRUE(boxes.Calls().empty()) << "a command line that names no file shows nothing";
    // The words after argv[0] are joined with single blanks, so a quoted path that was split at
    // its blanks regains its form: the three pieces here give one path in quotes.
    char arg0[] = "retouch", arg1[] = "\"T:\\my", arg2[] = "pics\\a", arg3[] = "b.jpg\"";
    char* argv[] = {arg0, arg1, arg2, arg3};
    EXPECT_EQ(JoinCommandLine(4, argv), "\"T:\\my pics\\a b.jpg\"");
}

TEST_F(Window, UndoSwapsRevertGoesBackAndBothNeedAPicture)
{
    PutPicture(drive.Host("a.png"), Kind::Png);
    auto w = Started();
    w->UndoPicture();
    w->RevertPicture();
    EXPECT_EQ(w->CrntDib, 0u) << "nothing stored: nothing happens";

    w->OpenPicFile(drive.Win("a.png"));
    ASSERT_NE(w->CrntDib, 0u);
    EXPECT_TRUE(SameDib(w->CrntDib, w->UndoDib));
    EXPECT_TRUE(SameDib(w->CrntDib, w->OrgDib));
    EXPECT_NE(w->CrntDib, w->UndoDib) << "copies, not shared";
    EXPECT_FALSE(w->EditFlg);
    EXPECT_EQ(w->DibInfo.biWidth, 64);

    Edit(*w);
    // The window's own handles change places during the swaps, so the edit is remembered in a
    // separate copy, which the test owns and has to free.
    const DibHandle edited = KAVREL(PicIO_DibCopy)(w->CrntDib);
    // UndoPicture swaps CrntDib and UndoDib instead of dropping one: the first call shows the
    // opened picture and keeps the edit, the second brings the edit back.
    w->UndoPicture();
    EXPECT_TRUE(SameDib(w->CrntDib, w->OrgDib));
    w->UndoPicture();
    EXPECT_TRUE(SameDib(w->CrntDib, edited)) << "undo twice restores";
    EXPECT_TRUE(w->EditFlg);

    // Revert leaves the picture shown so far in UndoDib and gives CrntDib the content of OrgDib,
    // so the revert can itself be undone.
    w->RevertPicture();
    EXPECT_TRUE(SameDib(w->CrntDib, w->OrgDib));
    EXPECT_FALSE(w->EditFlg);
    w->UndoPicture();
    EXPECT_TRUE(SameDib(w->CrntDib, edited)) << "undo after revert shows the edit";
    KAVREL(PicIO_DibFree)(edited);
    w->show();
    EXPECT_TRUE(w->close());
    EXPECT_TRUE(boxes.Calls().empty()) << "closing asks nothing";
}

TEST_F(Window, TheFileDialogsAskInTheirOwnWords)
{
    PutPicture(drive.Host("a.jpg"), Kind::Jpeg);
    PutPicture(drive.Host("b.png"), Kind::Png, 20, 10);
    drive.Put("broken.jpg", "no picture at all, just text");
    auto w = Started(drive.Win("a.jpg"));

    // Choose queues the answer for the next dialog: a file name on the drive and the filter the
    // user picks, counted from 1.
    Choose("b.png", 1);
    w->mnuFileOpen_Click();
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    const FileDialogRequest& open = dialogs.Calls()[0];
    EXPECT_FALSE(open.save);
    EXPECT_EQ(open.title, "入力ﾌｧｲﾙの選択");
    EXPECT_EQ(open.filters, ParseDialogFilter("画像ﾌｧｲﾙ(bmp,jpg,gif,ico,png,tif)|*.bmp;*.dib;*.jpg;*.jpeg;*.gif;*.giff;"
                                              "*.ico;*.png;*.tif|全てのﾌｧｲﾙ(*.*)|*.*"));
    EXPECT_EQ(open.offeredName, "a.jpg");
    EXPECT_TRUE(open.flags & OFN_FILEMUSTEXIST);
    EXPECT_EQ(w->CrntFileName, drive.Win("b.png"));
    EXPECT_EQ(w->DibInfo.biWidth, 20);

    // A chosen file that cannot be read keeps the picture and its name.
    Choose("broken.jpg", 1);
    w->mnuFileOpen_Click();
    EXPECT_EQ(w->CrntFileName, drive.Win("b.png"));
    EXPECT_EQ(w->DibInfo.biWidth, 20);
    EXPECT_EQ(Texts().back(), "broken.jpg の読み込みに失敗しました。");

    Choose("c.bmp", 1);
    EXPECT_EQ(w->SavePictureAs(), 0);
    // The suggestion comes from the current file, b.png. PNG is the third filter in the list, so
    // the request's index 2 counts from 0, unlike the index in a queued answer.
    const FileDialogRequest& save = dialogs.Calls().back();
    EXPECT_TRUE(save.save);
    EXPECT_EQ(save.title, "書き出しﾌｧｲﾙの選択");
    EXPECT_EQ(save.filters, ParseDialogFilter("ﾋﾞｯﾄﾏｯﾌﾟﾌｧｲﾙ(bmp)|*.bmp|JPEGﾌｧｲﾙ(jpg)|*.jpg|PNGﾌｧｲﾙ(png)|*.png|"
                                              "TIFFﾌｧｲﾙ(tif)|*.tif|全てのﾌｧｲﾙ(*.*)|*.*"));
    EXPECT_EQ(save.offeredName, "b") << "the name without its extension";
    EXPECT_EQ(save.filterIndex, 2) << "the PNG filter";
    EXPECT_FALSE(save.flags & OFN_OVERWRITEPROMPT) << "the dialog itself never asks";
}

TEST_F(Window, ThePointerIsNeverBusyWhileADialogOrAQuestionWaitsForTheUser)
{
    // The file dialogs and the message boxes note whether the pointer was busy while they waited.
    struct WatchedDialogs : FileDialogRunner {
        // Wraps the fixture's scripted runner: it notes whether an override cursor is set at the
        // moment the dialog runs and then passes the request on, so answers queued with Choose
        // still work.
        explicit WatchedDialogs(ScriptedFileDialog& script) : script(script) {}
        std::optional<FileDialogAnswer> Run(const FileDialogRequest& request) override
        {
            busy.push_back(QApplication::overrideCursor() != nullptr);
            return script.Run(request);
        }
        ScriptedFileDialog& script;
        std::vector<bool> busy;
    } watchedDialogs(dialogs);
    // This one is a scripted box itself and not a wrapper, so its answers have to be queued on
    // watchedBoxes and not on the fixture's boxes.
    struct WatchedBoxes : platform::ScriptedMessageBox {
        platform::MsgBoxResult Show(const std::string& text, int32_t style, const std::string& title) override
        {
            busy.push_back(QApplication::overrideCursor() != nullptr);
            return ScriptedMessageBox::Show(text, style, title);
        }
        std::vector<bool> busy;
    } watchedBoxes;
    SetFileDialogRunner(&watchedDialogs);
    platform::SetMessageBoxService(&watchedBoxes);

    PutPicture(drive.Host("a.png"), Kind::Png);
    drive.Put("broken.jpg", "no picture at all, just text");
    auto w = Started();
    w->show();
    Choose("a.png", 1);
    w->mnuFileOpen_Click();
    ASSERT_EQ(w->CrntFileName, drive.Win("a.png"));
    Choose("broken.jpg", 1);
    w->mnuFileOpen_Click(); // "broken.jpg の読み込みに失敗しました。"
    Edit(*w);
    Choose("b.jpg", 2);
    w->mnuFileSaveAs_Click();
    ASSERT_EQ(w->CrntFileName, drive.Win("b.jpg"));
    watchedBoxes.Answer(platform::vbOK);
    w->mnuFileSave_Click(); // "b.jpg は存在します。上書きしますか？"
    Edit(*w);
    watchedBoxes.Answer(platform::vbYes);
    Choose("c.bmp", 1);
    // "... は修正されています。保存しますか？", the save dialog, then the open dialog.
    w->mnuFileOpen_Click();

    // Both watchers are local to the test, so the fixture's own services are put back before the
    // watchers go out of scope.
    SetFileDialogRunner(&dialogs);
    platform::SetMessageBoxService(&boxes);
    // The five dialogs are the open of a.png, the open of broken.jpg, the save as b.jpg, the save
    // as c.bmp and the open dialog after it. The three boxes are the failed read, the overwrite
    // question and the question about changes. The exact lengths also catch a dialog that never
    // came.
    EXPECT_EQ(watchedDialogs.busy, std::vector<bool>(5, false));
    EXPECT_EQ(watchedBoxes.busy, std::vector<bool>(3, false));
    EXPECT_TRUE(drive.Exists("c.bmp")) << "every write was made";
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(Window, SaveAsTakesTheFormatFromTheFilterAndAddsItsExtension)
{
    PutPicture(drive.Host("y.jpeg"), Kind::Jpeg, 24, 16);
    auto w = Started(drive.Win("y.jpeg"));
    Edit(*w);

    // A name ending in ".jpeg" is saved through the dialog, offered whole under the first filter.
    Choose("y.jpeg", 2);
    // The picked filter 2 is JPEG, whose extension is .jpg. The name y.jpeg does not end in it, so
    // it is added and the file becomes y.jpeg.jpg.
    EXPECT_EQ(w->SavePicture(), 0);
    EXPECT_EQ(dialogs.Calls().back().offeredName, "y.jpeg");
    EXPECT_EQ(dialogs.Calls().back().filterIndex, 0);
    EXPECT_EQ(w->CrntFileName, drive.Win("y.jpeg.jpg"));
    EXPECT_TRUE(drive.Exists("y.jpeg.jpg"));
    EXPECT_FALSE(w->EditFlg);
    // A save makes the written picture the new original, so that a later revert does not go back
    // behind the save.
    EXPECT_TRUE(SameDib(w->OrgDib, w->CrntDib));

    // Filter 5, all files, leads to BMP: the .png in the name does not count as a format, and .bmp
    // is appended to it.
    Choose("x.png", 5);
    EXPECT_EQ(w->SavePictureAs(), 0);
    EXPECT_EQ(w->CrntFileName, drive.Win("x.png.bmp"));
    RetouchPicInfoRec rec;
    EXPECT_EQ(BmpPicInfo(drive.Win("x.png.bmp"), rec), 0) << "written as BMP";
    EXPECT_FALSE(drive.Exists("x.png"));

    // Save writes in place, after asking once about the existing file.
    boxes.Answer(platform::vbOK);
    // Counted just before the save, so that one more box afterwards proves that exactly one
    // question was asked.
    const size_t shown = boxes.Calls().size();
    EXPECT_EQ(w->SavePicture(), 0);
    ASSERT_EQ(boxes.Calls().size(), shown + 1);
    EXPECT_EQ(boxes.Calls().back().text, "x.png.bmp は存在します。上書きしますか？");

    // A name without a folder is saved through the dialog.
    w->CrntFileName = "新規ビットマップ.bmp";
    Choose("new.bmp", 1);
    EXPECT_EQ(w->SavePicture(), 0);
    EXPECT_EQ(dialogs.Calls().back().offeredName, "新規ビットマップ");
    EXPECT_EQ(w->CrntFileName, drive.Win("new.bmp"));

    // Without a picture neither saves.
    auto empty = Started();
    // The recorder is shared with the first window, so the count is taken here. If it stays the
    // same, the empty window returned -1 without asking for a name.
    const size_t asked = dialogs.Calls().size();
    EXPECT_EQ(empty->SavePicture(), -1);
    EXPECT_EQ(empty->SavePictureAs(), -1);
    EXPECT_EQ(dialogs.Calls().size(), asked);
}

TEST_F(Window, TheHistoryMenuShowsShortenedHostPathsAndOpensThem)
{
    drive.Dir("a&b");
    PutPicture(drive.Host("a&b\\p.jpg"), Kind::Jpeg);
    // The root file system's "/folder/sub/another/pictures/photo.jpg": 38 bytes.
    AddHistory("C:\\folder\\sub\\another\\pictures\\photo.jpg");
    // Added last, this path becomes entry 0 of the menu, and the one before it moves to entry 1.
    AddHistory(drive.Win("a&b\\p.jpg"));
    ASSERT_TRUE(SaveSettings());
    auto w = Started();
    ASSERT_GE(w->mnuFileHistory.size(), 2u);
    // Host paths, their heads cut to 30 bytes; a "&" shows as written.
    const auto cut = [](const std::string& s) { return s.size() <= 30 ? s : "..." + s.substr(s.size() - 27); };
    const std::string mine = cut(drive.Host("a&b\\p.jpg"));
    // (the action's icon text drops the leading dots)
    EXPECT_EQ(w->mnuFileHistory[0]->iconText().toStdString(), mine.rfind("...", 0) == 0 ? mine.substr(3) : mine)
        << "shown as written";
    // In an action's text a single & marks the shortcut letter, so it has to be doubled to appear
    // as written.
    EXPECT_EQ(w->mnuFileHistory[0]->text(), QString::fromStdString(mine).replace("&", "&&"));
    EXPECT_EQ(w->mnuFileHistory[1]->text().toStdString(), ".../another/pictures/photo.jpg");
    EXPECT_EQ(DriveLetterTexts(w.get()), std::vector<std::string>{});
    w->mnuFile->adjustSize();
    formtest::SaveShot(w->mnuFile, "retouch-history-menu");
    EXPECT_TRUE(w->mnuFilePart2->isVisible());
    const QList<QAction*> items = w->mnuFile->actions();
    // The entries have to lie between mnuFilePart1 and mnuFilePart2, with the newest directly
    // comparable to the first and the older one to the second.
    EXPECT_LT(items.indexOf(w->mnuFilePart1), items.indexOf(w->mnuFileHistory[0]));
    EXPECT_LT(items.indexOf(w->mnuFileHistory[1]), items.indexOf(w->mnuFilePart2));

    // A missing file opens nothing and says nothing; the entry stays.
    w->mnuFileHistory[1]->trigger();
    EXPECT_EQ(w->CrntDib, 0u);
    EXPECT_TRUE(boxes.Calls().empty());
    w->mnuFileHistory[0]->trigger();
    EXPECT_EQ(w->CrntFileName, drive.Win("a&b\\p.jpg"));
    // Opening p.jpg from the menu does not list it a second time, so the count stays at 2.
    EXPECT_EQ(nHistory, 2);
}

namespace {

// Holds a read on its reading thread until the test lets it go; at most 20 s, so that a read
// nobody lets go cannot hang the test program.
class ReadGate {
public:
    // The predicate is tested before the thread sleeps, so a gate that is already open lets a
    // later Hold pass at once, and a spurious wake-up does not end the wait. Once open, the gate
    // stays open.
    void Hold()
    {
        std::unique_lock lock(m_);
        cv_.wait_for(lock, std::chrono::seconds(20), [this] { return open_; });
    }
    void Open()
    {
        {
            // The flag changes under the lock, so the change cannot fall between a waiting
            // thread's test and its sleep and be missed.
            const std::lock_guard lock(m_);
            open_ = true;
        }
        cv_.notify_all();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool open_ = false;
};

} // namespace

TEST_F(Window, ALargePictureShowsTheWindowWithTheWaitMessageAndThenThePicture)
{
    PutPicture(drive.Host("big.png"), Kind::Png, 300, 200);
    auto w = std::make_unique<fomRetouch>();
    w->LoadWait.pixels = 0; // every picture counts as large here
    ReadGate gate;
    w->LoadWait.decoding = [&gate] { gate.Hold(); };
    int waits = 0;
    // The window has a hook of its own here. It is kept and called first, because replacing it
    // outright would cut off what the window does when a wait begins and ends.
    const auto windowShown = w->LoadWait.shown;
    w->LoadWait.shown = [&](bool waiting) {
        windowShown(waiting);
        if (waiting) ++waits;
    };
    struct Seen {
        // Each flag starts at the value that fails its check, so a callback that never ran cannot
        // pass for a success.
        bool ran = false, window = false, message = false, picture = true, zoomed = true;
        std::string text;
    } seen;
    // Runs while the read is held on its thread: the window thread is in the wait's own loop.
    QTimer::singleShot(0, w.get(), [&] {
        seen.ran = true;
        seen.window = w->isVisible();
        seen.message = w->lblLoading->isVisible();
        seen.text = w->lblLoading->text().toStdString();
        seen.picture = w->CrntDib != 0;
        SaveFormShot(w.get(), "retouch-wait-message");
        // The user's commands are held back meanwhile: the toolbar's zoom button zooms nothing.
        const double zoom = w->ZoomRate;
        QTest::mouseClick(w->cmdButton[7], Qt::LeftButton);
        seen.zoomed = w->ZoomRate != zoom;
        // Everything above has to be looked at before this call: from here on the read may finish
        // and the picture may take the message's place.
        gate.Open();
    });
    ASSERT_TRUE(w->Form_Load(drive.Win("big.png")));
    gate.Open();
    ASSERT_TRUE(seen.ran) << "the window thread ran its events during the read";
    EXPECT_TRUE(seen.window) << "the window shows at start-up before the picture is in";
    EXPECT_TRUE(seen.message);
    EXPECT_EQ(seen.text, "画像を読み込んでいます・・・");
    EXPECT_FALSE(seen.picture);
    EXPECT_TRUE(dialogs.Calls().empty()) << "no command ran during the read";
    EXPECT_FALSE(seen.zoomed) << "no command ran during the read";
    EXPECT_EQ(waits, 2) << "the read, then the copy kept for undo and revert, off the window thread";

    EXPECT_FALSE(w->lblLoading->isVisible()) << "the message gives way to the picture";
    ASSERT_NE(w->CrntDib, 0u);
    EXPECT_EQ(w->DibInfo.biWidth, 300);
    EXPECT_EQ(w->CrntFileName, drive.Win("big.png"));
    EXPECT_TRUE(w->picPicture->isVisible());
    const QImage shown = SaveFormShot(w.get(), "retouch-wait-then-picture");
    const QPoint at = w->picPicture->mapTo(w.get(), QPoint(10, 20));
    const uint32_t c = PatternColour(10, 20);
    // QImage::pixel has red in the high colour byte, while the pattern colour has it in the low
    // one, so the two outer bytes are exchanged: 0x030201 is compared as 0x010203.
    EXPECT_EQ(shown.pixel(at) & 0xFFFFFF, ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF)) << "the picture is drawn";
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(boxes.Calls().empty());
}

namespace {

// Holds a read on its reading thread until the window asks it to stop; at most 20 s, so that a
// stop nobody asks cannot hang the test program. Whether it was asked.
bool HoldUntilStopAsked(const ReadStopRequest& stop)
{
    // The steady clock does not jump when the system time is set, so the limit really is 20
    // seconds.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!stop.Asked()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool InHistory(const std::string& path)
{
    // Only the first nHistory entries are in use. The comparison is exact, so callers pass the
    // drive path and not the host path.
    for (int32_t i = 0; i < nHistory; ++i)
        if (History[static_cast<size_t>(i)] == path) return true;
    return false;
}

// Every file of the drive with its size and modification time.
std::map<std::string, std::pair<uintmax_t, std::filesystem::file_time_type>> DriveFiles(const TestDrive& drive)
{
    // With the modification time in the map, a rewrite that leaves the size as it was can still
    // show up, and a new or deleted file changes the keys.
    std::map<std::string, std::pair<uintmax_t, std::filesystem::file_time_type>> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(drive.Host()))
        if (e.is_regular_file()) files[e.path().string()] = {e.file_size(), e.last_write_time()};
    return files;
}

} // namespace

TEST_F(Window, ClosingDuringAReadStopsItAndTheWindowClosesWithoutThePicture)
{
    PutPicture(drive.Host("big.png"), Kind::Png, 300, 200);
    const auto files = DriveFiles(drive);
    auto w = std::make_unique<fomRetouch>();
    w->LoadWait.pixels = 0; // every picture counts as large here
    // Written on the reading thread and read on the window thread, hence atomic.
    std::atomic<bool> stopAsked{false};
    w->LoadWait.decoding = [&] { stopAsked = HoldUntilStopAsked(w->LoadWait.stop); };
    struct Seen {
        bool ran = false, opens = false, closes = false, savesHeld = false, menusHeld = false;
    } seen;
    QTimer::singleShot(0, w.get(), [&] {
        seen.ran = true;
        // Meanwhile the File menu's opens and its close stay on, every other command is off.
        seen.opens = w->mnuFile->menuAction()->isEnabled() && w->mnuFileOpen->isEnabled();
        seen.closes = w->mnuFileExit->isEnabled();
        seen.savesHeld = !w->mnuFileSave->isEnabled() && !w->mnuFileSaveAs->isEnabled() &&
                         !w->mnuFileReadScanner->isEnabled();
        seen.menusHeld = !w->mnuEdit->menuAction()->isEnabled() && !w->mnuView->menuAction()->isEnabled() &&
                         !w->mnuTool->menuAction()->isEnabled() && !w->mnuHelp->menuAction()->isEnabled();
        // The window cannot close at once, as Form_Load is still on the stack beneath this
        // callback. The command asks the read to stop, which releases HoldUntilStopAsked, and the
        // close itself follows later from the event loop.
        w->mnuFileExit->trigger(); // 閉じる, as the user chooses it
    });
    // A stopped read is not a failed start: Form_Load still returns true, only without a picture.
    ASSERT_TRUE(w->Form_Load(drive.Win("big.png")));
    ASSERT_TRUE(seen.ran) << "the window thread ran its events during the read";
    EXPECT_TRUE(seen.opens);
    EXPECT_TRUE(seen.closes);
    EXPECT_TRUE(seen.savesHeld);
    EXPECT_TRUE(seen.menusHeld);
    EXPECT_TRUE(stopAsked) << "the close asked the read to stop";
    EXPECT_EQ(w->CrntDib, 0u) << "the read stopped: its picture was never taken";
    EXPECT_TRUE(w->CrntFileName.empty());
    EXPECT_FALSE(w->lblLoading->isVisible());
    EXPECT_TRUE(w->mnuFileSave->isEnabled()) << "the commands come back as they were";
    EXPECT_TRUE(w->mnuEdit->menuAction()->isEnabled());
    // The close runs once the window thread is back in its loop.
    EXPECT_TRUE(w->isVisible());
    QCoreApplication::processEvents();
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(boxes.Calls().empty()) << "no message for a read the window stopped itself";
    EXPECT_FALSE(InHistory(drive.Win("big.png")));
    EXPECT_EQ(DriveFiles(drive), files) << "nothing on the disk changed";
}

TEST_F(Window, AnotherOpenDuringAReadStopsItAndOpensTheOtherFile)
{
    PutPicture(drive.Host("first.png"), Kind::Png, 300, 200);
    PutPicture(drive.Host("second.bmp"), Kind::Bmp, 120, 80);
    // Plays a whole drop, the enter event first and then the drop itself. sendEvent returns only
    // after the event is handled, so both events can point to the local data.
    const auto drop = [&](QWidget* target, const std::string& rel) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(drive.Host(rel)))});
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent ev(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &ev);
    };
    struct Case {
        const char* name;
        std::function<void(fomRetouch&)> openSecond; // during the first read
    };
    const Case cases[] = {
        {"a file dropped on the view", [&](fomRetouch& w) { drop(w.picPanel, "second.bmp"); }},
        {"the File menu's 開く", [&](fomRetouch& w) {
             // Return on 開く in the open File menu, as the window system hands the key over.
             Choose("second.bmp", 1);
             // The answer for second.bmp is queued only during the read, when the first dialog has
             // already used up the one for first.png.
             w.mnuFile->popup(w.mapToGlobal(QPoint(0, 0)));
             w.mnuFile->setActiveAction(w.mnuFileOpen);
             QTest::keyClick(w.mnuFile->windowHandle(), Qt::Key_Return);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto files = DriveFiles(drive);
        auto w = Started();
        w->LoadWait.pixels = 0;
        int reads = 0;
        std::atomic<bool> stopAsked{false};
        w->LoadWait.decoding = [&] {
            // Only the first read is held. The second has to run through, since nobody asks it to
            // stop and it would sit out the 20 seconds.
            if (++reads == 1) stopAsked = HoldUntilStopAsked(w->LoadWait.stop);
        };
        std::vector<int32_t> taken; // the width of each picture the window took, as it took it
        const auto shown = w->LoadWait.shown;
        // When a wait ends, the width now in the window is noted, or 0 for no picture. The first
        // file is 300 wide and the second 120, so a 300 in the list would mean that the stopped
        // picture got in.
        w->LoadWait.shown = [&](bool waiting) {
            shown(waiting);
            if (!waiting) taken.push_back(w->CrntDib ? w->DibInfo.biWidth : 0);
        };
        bool ran = false;
        QTimer::singleShot(0, w.get(), [&] {
            ran = true;
            c.openSecond(*w);
        });
        Choose("first.png", 1);
        w->mnuFileOpen_Click();
        ASSERT_TRUE(ran);
        EXPECT_TRUE(stopAsked);
        // The click handler returns with an empty window: the stopped read delivers nothing, and
        // the second open has not run yet.
        EXPECT_EQ(w->CrntDib, 0u) << "the first picture is never taken";
        EXPECT_TRUE(w->CrntFileName.empty());
        // The open asked runs once the window thread is back in its loop.
        QCoreApplication::processEvents();
        ASSERT_NE(w->CrntDib, 0u);
        EXPECT_EQ(w->DibInfo.biWidth, 120);
        EXPECT_EQ(w->CrntFileName, drive.Win("second.bmp"));
        EXPECT_FALSE(w->lblLoading->isVisible());
        EXPECT_EQ(reads, 2);
        for (const int32_t width : taken) EXPECT_NE(width, 300) << "the first picture was never in the window";
        EXPECT_TRUE(boxes.Calls().empty());
        EXPECT_TRUE(InHistory(drive.Win("second.bmp")));
        // The stopped file leaves no history entry, although the user did choose it in the dialog.
        EXPECT_FALSE(InHistory(drive.Win("first.png")));
        EXPECT_EQ(DriveFiles(drive), files) << "nothing on the disk changed";
        w->close();
    }
}

TEST_F(Window, TheOpenedPictureIsKeptOnceAndTheEditedOneIsNeverWrittenThrough)
{
    PutPicture(drive.Host("a.png"), Kind::Png);
    auto w = Started(drive.Win("a.png"));
    ASSERT_NE(w->CrntDib, 0u);
    EXPECT_EQ(w->UndoDib, w->OrgDib) << "one copy serves undo and revert";
    EXPECT_NE(w->CrntDib, w->OrgDib);
    const DibHandle opened = KAVREL(PicIO_DibCopy)(w->CrntDib);

    // Undo right after the open changes nothing, and the picture shown stays one of its own.
    w->UndoPicture();
    EXPECT_TRUE(SameDib(w->CrntDib, opened));
    // UndoDib and OrgDib were one handle before this undo. A plain swap would have put the kept
    // original into CrntDib, and the next edit would have written into it.
    EXPECT_NE(w->CrntDib, w->UndoDib);
    EXPECT_NE(w->CrntDib, w->OrgDib);

    // A command that writes into the picture shown (a cut inside a selection whitens it) leaves
    // the picture kept as opened as it was.
    w->ClipboardPut = [](DibHandle) { return 1; };
    w->SelFlg = true;
    w->SelLeft = 2, w->SelTop = 3, w->SelRight = 20, w->SelBottom = 30;
    w->mnuEditCut_Click();
    // Pixel (5, 5) lies inside the selection, which runs from 2 to 20 across and from 3 to 30
    // down.
    EXPECT_EQ(PixelAt(w->CrntDib, 5, 5)[0], 0xFF);
    EXPECT_FALSE(SameDib(w->CrntDib, opened));
    EXPECT_TRUE(SameDib(w->OrgDib, opened));
    EXPECT_TRUE(SameDib(w->UndoDib, opened));
    EXPECT_NE(w->UndoDib, w->OrgDib) << "the undo picture is the picture before the cut, of its own";

    // After a save, undo and revert go back to the picture written, one copy again.
    boxes.Answer(platform::vbOK);
    // a.png exists already, so the save asks before it overwrites, and the OK queued above answers
    // that question.
    ASSERT_EQ(w->SavePicture(), 0);
    EXPECT_EQ(w->UndoDib, w->OrgDib);
    EXPECT_NE(w->CrntDib, w->OrgDib);
    EXPECT_TRUE(SameDib(w->OrgDib, w->CrntDib));
    // OrgDib holds the saved picture by now, so this revert keeps the cut and does not return to
    // the picture as it was opened.
    w->RevertPicture();
    EXPECT_FALSE(SameDib(w->CrntDib, opened));
    KAVREL(PicIO_DibFree)(opened);
    // Closing frees each picture once (the sanitizer build would stop a second free).
    w->FreePictures();
    EXPECT_EQ(w->UndoDib, 0u);
    EXPECT_EQ(w->OrgDib, 0u);
}
