// One page of every drawing operation, printed into a PDF file and drawn on a preview box: the
// PDF page rendered with pdftoppm and the box's picture both show the same things at the same
// places of the paper. With KAVREL_SAVE_PAGES set, both pictures are kept in that folder.
#include "PrintTestSupport.h"
#include "PrnPreviewBox.h"
#include "modPrinterLib.h"

#include <QImage>
#include <QProcess>

using namespace print_test;

namespace {

// A gradient picture wide enough for several tiles.
DibHandle Gradient(int w, int h)
{
    return MakeDib24(w, h, [&](int x, int y) {
        return std::array<uint8_t, 3>{static_cast<uint8_t>(255 * x / w), static_cast<uint8_t>(255 * y / h), 160};
    });
}

void DrawEveryOperation(PictureBox& work, DibHandle wide, DibHandle tall)
{
    PrnSetScaleMode(6);
    PrnSetOriginMode(1);
    PrnSetOffset(0, 0, 6);
    PrnSetFontName("IPAGothic");
    PrnSetFontSize(6);
    PrnSetColor(0x000000);
    PrnDrawText(10, 10, 190, 12, "Kavrel 印刷テスト", 1, 0);
    PrnSetFontSize(4);
    PrnSetColor(0x800000);
    PrnDrawText(-70, 25, 60, 20, "右の端から\r\n二行目", 2, 0);
    PrnSetLineWidth(0.6f);
    const int32_t colors[] = {0x0000FF, 0x00A000, 0xFF0000, 0x00A0A0, 0xA000A0, 0x000000};
    for (int32_t style = 0; style <= 5; ++style) {
        PrnSetLineStyle(style);
        PrnSetColor(colors[style]);
        PrnDrawLine(20, 50 + style * 5.0f, 100, 50 + style * 5.0f);
    }
    PrnSetLineStyle(0);
    PrnSetColor(0xFF0000);
    PrnDrawBox(110, 50, 150, 75);
    PrnSetColor(0x00C000);
    PrnFillBox(160, 50, 200, 75);
    PrnSetColor(0x000000);
    PrnDrawCircle(50, 110, 15);
    PrnSetColor(0x0000FF);
    PrnFillCircle(150, 110, 15);
    PrnDrawPicture(wide, work, 10, 150, 90, 45);
    PrnSetPictureAlign(1, 1);
    PrnDrawPictureFit(tall, work, 110, 150, 90, 90);
}

// The colour at a place of the paper (millimetres) on a picture of the whole page.
QColor At(const QImage& page, double xMm, double yMm)
{
    return page.pixelColor(static_cast<int>(xMm * page.width() / 210.0), static_cast<int>(yMm * page.height() / 297.0));
}

bool Reddish(const QColor& c) { return c.red() > 180 && c.green() < 90 && c.blue() < 90; }
bool Greenish(const QColor& c) { return c.green() > 140 && c.red() < 90 && c.blue() < 90; }

void Keep(const QImage& image, const std::string& name)
{
    if (const auto dir = platform::host::GetEnv("KAVREL_SAVE_PAGES")) image.save(QString::fromStdString(*dir + "/" + name));
}

} // namespace

TEST(PrintPage, EveryOperationOnPaperAndOnThePreview)
{
    ScriptedPrinter printer = OfficePrinter();
    printer.Dpi = 300;
    ScriptedPrinters printers({printer});
    const fs::path dir = TempDir("page");
    printers.Backend().SetPdfFolder(dir.string());
    Dib wide(Gradient(1300, 500));
    Dib tall(Gradient(300, 700));
    PictureBox work;

    ASSERT_EQ(PrnStartJob("Office"), 0);
    PrnBeginDocument();
    DrawEveryOperation(work, wide.h, tall.h);
    PrnEndJob();
    ASSERT_TRUE(fs::exists(dir / "Office.pdf"));

    PrnPreviewBox box;
    box.SetBackColor(0xFFFFFF);
    box.Move(0, 0, 420, 594);
    ASSERT_EQ(PrnStartPreview(box, 2, "Office"), 0);
    DrawEveryOperation(work, wide.h, tall.h);
    const QImage preview = box.grab().toImage();
    Keep(preview, "preview.png");
    PrnCloseDevice();

    // The filled circle is red, the filled box green, the paper white around them.
    for (const QImage* page : {&preview}) {
        EXPECT_TRUE(Reddish(At(*page, 150, 110)));
        EXPECT_TRUE(Greenish(At(*page, 180, 62)));
        EXPECT_EQ(At(*page, 180, 110), QColor(Qt::white));
    }
#ifdef KAVREL_PDFTOPPM
    const QString out = QString::fromStdString((dir / "page").string());
    ASSERT_EQ(QProcess::execute(KAVREL_PDFTOPPM, {"-r", "51", "-png", "-singlefile",
                                                  QString::fromStdString((dir / "Office.pdf").string()), out}),
              0);
    const QImage paper(out + ".png");
    ASSERT_FALSE(paper.isNull());
    Keep(paper, "paper.png");
    EXPECT_TRUE(Reddish(At(paper, 150, 110)));
    EXPECT_TRUE(Greenish(At(paper, 180, 62)));
    EXPECT_EQ(At(paper, 180, 110), QColor(Qt::white));
    // The two pictures agree wherever the page has ink, within a few pixels' drift.
    const double places[][2] = {{150, 110}, {180, 62}, {55, 172}, {155, 195}};
    for (const auto& p : places) {
        const QColor a = At(paper, p[0], p[1]), b = At(preview, p[0], p[1]);
        EXPECT_NEAR(a.red(), b.red(), 40) << p[0] << "," << p[1];
        EXPECT_NEAR(a.green(), b.green(), 40) << p[0] << "," << p[1];
        EXPECT_NEAR(a.blue(), b.blue(), 40) << p[0] << "," << p[1];
    }
#endif
}

TEST(PrintPage, PagesFollowOneAnother)
{
    ScriptedPrinters printers({OfficePrinter()});
    ASSERT_EQ(PrnStartJob("Office"), 0);
    PrnBeginDocument();
    PrnDrawLine(0, 0, 100, 100);
    PrnNewPage();
    PrnDrawLine(0, 0, 100, 100);
    PrnEndJob();
    EXPECT_EQ(printers.CallsOf("newpage").size(), 1u);
    EXPECT_EQ(printers.CallsOf("line").size(), 2u);
    EXPECT_EQ(PrnState().Device, 1); // the printer stays the device after the job
}
