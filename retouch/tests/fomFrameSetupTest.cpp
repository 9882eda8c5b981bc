/*
 * Opens the frame settings dialog, works its widgets from a script and checks the mode, width and
 * colour it hands back. Run registers the script, opens the dialog and returns its result code;
 * each script ends by closing the dialog, so that View can return. The three integers go in as the
 * starting values and are read again afterwards. Filter requests land in the log and message boxes
 * in a scripted service, so a test can tell what was asked for without a user present.
 */
#include "PictureBox.h"
#include "FilterDialogTestSupport.h"
#include "SystemServices.h"
#include "fomColorPalet.h"
#include "fomFrameSetup.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

using namespace retouch_testing;

namespace {

// Members are rebuilt for each test, so the log and the list of boxes start empty and no dialog
// state is carried over.
class FrameSetup : public ::testing::Test {
protected:
    // GoogleTest runs this before it builds the first fixture, so the library is bound before the
    // member picture and dialog are constructed. SetUp would come too late, after the members.
    static void SetUpTestSuite() { BindLibrary(); }
    // The old service is kept and put back in TearDown because boxes dies with the fixture and
    // must not stay installed.
    void SetUp() override { previous = platform::SetMessageBoxService(&boxes); }
    void TearDown() override { platform::SetMessageBoxService(previous); }

    int32_t Run(DibHandle dib, int32_t& fm, int32_t& fw, int32_t& fc, const std::function<void()>& script)
    {
        // Neither 0 (OK) nor -1 (cancel), so a View that leaves the result unset fails the tests
        // that check it.
        int32_t res = 5;
        // Registered first, because View does not return until the dialog has closed.
        When(f, script);
        f.View(dib, fm, fw, fc, res);
        return res;
    }

    // What the panel shows at (x, y) of its inside: the picture box where it covers the point,
    // else the panel's background.
    std::array<uint8_t, 3> Shown(int x, int y)
    {
        // The box can start away from the panel's corner: with the box at (16, 16), point (40, 30)
        // reads image pixel (24, 14).
        const QRect box = f.picPicture->geometry();
        if (box.contains(x, y)) return Pixel(f.picPicture->Image(), x - box.x(), y - box.y());
        return Pixel(f.picPanel->Image(), x, y);
    }

    // Larger than the 133 x 133 panel both ways, so the excerpt has picture to show up to its far
    // edges.
    Dib pic{Ramp(300, 200)};
    fomFrameSetup f;
    platform::ScriptedMessageBox boxes;
    platform::MessageBoxService* previous = nullptr;
    FilterLog log;
};

TEST_F(FrameSetup, DefaultsShowTheCornerInsideAWhiteBand)
{
    // Mode -1 is a frame outside the picture; 0 and above is a frame inside it, and the number is
    // the style.
    int32_t fm = -1, fw = 16, fc = 0xFFFFFF;
    const int32_t res = Run(pic.h, fm, fw, fc, [&] {
        EXPECT_TRUE(f.optMode[0]->isChecked());
        EXPECT_TRUE(f.optType[0]->isChecked());
        for (QRadioButton* t : f.optType) EXPECT_FALSE(t->isEnabled());
        EXPECT_EQ(f.txtFrameWidth->text(), QStringLiteral("16"));
        EXPECT_EQ(f.txtFrameColor->text(), QStringLiteral("#FFFFFF"));
        EXPECT_EQ(f.picPanel->size(), QSize(133, 133));
        EXPECT_EQ(f.picPicture->geometry(), QRect(16, 16, 133, 133));
        // Columns 15 and 16 are the two sides of the edge: the last of the band and the first of
        // the picture.
        EXPECT_EQ(Shown(15, 40), (std::array<uint8_t, 3>{255, 255, 255}));
        EXPECT_EQ(Shown(16, 16), Pixel(pic.h, 0, 0));
        EXPECT_EQ(Shown(40, 30), Pixel(pic.h, 24, 14));
        EXPECT_TRUE(log.calls.empty()); // an outside frame is the tool's own canvas
        f.cmdExit->click();
    });
    EXPECT_EQ(res, 0);
    // Style 0 is ticked though disabled; it must not replace -1 in the result.
    EXPECT_EQ(fm, -1);
}

TEST_F(FrameSetup, BevelOpensInsideWithTheColourOff)
{
    int32_t fm = 2, fw = 10, fc = 0xFFFFFF;
    const int32_t res = Run(pic.h, fm, fw, fc, [&] {
        EXPECT_TRUE(f.optMode[1]->isChecked());
        EXPECT_TRUE(f.optType[2]->isChecked());
        EXPECT_FALSE(f.txtFrameColor->isEnabled());
        EXPECT_FALSE(f.cmdFrameColor->isEnabled());
        // The excerpt is the panel and one frame width more; its top band is raised by 128.
        EXPECT_EQ(log.calls, (std::vector<RetouchParam>{{18, 2, 10, 0xFFFFFF}}));
        // 133 + 10 = 143: the extra 10 pixels keep the right and bottom bands of the bevel out of
        // the visible part.
        EXPECT_EQ(f.picPicture->geometry(), QRect(0, 0, 143, 143));
        const auto at = Pixel(pic.h, 40, 2);
        // The sum stops at 255; a byte of 200 gives 255, not the 72 it would wrap to.
        EXPECT_EQ(Shown(40, 2), (std::array<uint8_t, 3>{uint8_t(std::min(255, at[0] + 128)),
                                                        uint8_t(std::min(255, at[1] + 128)),
                                                        uint8_t(std::min(255, at[2] + 128))}));
        // More than 10 pixels from each edge of the excerpt, so the bevel leaves it alone.
        EXPECT_EQ(Shown(60, 60), Pixel(pic.h, 60, 60));
        // Outside and back: the colour stays off, it follows only the styles.
        Click(f.optMode[0]);
        EXPECT_FALSE(f.txtFrameColor->isEnabled());
        Click(f.optMode[1]);
        f.cmdExit->click();
    });
    EXPECT_EQ(res, 0);
    EXPECT_EQ(fm, 2);
}

TEST_F(FrameSetup, PlaceAndStyleMakeTheMode)
{
    int32_t fm = -1, fw = 16, fc = 0xFFFFFF;
    Run(pic.h, fm, fw, fc, [&] {
        Click(f.optMode[1]);
        for (QRadioButton* t : f.optType) EXPECT_TRUE(t->isEnabled());
        Click(f.optType[1]);
        // After the first number come style, width and colour.
        EXPECT_EQ(log.calls.back(), (RetouchParam{18, 1, 16, 0xFFFFFF}));
        // Going outside and back must not lose the style: OK still returns 1.
        Click(f.optMode[0]);
        Click(f.optMode[1]);
        f.cmdExit->click();
    });
    EXPECT_EQ(fm, 1);
}

TEST_F(FrameSetup, ColourAndWidthTexts)
{
    int32_t fm = 0, fw = 16, fc = 0xFFFFFF;
    Run(pic.h, fm, fw, fc, [&] {
        Type(f.txtFrameColor, "#FF0000");
        // The text is red, green, blue, but the number holds red in its lowest byte, so #FF0000
        // becomes 0x0000FF.
        EXPECT_EQ(log.calls.back(), (RetouchParam{18, 0, 16, 0x0000FF}));
        const size_t n = log.calls.size();
        // No hash sign, one digit short and a digit that is not hexadecimal: none of them may
        // start a filter request.
        for (const char* bad : {"FF0000", "#FF000", "#FF00G0"}) Type(f.txtFrameColor, bad);
        EXPECT_EQ(log.calls.size(), n);
        Type(f.txtFrameWidth, "8");
        Type(f.txtFrameWidth, "x");
        EXPECT_EQ(log.calls.back(), (RetouchParam{18, 0, 8, 0x0000FF}));
        Type(f.txtFrameWidth, "1234"); // three characters at most
        EXPECT_EQ(f.txtFrameWidth->text(), QStringLiteral("123"));
        // The last usable number counts: OK with "x" in the box still returns 123.
        Type(f.txtFrameWidth, "x");
        f.cmdExit->click();
    });
    EXPECT_EQ(fc, 0x0000FF);
    EXPECT_EQ(fw, 123);
}

TEST_F(FrameSetup, ColourChooser)
{
    int32_t fm = -1, fw = 16, fc = 0x00FF00;
    Run(pic.h, fm, fw, fc, [&] {
        // Set up before the click, since the click opens the chooser and comes back after it has
        // closed.
        formtest::OnModal(
            [](QWidget* w) {
                auto* p = static_cast<fomColorPalet*>(w);
                EXPECT_EQ(p->txtRGB[1]->text(), QStringLiteral("255"));
                // 16 is 0x10, so green 0x00FF00 becomes #10FF00 as text and 0x00FF10 as a number.
                p->txtRGB[0]->setText(QStringLiteral("16"));
                p->cmdOK->click();
            },
            &f);
        f.cmdFrameColor->click();
        EXPECT_EQ(f.txtFrameColor->text(), QStringLiteral("#10FF00"));
        EXPECT_EQ(f.picPanel->BackColor(), 0x00FF10);
        f.cmdExit->click();
    });
    EXPECT_EQ(fc, 0x00FF10);
}

TEST_F(FrameSetup, ArrowKeysStepTheWidthWithin0To16383)
{
    // Five digits are shown here, so the limit of three characters holds for typing and not for
    // values set by the program.
    int32_t fm = 1, fw = 16383, fc = 0;
    Run(pic.h, fm, fw, fc, [&] {
        QTest::keyClick(f.txtFrameWidth, Qt::Key_Up);
        EXPECT_EQ(f.txtFrameWidth->text(), QStringLiteral("16383"));
        QTest::keyClick(f.txtFrameWidth, Qt::Key_Down);
        EXPECT_EQ(f.txtFrameWidth->text(), QStringLiteral("16382"));
        Type(f.txtFrameWidth, "0");
        QTest::keyClick(f.txtFrameWidth, Qt::Key_Down);
        EXPECT_EQ(f.txtFrameWidth->text(), QStringLiteral("0"));
        QTest::keyClick(f.txtFrameWidth, Qt::Key_Up);
        f.cmdExit->click();
    });
    EXPECT_EQ(fw, 1);
}

TEST_F(FrameSetup, OutsideWidthMustKeepTheCanvasWithin32767)
{
    // The height is already at the limit, so an outside width of 1 gives 32767 + 2 = 32769 and is
    // refused, while 0 fits.
    Dib tall(Ramp(2, 32767));
    struct Case {
        int32_t fm;
        const char* width;
        bool accepted;
    };
    const Case cases[] = {
        {-1, "1", false}, {-1, "0", true}, {-1, "-1", false}, {0, "-5", true}, {0, "0", true}, {3, "999", true},
        // Twice a width of 10^9 passes 32 bits: still refused, never wrapped round.
        {-1, "1e9", false}, {2, "1e9", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        int32_t fm = c.fm, fw = 16, fc = 0;
        // The boxes of earlier cases stay in the list, so each case counts from here.
        const size_t before = boxes.Calls().size();
        const int32_t res = Run(tall.h, fm, fw, fc, [&] {
            Type(f.txtFrameWidth, c.width);
            f.cmdExit->click();
            // A refused OK leaves the dialog open, and the script must then cancel it or View
            // would not return.
            if (f.isVisible()) f.cmdCancel->click();
        });
        EXPECT_EQ(res, c.accepted ? 0 : -1);
        EXPECT_EQ(boxes.Calls().size(), before + (c.accepted ? 0 : 1));
        if (!c.accepted) {
            EXPECT_EQ(boxes.Calls().back().text, "太さの値が不正です。");
            EXPECT_EQ(boxes.Calls().back().style, platform::vbExclamation);
            EXPECT_EQ(boxes.Calls().back().title, "Retouch");
        }
    }
}

TEST_F(FrameSetup, OutsideWidthAsWideAsThePanelShowsOnlyTheColour)
{
    // The panel shows columns 0 to 132, so a box starting at 133 is just out of sight and 132
    // leaves one pixel of it.
    int32_t fm = -1, fw = 133, fc = 0x0000FF;
    Run(pic.h, fm, fw, fc, [&] {
        EXPECT_EQ(f.picPicture->pos(), QPoint(133, 133));
        EXPECT_EQ(Shown(130, 130), (std::array<uint8_t, 3>{255, 0, 0}));
        Type(f.txtFrameWidth, "132");
        EXPECT_EQ(f.picPicture->pos(), QPoint(132, 132));
        f.cmdCancel->click();
    });
}

} // namespace
