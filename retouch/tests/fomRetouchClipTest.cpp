/*
 * Checks cut, copy, paste and the arrival of scanned pictures in the editing window by calling its
 * handlers directly. A test puts a picture on the application's clipboard, or replaces the
 * window's ClipboardPut and ClipboardGet hooks to force a failure, then runs the command. It
 * compares pixels, flags, file name and message boxes, and several tests finish with an undo that
 * must bring back the earlier picture. Picture handles a test makes or takes from the clipboard
 * are its own to free; the window's current picture is not.
 */
#include "RetouchWindowTest.h"

#include "ClipboardTransfer.h"
#include "DibBlt.h"
#include "PictureBox.h"
#include "Strech.h"
#include "fomRetouch.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>

#include <stdexcept>

using namespace retouch_test;

namespace {

class Clip : public WindowTest {
protected:
    // The clipboard is shared by the whole process. Without this, a picture left by an earlier
    // test would be pasted where an empty clipboard is expected.
    Clip() { QApplication::clipboard()->clear(); }
    // The one box shown: its text, style and title.
    void ExpectOneBox(const std::string& text, int32_t style)
    {
        ASSERT_EQ(boxes.Calls().size(), 1u);
        EXPECT_EQ(boxes.Calls()[0].text, text);
        EXPECT_EQ(boxes.Calls()[0].style, style);
        EXPECT_EQ(boxes.Calls()[0].title, "Retouch");
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the normal pointer";
    }
};

// The caller owns the returned 24-bit picture and must free it.
DibHandle Filled(int32_t w, int32_t h, int32_t colour)
{
    const DibHandle d = KAVREL(PicIO_DibCreate)(w, h, 24);
    KAVREL(PicIO_DibCls)(d, colour);
    return d;
}

// The same size and the same pixels (headers may differ in their other fields).
bool SamePixels(DibHandle a, DibHandle b)
{
    // A missing picture equals nothing, not even another missing one, so two failed creations
    // cannot pass as a match.
    if (!a || !b || DibWidth(a) != DibWidth(b) || DibHeight(a) != DibHeight(b)) return false;
    // Compares row by row and three bytes a pixel, which leaves out the padding at the row ends;
    // both pictures must therefore be 24-bit.
    for (int32_t y = 0; y < DibHeight(a); ++y)
        if (std::memcmp(PixelAt(a, 0, y), PixelAt(b, 0, y), size_t(DibWidth(a)) * 3) != 0) return false;
    return true;
}

// An 8-bit grey ramp picture with its 256-entry grey table.
DibHandle Grey8(int32_t w, int32_t h)
{
    const DibHandle d = KAVREL(PicIO_DibCreate)(w, h, 8);
    // The handle is used as the address of the picture: a 40-byte header, then 256 table entries
    // of 4 bytes (1024), then the rows.
    auto* bytes = reinterpret_cast<uint8_t*>(d);
    for (int i = 0; i < 256; ++i) bytes[40 + 4 * i] = bytes[41 + 4 * i] = bytes[42 + 4 * i] = uint8_t(i);
    // Rows are padded to a multiple of 4 bytes: a width of 30 takes 32, a width of 40 takes 40.
    const int32_t stride = (w + 3) / 4 * 4;
    // Each row is the same, so the row order does not matter. Values grow by 4 a column, 40 at
    // column 10, and would wrap to 0 at column 64.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) bytes[40 + 1024 + y * stride + x] = uint8_t(x * 4);
    return d;
}

} // namespace

TEST_F(Clip, PasteIntoAnEmptyWindowMakesANewModifiedPicture)
{
    auto win = Opened();
    const DibHandle src = MakePicture(30, 20);
    ASSERT_NE(ClipboardPutDib(src), 0);
    win->mnuEditPaste_Click();
    ASSERT_NE(win->CrntDib, 0u);
    EXPECT_TRUE(SamePixels(win->CrntDib, src));
    // With no picture open there is no name to keep, so the window gives the new picture this one.
    EXPECT_EQ(win->CrntFileName, "新規ビットマップ.bmp");
    EXPECT_TRUE(win->EditFlg);
    EXPECT_EQ(win->DibInfo.biWidth, 30);
    EXPECT_TRUE(boxes.Calls().empty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    KAVREL(PicIO_DibFree)(src);
}

TEST_F(Clip, PasteIntoASelectionSqueezesThePictureIntoIt)
{
    auto win = Opened(300, 200);
    // Right and bottom are exclusive: 140 - 40 by 80 - 30 makes an area of 100 x 50.
    Select(*win, 40, 30, 140, 80);
    const DibHandle before = KAVREL(PicIO_DibCopy)(win->CrntDib);
    const DibHandle src = MakePicture(400, 400);
    ASSERT_NE(ClipboardPutDib(src), 0);
    win->mnuEditPaste_Click();
    EXPECT_EQ(win->DibInfo.biWidth, 300) << "the picture keeps its size";
    // Unlike a paste into an empty window, a paste into a selection is an edit of the open file
    // and keeps its name.
    EXPECT_EQ(win->CrntFileName, drive.Win("pic.bmp"));
    // The expected pixels come from the library's own scaling of the same source, so the test also
    // fixes which scaling routine the paste uses.
    const DibHandle squeezed = KAVREL(PicIO_DibCreate)(100, 50, 24);
    KAVREL(DibStrech)(squeezed, src);
    const DibHandle inside = KAVREL(PicIO_DibCreate)(100, 50, 24);
    KAVREL(PicIO_DibBlt)(inside, 0, 0, 100, 50, win->CrntDib, 40, 30);
    EXPECT_TRUE(SameDib(inside, squeezed));
    // Samples the rest of the picture in steps instead of reading all 60000 pixels; the limits
    // match the exclusive right and bottom edges.
    for (int32_t y = 0; y < 200; y += 7) {
        for (int32_t x = 0; x < 300; x += 3) {
            if (x >= 40 && x < 140 && y >= 30 && y < 80) continue;
            ASSERT_EQ(std::memcmp(PixelAt(win->CrntDib, x, y), PixelAt(before, x, y), 3), 0) << x << "," << y;
        }
    }
    win->mnuEditUndo_Click();
    EXPECT_TRUE(SameDib(win->CrntDib, before));
    for (DibHandle d : {before, src, squeezed, inside}) KAVREL(PicIO_DibFree)(d);
}

TEST_F(Clip, CutWithASelectionWhitensItAndKeepsIt)
{
    auto win = Opened(64, 48);
    Select(*win, 10, 5, 30, 25);
    const DibHandle before = KAVREL(PicIO_DibCopy)(win->CrntDib);
    win->mnuEditCut_Click();
    // Read back as a separate picture, so it can be compared with the copy made before the cut:
    // its corner must be pixel (10, 5) of the old picture.
    const DibHandle taken = ClipboardGetDib();
    ASSERT_NE(taken, 0u);
    EXPECT_EQ(DibWidth(taken), 20);
    EXPECT_EQ(std::memcmp(PixelAt(taken, 0, 0), PixelAt(before, 10, 5), 3), 0);
    for (int32_t y = 5; y < 25; ++y)
        for (int32_t x = 10; x < 30; ++x) ASSERT_EQ(PixelAt(win->CrntDib, x, y)[0] & PixelAt(win->CrntDib, x, y)[1], 0xFF);
    // Column 9 is the last one left of the selection, where whitening one column too many would
    // show.
    EXPECT_EQ(std::memcmp(PixelAt(win->CrntDib, 9, 5), PixelAt(before, 9, 5), 3), 0);
    EXPECT_TRUE(win->SelFlg);
    EXPECT_TRUE(win->EditFlg);
    win->mnuEditUndo_Click();
    EXPECT_TRUE(SameDib(win->CrntDib, before));
    KAVREL(PicIO_DibFree)(taken);
    KAVREL(PicIO_DibFree)(before);
}

TEST_F(Clip, CutWithoutASelectionEmptiesTheWindowAndClosingAsksNothing)
{
    auto win = Opened(64, 48);
    const DibHandle before = KAVREL(PicIO_DibCopy)(win->CrntDib);
    // Copy comes before cut because afterwards the window has no picture left to compare.
    win->mnuEditCopy_Click();
    const DibHandle copied = ClipboardGetDib();
    EXPECT_TRUE(SamePixels(copied, before)) << "copy without a selection takes the whole picture";
    win->mnuEditCut_Click();
    EXPECT_EQ(win->CrntDib, 0u);
    // The flag is set although no picture is open, so SaveQuery must look at more than the flag:
    // it returns 0 without asking.
    EXPECT_TRUE(win->EditFlg);
    EXPECT_EQ(win->CrntFileName, drive.Win("pic.bmp")) << "the name stays";
    EXPECT_FALSE(win->picPicture->isVisible());
    EXPECT_EQ(win->SaveQuery(), 0);
    EXPECT_TRUE(boxes.Calls().empty()) << "closing asks nothing: there is nothing to save";
    // Undo must also work from the empty state, where there is no current picture to swap with.
    win->mnuEditUndo_Click();
    EXPECT_TRUE(SameDib(win->CrntDib, before));
    KAVREL(PicIO_DibFree)(copied);
    KAVREL(PicIO_DibFree)(before);
}

TEST_F(Clip, FailuresShowTheirLineAndTheErrorsDescription)
{
    struct Case {
        const char* name;
        // Prepares the window after it has opened a picture. A hook that returns 0 stands for a
        // refusal; one that throws supplies the description shown on the second line. A refusal
        // has none, so its text ends with the line break.
        std::function<void(fomRetouch&)> setup;
        void (fomRetouch::*command)();
        const char* text;
    };
    const Case cases[] = {
        {"empty clipboard", [](fomRetouch&) {}, &fomRetouch::mnuEditPaste_Click,
         "クリップボードからの貼り付けに失敗しました。\n"},
        {"copy refused", [](fomRetouch& w) { w.ClipboardPut = [](DibHandle) { return 0; }; },
         &fomRetouch::mnuEditCopy_Click, "クリップボードへのコピーに失敗しました。\n"},
        {"cut refused", [](fomRetouch& w) { w.ClipboardPut = [](DibHandle) { return 0; }; },
         &fomRetouch::mnuEditCut_Click, "クリップボードへの切り取りに失敗しました。\n"},
        {"copy error",
         [](fomRetouch& w) { w.ClipboardPut = [](DibHandle) -> int32_t { throw std::runtime_error("メモリ不足"); }; },
         &fomRetouch::mnuEditCopy_Click, "クリップボードへのコピーに失敗しました。\nメモリ不足"},
        {"paste error",
         [](fomRetouch& w) { w.ClipboardGet = []() -> DibHandle { throw std::runtime_error("形式が違います"); }; },
         &fomRetouch::mnuEditPaste_Click, "クリップボードからの貼り付けに失敗しました。\n形式が違います"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh list for each case, so one box can be expected every time; the fixture's service
        // goes back in at the end of the pass.
        platform::ScriptedMessageBox local;
        platform::SetMessageBoxService(&local);
        auto win = Opened(64, 48);
        // Done before the snapshot, which must include this change or Holds would compare with an
        // outdated state.
        SetUndoApart(*win);
        c.setup(*win);
        const ModelState before(*win);
        (win.get()->*c.command)();
        ASSERT_EQ(local.Calls().size(), 1u);
        EXPECT_EQ(local.Calls()[0].text, c.text);
        EXPECT_EQ(local.Calls()[0].style, platform::vbCritical);
        EXPECT_EQ(local.Calls()[0].title, "Retouch");
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        // Copy and cut must leave the whole model as it was when the clipboard refuses. For paste,
        // the edit flag alone is checked below.
        if (c.command != &fomRetouch::mnuEditPaste_Click) {
            EXPECT_TRUE(before.Holds(*win)) << "the model stays";
        }
        EXPECT_FALSE(win->EditFlg);
        platform::SetMessageBoxService(&boxes);
    }
}

TEST_F(Clip, AScannedPictureIsTakenInAsTwentyFourBitsAndStaysTheScanners)
{
    auto win = Opened();
    const DibHandle grey = Grey8(40, 30);
    win->ctlTwain_ScanSuccess(0, grey);
    ASSERT_NE(win->CrntDib, 0u);
    // The window must work on a picture of its own, since the scanner keeps the one it handed
    // over.
    EXPECT_NE(win->CrntDib, grey);
    EXPECT_EQ(DibBits(win->CrntDib), 24);
    EXPECT_EQ(win->CrntFileName, "新規ビットマップ.bmp");
    EXPECT_TRUE(win->EditFlg);
    // Column 10 holds index 40, and the grey table turns that into 40 in each colour byte.
    EXPECT_EQ(PixelAt(win->CrntDib, 10, 0)[0], 40);
    EXPECT_EQ(PixelAt(win->CrntDib, 10, 0)[2], 40);
    EXPECT_TRUE(boxes.Calls().empty());

    // Into a selection: squeezed to its size; undo restores.
    const DibHandle before = KAVREL(PicIO_DibCopy)(win->CrntDib);
    win->SelFlg = true;
    // Covers columns and rows 0 to 9, so (9, 9) is the last pixel replaced and (10, 0) the first
    // one kept.
    win->SelLeft = 0, win->SelTop = 0, win->SelRight = 10, win->SelBottom = 10;
    win->RefreshView();
    const DibHandle white = Filled(100, 100, 0xFFFFFF);
    win->ctlTwain_ScanSuccess(0, white);
    EXPECT_EQ(win->DibInfo.biWidth, 40);
    EXPECT_EQ(PixelAt(win->CrntDib, 9, 9)[1], 0xFF);
    EXPECT_EQ(PixelAt(win->CrntDib, 10, 0)[0], 40);
    win->mnuEditUndo_Click();
    EXPECT_TRUE(SameDib(win->CrntDib, before));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The scanner's pictures are still whole: freeing them here is their only freeing.
    for (DibHandle d : {grey, white, before}) KAVREL(PicIO_DibFree)(d);
}

TEST_F(Clip, ScanResultsThatBringNoPicture)
{
    struct Case {
        // -1 is reported with an exclamation box, -2 passes silently, and 0 announces a picture
        // that may still turn out to be unreadable.
        int32_t res;
        bool broken; // res 0 with a picture the library cannot read
        const char* text; // nullptr: nothing shown
        int32_t style;
    };
    const Case cases[] = {
        {-1, false, "スキャナーからの読み込みができませんでした。", platform::vbExclamation},
        {-2, false, nullptr, 0},
        {0, true, "スキャナーからの読み込みに失敗しました。\n", platform::vbCritical},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.res);
        platform::ScriptedMessageBox local;
        platform::SetMessageBoxService(&local);
        auto win = Opened(64, 48);
        SetUndoApart(*win);
        const ModelState before(*win);
        DibHandle bad = 0;
        if (c.broken) {
            // Comes from the library's allocator so that PicIO_DibFree can release it. The zeroed
            // bytes give a valid address without a usable header.
            bad = KAVREL(PicIO_DibMalloc)(64);
            std::memset(reinterpret_cast<void*>(bad), 0, 64);
        }
        win->ctlTwain_ScanSuccess(c.res, bad);
        if (c.text) {
            ASSERT_EQ(local.Calls().size(), 1u);
            EXPECT_EQ(local.Calls()[0].text, c.text);
            EXPECT_EQ(local.Calls()[0].style, c.style);
            EXPECT_EQ(local.Calls()[0].title, "Retouch");
        } else {
            EXPECT_TRUE(local.Calls().empty());
        }
        EXPECT_TRUE(before.Holds(*win));
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        // Freed here even after the failure, because the window does not take over a picture it
        // cannot read.
        if (bad) KAVREL(PicIO_DibFree)(bad);
        platform::SetMessageBoxService(&boxes);
    }
}
