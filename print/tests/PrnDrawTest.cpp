// The drawing operations on a recording printer (device pixels as the unit unless a case says
// otherwise) and on a preview box.
#include "PrintTestSupport.h"
#include "PrnPreviewBox.h"
#include "modPrinterLib.h"

#include <QGuiApplication>
#include <QPen>
#include <QProcess>

#include <optional>

using namespace print_test;

namespace {

// A printer whose printable width is 190 mm on A4 (10 mm margins left and right).
ScriptedPrinter Printer190()
{
    ScriptedPrinter p = OfficePrinter();
    p.MarginLeft = p.MarginRight = 10;
    return p;
}

class Draw : public ::testing::Test {
protected:
    Draw() : printers_({Printer190()})
    {
        EXPECT_EQ(PrnStartJob("Office"), 0);
        PrnSetScaleMode(3);
        printers_.Backend().Calls.clear();
    }
    std::vector<PrinterCall> Calls(const std::string& what) const { return printers_.CallsOf(what); }
    ScriptedPrinters printers_;
    PictureBox work_;
};

} // namespace

TEST_F(Draw, FarEdgeTextCountsFromThePrintableWidth)
{
    PrnSetScaleMode(6);
    const float width = PrnGetPrintWidth();
    ASSERT_NEAR(width, 190, 0.4); // Qt keeps margins in whole points
    PrnDrawText(-20, 10, 15, 20, "A", 0, 0);
    EXPECT_NEAR(PrnProps().CurrentX, width - 20, 1e-3);

    // The same on a preview of that printer.
    PrnPreviewBox box;
    box.Move(0, 0, 210, 297);
    ASSERT_EQ(PrnStartPreview(box, 2, "Office"), 0);
    PrnSetScaleMode(6);
    PrnDrawText(-20, 10, 15, 20, "A", 0, 0);
    EXPECT_NEAR(PrnProps().CurrentX, PrnGetPrintWidth() - 20, 1e-3);
    EXPECT_NEAR(PrnProps().CurrentX, 170, 0.4);
}

TEST_F(Draw, DefaultAnchorsComeFromTheLastSetting)
{
    PrnDrawText(100, 100, 2000, 300, "Anchor", 2, 2);
    const PrinterCall right = Calls("text").back();
    PrnSetTextAnchor(2, 2);
    PrnDrawText(100, 100, 2000, 300, "Anchor", -1, -1);
    const PrinterCall byDefault = Calls("text").back();
    EXPECT_DOUBLE_EQ(byDefault.X, right.X);
    EXPECT_DOUBLE_EQ(byDefault.Y, right.Y);
    EXPECT_GT(right.X, 100 + 1000);

    PrnResetDrawing();
    PrnDrawText(100, 100, 2000, 300, "Anchor", -1, -1);
    EXPECT_NEAR(PrnProps().CurrentX, 100, 1e-6);
    EXPECT_NEAR(PrnProps().CurrentY, 100, 1e-6);
}

TEST_F(Draw, EachLineIsAnchoredOnItsOwn)
{
    PrnDrawText(0, 0, 3000, 1000, "ab\r\nlonger line", 1, 0);
    std::vector<PrinterCall> lines = Calls("text");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].Text, "ab");
    EXPECT_EQ(lines[1].Text, "longer line");
    EXPECT_GT(lines[0].X, lines[1].X);
    EXPECT_GT(lines[1].Y, lines[0].Y);

    printers_.Backend().Calls.clear();
    PrnDrawText(0, 0, 3000, 1000, "ab\r\nlonger line", 0, 0);
    lines = Calls("text");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_DOUBLE_EQ(lines[0].X, lines[1].X);
}

TEST_F(Draw, VerticalAnchorMovesTheWholeBlock)
{
    PrnDrawText(0, 0, 3000, 1000, "top", 0, 0);
    const double top = Calls("text").back().Y;
    PrnDrawText(0, 0, 3000, 1000, "bottom", 0, 2);
    const double bottom = Calls("text").back().Y;
    PrnDrawText(0, 0, 3000, 1000, "middle", 0, 1);
    const double middle = Calls("text").back().Y;
    EXPECT_GT(bottom, top + 500);
    EXPECT_NEAR(middle - top, (bottom - top) / 2, 1);
}

TEST_F(Draw, ABoxTooSmallForTextDrawsNothing)
{
    PrnDrawText(0, 0, 0.5f, 1000, "W", 0, 0);
    PrnDrawText(0, 0, 3000, 0.5f, "W", 0, 0);
    EXPECT_TRUE(Calls("text").empty());
}

TEST_F(Draw, PicturesGoInTilesOf481)
{
    struct Case {
        int width;
        std::vector<int> tiles;
        std::vector<double> starts;
    };
    const Case cases[] = {
        // Tiles start every 480 source columns while a column is left: the 1-pixel tile of a
        // 481-pixel picture lies inside the first, as the last of 961 lies inside the second.
        {481, {481, 1}, {0, 480}},
        {482, {481, 2}, {0, 480}},
        {480, {480}, {0}},
        {961, {481, 481, 1}, {0, 480, 960}},
    };
    for (const Case& c : cases) {
        printers_.Backend().Calls.clear();
        Dib pic(Plain(c.width, 10));
        PrnDrawPicture(pic.h, work_, 0, 0, static_cast<float>(c.width), 10);
        const std::vector<PrinterCall> images = Calls("image");
        ASSERT_EQ(images.size(), c.tiles.size()) << c.width;
        for (size_t i = 0; i < images.size(); ++i) {
            EXPECT_EQ(images[i].ImageWidth, c.tiles[i]) << c.width;
            EXPECT_EQ(images[i].ImageHeight, 10);
            EXPECT_DOUBLE_EQ(images[i].X, c.starts[i]) << c.width;
            EXPECT_DOUBLE_EQ(images[i].W, c.tiles[i]) << c.width;
        }
    }
    EXPECT_TRUE(work_.Picture().isNull()); // the work box is left empty
}

TEST_F(Draw, APictureUnderOneDevicePixelDrawsNothing)
{
    Dib pic(Plain(500, 500));
    PrnDrawPicture(pic.h, work_, 0, 0, 300, 0.9f);
    PrnDrawPicture(pic.h, work_, 0, 0, 0.9f, 300);
    EXPECT_TRUE(Calls("image").empty());
}

TEST_F(Draw, NonPositiveFramesDrawNoPicture)
{
    Dib pic(Plain(40, 20));
    const float sizes[][2] = {{0, 100}, {100, 0}, {-50, 100}, {100, -5}};
    for (const auto& s : sizes) {
        PrnDrawPictureFit(pic.h, work_, 10, 10, s[0], s[1]);
        PrnDrawPicture(pic.h, work_, 10, 10, s[0], s[1]);
    }
    EXPECT_TRUE(Calls("image").empty());
}

TEST_F(Draw, FittedPicturesKeepTheirProportionsAndAlignment)
{
    struct Case {
        int pw, ph;
        int16_t alignH, alignV;
        double x, y, w, h;
    };
    const Case cases[] = {
        {400, 200, 0, 1, 1000, 2025, 100, 50}, {400, 200, 0, 2, 1000, 2050, 100, 50},
        {400, 200, 0, 0, 1000, 2000, 100, 50}, {200, 400, 2, 0, 1050, 2000, 50, 100},
        {200, 400, 1, 0, 1025, 2000, 50, 100}, {200, 400, 0, 0, 1000, 2000, 50, 100},
    };
    for (const Case& c : cases) {
        printers_.Backend().Calls.clear();
        Dib pic(Plain(c.pw, c.ph));
        PrnSetPictureAlign(c.alignH, c.alignV);
        PrnDrawPictureFit(pic.h, work_, 1000, 2000, 100, 100);
        const std::vector<PrinterCall> images = Calls("image");
        ASSERT_EQ(images.size(), 1u);
        EXPECT_DOUBLE_EQ(images[0].X, c.x) << c.pw << " " << c.alignH << c.alignV;
        EXPECT_DOUBLE_EQ(images[0].Y, c.y) << c.pw << " " << c.alignH << c.alignV;
        EXPECT_DOUBLE_EQ(images[0].W, c.w);
        EXPECT_DOUBLE_EQ(images[0].H, c.h);
    }
}

TEST_F(Draw, FontSizeAndLineWidthHaveTheirFloors)
{
    PrnSetScaleMode(2); // points
    PrnSetFontSize(0.4f);
    EXPECT_EQ(PrnProps().FontPoints, 1);
    EXPECT_FLOAT_EQ(PrnSetFontSize(12), 1.0f);
    EXPECT_EQ(PrnProps().FontPoints, 12);

    PrnSetScaleMode(3);
    PrnSetLineWidth(0);
    EXPECT_EQ(PrnProps().LineWidth, 1);
    PrnDrawLine(0, 0, 100, 0);
    EXPECT_DOUBLE_EQ(Calls("line").back().PenWidth, 1);
    EXPECT_FLOAT_EQ(PrnSetLineWidth(7.4f), 1.0f);
    EXPECT_EQ(PrnProps().LineWidth, 7);
    PrnSetLineWidth(1e9f);
    EXPECT_EQ(PrnProps().LineWidth, 32767);
}

TEST_F(Draw, LineStylesMapToPenStyles)
{
    const int32_t expected[] = {Qt::SolidLine,      Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                Qt::DashDotDotLine, Qt::NoPen,    Qt::SolidLine};
    for (int32_t style = 0; style <= 6; ++style) {
        EXPECT_EQ(PrnPenStyle(style), expected[style]) << style;
        PrnSetLineStyle(style);
        PrnDrawLine(0, 0, 10, 10);
        if (style != 5) {
            EXPECT_EQ(Calls("line").back().PenStyle, expected[style]) << style;
        }
    }
    // Inside frame: the outline stays within the box.
    PrnSetLineWidth(10);
    PrnSetLineStyle(0);
    PrnDrawBox(100, 100, 300, 200);
    const PrinterCall plain = Calls("rect").back();
    PrnSetLineStyle(6);
    PrnDrawBox(100, 100, 300, 200);
    const PrinterCall inside = Calls("rect").back();
    EXPECT_DOUBLE_EQ(inside.X, plain.X + 5);
    EXPECT_DOUBLE_EQ(inside.W, plain.W - 10);
}

TEST_F(Draw, AFilledCircleLeavesTheFillTransparent)
{
    PrnSetColor(0x0000FF);
    PrnFillCircle(500, 500, 100);
    const std::vector<PrinterCall> ellipses = Calls("ellipse");
    ASSERT_EQ(ellipses.size(), 1u);
    EXPECT_EQ(ellipses[0].BrushStyle, Qt::SolidPattern);
    EXPECT_EQ(ellipses[0].BrushColor, 0xFFFF0000u); // red, 0x00BBGGRR 0x0000FF
    EXPECT_DOUBLE_EQ(ellipses[0].W, 200);
    EXPECT_EQ(PrnProps().FillStyle, 1);
    // An outline afterwards is two half arcs, unfilled.
    PrnDrawCircle(500, 500, 100);
    EXPECT_EQ(Calls("ellipse").size(), 1u);
    EXPECT_FALSE(Calls("path").empty());
}

TEST_F(Draw, OriginIsAddedToEveryPosition)
{
    PrnSetOffset(30, 40, 3);
    PrnDrawLine(0, 0, 10, 0);
    const PrinterCall line = Calls("line").back();
    EXPECT_DOUBLE_EQ(line.X, 30);
    EXPECT_DOUBLE_EQ(line.Y, 40);
    PrnFillBox(0, 0, 10, 10);
    EXPECT_DOUBLE_EQ(Calls("rect").back().X, 30);
    EXPECT_EQ(Calls("rect").back().BrushStyle, Qt::SolidPattern);
}

namespace {

// A preview page with a large "W" on a box 200 box pixels wide; the box's image and size.
QImage PreviewOfALetter(QSize* boxSize)
{
    ScriptedPrinters printers({OfficePrinter()});
    PrnPreviewBox box;
    box.Move(0, 0, 200, 280);
    box.show();
    EXPECT_EQ(PrnStartPreview(box, 0, "Office"), 0);
    PrnSetScaleMode(6);
    PrnSetFontName("IPAGothic");
    PrnSetFontSize(40);
    PrnDrawText(20, 20, 150, 60, "W", 0, 0);
    const QImage page = box.Image();
    *boxSize = box.size();
    PrnCloseDevice();
    return page;
}

} // namespace

TEST(PreviewAtTheScreensScale, TheLetterIsDrawnAtTheScreensPixels)
{
    if (qEnvironmentVariable("KAVREL_SCALED_CHILD") == "1") {
        // Here at a scale factor of 2: the image holds the screen's pixels, the layout keeps the
        // box's, and the letter's edges are drawn at the finer pixels, not as blocks of 2 x 2.
        ASSERT_EQ(qGuiApp->devicePixelRatio(), 2.0);
        QSize box;
        const QImage page = PreviewOfALetter(&box);
        EXPECT_EQ(page.devicePixelRatio(), 2.0);
        EXPECT_EQ(box.width(), 200);
        EXPECT_EQ(page.size(), box * 2);
        int32_t inked = 0, blocksSplit = 0;
        for (int y = 0; y + 1 < page.height(); y += 2)
            for (int x = 0; x + 1 < page.width(); x += 2) {
                const QRgb a = page.pixel(x, y), b = page.pixel(x + 1, y), c = page.pixel(x, y + 1), d = page.pixel(x + 1, y + 1);
                if (qGray(a) < 128 || qGray(d) < 128) ++inked;
                if (a != b || a != c || a != d) ++blocksSplit;
            }
        EXPECT_GT(inked, 50);
        EXPECT_GT(blocksSplit, 20);
        return;
    }
    // At scale 1 the image is the box's size.
    QSize box;
    const QImage plain = PreviewOfALetter(&box);
    EXPECT_EQ(plain.size(), box);
    EXPECT_EQ(box.width(), 200);
    // The same test at scale factor 2, in a process of its own (the scale is fixed at start).
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_SCALE_FACTOR", "2");
    env.insert("KAVREL_SCALED_CHILD", "1");
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=PreviewAtTheScreensScale.TheLetterIsDrawnAtTheScreensPixels", "--gtest_repeat=1"});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QByteArray out = child.readAllStandardOutput() + child.readAllStandardError();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}

namespace {

// Figures on a preview page (millimetres on A4, a box 200 pixels wide), drawn in one drawing run
// or each on its own; the box's image.
QImage FiguresOnAPreview(bool oneRun)
{
    ScriptedPrinters printers({OfficePrinter()});
    PrnPreviewBox box;
    box.Move(0, 0, 200, 280);
    EXPECT_EQ(PrnStartPreview(box, 0, "Office"), 0);
    PrnSetScaleMode(6);
    std::optional<PrnDrawingRun> run;
    if (oneRun) run.emplace();
    const int32_t red = 0x0000FF, blue = 0xFF0000;
    PrnSetColor(red);
    for (int i = 0; i < 3; ++i) PrnDrawBox(20, 20, 120, 80); // the same box again and again
    PrnSetColor(blue);
    PrnFillBox(10, 30, 150, 60); // over the red box
    PrnSetColor(red);
    PrnDrawBox(20, 20, 120, 80); // on top again
    PrnSetLineWidth(1.5f);
    PrnSetLineStyle(1);
    for (int i = 0; i < 2; ++i) PrnDrawLine(10, 100, 180, 140);
    PrnSetColor(blue);
    PrnDrawLine(10, 140, 180, 100);
    PrnSetColor(red);
    PrnDrawLine(10, 100, 180, 140);
    PrnSetLineStyle(0);
    PrnFillCircle(60, 200, 30);
    PrnSetColor(0);
    PrnSetFontSize(20);
    PrnDrawText(40, 180, 80, 40, "W", 0, 0); // over the circle
    PrnSetColor(red);
    PrnFillCircle(60, 200, 30);
    PrnDrawCircle(60, 200, 40);
    PrnDrawCircle(60, 200, 40);
    PrnSetLineStyle(5);
    PrnFillBox(100, 180, 180, 260);
    PrnSetColor(blue);
    PrnDrawBox(110, 190, 170, 250);
    PrnSetColor(red);
    PrnFillBox(100, 180, 180, 260);
    // A picture between two same boxes of one colour (-1 is a colour too): the second covers it.
    PrnSetColor(-1);
    PrnFillBox(30, 140, 60, 170);
    PictureBox work;
    Dib pic(Plain(8, 8, {0, 200, 0}));
    PrnDrawPicture(pic.h, work, 30, 140, 30, 30);
    PrnFillBox(30, 140, 60, 170);
    run.reset();
    const QImage page = box.Image();
    PrnCloseDevice();
    return page;
}

} // namespace

TEST(PreviewDrawingRun, ARunDrawsWhatEachDrawingOnItsOwnDraws)
{
    const QImage apart = FiguresOnAPreview(false);
    const QImage together = FiguresOnAPreview(true);
    ASSERT_EQ(apart.size(), together.size());
    EXPECT_EQ(apart, together);
}
