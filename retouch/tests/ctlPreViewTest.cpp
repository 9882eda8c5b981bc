#include "ctlPreView.h"

#include "PictureBox.h"
#include "FilterDialogTestSupport.h"
#include "FormShots.h"
#include "RatioChild.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

#include <functional>

using namespace retouch_testing;

namespace {

class PreView : public ::testing::Test {
protected:
    static void SetUpTestSuite() { BindLibrary(); }

    // A control whose preview area (the panel's inside) is pw × ph.
    void Panel(int pw, int ph)
    {
        ctl.resize(pw + 2 * ctl.frameWidth(), ph + 2 * ctl.frameWidth());
    }

    void Mouse(QEvent::Type type, int x, int y, Qt::MouseButton button, Qt::MouseButtons held)
    {
        QMouseEvent e(type, QPointF(x, y), ctl.picPicture->mapToGlobal(QPointF(x, y)), button, held, Qt::NoModifier);
        QApplication::sendEvent(ctl.picPicture, &e);
    }

    // What the box shows at (x, y), as {r, g, b}.
    std::array<uint8_t, 3> Shown(int x, int y) { return Pixel(ctl.picPicture->Image(), x, y); }

    ctlPreView ctl;
    int renders = 0;
    // The host's filter: brightness +50, as the tone dialogs do it.
    std::function<void(DibHandle, DibHandle)> host = [](DibHandle d, DibHandle s) { RetouchDib(d, s, BrightnessParam(50)); };

    void SetUp() override
    {
        ctl.show();
        QObject::connect(&ctl, &ctlPreView::SetPicture, [this](DibHandle d, DibHandle s) {
            ++renders;
            host(d, s);
        });
    }
};

struct LayoutCase {
    int w, h, pw, ph, zm;
    QRect box;     // the preview box in the panel
    QPoint origin; // the crop's top-left corner in the picture
};

TEST_F(PreView, LaysThePreviewOutByMode)
{
    const LayoutCase cases[] = {
        // One to one: a crop of the panel's size, centred in the picture.
        {1000, 500, 300, 200, 1, {0, 0, 300, 200}, {350, 150}},
        // Halves go to the even neighbour: 2.5 → 2, 3.5 → 4.
        {305, 100, 300, 200, 1, {0, 50, 300, 100}, {2, 0}},
        {307, 100, 300, 200, 1, {0, 50, 300, 100}, {4, 0}},
        // A picture smaller than the panel is shown whole at its own size, centred.
        {40, 30, 300, 200, 1, {130, 85, 40, 30}, {0, 0}},
        // Fitted: a small picture is enlarged to the panel; a thin one keeps one row.
        {10, 10, 132, 100, 0, {16, 0, 100, 100}, {0, 0}},
        {2000, 1, 132, 100, 0, {0, 50, 132, 1}, {0, 0}},
        {600, 400, 132, 100, 0, {0, 6, 132, 88}, {0, 0}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " in " << c.pw << "x" << c.ph << " mode " << c.zm);
        Panel(c.pw, c.ph);
        Dib pic(Ramp(c.w, c.h));
        renders = 0;
        ctl.Picture(pic.h, c.zm);
        EXPECT_EQ(renders, 1);
        EXPECT_EQ(ctl.picPanel->size(), QSize(c.pw, c.ph));
        EXPECT_EQ(ctl.picPicture->geometry(), c.box);
        EXPECT_EQ(QPoint(ctl.CropX(), ctl.CropY()), c.origin);
        EXPECT_EQ(reinterpret_cast<const BitmapInfoHeader*>(ctl.CropBuffer())->biWidth, c.box.width());
    }
}

TEST_F(PreView, ShowsTheHostsRenderOfTheUnfilteredView)
{
    Panel(300, 200);
    Dib pic(Ramp(1000, 500));
    ctl.Picture(pic.h, 1);
    // The crop starts at (350, 150): red 350 mod 256, green 150, brightened by 50.
    EXPECT_EQ(Pixel(ctl.CropBuffer(), 0, 0), (std::array<uint8_t, 3>{94, 150, 244}));
    EXPECT_EQ(Shown(0, 0), (std::array<uint8_t, 3>{144, 200, 255}));
    // A host that does nothing leaves the unfiltered view on display.
    host = [](DibHandle, DibHandle) {};
    ctl.RequestPicture();
    EXPECT_EQ(Shown(0, 0), (std::array<uint8_t, 3>{94, 150, 244}));
}

TEST_F(PreView, DragPansTheCropWithoutFilteringAndRendersOnceOnRelease)
{
    Panel(300, 200);
    Dib pic(Ramp(1000, 500));
    ctl.Picture(pic.h, 1);
    const DibHandle crop = ctl.CropBuffer(), display = ctl.DisplayBuffer();
    renders = 0;

    Mouse(QEvent::MouseButtonPress, 50, 40, Qt::LeftButton, Qt::LeftButton);
    // Pressing shows the picture as it is.
    EXPECT_EQ(Shown(50, 40), Pixel(pic.h, 400, 190));
    EXPECT_EQ(ctl.picPicture->cursor().shape(), Qt::ClosedHandCursor);
    Mouse(QEvent::MouseMove, 60, 40, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(QPoint(ctl.CropX(), ctl.CropY()), QPoint(340, 150));
    EXPECT_EQ(Shown(60, 40), Pixel(pic.h, 400, 190)); // the picture follows the mouse
    Mouse(QEvent::MouseMove, 70, 45, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(renders, 0);
    Mouse(QEvent::MouseButtonRelease, 75, 45, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(renders, 1);
    EXPECT_EQ(QPoint(ctl.CropX(), ctl.CropY()), QPoint(325, 145));
    EXPECT_EQ(ctl.picPicture->cursor().shape(), Qt::OpenHandCursor);
    auto shown = Pixel(pic.h, 325, 145);
    for (auto& v : shown) v = uint8_t(std::min(255, v + 50));
    EXPECT_EQ(Shown(0, 0), shown);
    // The buffers made with the layout serve every render.
    EXPECT_EQ(ctl.CropBuffer(), crop);
    EXPECT_EQ(ctl.DisplayBuffer(), display);
}

TEST_F(PreView, DraggingStopsAtTheEdgesAndMovesOnlyWithTheLeftButton)
{
    Panel(300, 200);
    Dib pic(Ramp(1000, 500));
    ctl.Picture(pic.h, 1);
    const auto drag = [this](QPoint from, QPoint to, Qt::MouseButton button) {
        Mouse(QEvent::MouseButtonPress, from.x(), from.y(), button, button);
        Mouse(QEvent::MouseMove, to.x(), to.y(), Qt::NoButton, button);
        Mouse(QEvent::MouseButtonRelease, to.x(), to.y(), button, Qt::NoButton);
    };
    renders = 0;
    for (int i = 0; i < 3; ++i) drag({290, 190}, {0, 0}, Qt::LeftButton);
    EXPECT_EQ(QPoint(ctl.CropX(), ctl.CropY()), QPoint(700, 300));
    for (int i = 0; i < 3; ++i) drag({0, 0}, {290, 190}, Qt::LeftButton);
    EXPECT_EQ(QPoint(ctl.CropX(), ctl.CropY()), QPoint(0, 0));
    EXPECT_EQ(renders, 6);
    // A move with no button held does nothing.
    Mouse(QEvent::MouseMove, 100, 100, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(QPoint(ctl.CropX(), ctl.CropY()), QPoint(0, 0));

    // The right button shows the unfiltered view too, but the crop stays where it is.
    drag({0, 0}, {150, 150}, Qt::RightButton);
    EXPECT_EQ(QPoint(ctl.CropX(), ctl.CropY()), QPoint(0, 0));
    EXPECT_EQ(renders, 7);
}

TEST_F(PreView, SmallPictureAndFittedModeDoNotPan)
{
    Panel(300, 200);
    Dib pic(Ramp(40, 30));
    for (int zm : {1, 0}) {
        ctl.Picture(pic.h, zm);
        renders = 0;
        Mouse(QEvent::MouseButtonPress, 5, 5, Qt::LeftButton, Qt::LeftButton);
        Mouse(QEvent::MouseMove, 30, 20, Qt::NoButton, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, 30, 20, Qt::LeftButton, Qt::NoButton);
        EXPECT_EQ(QPoint(ctl.CropX(), ctl.CropY()), QPoint(0, 0));
        // Only the one-to-one mode renders on release; the fitted mode ignores the mouse.
        EXPECT_EQ(renders, zm == 1 ? 1 : 0);
    }
}

TEST_F(PreView, NothingBeforeThePictureAndANewPictureReplacesEverything)
{
    Panel(120, 100);
    ctl.RequestPicture();
    EXPECT_EQ(renders, 0);
    Dib a(Ramp(500, 500)), b(Ramp(60, 50));
    ctl.Picture(a.h, 1);
    ctl.Picture(b.h, 0);
    EXPECT_EQ(ctl.Mode(), 0);
    EXPECT_EQ(ctl.picPicture->geometry(), QRect(0, 0, 120, 100));
    // The host's picture stays the host's: freeing it leaves the control's copy intact.
    { Dib gone(Ramp(80, 80)); ctl.Picture(gone.h, 1); }
    renders = 0;
    ctl.RequestPicture();
    EXPECT_EQ(renders, 1);
    EXPECT_EQ(Shown(20, 10), (std::array<uint8_t, 3>{50 + 20, 50 + 10, 50 + 30}));
    // Resizing the control stretches the panel and leaves the preview as it was.
    ctl.resize(400, 400);
    EXPECT_EQ(ctl.picPanel->width(), 400 - 2 * ctl.frameWidth());
    EXPECT_EQ(ctl.picPicture->geometry(), QRect(20, 10, 80, 80));
    ctl.FreePreView();
    ctl.RequestPicture();
    EXPECT_EQ(renders, 1);
}

} // namespace

// On a screen of ratio 2 (run in a child process started at that ratio) the fitted preview is
// resampled to the device pixels of its place and the host filters those; the layout stays in
// the control's pixels. The one-to-one preview keeps one picture pixel to one of the control's.
TEST_F(PreView, AtRatioTwoTheFittedPreviewHoldsTheDevicePixels)
{
    if (!testsupport::InRatioChild({QStringLiteral("QT_SCALE_FACTOR=2")})) return;
    ASSERT_EQ(ctl.picPicture->devicePixelRatioF(), 2.0);
    Panel(132, 100);
    Dib pic(Ramp(600, 400));
    renders = 0;
    ctl.Picture(pic.h, 0);
    EXPECT_EQ(renders, 1);
    EXPECT_EQ(ctl.picPicture->geometry(), QRect(0, 6, 132, 88)) << "laid out as at a ratio of 1";
    const auto* crop = reinterpret_cast<const BitmapInfoHeader*>(ctl.CropBuffer());
    EXPECT_EQ(QSize(crop->biWidth, crop->biHeight), QSize(264, 176));
    // The box shows the host's render pixel for pixel: its image carries the ratio.
    const QImage shown = ctl.picPicture->Image();
    EXPECT_EQ(shown.size(), QSize(264, 176));
    EXPECT_EQ(shown.devicePixelRatio(), 2.0);
    for (const QPoint p : {QPoint(0, 0), QPoint(1, 0), QPoint(131, 87), QPoint(263, 175)})
        EXPECT_EQ(Pixel(shown, p.x(), p.y()), Pixel(ctl.DisplayBuffer(), p.x(), p.y())) << p.x() << "," << p.y();
    // Finer than the control's pixels: neighbouring device pixels differ along the ramp.
    EXPECT_NE(Pixel(shown, 0, 10), Pixel(shown, 1, 10));
    const QImage grabbed = ctl.grab().toImage();
    EXPECT_EQ(grabbed.devicePixelRatio(), 2.0);
    grabbed.save(FormShotPath("ctlPreView-ratio2"));

    // One to one: the crop is the panel's size in picture pixels, as at a ratio of 1.
    Panel(300, 200);
    Dib big(Ramp(1000, 500));
    ctl.Picture(big.h, 1);
    EXPECT_EQ(ctl.picPicture->geometry(), QRect(0, 0, 300, 200));
    EXPECT_EQ(reinterpret_cast<const BitmapInfoHeader*>(ctl.CropBuffer())->biWidth, 300);
    EXPECT_EQ(Pixel(ctl.CropBuffer(), 0, 0), (std::array<uint8_t, 3>{94, 150, 244}));
}
