/*
 * Runs the retouch window's turning, mirroring and trimming commands by calling their click
 * handlers directly, then compares the resulting picture in CrntDib with a copy or cut taken
 * beforehand. Success tests follow one path: open a picture, optionally select a part, copy the
 * pixels, run the command, then check pixels and flags, with undo checked in several of them.
 * Failure tests snapshot the window's state instead and require it to hold afterwards. Picture
 * handles that a test copies or cuts belong to that test, which frees them at its end.
 */
#include "RetouchWindowTest.h"

#include "DibBlt.h"
#include "Rotation.h"
#include "Strech.h"
#include "fomRetouch.h"

#include <gtest/gtest.h>

#include <QApplication>

using namespace retouch_test;

namespace {

class Tools : public WindowTest {
protected:
    // The far edges are computed as left + width because Select takes exclusive edges, while
    // QRect::right() is one less. QRect(100, 50, 200, 100) thus selects x 100 to 300 and y 50 to
    // 150. This overload would hide the base's two-argument one without the using declaration
    // below.
    std::unique_ptr<fomRetouch> Opened(int32_t w, int32_t h, QRect sel)
    {
        auto win = WindowTest::Opened(w, h);
        Select(*win, sel.left(), sel.top(), sel.left() + sel.width(), sel.top() + sel.height());
        return win;
    }
    using WindowTest::Opened;
};

bool SameOutside(DibHandle a, DibHandle b, QRect r)
{
    return retouch_test::SameOutside(a, b, r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
}

} // namespace

TEST_F(Tools, TurningTheWholePictureSwapsItsSidesAndUndoReturnsIt)
{
    auto win = Opened(640, 480);
    const DibHandle before = KAVREL(PicIO_DibCopy)(win->CrntDib);
    struct Case {
        void (fomRetouch::*command)();
        int32_t fromX, fromY; // the old pixel that lands on the new (0, 0)
    };
    // A left turn brings the right column to the top, so (639, 0) becomes the new corner; a right
    // turn brings up the left column read from the bottom, so (0, 479) does.
    const Case cases[] = {{&fomRetouch::mnuToolRotationL_Click, 639, 0}, {&fomRetouch::mnuToolRotationR_Click, 0, 479}};
    for (const Case& c : cases) {
        (win.get()->*c.command)();
        EXPECT_EQ(DibWidth(win->CrntDib), 480);
        EXPECT_EQ(DibHeight(win->CrntDib), 640);
        EXPECT_EQ(win->DibInfo.biWidth, 480);
        EXPECT_TRUE(win->EditFlg);
        EXPECT_EQ(std::memcmp(PixelAt(win->CrntDib, 0, 0), PixelAt(before, c.fromX, c.fromY), 3), 0);
        EXPECT_TRUE(SameDib(win->UndoDib, before));
        // Undo also sets up the next case, whose expected source pixel holds only for the 640 x
        // 480 picture.
        win->mnuEditUndo_Click();
        EXPECT_TRUE(SameDib(win->CrntDib, before));
        EXPECT_EQ(win->DibInfo.biWidth, 640);
    }
    KAVREL(PicIO_DibFree)(before);
}

TEST_F(Tools, TurningASelectionTurnsItsContentInItsOwnPlaceAndSize)
{
    const QRect sel(100, 50, 200, 100);
    auto win = Opened(640, 480, sel);
    const DibHandle before = KAVREL(PicIO_DibCopy)(win->CrntDib);
    win->mnuToolRotationR_Click();
    EXPECT_EQ(DibWidth(win->CrntDib), 640);
    EXPECT_EQ(DibHeight(win->CrntDib), 480);
    EXPECT_TRUE(win->SelFlg);
    EXPECT_TRUE(SameOutside(win->CrntDib, before, sel));
    // The content: the cut turned right and scaled back to 200 x 100.
    const DibHandle area = Cut(before, 100, 50, 200, 100);
    const DibHandle rot = KAVREL(PictureRotationDib)(area, 3);
    // The first argument is the destination: the 100 x 200 turned picture is scaled over the cut,
    // so area then holds the expected content.
    KAVREL(DibStrech)(area, rot);
    const DibHandle now = Cut(win->CrntDib, 100, 50, 200, 100);
    EXPECT_TRUE(SameDib(now, area));
    for (DibHandle d : {before, area, rot, now}) KAVREL(PicIO_DibFree)(d);
}

TEST_F(Tools, MirroringSwapsTheWorkAreasOuterColumnsOrRows)
{
    const QRect sel(10, 20, 30, 15);
    for (int direction : {0, 1}) {
        SCOPED_TRACE(direction);
        auto win = Opened(64, 48, sel);
        const DibHandle before = KAVREL(PicIO_DibCopy)(win->CrntDib);
        if (direction == 0) win->mnuToolReverceH_Click();
        else win->mnuToolReverceV_Click();
        EXPECT_TRUE(SameOutside(win->CrntDib, before, sel));
        // Selected columns run from 10 to 39 and rows from 20 to 34. Fifteen steps cover the full
        // height for direction 0 but only the left half of the 30 columns for direction 1.
        for (int32_t i = 0; i < 15; ++i) {
            if (direction == 0) {
                EXPECT_EQ(std::memcmp(PixelAt(win->CrntDib, 10, 20 + i), PixelAt(before, 39, 20 + i), 3), 0);
                EXPECT_EQ(std::memcmp(PixelAt(win->CrntDib, 39, 20 + i), PixelAt(before, 10, 20 + i), 3), 0);
            } else {
                EXPECT_EQ(std::memcmp(PixelAt(win->CrntDib, 10 + i, 20), PixelAt(before, 10 + i, 34), 3), 0);
                EXPECT_EQ(std::memcmp(PixelAt(win->CrntDib, 10 + i, 34), PixelAt(before, 10 + i, 20), 3), 0);
            }
        }
        EXPECT_TRUE(win->EditFlg);
        EXPECT_TRUE(SameDib(win->UndoDib, before));
        KAVREL(PicIO_DibFree)(before);
    }
}

TEST_F(Tools, TrimNeedsASelectionAndLeavesNone)
{
    auto win = Opened(64, 48);
    SetUndoApart(*win);
    {
        const ModelState before(*win);
        win->mnuToolTrim_Click();
        EXPECT_TRUE(before.Holds(*win)) << "no undo step without a selection";
    }

    // The edges 5 to 25 and 6 to 16 are exclusive at the far end, which gives the 20 x 10 cut
    // compared below.
    Select(*win, 5, 6, 25, 16);
    const DibHandle part = Cut(win->CrntDib, 5, 6, 20, 10);
    win->mnuToolTrim_Click();
    EXPECT_TRUE(SameDib(win->CrntDib, part));
    EXPECT_EQ(win->DibInfo.biWidth, 20);
    EXPECT_FALSE(win->SelFlg);
    EXPECT_TRUE(win->EditFlg);
    win->mnuEditUndo_Click();
    EXPECT_EQ(DibWidth(win->CrntDib), 64);
    KAVREL(PicIO_DibFree)(part);
}

TEST_F(Tools, ACommandThatCannotMakeItsPictureChangesNothingAndSaysSo)
{
    struct Case {
        void (fomRetouch::*command)();
        const char* text;
    };
    const Case cases[] = {
        {&fomRetouch::mnuToolRotationL_Click, "左90°回転に失敗しました。"},
        {&fomRetouch::mnuToolRotationR_Click, "右90°回転に失敗しました。"},
        {&fomRetouch::mnuToolReverceH_Click, "左右反転に失敗しました。"},
        {&fomRetouch::mnuToolReverceV_Click, "上下反転に失敗しました。"},
        {&fomRetouch::mnuToolTrim_Click, "トリミングに失敗しました。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh box for each command lets the call count below be exactly one per case.
        platform::ScriptedMessageBox local;
        platform::SetMessageBoxService(&local);
        auto win = Opened(64, 48);
        SetUndoApart(*win);
        Select(*win, 10, 5, 50, 25);
        const ModelState before(*win);
        // The selection's content cannot be cut out.
        win->NewPicture = [](int32_t, int32_t) -> DibHandle { return 0; };
        (win.get()->*c.command)();
        EXPECT_TRUE(before.Holds(*win));
        EXPECT_TRUE(win->SelFlg);
        ASSERT_EQ(local.Calls().size(), 1u);
        EXPECT_EQ(local.Calls()[0].text, c.text);
        EXPECT_EQ(local.Calls()[0].style, platform::vbCritical);
        EXPECT_EQ(local.Calls()[0].title, "Retouch");
        // A null override cursor shows that the failure path leaves no wait cursor behind.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        // The fixture's box goes back in before local is destroyed at the end of this pass;
        // otherwise the service would point to a dead object.
        platform::SetMessageBoxService(&boxes);
    }
}

TEST_F(Tools, CommandsWithoutAPictureDoNothing)
{
    fomRetouch win;
    ASSERT_TRUE(win.Form_Load(""));
    for (auto command : {&fomRetouch::mnuToolRotationL_Click, &fomRetouch::mnuToolRotationR_Click,
                         &fomRetouch::mnuToolReverceH_Click, &fomRetouch::mnuToolReverceV_Click,
                         &fomRetouch::mnuToolTrim_Click, &fomRetouch::mnuEditCopy_Click, &fomRetouch::mnuEditCut_Click}) {
        (win.*command)();
        EXPECT_EQ(win.CrntDib, 0u);
        EXPECT_EQ(win.UndoDib, 0u);
        EXPECT_FALSE(win.EditFlg);
    }
    // Having no picture is not treated as a failure, so no message may appear.
    EXPECT_TRUE(boxes.Calls().empty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}
