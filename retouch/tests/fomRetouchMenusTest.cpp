/*
 * Drives the retouching window from the outside, through its menu bar, toolbar, scroll keys and
 * modal dialogs, and reads the effect back from the window's own fields, its pixels and its widget
 * geometry. A test opens a window with Opened, gives it a known inner size with Inner where layout
 * matters, and then clicks or triggers. Answers for message boxes, file dialogs and modal forms
 * have to be queued before the command that asks for them, because that command does not return
 * until it has its answer. Within a test the steps build on each other, so most expected values
 * depend on the order of the presses before them.
 */
#include "RetouchWindowTest.h"

#include "FormTestSupport.h"
#include "HostFile.h"
#include "PictureBox.h"
#include "fomRetouch.h"
#include "fomContrastSetup.h"
#include "fomEnbosSetup.h"
#include "fomFrameSetup.h"
#include "fomHSVSetup.h"
#include "fomHistSetup.h"
#include "fomLevelSetup.h"
#include "fomMonotoneSetup.h"
#include "fomNoiseSetup.h"
#include "fomPosterSetup.h"
#include "fomResizeSetup.h"
#include "fomRetouchSetup.h"
#include "fomShadeSetup.h"
#include "fomSharpSetup.h"
#include "fomValueSetup.h"
#include "FormShots.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <functional>

using namespace retouch_test;

namespace {

class Menus : public WindowTest {
protected:
    // The window shown with an inner area of w x h pixels.
    static void Inner(fomRetouch& win, int w, int h)
    {
        win.show();
        // The menu bar's height is added on top, so that h pixels remain for the central widget,
        // against which the layout checks measure.
        win.resize(w, h + win.menuBar()->sizeHint().height());
        // The resize reaches the child widgets through events; geometry read before they are
        // handled would still be the old one.
        QApplication::processEvents();
    }
};

// An entry without a third value expects an empty shortcut, so a shortcut added to such a command
// fails the test too.
struct Row {
    const char* name;
    const char* caption; // "-" for a separator
    const char* keys = "";
};

// Every entry of a menu, sub-menus after their own entry, as name, caption and shortcut.
void Walk(QMenu* menu, std::vector<std::array<std::string, 3>>& out)
{
    for (QAction* a : menu->actions()) {
        // A separator is written as "-" whatever its text is, which keeps it apart from a command
        // whose caption is empty. The text keeps its & mark, so a changed access key shows up as
        // well.
        out.push_back({a->objectName().toStdString(), a->isSeparator() ? "-" : a->text().toStdString(),
                       a->shortcut().toString().toStdString()});
        // Descending right after the push puts the children behind their parent: mnuToolRotation,
        // then mnuToolRotationR and mnuToolRotationL, then mnuToolReverce.
        if (a->menu()) Walk(a->menu(), out);
    }
}

} // namespace

TEST_F(Menus, TheMenuBarInItsOrderWithCaptionsAndShortcuts)
{
    auto win = Opened();
    const Row rows[] = {
        {"mnuFile", "ファイル(&F)"},
        {"mnuFileOpen", "開く(&O)...", "Ctrl+O"},
        {"mnuFileSave", "上書き保存(&S)", "Ctrl+S"},
        {"mnuFileSaveAs", "名前を付けて保存(&A)..."},
        {"mnuFilePart0", "-"},
        {"mnuFileReadScanner", "スキャナーから読み込み(&M)..."},
        {"mnuFileSelectScanner", "スキャナーの選択(&L)..."},
        {"mnuFilePart1", "-"},
        {"mnuFilePart2", "-"},
        {"mnuFileExit", "閉じる(&X)"},
        {"mnuEdit", "編集(&E)"},
        {"mnuEditUndo", "元に戻す(&U)", "Ctrl+Z"},
        {"mnuEditRetry", "最初の状態に戻す(&R)"},
        {"mnuEditPart1", "-"},
        {"mnuEditCut", "切り取り(&T)", "Ctrl+X"},
        {"mnuEditCopy", "コピー(&C)", "Ctrl+C"},
        {"mnuEditPaste", "貼り付け(&P)", "Ctrl+V"},
        {"mnuView", "表示(&V)"},
        {"mnuViewZoomIn", "拡大(&U)"},
        {"mnuViewZoomDown", "縮小(&D)"},
        {"mnuTool", "ツール(&T)"},
        {"mnuToolResize", "サイズ変更(&S)..."},
        {"mnuToolRotation", "回転(&R)"},
        {"mnuToolRotationR", "右 90°(&R)"},
        {"mnuToolRotationL", "左 90°(&L)"},
        {"mnuToolReverce", "反転(&A)"},
        {"mnuToolReverceH", "左右反転(&H)"},
        {"mnuToolReverceV", "上下反転(&V)"},
        {"mnuToolFrame", "縁どり(&F)..."},
        {"mnuToolTrim", "トリミング(&T)"},
        {"mnuToolPart1", "-"},
        {"mnuToolValue", "明るさ調整(&V)..."},
        {"mnuToolContrast", "コントラスト調整(&C)..."},
        {"mnuToolShade", "ぼかし(&H)..."},
        {"mnuToolSharp", "シャープ(&P)..."},
        {"mnuToolMonotone", "モノトーン(&M)..."},
        {"mnuToolPoster", "ポスタライズ/減色(&G)..."},
        {"mnuToolEnbos", "エンボス(&E)..."},
        {"mnuToolNoise", "ノイズ除去(&N)..."},
        {"mnuToolHist", "ヒストグラム平坦化(&H)"},
        {"mnuToolLevel", "レベル調整(&L)..."},
        {"mnuToolHSV", "HSB調整(&B)..."},
        {"mnuToolPart2", "-"},
        {"mnuToolSetup", "オプション設定(&O)..."},
        {"mnuHelp", "ヘルプ(&H)"},
        {"mnuHelpTopic", "トピックの検索(&S)..."},
        {"mnuHelpPart1", "-"},
        {"mnuHelpVersion", "バージョン情報(&V)"},
    };
    std::vector<std::array<std::string, 3>> seen;
    for (QAction* top : win->menuBar()->actions()) {
        // The titles in the bar are pushed here because Walk records only what is inside the menu
        // it is given.
        seen.push_back({top->objectName().toStdString(), top->text().toStdString(), ""});
        Walk(top->menu(), seen);
    }
    // This has to stop the test: the loop below indexes rows by the length of seen and would read
    // past the end of rows if the menus had more entries.
    ASSERT_EQ(seen.size(), std::size(rows));
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i][0], rows[i].name) << i;
        EXPECT_EQ(seen[i][1], rows[i].caption) << rows[i].name;
        EXPECT_EQ(seen[i][2], rows[i].keys) << rows[i].name;
    }
    // Every command is always there to choose; only the scanner's two need its library.
    for (QAction* a : win->findChildren<QAction*>()) {
        // Whether the two scanner entries are enabled depends on the machine the test runs on, so
        // they are left out; separators are no commands.
        if (a->isSeparator() || a == win->mnuFileReadScanner || a == win->mnuFileSelectScanner) continue;
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    }
}

TEST_F(Menus, CloseRunsTheCloseSequence)
{
    auto win = Opened(64, 48);
    win->show();
    // The flip marks the picture as edited, and that is what makes closing ask its question.
    win->mnuToolReverceH_Click();
    ASSERT_TRUE(win->EditFlg);
    // The same exit command runs twice: Cancel has to leave the window open with the edit still
    // pending, so that the second run asks again and can be answered with No.
    boxes.Answer(platform::vbCancel);
    win->mnuFileExit->trigger();
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0], "\"pic.bmp\" は修正されています。保存しますか？");
    EXPECT_TRUE(win->isVisible()) << "Cancel keeps the window";
    boxes.Answer(platform::vbNo);
    win->mnuFileExit->trigger();
    EXPECT_FALSE(win->isVisible());
    // The window object outlives its closing here, held by win, so its handle can still be read
    // and must be back at 0.
    EXPECT_EQ(win->CrntDib, 0u) << "the pictures are freed";
    EXPECT_TRUE(std::filesystem::exists(platform::SettingsFilePath("Kavrel"))) << "the settings are saved";
}

TEST_F(Menus, TheToolbarsButtonsRunTheirCommandsAndKeepNoFocus)
{
    // The position in this list is the button index used throughout: 0 is open, 15 trim, 28 help.
    // A button inserted in the middle shifts the indexes in this test and in the wrapping test.
    const char* tips[fomRetouch::kButtonCount] = {
        "開く", "上書き保存", "スキャナ読込", "切り取り", "コピー", "貼り付け", "元に戻す", "拡大", "縮小",
        "サイズ変更", "左90°回転", "右90°回転", "左右反転", "上下反転", "縁取り", "トリミング", "明るさ調整",
        "コントラスト調整", "ぼかし", "シャープ", "モノトーン", "ポスタライズ／減色", "エンボス", "ノイズ除去",
        "ヒストグラム平坦化", "レベル調整", "HSB調整", "オプション", "ヘルプ"};
    auto win = Opened(60, 40);
    Inner(*win, 640, 480);
    for (int i = 0; i < fomRetouch::kButtonCount; ++i) {
        EXPECT_EQ(win->cmdButton[size_t(i)]->toolTip().toStdString(), tips[i]) << i;
        EXPECT_EQ(win->cmdButton[size_t(i)]->size(), QSize(24, 24));
    }

    // Each button's command shows in what it does to the window.
    const auto press = [&](int i) {
        // The checks come after the click, so they cover a command that would leave its button
        // disabled or holding the keyboard focus.
        QToolButton* b = win->cmdButton[size_t(i)];
        QTest::mouseClick(b, Qt::LeftButton);
        EXPECT_TRUE(b->isEnabled()) << i;
        EXPECT_NE(QApplication::focusWidget(), b) << i;
    };
    const auto size = [&] { return std::make_pair(win->DibInfo.biWidth, win->DibInfo.biHeight); };
    const auto rotatedLeft = [&] {
        // The top-right pixel of the old picture is the top-left one of the new.
        return PatternColour(59, 0);
    };
    // Packs the three bytes with p[2] lowest and p[0] highest, the layout PatternColour is
    // compared in. Bytes 0x10, 0x20, 0x30 give 0x102030.
    const auto colourAt = [&](int x, int y) {
        const uint8_t* p = PixelAt(win->CrntDib, x, y);
        return uint32_t(p[2]) | uint32_t(p[1]) << 8 | uint32_t(p[0]) << 16;
    };

    // Each press works on the result of the one before. Turning left makes 60 x 40 into 40 x 60,
    // and turning right brings the first picture back. The horizontal flip then puts old pixel
    // (59, 0) in the corner, the vertical flip on top of it (59, 39), and undo takes back only
    // that last step, which leaves (59, 0).
    press(10);
    EXPECT_EQ(size(), std::make_pair(40, 60));
    EXPECT_EQ(colourAt(0, 0), rotatedLeft());
    press(11);
    EXPECT_EQ(size(), std::make_pair(60, 40));
    EXPECT_EQ(colourAt(0, 0), PatternColour(0, 0));
    press(12);
    EXPECT_EQ(colourAt(0, 0), PatternColour(59, 0));
    press(13);
    EXPECT_EQ(colourAt(0, 0), PatternColour(59, 39));
    press(6);
    EXPECT_EQ(colourAt(0, 0), PatternColour(59, 0)) << "undo";
    press(7);
    EXPECT_EQ(win->ZoomRate, 2.0);
    press(8);
    EXPECT_EQ(win->ZoomRate, 1.0);

    win->SelFlg = true;
    // Right and bottom lie just outside the selection: 30 - 10 and 25 - 5 give the 20 x 20 picture
    // that trimming must leave.
    win->SelLeft = 10, win->SelTop = 5, win->SelRight = 30, win->SelBottom = 25;
    win->RefreshView();
    // Copy goes first, while the selection still shows the pattern. After the cut it is plain
    // white, and pasting white back could not be told from a paste that did nothing.
    press(4);
    EXPECT_TRUE(QApplication::clipboard()->mimeData()->hasFormat("image/bmp")) << "copy";
    press(3);
    EXPECT_EQ(colourAt(10, 5), 0xFFFFFFu) << "cut";
    press(5);
    EXPECT_NE(colourAt(10, 5), 0xFFFFFFu) << "paste back into the selection";
    press(15);
    EXPECT_EQ(size(), std::make_pair(20, 20)) << "trim";

    // Open and save ask their dialogs (both cancelled here), open after the save question.
    boxes.Answer(platform::vbNo);
    // An empty answer stands for a cancelled file dialog, so the trimmed picture stays loaded for
    // the steps that follow.
    dialogs.Answer(std::nullopt);
    press(0);
    // Without a name Save has no file to write to and has to ask for one, which gives the second
    // recorded dialog call.
    win->CrntFileName.clear();
    dialogs.Answer(std::nullopt);
    press(1);
    ASSERT_EQ(dialogs.Calls().size(), 2u);
    EXPECT_EQ(dialogs.Calls()[0].title, "入力ﾌｧｲﾙの選択");
    EXPECT_EQ(dialogs.Calls()[1].title, "書き出しﾌｧｲﾙの選択") << "a picture without a name";

    // The buttons of the commands with a setup dialog show theirs (closed here, changing nothing).
    const std::pair<int, QWidget*> setups[] = {
        {9, &win->ResizeSetup()},    {14, &win->FrameSetup()},    {16, &win->ValueSetup()},
        {17, &win->ContrastSetup()}, {18, &win->ShadeSetup()},    {19, &win->SharpSetup()},
        {20, &win->MonotoneSetup()}, {21, &win->PosterSetup()},   {22, &win->EnbosSetup()},
        {23, &win->NoiseSetup()},    {24, &win->HistSetup()},     {25, &win->LevelSetup()},
        {26, &win->HSVSetup()},
    };
    for (const auto& [index, form] : setups) {
        // Reset for each button, so that one which opens no dialog fails instead of passing on the
        // pointer of the dialog before it.
        QWidget* shown = nullptr;
        // The handler has to be in place before the press, since the click blocks while the modal
        // form is open and only the handler can close it.
        formtest::OnModal([&shown](QWidget* w) {
            shown = w;
            w->close();
        });
        press(index);
        EXPECT_EQ(shown, form) << index;
    }
    EXPECT_EQ(size(), std::make_pair(20, 20)) << "closed dialogs change nothing";

    // The options dialog, and the help, which the start put into the program folder.
    formtest::OnModal([](QWidget* w) {
        // Only the type is checked here, while the dialogs above are matched by their very
        // instance.
        EXPECT_NE(dynamic_cast<fomSetup*>(w), nullptr);
        w->close();
    });
    press(27);
    const size_t before = boxes.Calls().size();
    press(28);
    EXPECT_EQ(boxes.Calls().size(), before) << "the help opens without a message";
    // The help is a top-level window of its own and not modal, so it is searched for by its title
    // among the visible ones. It is closed at the end so that it does not stay open for later
    // tests.
    QWidget* help = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == QStringLiteral("レタッチツール ヘルプ")) help = w;
    ASSERT_NE(help, nullptr);
    help->close();
}

TEST_F(Menus, TheToolbarWrapsWholeGroupsAndThePanelFollows)
{
    auto win = Opened(64, 48);
    // Rows of each button index at an inner width, and the tray's height.
    struct Case {
        // Rows break only between certain groups. At 384 the first sixteen buttons would take 16 x
        // 24 = 384 plus the gaps, so 9 to 15 move down. At 150 buttons 0 to 8 stay in one row
        // although they need at least 216.
        int width;
        std::vector<std::pair<int, int>> rows; // first and last index of each row
    };
    const Case cases[] = {
        {384, {{0, 8}, {9, 15}, {16, 28}}},
        {150, {{0, 8}, {9, 15}, {16, 26}, {27, 28}}},
        {720, {{0, 26}, {27, 28}}},
        {900, {{0, 28}}},
    };
    // One window passes through all the widths, so each arrangement also has to replace the one
    // before it, both when narrowing and when widening.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        Inner(*win, c.width, 400);
        // If the window did not take the requested width, the positions below would be compared
        // with numbers for another layout, so the test stops here.
        ASSERT_EQ(win->centralWidget()->width(), c.width);
        // Grows by one button height per row and ends as the tray's height: three rows at width
        // 384 give 72, and the panel starts there and fills the space down to the status line.
        int y = 0;
        for (const auto& [first, last] : c.rows) {
            EXPECT_EQ(win->cmdButton[size_t(first)]->x(), 0);
            for (int i = first; i <= last; ++i) EXPECT_EQ(win->cmdButton[size_t(i)]->y(), y) << i;
            y += 24;
        }
        EXPECT_EQ(win->picTray->geometry(), QRect(0, 0, c.width, y));
        EXPECT_EQ(win->picPanel->geometry(), QRect(0, y, c.width, 400 - y - win->picStatus->height()));
        EXPECT_EQ(win->picStatus->geometry(), QRect(0, 400 - win->picStatus->height(), c.width, win->picStatus->height()));
        EXPECT_EQ(win->vscBar->x() + win->vscBar->width(), c.width);
        EXPECT_EQ(win->hscBar->y() + win->hscBar->height(), win->picPanel->height());
        const QLabel* last = win->lblStatus[2];
        EXPECT_GE(last->x() + last->width(), c.width) << "the last field reaches the edge";
    }
    // The groups sit a third of a button apart.
    Inner(*win, 900, 400);
    // One gap of 24 / 3 = 8 pixels lies before button 3, which puts it at 80; three lie before
    // button 9, which puts it at 240.
    EXPECT_EQ(win->cmdButton[3]->x(), 3 * 24 + 8);
    EXPECT_EQ(win->cmdButton[9]->x(), 9 * 24 + 3 * 8);

    // An inner area of no width arranges nothing, and neither does minimising.
    Inner(*win, 384, 400);
    const QRect tray = win->picTray->geometry();
    const QRect button = win->cmdButton[20]->geometry();
    win->showMinimized();
    QApplication::processEvents();
    EXPECT_EQ(win->cmdButton[20]->geometry(), button);
    win->showNormal();
    // The central widget is resized directly, so that it gets a width of zero whatever the main
    // window itself would allow.
    win->centralWidget()->resize(0, 400);
    QApplication::processEvents();
    EXPECT_EQ(win->picTray->geometry(), tray);
    EXPECT_EQ(win->cmdButton[20]->geometry(), button);
}

TEST_F(Menus, ArrowAndPageKeysScrollByTheirStepsUpToTheEnds)
{
    // At 300 pixels wide the picture fits the inner area and at 2000 high it does not, so only the
    // vertical bar is on.
    auto win = Opened(300, 2000);
    Inner(*win, 400, 400);
    ASSERT_TRUE(win->vscBar->isEnabled());
    ASSERT_FALSE(win->hscBar->isEnabled());
    const int visible = win->vscBar->pageStep();
    EXPECT_EQ(visible, int(win->VisH()));
    const int max = win->vscBar->maximum();

    // A plain arrow moves 16 pixels, while Shift with an arrow moves a page like the Page keys.
    // The steps add up to 16, 16 + page, 16 + 2 pages, then back to 2 pages and 1 page.
    QTest::keyClick(win.get(), Qt::Key_Down);
    EXPECT_EQ(win->ViewY, 16);
    QTest::keyClick(win.get(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(win->ViewY, 16 + visible);
    QTest::keyClick(win.get(), Qt::Key_PageDown);
    EXPECT_EQ(win->ViewY, 16 + 2 * visible);
    QTest::keyClick(win.get(), Qt::Key_Up);
    EXPECT_EQ(win->ViewY, 2 * visible);
    QTest::keyClick(win.get(), Qt::Key_PageUp);
    EXPECT_EQ(win->ViewY, visible);
    // Ten more pages overshoot the 2000 rows as long as a page shows 200 or more, so the position
    // must be held at the maximum; the way back is held at 0 likewise.
    for (int i = 0; i < 10; ++i) QTest::keyClick(win.get(), Qt::Key_PageDown);
    EXPECT_EQ(win->ViewY, max) << "never past Max";
    for (int i = 0; i < 10; ++i) QTest::keyClick(win.get(), Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(win->ViewY, 0);
    QTest::keyClick(win.get(), Qt::Key_Right);
    EXPECT_EQ(win->ViewX, 0) << "the horizontal bar is off";

    // Without a picture both bars are off and the keys do nothing.
    auto empty = Opened();
    Inner(*empty, 400, 400);
    for (int key : {Qt::Key_Down, Qt::Key_PageDown, Qt::Key_Right}) QTest::keyClick(empty.get(), Qt::Key(key));
    EXPECT_EQ(empty->vscBar->value(), 0);
    EXPECT_EQ(empty->hscBar->value(), 0);
}

TEST_F(Menus, LookAtTheWindowWithAPhotoASelectionAndTheToolMenuOpen)
{
    // A photograph when the machine has one (KAVREL_SHOT_PHOTO, or libvips' owl), else a pattern.
    std::string photo = "/usr/share/gtk-doc/html/libvips/owl.jpg";
    // The variable replaces the default path, and if the file it names does not exist the pattern
    // is used as well.
    if (const auto chosen = platform::host::GetEnv("KAVREL_SHOT_PHOTO")) photo = *chosen;
    auto win = std::make_unique<fomRetouch>();
    if (std::filesystem::exists(photo)) {
        // The path is passed in double quotes here, while the pattern's path below goes in without
        // them, so either branch loads through a different form of the argument.
        ASSERT_TRUE(win->Form_Load("\"" + photo + "\""));
    } else {
        PutPicture(drive.Host("pic.bmp"), Kind::Bmp, 600, 400);
        ASSERT_TRUE(win->Form_Load(drive.Win("pic.bmp")));
    }
    Inner(*win, 640, 480);
    QTest::mousePress(win->picPicture, Qt::LeftButton, {}, QPoint(60, 50));
    QTest::mouseMove(win->picPicture, QPoint(200, 150));
    QTest::mouseRelease(win->picPicture, Qt::LeftButton, {}, QPoint(260, 210));
    ASSERT_TRUE(win->SelFlg);
    const QRect item = win->menuBar()->actionGeometry(win->mnuTool->menuAction());
    // popup returns at once, unlike exec, so the test can go on and draw the menu while it is
    // open. The position is the lower left corner of the menu's title, in screen coordinates.
    win->mnuTool->popup(win->menuBar()->mapToGlobal(item.bottomLeft()));
    QApplication::processEvents();
    ASSERT_TRUE(win->mnuTool->isVisible());
    // The menu is a window of its own: it is drawn over the main window where it stands.
    QImage shot = win->grab().toImage();
    {
        // The inner block ends the painter before the image is used again; an image should not be
        // saved while it is still being painted on.
        QPainter painter(&shot);
        // The menu's position is in screen coordinates, as it is a window, and has to be mapped
        // into the main window, whose top left corner is the image's origin.
        painter.drawPixmap(win->mapFromGlobal(win->mnuTool->pos()), win->mnuTool->grab());
    }
    win->mnuTool->hide();
    SaveFormShot(shot, "retouch-tool-menu");
    EXPECT_FALSE(shot.isNull());
}
