/*
 * Tests scanning into the retouching window with a scripted control in place of the real scanner.
 * The fixture installs a maker for that control before a window is opened; a test then queues a
 * result, starts the scan from the button or the menu, and lets Deliver raise the event. Keeping
 * start and event apart makes the waiting state between them visible. The remaining tests cover
 * failed scans, choosing a scanner and a scanner library that cannot be loaded.
 */
#include "RetouchWindowTest.h"

#include "LibraryBinding.h"
#include "ctlTwainCtrl.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTest>
#include <QToolButton>

#include <vector>

using namespace retouch_test;

namespace {

// The bytes of an 8-bit grey ramp picture: grey level 4 x column.
std::vector<uint8_t> Grey8Bytes(int32_t w, int32_t h)
{
    // Bitmap rows are padded to a multiple of 4 bytes: a width of 41 takes 44, a width of 40 stays
    // 40.
    const int32_t stride = (w + 3) / 4 * 4;
    // Room for the 40-byte header, 256 palette entries of 4 bytes and the rows. Header fields not
    // set below stay 0.
    std::vector<uint8_t> bytes(size_t(40 + 1024 + stride * h), 0);
    auto put32 = [&](size_t at, int32_t v) { std::memcpy(bytes.data() + at, &v, 4); };
    put32(0, 40);
    put32(4, w);
    put32(8, h);
    // One plane and 8 bits per pixel. Both are 16-bit fields, whose high bytes are already 0.
    bytes[12] = 1;
    bytes[14] = 8;
    // Palette entry i is the grey (i, i, i), so a pixel's index is also its brightness.
    for (int i = 0; i < 256; ++i) bytes[40 + 4 * i] = bytes[41 + 4 * i] = bytes[42 + 4 * i] = uint8_t(i);
    // The level fits a byte up to column 63 (252) and starts again at 0 from column 64. All rows
    // are alike, so it does not matter whether they are stored from the top or the bottom.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) bytes[size_t(40 + 1024 + y * stride + x)] = uint8_t(x * 4);
    return bytes;
}

// Every window of these tests gets the scripted scanner control.
class Scan : public WindowTest {
protected:
    Scan()
    {
        // Has to happen before Opened, because the window gets its control from whichever maker is
        // installed at that time.
        old_ = SetTwainCtrlMaker([](QWidget* parent) { return new ScriptedTwainCtrl(parent); });
    }
    ~Scan() override
    {
        // Runs even when an ASSERT leaves the test early, so the scripted maker does not reach
        // tests outside this fixture.
        SetTwainCtrlMaker(old_);
        platform::MapScannerLibrary("");
    }
    // The unchecked cast holds only because the constructor's maker creates every control of these
    // windows.
    static ScriptedTwainCtrl& Twain(fomRetouch& win) { return *static_cast<ScriptedTwainCtrl*>(win.ctlTwain); }
    static bool Hourglass()
    {
        return QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
    }

private:
    TwainCtrlMaker old_;
};

} // namespace

TEST_F(Scan, TheScanStartsOnceAndTheHourglassWaitsForItsEvent)
{
    auto win = Opened();
    win->show();
    ScriptedTwainCtrl& twain = Twain(*win);
    // From the toolbar's button, then from the menu.
    const std::vector<std::function<void()>> starts = {
        [&] { QTest::mouseClick(win->cmdButton[2], Qt::LeftButton); },
        [&] { win->mnuFileReadScanner->trigger(); },
    };
    int calls = 0;
    for (const auto& start : starts) {
        twain.QueueScan(0, Grey8Bytes(40, 30));
        start();
        // Counts 1 for the button and 2 for the menu, so a command that started the scan twice
        // would fail.
        EXPECT_EQ(twain.acquireCalls, ++calls);
        EXPECT_TRUE(twain.Pending());
        EXPECT_TRUE(Hourglass()) << "until the event";
        ASSERT_TRUE(twain.Deliver());
        // Qt keeps override cursors on a stack, so a null pointer means that each one set was also
        // taken off.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
    ASSERT_NE(win->CrntDib, 0u);
    EXPECT_EQ(DibBits(win->CrntDib), 24);
    EXPECT_EQ(win->DibInfo.biWidth, 40);
    EXPECT_EQ(PixelAt(win->CrntDib, 10, 0)[1], 40) << "grey 4 x column in every channel";
    EXPECT_EQ(win->CrntFileName, "新規ビットマップ.bmp");
    EXPECT_TRUE(win->EditFlg);
    // The second scan replaces the unsaved first one, and still no question is asked.
    EXPECT_TRUE(boxes.Calls().empty());

    // Into a selection: squeezed to its size; undo restores.
    const DibHandle before = KAVREL(PicIO_DibCopy)(win->CrntDib);
    Select(*win, 0, 0, 4, 30);
    twain.QueueScan(0, Grey8Bytes(60, 10));
    win->mnuFileReadScanner_Click();
    twain.Deliver();
    EXPECT_EQ(win->DibInfo.biWidth, 40);
    EXPECT_TRUE(SameOutside(win->CrntDib, before, 0, 0, 4, 30));
    // Squeezing 60 columns into 4 makes column 3 stand for source columns 45 to 59, with levels
    // 180 to 236. Without scaling it would hold 3 x 4 = 12, the same as before the scan.
    EXPECT_GT(PixelAt(win->CrntDib, 3, 0)[0], 100) << "the right end of the ramp reaches the selection's last column";
    win->mnuEditUndo_Click();
    EXPECT_TRUE(SameDib(win->CrntDib, before));
    KAVREL(PicIO_DibFree)(before);
}

TEST_F(Scan, AScanThatCannotStartOrBringsNothing)
{
    struct Case {
        int32_t res;
        const char* text; // nullptr: nothing shown
    };
    // Result -1 is reported to the user, while -2 ends without a message.
    const Case cases[] = {{-1, "スキャナーからの読み込みができませんでした。"}, {-2, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.res);
        // A fresh recorder for each case makes its call count start at 0.
        platform::ScriptedMessageBox local;
        platform::SetMessageBoxService(&local);
        auto win = Opened(64, 48);
        Twain(*win).QueueScan(c.res);
        win->mnuFileReadScanner_Click();
        Twain(*win).Deliver();
        if (c.text) {
            ASSERT_EQ(local.Calls().size(), 1u);
            EXPECT_EQ(local.Calls()[0].text, c.text);
            EXPECT_EQ(local.Calls()[0].style, platform::vbExclamation);
            EXPECT_EQ(local.Calls()[0].title, "Retouch");
        } else {
            EXPECT_TRUE(local.Calls().empty());
        }
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_FALSE(win->EditFlg);
        // The service keeps a pointer to local, which ends with this pass of the loop, so the
        // fixture's own recorder has to be put back first.
        platform::SetMessageBoxService(&boxes);
    }
}

TEST_F(Scan, ChoosingTheScannerAsksTheControl)
{
    auto win = Opened();
    win->mnuFileSelectScanner->trigger();
    EXPECT_EQ(Twain(*win).selectCalls, 1);
    EXPECT_EQ(Twain(*win).acquireCalls, 0);
}

TEST_F(Scan, WithoutTheScannerLibraryOnlyTheMenuItemsAreOff)
{
    // Mapped before the window opens, since the menu entries get their state while it is being set
    // up.
    platform::MapScannerLibrary("/nonexistent/libsane.so.1");
    auto win = Opened();
    EXPECT_FALSE(win->mnuFileReadScanner->isEnabled());
    EXPECT_FALSE(win->mnuFileSelectScanner->isEnabled());
    EXPECT_TRUE(win->cmdButton[2]->isEnabled());
    // The button still runs the scan, whose failure the control reports through its event.
    QTest::mouseClick(win->cmdButton[2], Qt::LeftButton);
    // Nothing is queued and Deliver is not called here: the failure has to arrive through the
    // click alone.
    EXPECT_EQ(Twain(*win).acquireCalls, 1);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, "スキャナーからの読み込みができませんでした。");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    platform::MapScannerLibrary(KAVREL_SCRIPTED_SANE);
    // A second window is opened because the entries are judged anew for it, this time with a
    // library that loads.
    auto with = Opened();
    EXPECT_TRUE(with->mnuFileReadScanner->isEnabled());
    EXPECT_TRUE(with->mnuFileSelectScanner->isEnabled());
}
