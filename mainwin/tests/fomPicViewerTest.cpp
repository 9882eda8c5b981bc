/*
 * Drives the picture viewer window through its openings, keys, mouse and menus and checks what it
 * loads, where it places the picture and what it stores. The fixture resets the viewer settings,
 * replaces the delete question with a recorded one and builds one fomPicViewer for each test. A
 * test writes small two-coloured pictures or texts, opens them by their Windows path and then
 * reads the viewer's own fields, such as LoadCount, PreDib and FileIndex. Settings are global
 * state: they have to be set before the opening that reads them. Several tests also rely on window
 * activation, so they wait for it before sending keys.
 */
#include "MainWinTestSupport.h"

#include "Dib.h"
#include "KavrelApi.h"
#include "LibraryBinding.h"
#include "PictureBox.h"
#include "SystemColors.h"
#include "fomMsgbox.h"
#include "fomPicViewer.h"
#include "modFileListCtrl.h"
#include "modMoveDelSub.h"
#include "modPicIO.h"
#include "modSubClass.h"

#include <QAction>
#include <QFontMetrics>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include <sys/stat.h>

#include <cmath>

namespace mainwin_test {
namespace {

// Halves to the even one, as the layout centres.
int Half(int v) { return static_cast<int>(std::nearbyint(v / 2.0)); }

// Tests read the viewer's state directly, so the fixture keeps it in a known start state: natural
// size, centre anchor, colour setting 0, not topmost, no stored placement.
class ViewerTest : public MainWinTest {
protected:
    void SetUp() override
    {
        MainWinTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function. Without this check
        // the viewer would be built on a half-made fixture.
        if (HasFatalFailure()) return;
        // An all-zero placement makes the first opening use the default position and size, which
        // the placement test relies on.
        Settings.ViewWin = WinPlacement{};
        Settings.ViewMode = 0;
        Settings.ViewerAnchor = 4;
        Settings.ViewBackColor = 0;
        Settings.ViewTopMost = false;
        Settings.DelMode = 0;
        // Each question is recorded and answered at once with answer_, so no modal box blocks a
        // test. The lambda captures this, so the former question has to be put back before the
        // fixture ends.
        oldAsk_ = SetDeleteQuestion([this](int32_t, const std::string&, const std::string& q) {
            asked_.push_back(q);
            return answer_;
        });
        v_ = std::make_unique<fomPicViewer>();
    }

    void TearDown() override
    {
        // The viewer goes first, while the question hook and the base fixture's windows and files
        // are still there. The base TearDown comes last for the same reason.
        v_.reset();
        SetDeleteQuestion(oldAsk_);
        SetViewerPropatyOpener(nullptr);
        // The recorded calls are global and would otherwise be seen by the next test.
        ViewerPropatyCalls().clear();
        MainWinTest::TearDown();
    }

    fomPicViewer& V() { return *v_; }

    // A picture file of w x h: red left half, blue right half.
    std::string Pic(const std::string& rel, int w, int h)
    {
        // The two colours let a test tell from single pixels which side of the picture is visible.
        Picture(rel, w, h, qRgb(200, 0, 0), qRgb(0, 0, 200));
        return x_.Win(rel);
    }
    std::vector<std::string> Pics(int n)
    {
        std::vector<std::string> out;
        // The widths differ by one for each file: p0 is 20 wide and p3 is 23, so DibWidth tells
        // which file was loaded.
        for (int i = 0; i < n; ++i) out.push_back(Pic("p" + std::to_string(i) + ".png", 20 + i, 10));
        return out;
    }
    std::string Text(const std::string& rel, const std::string& bytes)
    {
        x_.Put(rel, bytes);
        return x_.Win(rel);
    }
    // The viewer's client area at w x h (the panel fills it), also where a first opening puts it.
    void Client(int w, int h)
    {
        // The stored placement is in twips, 15 to the pixel: a width of 400 is stored as 6000.
        // Setting it as well as resizing makes the size hold whether the viewer is already open or
        // opens later.
        Settings.ViewWin = WinPlacement{0, 0, w * 15, h * 15, 0};
        v_->resize(w, h);
        // The layout follows the resize event, so the events have to be handled before a test
        // reads any geometry.
        QApplication::processEvents();
    }
    std::string Caption() const { return v_->windowTitle().toStdString(); }
    QRect Geo(const QWidget* w) const { return w->geometry(); }
    int Vw() const { return v_->vscPic->width(); }
    int Hh() const { return v_->hscPic->height(); }
    // The event goes straight to the viewer, so it arrives even while the main window is the
    // active one.
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(v_.get(), Qt::Key(key), mods); }
    void Save(const char* name) { v_->grab().save(ShotPath(name)); }

    std::unique_ptr<fomPicViewer> v_;
    std::vector<std::string> asked_;
    // 1 answers Yes and 0 answers No.
    int32_t answer_ = 1;
    DeleteQuestionFn oldAsk_;
};

// ---------------------------------------------------------------------- opening

TEST_F(ViewerTest, OpeningCallsThatDoNothing)
{
    const std::vector<std::string> files = Pics(2);
    // The second argument is the number of files. With a count of 0 the viewer stays hidden, and
    // ReView on a hidden viewer neither starts the timer nor loads anything.
    V().ViewList(files, 0);
    EXPECT_FALSE(V().isVisible());
    V().ReView(files[0]);
    EXPECT_FALSE(V().timView->isActive());
    EXPECT_EQ(V().LoadCount, 0);

    V().ViewList(files, 2);
    ASSERT_TRUE(V().isVisible());
    const int32_t loads = V().LoadCount;
    // On an open viewer an empty list is ignored too, and the two files shown before stay.
    V().ViewList(files, 0);
    EXPECT_EQ(V().FileCount, 2);
    // While a list is being set up, another opening is ignored.
    V().BusyFlg = true;
    V().View(files[1]);
    V().ViewList({files[1]}, 1);
    V().ReView(files[1]);
    EXPECT_EQ(V().FileCount, 2);
    EXPECT_EQ(V().FileNames, files);
    EXPECT_FALSE(V().timView->isActive());
    EXPECT_EQ(V().LoadCount, loads);
}

TEST_F(ViewerTest, ReViewShowsOnlyTheLastOfAQuickSeriesWithoutActivating)
{
    const std::vector<std::string> files = Pics(4);
    V().ViewList(files, 2);
    // The main window is made active first, so that the last check can show that ReView did not
    // take the activation away.
    W().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(win_.get()));
    const int32_t loads = V().LoadCount;
    // The three calls come well within the 400 ms interval. Each replaces the file that is
    // waiting, and LoadCount stays as it was until the timer fires.
    for (int i = 1; i <= 3; ++i) V().ReView(files[i]);
    EXPECT_TRUE(V().timView->isActive());
    EXPECT_EQ(V().timView->interval(), 400);
    EXPECT_EQ(V().LoadCount, loads);
    QTRY_COMPARE_WITH_TIMEOUT(V().timView->isActive(), false, 2000);
    // Exactly one load: p1 and p2 are skipped, and the list now has a single entry, so there is no
    // neighbour to prefetch.
    EXPECT_EQ(V().LoadCount, loads + 1);
    EXPECT_EQ(V().FileNames, std::vector<std::string>{files[3]});
    EXPECT_EQ(Caption(), "ビュアー  " + x_.Host("p3.png"));
    EXPECT_EQ(V().DibWidth, 23);
    EXPECT_EQ(QApplication::activeWindow(), win_.get());
}

TEST_F(ViewerTest, CaptionNamesThePositionOnlyInALongerList)
{
    // The files need not exist: the caption comes from the name and the position alone. Index 1 of
    // three is shown as 2／3, and a list of one has no position part.
    V().ViewList({"C:\\p\\a.jpg", "C:\\p\\b.jpg", "C:\\p\\c.jpg"}, 3);
    V().NextPicture();
    // The caption names the file by its host path.
    EXPECT_EQ(Caption(), "ビュアー（2／3）  /p/b.jpg");
    V().View("C:\\p\\a.jpg");
    EXPECT_EQ(Caption(), "ビュアー  /p/a.jpg");
}

// ---------------------------------------------------------------------- prefetch

TEST_F(ViewerTest, PrefetchFollowsTheDirectionOfTravel)
{
    const std::vector<std::string> f = Pics(5);
    V().ViewList(f, 5);
    // The list opens at index 0, so the next entry is the one prefetched.
    EXPECT_EQ(V().PreName, f[1]);
    struct Step {
        const char* what;
        std::function<void(fomPicViewer&)> move;
        int32_t index;
        int32_t pre;
    };
    // The steps run on one viewer, each starting where the last one ended. The prefetched entry
    // lies ahead in the direction of the move, but at an end of the list it is the only neighbour
    // there is: 3 after a jump to 4, and 1 after a jump to 0.
    const Step steps[] = {
        {"forward", [](fomPicViewer& v) { v.NextPicture(); }, 1, 2},
        {"to the last", [](fomPicViewer& v) { v.GoIndex(4); }, 4, 3},
        {"back", [](fomPicViewer& v) { v.PrevPicture(); }, 3, 2},
        {"back to 0", [](fomPicViewer& v) { v.GoIndex(0); }, 0, 1},
        {"forward again", [](fomPicViewer& v) { v.NextPicture(); }, 1, 2},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // Taken before the move, because the move replaces PreName. It holds for the steps to 1, 3
        // and 1 again. The jumps to 4 and to 0 find entry 2 prefetched, which is not their target.
        const bool fromPrefetch = V().PreName == f[static_cast<size_t>(s.index)];
        const DibHandle pre = V().PreDib;
        const int32_t loads = V().LoadCount;
        s.move(V());
        EXPECT_EQ(V().FileIndex, s.index);
        EXPECT_EQ(V().PreName, f[static_cast<size_t>(s.pre)]);
        // A prefetched picture is handed over: only the next neighbour is loaded.
        if (fromPrefetch) {
            // The same handle proves that the picture was taken over and not loaded a second time.
            EXPECT_EQ(V().Dib, pre);
            EXPECT_EQ(V().LoadCount, loads + 1);
        }
    }
    // A mode change loads the entry again, and its neighbour.
    const int32_t loads = V().LoadCount;
    // From natural size the click switches to the fast fit, kind 1. Pictures loaded for the old
    // kind are not used again, so both the shown and the prefetched one count as new loads.
    V().mnuViewMode_Click();
    EXPECT_EQ(V().LoadCount, loads + 2);
    EXPECT_EQ(V().DibKind, 1);

    // A list of one has no neighbour, so the earlier prefetch is dropped.
    V().View(f[0]);
    EXPECT_EQ(V().PreName, "");
    EXPECT_EQ(V().PreDib, 0u);
}

// ---------------------------------------------------------------------- fitted

TEST_F(ViewerTest, FitCentresThePictureAtItsAspect)
{
    struct Case {
        int w, h;
        QRect want;
    };
    // The panel is 400 x 400. 100 x 50 grows four times to 400 x 200 and leaves 200 rows, 100
    // above. 7 x 3 becomes 400 x 171, from 171.4, and the 229 rows left put it at 114, as 114.5
    // goes to the even number.
    const Case cases[] = {
        {100, 50, {0, 100, 400, 200}},
        {50, 100, {100, 0, 200, 400}},
        {80, 80, {0, 0, 400, 400}}, // equal ratios fit the height
        {7, 3, {0, 114, 400, 171}},
    };
    Settings.ViewMode = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        V().View(Pic("fit" + std::to_string(c.w) + "x" + std::to_string(c.h) + ".png", c.w, c.h));
        // From the second case on the viewer already has this size, so the new picture has to be
        // laid out by View itself.
        Client(400, 400);
        EXPECT_EQ(Geo(V().picPic), c.want);
        // A fitted picture needs no scrolling, so the bars are hidden and the whole 400 x 400 area
        // is free for it. At natural size they stay visible and take up room.
        EXPECT_FALSE(V().hscPic->isVisible());
        EXPECT_FALSE(V().vscPic->isVisible());
    }
}

TEST_F(ViewerTest, FastAndSmoothFitShowTheirResamplersPixels)
{
    // Two and a half times the size: the smooth fit averages, the fast one repeats pixels.
    const std::string f = Pic("grow.png", 160, 80);
    QImage shown[2];
    // Kind 1 is the fast fit and kind 3 the smooth one. Integer division by two turns them into
    // the indices 0 and 1 of shown.
    for (int kind : {1, 3}) {
        Settings.ViewMode = kind;
        V().View(f);
        Client(400, 400);
        ASSERT_EQ(V().DibKind, kind);
        PictureBox want;
        want.Move(0, 0, 400, 200);
        // The expected image is drawn from the viewer's own Dib at the size the fit should give,
        // 160 x 80 times 2.5. A difference can then only come from the resampler or the size the
        // viewer chose.
        ASSERT_GE(DrawDibStretch(want, V().Dib, kind == 1 ? 0 : 1), 0);
        shown[kind / 2] = V().picPic->Image();
        EXPECT_EQ(shown[kind / 2], want.Image());
        Save(kind == 1 ? "viewer-fit-fast" : "viewer-fit-smooth");
    }
    // Without this the comparisons above would also hold if both kinds were drawn in the same way.
    EXPECT_NE(shown[0], shown[1]);
}

// A photograph through the whole road: read as a JPEG, fitted smoothly, then at natural size.
TEST_F(ViewerTest, APhotographFitsAndScrolls)
{
    const char* owl = "/usr/share/gtk-doc/html/libvips/owl.jpg";
    if (!fs::exists(owl)) GTEST_SKIP() << "no photograph (libvips-doc)";
    fs::copy_file(owl, x_.Host("owl.jpg"));
    Settings.ViewMode = 3;
    Client(640, 480);
    V().View(x_.Win("owl.jpg"));
    ASSERT_EQ(V().DibKind, 3);
    const QRect fit = Geo(V().picPic);
    // The photograph's aspect is not fixed here, so it is enough that one side meets the client
    // area.
    EXPECT_TRUE(fit.width() == 640 || fit.height() == 480);
    Save("viewer-photo-smooth");
    V().mnuViewMode_Click();
    EXPECT_EQ(V().DibKind, 0);
    // Scrolling sideways is certain only for a picture wider than the whole client area.
    if (V().DibWidth > 640) {
        EXPECT_TRUE(V().hscPic->isEnabled());
    }
    Save("viewer-photo-natural");
}

// ---------------------------------------------------------------------- natural size

TEST_F(ViewerTest, NaturalSizeCentresSmallPicturesAndAnchorsLargeOnes)
{
    Client(400, 400);
    // At natural size both bars keep their strip even when they are disabled, so the visible area
    // is always smaller than the client area by their thickness.
    const int vis = 400 - Vw(), VH = 400 - Hh();
    V().View(Pic("small.png", 100, 60));
    EXPECT_EQ(Geo(V().picPic), QRect(Half(vis - 100), Half(VH - 60), 100, 60));
    for (QScrollBar* bar : {V().hscPic, V().vscPic}) {
        EXPECT_TRUE(bar->isVisible());
        EXPECT_FALSE(bar->isEnabled());
        EXPECT_EQ(bar->value(), 0);
    }
    EXPECT_TRUE(V().picConer->isVisible());

    // Anchors 0, 4 and 7, and 2 and 8, stand for left, middle and right here: an overhang of 7
    // starts at 0, 4 or 7. Anchor 9 is outside the known range and starts at 0.
    struct Case {
        int32_t anchor;
        int over;
        int want;
    };
    // Half the maximum, ties to the even one; the vertical bar is not needed and stays at 0.
    const Case cases[] = {{4, 5, 2}, {4, 7, 4}, {0, 7, 0}, {2, 7, 7}, {8, 5, 5}, {7, 9, 4}, {9, 7, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.anchor) + " " + std::to_string(c.over));
        Settings.ViewerAnchor = c.anchor;
        // The picture is wider than the visible part by exactly over pixels, which makes over the
        // bar's maximum whatever the style's bar thickness is.
        V().View(Pic("wide" + std::to_string(c.over) + ".png", vis + c.over, 50));
        EXPECT_TRUE(V().hscPic->isEnabled());
        EXPECT_FALSE(V().vscPic->isEnabled());
        EXPECT_EQ(V().hscPic->maximum(), c.over);
        EXPECT_EQ(V().hscPic->value(), c.want);
        EXPECT_EQ(V().vscPic->value(), 0);
        EXPECT_EQ(Geo(V().picPic), QRect(0, Half(VH - 50), vis, 50));
    }
}

TEST_F(ViewerTest, ResizingKeepsClampsEnablesAndCentres)
{
    Settings.ViewerAnchor = 8;
    Client(400, 400);
    V().View(Pic("big.png", 600, 300));
    // The overhang is the picture's width less the visible part. Anchor 8 opens at the right end,
    // so the value starts at this maximum.
    const int max0 = 600 - (400 - Vw());
    EXPECT_EQ(V().hscPic->value(), max0);
    EXPECT_FALSE(V().vscPic->isEnabled());
    Save("viewer-natural");

    // Narrower and lower: the value drops to the new maximum, the newly needed bar starts at 0.
    Client(500, 250);
    // The widening by 100 lowers the maximum by 100, and the old value would lie beyond the
    // picture's right edge if it were not clamped.
    EXPECT_EQ(V().hscPic->maximum(), 600 - (500 - Vw()));
    EXPECT_EQ(V().hscPic->value(), V().hscPic->maximum());
    EXPECT_TRUE(V().vscPic->isEnabled());
    EXPECT_EQ(V().vscPic->value(), 0);
    EXPECT_EQ(V().vscPic->maximum(), 300 - (250 - Hh()));
    // One page is the visible height, so a page step moves on by exactly what was shown.
    EXPECT_EQ(V().vscPic->pageStep(), 250 - Hh());

    // Larger than the picture: both bars off at 0, the picture centred.
    Client(800, 700);
    EXPECT_FALSE(V().hscPic->isEnabled());
    EXPECT_FALSE(V().vscPic->isEnabled());
    EXPECT_EQ(V().hscPic->value(), 0);
    EXPECT_EQ(Geo(V().picPic), QRect(Half(800 - Vw() - 600), Half(700 - Hh() - 300), 600, 300));
}

TEST_F(ViewerTest, VeryWidePicturesScrollTheirWholeWidth)
{
    // 40,000 columns, the last one green: wider than the picture files are read, so it is handed
    // over as a prefetched picture is.
    const DibHandle wide = KAVREL(PicIO_DibCreate)(40000, 4, 24);
    ASSERT_TRUE(wide);
    // The handle is used as the address of the bitmap in memory. The pixels start behind its
    // header, at the offset DibBitsOffset returns.
    uint8_t* bits = reinterpret_cast<uint8_t*>(wide) + DibBitsOffset(wide);
    // Bitmap rows are padded to a multiple of four bytes. 40000 x 3 is 120000, which is such a
    // multiple already, so no padding has to be added here.
    const int64_t stride = 40000 * 3;
    for (int64_t y = 0; y < 4; ++y)
        for (int64_t x = 0; x < 40000; ++x) {
            uint8_t* p = bits + y * stride + 3 * x;
            // The bytes are in the order blue, green, red. Columns 0 to 39998 become red 200 and
            // column 39999 becomes green 255.
            p[0] = 0, p[1] = x == 39999 ? 255 : 0, p[2] = x == 39999 ? 0 : 200;
        }
    Settings.ViewerAnchor = 5;
    Client(400, 200);
    // An ordinary opening first makes the window visible and takes over the anchor and the
    // natural-size mode.
    V().View(Pic("before.png", 10, 10));
    V().FileNames = {"X:\\wide.bmp"};
    // The name has to equal the entry in FileNames and the kind has to fit the current mode, or
    // ViewPicture would try to load the file, which does not exist.
    V().PreName = "X:\\wide.bmp";
    V().PreDib = wide;
    V().PreKind = 0;
    V().ViewPicture(0, -1);
    // The viewer now holds the handle as its shown picture, so the test does not free it.
    ASSERT_EQ(V().Dib, wide);
    EXPECT_EQ(V().hscPic->maximum(), 40000 - (400 - Vw()));
    EXPECT_EQ(V().hscPic->value(), V().hscPic->maximum());
    const QImage shown = V().picPic->Picture();
    // At the right end the last visible column has to be the green one and its neighbour red. An
    // offset wrong by a single column would show here.
    EXPECT_EQ(shown.pixel(shown.width() - 1, 0), qRgb(0, 255, 0));
    EXPECT_EQ(shown.pixel(shown.width() - 2, 0), qRgb(200, 0, 0));
    Key(Qt::Key_Home);
    Key(Qt::Key_Left, Qt::ShiftModifier);
    // Home moves in the list and leaves the bar alone. Shift+Left then goes back by one page, the
    // visible width.
    EXPECT_EQ(V().hscPic->value(), V().hscPic->maximum() - (400 - Vw()));
}

// ---------------------------------------------------------------------- colour, stacking, placement

TEST_F(ViewerTest, BackgroundComesFromTheSettingAtOpening)
{
    const std::string f = Pic("bg.png", 10, 10);
    // Values with the high bit set name a system colour by its index and have to be resolved
    // before use. The others are plain colours.
    const int32_t btnFace = static_cast<int32_t>(0x8000000Fu), window = static_cast<int32_t>(0x80000005u);
    // Setting 7 is unknown and falls back to the button face, just as setting 0 does.
    const std::pair<int32_t, int32_t> cases[] = {{0, btnFace}, {1, window}, {2, 0xFFFFFF}, {3, 0}, {7, btnFace}};
    for (const auto& [setting, colour] : cases) {
        Settings.ViewBackColor = setting;
        V().View(f);
        EXPECT_EQ(V().picPic->BackColor(), colour) << setting;
        // ResolveColor returns red in the low byte and blue in the high one, while Qt's rgb has
        // them the other way round. The mask drops the alpha byte from both sides.
        EXPECT_EQ(V().picPanel->palette().color(QPalette::Window).rgb() & 0xFFFFFF,
                  QColor::fromRgb(platform::ResolveColor(colour) & 0xFF, (platform::ResolveColor(colour) >> 8) & 0xFF,
                                  platform::ResolveColor(colour) >> 16)
                          .rgb() &
                      0xFFFFFF);
    }
    // ReView leaves the colour.
    Settings.ViewBackColor = 2;
    V().ReView(f);
    // The loop ended with setting 7, so the button face is the colour to keep. White would mean
    // that setting 2 had been read.
    EXPECT_EQ(V().picPic->BackColor(), btnFace);
}

TEST_F(ViewerTest, TopMostViewerTakesPicturesWithoutTheFocus)
{
    // The widths 10 and 12 tell the two pictures apart by DibWidth.
    const std::string a = Pic("a.png", 10, 10), b = Pic("b.png", 12, 10);
    V().View(a);
    ASSERT_TRUE(QTest::qWaitForWindowActive(v_.get()));
    W().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(win_.get()));

    Settings.ViewTopMost = true;
    Settings.ViewBackColor = 3;
    // With topmost set and the viewer open behind another active window, the picture changes but
    // the main window stays active. The background setting is not read on this way either: black,
    // setting 3, is not taken over.
    V().View(b);
    EXPECT_EQ(V().DibWidth, 12);
    EXPECT_EQ(QApplication::activeWindow(), win_.get());
    EXPECT_NE(V().picPic->BackColor(), 0);

    Settings.ViewTopMost = false;
    // Without topmost, View activates the viewer again and the black background is applied.
    V().View(a);
    EXPECT_TRUE(QTest::qWaitForWindowActive(v_.get()));
    EXPECT_EQ(V().picPic->BackColor(), 0);
}

TEST_F(ViewerTest, PlacementIsStoredInTwipsAndClosingClearsEverything)
{
    const std::vector<std::string> f = Pics(3);
    V().ViewList(f, 3);
    // With no stored size the viewer opens at two thirds of the 1920 x 1080 screen, offset by a
    // sixth on each axis: 320, 180 and 1280 x 720.
    EXPECT_EQ(V().geometry(), QRect(1920 / 6, 1080 / 6, 1280, 720));
    Client(600, 450);
    const WinPlacement stored = Settings.ViewWin;
    // 600 pixels are stored as 9000 twips. The placement follows the resize at once, without
    // waiting for the window to close.
    EXPECT_EQ(stored.Width, 600 * 15);
    EXPECT_EQ(stored.Height, 450 * 15);
    EXPECT_EQ(stored.Left, V().geometry().x() * 15);
    EXPECT_EQ(stored.State, 0);
    // Maximised: only the state.
    V().showMaximized();
    QApplication::processEvents();
    EXPECT_EQ(Settings.ViewWin.State, 2);
    // The normal size has to survive maximising, or a later return to normal would have nothing to
    // go back to.
    EXPECT_EQ(Settings.ViewWin.Width, 600 * 15);
    V().showNormal();
    QApplication::processEvents();

    ASSERT_TRUE(V().Dib);
    ASSERT_TRUE(V().PreDib);
    // A hook record may stay in the list after it has ended, so both the window and the Live mark
    // are checked.
    const auto live = [&](QWidget* w) {
        for (const WheelHookRec& h : WheelHooks())
            if (h.hWnd == w && h.Live) return true;
        return false;
    };
    // The hook is checked while the viewer is the active window. Closing has to end it on the
    // picture and on both bars.
    V().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(v_.get()));
    EXPECT_TRUE(live(V().picPic));
    EXPECT_TRUE(V().close());
    EXPECT_EQ(V().FileCount, 0);
    EXPECT_EQ(V().Dib, 0u);
    EXPECT_EQ(V().PreDib, 0u);
    // Closing has to leave no live hook that points at one of these widgets.
    for (QWidget* w : {static_cast<QWidget*>(V().picPic), static_cast<QWidget*>(V().vscPic), static_cast<QWidget*>(V().hscPic)})
        EXPECT_FALSE(live(w));
    EXPECT_EQ(Settings.ViewWin.Width, 600 * 15);

    // Opened again: where it was.
    V().View(f[0]);
    // The viewer object outlives close, so the same one is opened again and takes its size from
    // the settings.
    EXPECT_EQ(V().size(), QSize(600, 450));
}

// ---------------------------------------------------------------------- text and error pictures

TEST_F(ViewerTest, TextFilesBecomeTextAndOthersTheErrorPicture)
{
    const uint32_t window = platform::ResolveColor(static_cast<int32_t>(0x80000005u));
    const uint32_t face = platform::ResolveColor(static_cast<int32_t>(0x8000000Fu));
    // Splits a colour with red in the low byte into Qt's order, so that it can be compared with a
    // pixel.
    const auto rgb = [](uint32_t c) { return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); };
    struct Case {
        const char* rel;
        bool text;
    };
    // The ending is compared without regard to case. A name with no ending, or with nothing after
    // the dot, counts as text too, while csv and html do not.
    const Case cases[] = {{"readme", true},    {"notes.TXT", true},  {"main.Cpp", true},
                          {"x.", true},        {"data.csv", false},  {"page.html", false}};
    QFont face1 = V().font();
    const QFontMetrics fm(face1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rel);
        // The text mixes CRLF line ends, a tab and UTF-8 Japanese. Its final line end adds no
        // third line, so the height checked below is two lines.
        const std::string path = Text(c.rel, "line one\r\n\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\tand more\r\n");
        V().View(path);
        EXPECT_EQ(V().DibKind, 0);
        const QImage shown = DibToPicture(V().Dib);
        ASSERT_FALSE(shown.isNull());
        if (c.text) {
            // The bottom right corner lies outside the letters and shows the background: the
            // window colour for a text, the button face for the error picture.
            EXPECT_EQ(shown.pixel(shown.width() - 1, shown.height() - 1), rgb(window));
            EXPECT_EQ(V().DibHeight, 2 * fm.lineSpacing());
        } else {
            EXPECT_EQ(shown.pixel(shown.width() - 1, shown.height() - 1), rgb(face));
        }
    }
    V().View(Text("notes.txt", "Kavrel viewer\n日本語のテキストも読めます\nline three\n"));
    Save("viewer-text");
}

TEST_F(ViewerTest, ErrorPictureIsRedOverABlackShadowWithinTheScreen)
{
    // The error picture is set in bold, so the widths have to be measured with the bold font.
    QFont bold = V().font();
    bold.setBold(true);
    const QFontMetrics fm(bold);
    const std::string path = x_.Win("damaged.bmp");
    x_.Put("damaged.bmp", "BM not really");
    V().View(path);
    // The picture names the file by its host path.
    const QString first = QString::fromStdString("\"" + x_.Host("damaged.bmp") + "\"");
    // Two of the lines are measured, the quoted path and the message. The wider one, plus two
    // pixels, gives the picture's width.
    const int w = std::max(fm.horizontalAdvance(first), fm.horizontalAdvance(QString::fromUtf8("このファイルは表示できません")));
    EXPECT_EQ(V().DibWidth, w + 2);
    EXPECT_EQ(V().DibHeight, 3 * fm.lineSpacing() + 1);
    const QImage shown = DibToPicture(V().Dib);
    int red = 0, black = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            // Only pure red and pure black are counted. Blended pixels at the letters' edges match
            // neither, so the limits below are kept low.
            red += shown.pixel(x, y) == qRgb(255, 0, 0);
            black += shown.pixel(x, y) == qRgb(0, 0, 0);
        }
    EXPECT_GT(red, 50);
    EXPECT_GT(black, 10);
    Save("viewer-error");

    // A long path is cut to the screen's width.
    screen_.Set({24, 300, 200});
    // The file does not exist, and its 80-letter name is much wider than the 300 pixels of the
    // screen set above.
    V().View(x_.Win(std::string(80, 'n') + ".html"));
    EXPECT_EQ(V().DibWidth, 300);
}

TEST_F(ViewerTest, LongTextsAreCutToTheScreen)
{
    screen_.Set({24, 1024, 768});
    std::string many;
    for (int i = 0; i < 3000; ++i) many += "line " + std::to_string(i) + "\r\n";
    many += std::string(5000, 'w') + "\r\n"; // far below the screen: never measured
    V().View(Text("long.txt", many));
    // 3002 lines would be far taller than the screen, so the height is exactly the screen's.
    EXPECT_EQ(V().DibHeight, 768);
    QFont face = V().font();
    const QFontMetrics fm(face);
    // The width comes from the short lines that fit on the screen. The line of 5,000 letters would
    // have made it far greater.
    EXPECT_LT(V().DibWidth, fm.horizontalAdvance(QString(100, 'w')));
}

TEST_F(ViewerTest, TextIsReadUpToOneMebibyteInWholeLines)
{
    // A three-byte character across the 1 MiB boundary: the line it is on is left out, and the
    // text stays UTF-8.
    std::string bytes = "\xE3\x81\x82 first\n";
    while (bytes.size() < kViewerTextBytes - 200) bytes += std::string(99, 'a') + "\n";
    // Fills up to one byte short of the limit, so the next character has its first byte inside and
    // the other two outside.
    bytes += std::string(kViewerTextBytes - 1 - bytes.size(), 'b');
    bytes += "\xE3\x81\x82 cut\nafter\n";
    const std::string path = Text("big.txt", bytes);
    // The line limit of 1 << 20 is higher than the number of lines in the file, so only the byte
    // limit can cut.
    const std::vector<std::string> lines = ReadViewerText(path, 1 << 20);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "\xE3\x81\x82 first");
    // The line of b's was not ended before the cut and is dropped whole, which leaves the last
    // full line of a's.
    EXPECT_EQ(lines.back(), std::string(99, 'a'));

    struct Case {
        const char* what;
        std::string bytes;
        int32_t max;
        std::vector<std::string> want;
    };
    // CRLF counts as one line end, and a lone CR or LF as one each. A line end at the very end
    // adds no empty line. The CP932 bytes are not valid UTF-8 and come back converted to it, and a
    // BOM is removed.
    const Case cases[] = {
        {"line ends", "a\r\nb\nc\rd", 10, {"a", "b", "c", "d"}},
        {"only the lines asked for", "a\nb\nc\n", 2, {"a", "b"}},
        {"CP932", "\x93\xFA\x96\x7B\n", 10, {"\xE6\x97\xA5\xE6\x9C\xAC"}},
        {"BOM", "\xEF\xBB\xBFok", 10, {"ok"}},
        {"empty", "", 10, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadViewerText(Text("t.txt", c.bytes), c.max), c.want) << c.what;
    // Cut inside a character with no line end before it: the character's start goes too.
    EXPECT_EQ(ViewerTextLines("abc \xE6\x97\xA5\xE6\x9C", true, 10), std::vector<std::string>{"abc \xE6\x97\xA5"});
    // Here a line end comes before the cut, so the unfinished line goes as a whole, its letter b
    // included.
    EXPECT_EQ(ViewerTextLines("a\nb\xE6", true, 10), std::vector<std::string>{"a"});

    // A FIFO never blocks the viewer; it shows the error picture.
    const std::string fifo = x_.Host("pipe.txt");
    // Opening a FIFO for reading normally waits for a writer, and this one has none, so a plain
    // read would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_TRUE(ReadViewerText(x_.Win("pipe.txt"), 10).empty());
    V().View(x_.Win("pipe.txt"));
    EXPECT_EQ(V().DibKind, 0);
    EXPECT_GT(V().DibHeight, 0);
}

TEST_F(ViewerTest, StoredModeTheViewerDoesNotKnowIsNaturalSize)
{
    const std::string f = Pic("m.png", 30, 20);
    // The known modes are 0, 1 and 3. The 2 lies between them, and -1 and 4 lie just outside.
    for (int32_t mode : {2, -1, 4}) {
        Settings.ViewMode = mode;
        V().View(f);
        EXPECT_EQ(V().ViewMode, 0) << mode;
        EXPECT_FALSE(V().mnuViewMode->isChecked());
    }
}

// ---------------------------------------------------------------------- keys, mouse, popup

TEST_F(ViewerTest, KeysMoveThroughTheList)
{
    const std::vector<std::string> f = Pics(4);
    V().ViewList(f, 4);
    struct Step {
        const char* what;
        int key;
        Qt::KeyboardModifiers mods;
        int32_t index;
    };
    // Each step starts where the last one ended. C jumps between entry 0 and the entry left last:
    // Home leaves 2 for 0, C returns to 2, and C again shows 0. Right after an opening no entry
    // has been left yet, so C shows entry 1.
    const Step steps[] = {
        {"Shift+Enter at 0 does nothing", Qt::Key_Return, Qt::ShiftModifier, 0},
        {"C right after the opening shows 1", Qt::Key_C, Qt::NoModifier, 1},
        {"C again returns to 0", Qt::Key_C, Qt::NoModifier, 0},
        {"End", Qt::Key_End, Qt::NoModifier, 3},
        {"Enter at the last does nothing", Qt::Key_Return, Qt::NoModifier, 3},
        {"Space with Shift goes back", Qt::Key_Space, Qt::ShiftModifier, 2},
        {"Home", Qt::Key_Home, Qt::NoModifier, 0},
        {"C after Home returns", Qt::Key_C, Qt::NoModifier, 2},
        {"C again shows 0", Qt::Key_C, Qt::NoModifier, 0},
        {"Ctrl+Shift+C toggles", Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier, 2},
        {"Alt+C toggles", Qt::Key_C, Qt::AltModifier, 0},
        {"Space goes on", Qt::Key_Space, Qt::NoModifier, 1},
        {"a key of no use", Qt::Key_X, Qt::NoModifier, 1},
    };
    for (const Step& s : steps) {
        Key(s.key, s.mods);
        EXPECT_EQ(V().FileIndex, s.index) << s.what;
    }
    EXPECT_EQ(Caption(), "ビュアー（2／4）  " + x_.Host("p1.png"));
}

TEST_F(ViewerTest, CopyKeysAndMessages)
{
    const std::string text = Text("read.me", "hello\n");
    V().View(text);
    // Ctrl+C concerns the file itself, and a text file is refused with a message. The menu call
    // further down copies what is displayed, and that works for a text too.
    Key(Qt::Key_C, Qt::ControlModifier);
    ASSERT_EQ(box_.Calls().size(), 1u);
    EXPECT_EQ(box_.Calls()[0].text, "このファイルはクリップボードにコピーできません。");
    EXPECT_EQ(box_.Calls()[0].style, platform::vbExclamation);
    // The file is in the catalogue now.
    EXPECT_GE(FL_FindFile(text), 0);

    // What the viewer shows goes to the clipboard; without a picture there is nothing to copy.
    V().mnuEditVCopy_Click();
    // The count is still one, so the copy went through without a message.
    EXPECT_EQ(box_.Calls().size(), 1u);
    V().ClearPicture();
    // Clearing the picture is not enough here: the picture box also has to have no area, so that
    // there is no visible content to copy.
    V().picPic->Move(0, 0, 0, 0);
    V().mnuEditVCopy_Click();
    ASSERT_EQ(box_.Calls().size(), 2u);
    EXPECT_EQ(box_.Calls()[1].text, "クリップボードにコピーできません。");
}

TEST_F(ViewerTest, TabHandsTheFocusToTheMainWindowAndEscapeHides)
{
    const std::vector<std::string> f = Pics(2);
    // Each key gets a fresh opening, because the round before has hidden the viewer and emptied
    // its list.
    for (int key : {Qt::Key_Escape, Qt::Key_Backspace}) {
        V().ViewList(f, 2);
        ASSERT_TRUE(QTest::qWaitForWindowActive(v_.get()));
        // Tab only moves the activation. The viewer stays open with its list, so it can still take
        // the key sent below.
        Key(Qt::Key_Tab);
        EXPECT_TRUE(QTest::qWaitForWindowActive(win_.get()));
        EXPECT_TRUE(V().isVisible());
        EXPECT_EQ(V().FileCount, 2);

        Key(key);
        EXPECT_FALSE(V().isVisible());
        EXPECT_EQ(V().FileCount, 0);
        EXPECT_EQ(V().Dib, 0u);
        EXPECT_EQ(V().PreDib, 0u);
    }
}

// The list's keys and its selection come back with the focus of the pane that had it.
TEST_F(ViewerTest, TabGivesTheKeysBackToThePaneThatHadThem)
{
    const std::vector<std::string> f = Pics(2);
    for (QWidget* pane : {static_cast<QWidget*>(W().ctlFolderList), static_cast<QWidget*>(W().ctlPicList->picPicList)}) {
        W().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(win_.get()));
        pane->setFocus(Qt::OtherFocusReason);
        // A pane may pass the focus on to a child widget. The widget that really has it is kept,
        // since that is the one Tab has to give it back to.
        QWidget* had = QApplication::focusWidget();
        ASSERT_TRUE(had == pane || pane->isAncestorOf(had)) << pane->objectName().toStdString();
        V().ViewList(f, 2);
        ASSERT_TRUE(QTest::qWaitForWindowActive(v_.get()));
        Key(Qt::Key_Tab);
        ASSERT_TRUE(QTest::qWaitForWindowActive(win_.get()));
        EXPECT_EQ(QApplication::focusWidget(), had) << pane->objectName().toStdString();
        EXPECT_TRUE(V().isVisible());
    }
}

// The delete question is the viewer's, and the viewer stays in front with the keys whatever
// the answer.
TEST_F(ViewerTest, DeleteAsksOverTheViewerWhichKeepsTheKeys)
{
    // Takes out the fixture's recorded question, so the real message box opens.
    SetDeleteQuestion({});
    Settings.DelMode = 1;
    const std::vector<std::string> f = Pics(3);
    V().ViewList(f, 3);
    struct Case {
        bool yes;
        int32_t count;
    } cases[] = {{false, 3}, {true, 2}};
    // No comes first and leaves all three files, so Yes still finds p0 as the shown one and brings
    // the count to two.
    for (const Case& c : cases) {
        V().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(v_.get()));
        QWidget* owner = nullptr;
        // The key press does not return until the box is closed, so the answer has to be arranged
        // beforehand. The owner is only noted here and is compared after the box is gone.
        OnModal([&](QWidget* w) {
            owner = w->parentWidget();
            auto* box = dynamic_cast<fomMsgbox*>(w);
            ASSERT_NE(box, nullptr);
            (c.yes ? box->cmdYes : box->cmdNo)->click();
        });
        Key(Qt::Key_Delete);
        EXPECT_EQ(owner, v_.get()) << c.yes;
        EXPECT_EQ(V().FileCount, c.count);
        // Closing a modal box can give the activation to another window, so both the active window
        // and the focus are checked after each answer.
        EXPECT_TRUE(QTest::qWaitForWindowActive(v_.get())) << c.yes;
        EXPECT_EQ(QApplication::activeWindow(), v_.get()) << c.yes;
        EXPECT_EQ(QApplication::focusWidget(), v_.get()) << c.yes;
    }
    EXPECT_FALSE(x_.Exists("p0.png"));
}

TEST_F(ViewerTest, DeletingTheShownFile)
{
    Settings.DelMode = 1;
    std::vector<std::string> f = Pics(5);
    V().ViewList(f, 5);
    V().GoIndex(2);
    V().DeleteViewFile(0);
    EXPECT_EQ(asked_.size(), 1u);
    EXPECT_FALSE(x_.Exists("p2.png"));
    EXPECT_EQ(V().FileCount, 4);
    // The index stays 2, and the entry behind the deleted one moves up into its place: p3, shown
    // as third of four.
    EXPECT_EQ(V().FileIndex, 2);
    EXPECT_EQ(Caption(), "ビュアー（3／4）  " + x_.Host("p3.png"));

    // Index 3 is now the last entry. Deleting it has no successor to move up, so the viewer goes
    // back to index 2.
    V().GoIndex(3);
    const DibHandle pre = V().PreDib; // the one before the last, prefetched
    Key(Qt::Key_Delete);
    EXPECT_EQ(V().FileCount, 3);
    EXPECT_EQ(V().FileIndex, 2);
    // The entry before was already prefetched, and its handle is taken over instead of being
    // loaded again.
    EXPECT_EQ(V().Dib, pre);
    EXPECT_EQ(V().FileNames, (std::vector<std::string>{f[0], f[1], f[3]}));

    V().View(f[0]);
    // Deleting the only entry leaves nothing to show, so the viewer hides.
    Key(Qt::Key_Delete);
    EXPECT_FALSE(V().isVisible());
    EXPECT_EQ(V().FileCount, 0);
}

TEST_F(ViewerTest, DeleteModeAndShiftChooseTheWay)
{
    const std::string f = Pic("keep.png", 10, 10);
    answer_ = 0; // No
    struct Case {
        int32_t mode;
        Qt::KeyboardModifiers mods;
        bool trash;
    };
    // Shift turns the stored mode round: mode 0 uses the bin and Shift deletes outright, while
    // mode 1 does the opposite.
    const Case cases[] = {{0, Qt::NoModifier, true},
                          {0, Qt::ShiftModifier, false},
                          {1, Qt::NoModifier, false},
                          {1, Qt::ShiftModifier, true}};
    for (const Case& c : cases) {
        Settings.DelMode = c.mode;
        V().View(f);
        // Cleared for each case, so that the size check proves exactly one question for this key
        // press.
        asked_.clear();
        Key(Qt::Key_Delete, c.mods);
        ASSERT_EQ(asked_.size(), 1u);
        // The wording of the question shows which way was chosen, since with No as the answer
        // nothing happens to the file.
        const bool trash = asked_[0].find("ごみ箱") != std::string::npos;
        EXPECT_EQ(trash, c.trash) << c.mode << " " << int(c.mods);
        // No changes nothing.
        EXPECT_TRUE(x_.Exists("keep.png"));
        EXPECT_TRUE(V().isVisible());
        EXPECT_EQ(V().FileCount, 1);
    }
}

TEST_F(ViewerTest, ScrollKeysStepAndClamp)
{
    Settings.ViewerAnchor = 0;
    Client(400, 300);
    const int vis = 400 - Vw(), VH = 300 - Hh();
    // The picture overhangs by 30 columns and 100 rows, so the bars end at 30 and 100 whatever
    // their thickness is.
    V().View(Pic("scroll.png", vis + 30, VH + 100));
    QScrollBar* h = V().hscPic;
    QScrollBar* v = V().vscPic;
    struct Step {
        int key;
        Qt::KeyboardModifiers mods;
        int x, y;
    };
    // An arrow moves by 16 and is clamped: 16 + 16 stops at 30, and 30 - 16 gives 14. With Shift
    // an arrow moves by a page, which here reaches the end in one step, as PageUp and PageDown do.
    const Step steps[] = {
        {Qt::Key_Right, Qt::NoModifier, 16, 0},   {Qt::Key_Right, Qt::NoModifier, 30, 0},
        {Qt::Key_Left, Qt::NoModifier, 14, 0},    {Qt::Key_Left, Qt::ShiftModifier, 0, 0},
        {Qt::Key_Right, Qt::ShiftModifier, 30, 0}, {Qt::Key_Down, Qt::NoModifier, 30, 16},
        {Qt::Key_PageDown, Qt::NoModifier, 30, 100}, {Qt::Key_PageUp, Qt::ShiftModifier, 30, 0},
        {Qt::Key_Down, Qt::ShiftModifier, 30, 100}, {Qt::Key_Up, Qt::NoModifier, 30, 84},
    };
    for (const Step& s : steps) {
        Key(s.key, s.mods);
        EXPECT_EQ(h->value(), s.x) << s.key;
        EXPECT_EQ(v->value(), s.y) << s.key;
    }
    // The visible part follows the bars: the right edge of the picture is blue.
    const QImage shown = V().picPic->Image();
    EXPECT_EQ(shown.pixel(shown.width() - 1, 0), qRgb(0, 0, 200));

    // A picture that fits: the keys do nothing.
    V().View(Pic("fits.png", 10, 10));
    Key(Qt::Key_Right);
    Key(Qt::Key_PageDown);
    EXPECT_EQ(h->value(), 0);
    EXPECT_EQ(v->value(), 0);
}

TEST_F(ViewerTest, PopupMenuItemsAndModes)
{
    std::vector<std::string> captions;
    for (QAction* a : V().mnuPopup->actions()) captions.push_back(a->isSeparator() ? "-" : a->text().toStdString());
    // The order and the separators are part of the check, and so are the leading blanks that
    // indent the smooth item under the fit item.
    EXPECT_EQ(captions, (std::vector<std::string>{"ウィンドウに合わせて拡大／縮小する(&Z)", "    高画質で拡大／縮小する(&L)", "-",
                                                  "削除(&D)", "-", "画像をクリップボードにコピー(&C)",
                                                  "表示状態をクリップボードにコピー(&O)", "-", "プロパティ(&R)"}));

    const std::string f = Pic("mode.png", 100, 50);
    Settings.ViewMode = 3;
    V().View(f);
    EXPECT_TRUE(V().mnuViewMode->isChecked());
    EXPECT_TRUE(V().mnuResizeMode->isChecked());
    EXPECT_EQ(V().DibKind, 3);
    // Fit off clears smooth: natural size.
    V().mnuViewMode->trigger();
    EXPECT_FALSE(V().mnuResizeMode->isChecked());
    EXPECT_EQ(V().ViewMode, 0);
    EXPECT_EQ(V().DibKind, 0);
    EXPECT_TRUE(V().hscPic->isVisible());
    // Smooth on sets fit.
    V().mnuResizeMode->trigger();
    EXPECT_TRUE(V().mnuViewMode->isChecked());
    EXPECT_EQ(V().DibKind, 3);
    // Switching smooth off leaves the fit on, so the viewer falls back to the fast kind 1 and not
    // to natural size.
    V().mnuResizeMode->trigger();
    EXPECT_EQ(V().DibKind, 1);
    // Never stored, and gone at the next opening.
    EXPECT_EQ(Settings.ViewMode, 3);
    // The setting is still 3, and ReView takes the mode from it again, even before its timer has
    // loaded the picture.
    V().ReView(f);
    EXPECT_EQ(V().ViewMode, 3);
}

TEST_F(ViewerTest, MouseOpensThePopupAndMovesThroughTheList)
{
    const std::vector<std::string> f = Pics(3);
    Client(400, 300);
    V().ViewList(f, 3);
    QTest::mouseDClick(V().picPic, Qt::LeftButton);
    EXPECT_EQ(V().FileIndex, 1);
    // The pictures are only about 20 x 10 and centred, so the point 2, 2 lies on the bare panel. A
    // double click there has to work just as it does on the picture.
    QTest::mouseDClick(V().picPanel, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    EXPECT_EQ(V().FileIndex, 2);
    // Shift turns the direction round, from index 2 back to 1.
    QTest::mouseDClick(V().picPic, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(V().FileIndex, 1);

    QTest::mouseClick(V().picPic, Qt::RightButton);
    EXPECT_TRUE(V().mnuPopup->isVisible());
    V().mnuPopup->hide();
    QTest::mouseClick(V().picPic, Qt::LeftButton);
    EXPECT_FALSE(V().mnuPopup->isVisible());

    Key(Qt::Key_Menu);
    ASSERT_TRUE(V().mnuPopup->isVisible());
    // The Menu key has no mouse position to go by, so the popup opens at the middle of the 400 x
    // 300 client area.
    EXPECT_EQ(V().mnuPopup->pos(), V().mapToGlobal(QPoint(200, 150)));
    V().mnuPopup->hide();
}

TEST_F(ViewerTest, PropertiesOfTheShownFileRegisterIt)
{
    // The main window opens properties windows for the viewer; without it the calls are recorded.
    EXPECT_TRUE(SetViewerPropatyOpener(nullptr));
    const std::string f = Pic("prop.png", 10, 10);
    // The file must not be in the catalogue yet, or the check after the click would prove nothing.
    ASSERT_LT(FL_FindFile(f), 0);
    V().View(f);
    V().mnuPropaty->trigger();
    const int32_t FID = FL_FindFile(f);
    ASSERT_GE(FID, 0);
    // The id handed on is the one the file got when the click registered it.
    EXPECT_EQ(ViewerPropatyCalls(), std::vector<int32_t>{FID});
    std::vector<int32_t> opened;
    SetViewerPropatyOpener([&](int32_t id) { opened.push_back(id); });
    V().mnuPropaty_Click();
    // The second call finds the file registered and passes on the same id, this time to the
    // opener.
    EXPECT_EQ(opened, std::vector<int32_t>{FID});
}

// The seam the launcher and the main window call: the window is made on the first opening.
TEST_F(ViewerTest, TheMainWindowInstallsTheWindowBehindTheSeam)
{
    // The fixture's own main window and the viewer behind the seam are removed first, so that what
    // is found below comes from the new main window.
    win_.reset();
    SetPicViewer(nullptr);
    {
        fomKavrel main;
        ASSERT_TRUE(PicViewerInstalled());
        EXPECT_EQ(PicViewerWindow(), nullptr);
        EXPECT_FALSE(PicViewer().Visible());
        // Neither a ReView nor an empty list is an opening, so both leave the window unmade.
        PicViewer().ReView("X:\\a.png");
        PicViewer().ViewList({}, 0);
        EXPECT_EQ(PicViewerWindow(), nullptr);
        PicViewer().View(Pic("seam.png", 10, 10));
        ASSERT_NE(PicViewerWindow(), nullptr);
        EXPECT_TRUE(PicViewer().Visible());
        PicViewer().Unload();
        EXPECT_FALSE(PicViewer().Visible());
    }
    // The main window takes its viewer out of the seam when it is destroyed, and no pointer to the
    // window stays behind.
    EXPECT_FALSE(PicViewerInstalled());
    EXPECT_EQ(PicViewerWindow(), nullptr);
    // Puts the fixture's viewer_ back, so the rest of the run finds the seam filled as before.
    SetPicViewer(&viewer_);
}

} // namespace
} // namespace mainwin_test
