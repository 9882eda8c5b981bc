// The page composer on a recording printer (what is drawn where, in device pixels) and on
// preview boxes (what the page looks like).
#include "FormShots.h"
#include "PrintTestSupport.h"
#include "PrnPreviewBox.h"
#include "XdgFixture.h"
#include "modPicIO.h"
#include "modPrintPage.h"

#include <QImage>
#include <QProcess>

using namespace print_test;

namespace {

// The template's head: A4 in millimetres with n slots and a page field that writes the page
// number alone.
std::string Head(int32_t photos)
{
    return "PrinterTemplate\r\nname=T\r\npapersize=A4\r\nunit=mm\r\nphotonumbers=" + std::to_string(photos) +
           "\r\nword.size=4\r\n";
}

class Compose : public ::testing::Test {
protected:
    Compose() : printers_({OfficePrinter()}), dir_(TempDir("compose")) {}
    ~Compose() override
    {
        PrintJobEnd();
    }

    // Writes a template beside the others and returns its path.
    std::string Template(const std::string& body, const std::string& name = "t.kvt")
    {
        WriteText(dir_ / name, body + "endtemplate\r\n");
        return Win(dir_ / name);
    }
    PrintJobRec Job(const std::string& path, int32_t start = 1)
    {
        PrintJobRec job;
        job.TemplatePath = path;
        job.DeviceName = "Office";
        job.StartSlot = start;
        job.PrintDate = 37539.5; // 2002/10/10 12:00
        job.WorkBox = &work_;
        return job;
    }
    std::vector<PrinterCall> Calls(const std::string& what) const { return printers_.CallsOf(what); }
    // The texts drawn, the blank that begins a document left out.
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> out;
        for (const PrinterCall& c : Calls("text"))
            if (c.Text != " ") out.push_back(c.Text);
        return out;
    }
    int32_t Count(const std::string& text) const
    {
        const std::vector<std::string> all = Texts();
        return static_cast<int32_t>(std::count(all.begin(), all.end(), text));
    }
    // Device pixels of the printer per millimetre, and a device position as millimetres from
    // the paper's corner (the unit of the templates here).
    double PxPerMm() const { return PrnCurrentPrinter()->Dpi() / 25.4; }
    double MmX(double px) const { return px / PxPerMm() + PrnGetPrintLeft(); }
    double MmY(double px) const { return px / PxPerMm() + PrnGetPrintTop(); }
    const PrinterCall* Text(const std::string& text)
    {
        for (const PrinterCall& c : printers_.Backend().Calls)
            if (c.What == "text" && c.Text == text) return &c;
        return nullptr;
    }

    ScriptedPrinters printers_;
    fs::path dir_;
    PictureBox work_;
};

PrintPhotoRec Photo(DibHandle dib, const std::string& name = "")
{
    PrintPhotoRec p;
    p.Dib = dib;
    p.FileName = name;
    return p;
}

// Four slots in two rows of two, each with its file name under it, and a drawn header text.
std::string FourSlots()
{
    std::string t = Head(4) + "page.area=100,285,50,6\r\nprint.text=15,5,100,6,HEADER\r\n";
    const char* areas[] = {"12,12,90,118", "108,12,90,118", "12,146,90,118", "108,146,90,118"};
    const char* names[] = {"12,131,90,6", "108,131,90,6", "12,265,90,6", "108,265,90,6"};
    for (int i = 0; i < 4; ++i) {
        const std::string n = "photo" + std::to_string(i);
        t += n + ".area=" + areas[i] + "\r\n" + n + ".name.area=" + names[i] + "\r\n";
    }
    return t;
}

} // namespace

TEST_F(Compose, PagesBeginWhereTheSlotsWrap)
{
    PrintJobRec job = Job(Template(FourSlots()));
    job.TotalPages = 3;
    ASSERT_EQ(PrintJobStart(job), 0);
    EXPECT_EQ(job.PaperName, "A4");
    Dib pic(Plain(40, 30));
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(PrintPhoto(Photo(pic.h, "p" + std::to_string(i))), 0);
        // The page break comes before pictures 5 and 9 (1-based), the header once per page.
        EXPECT_EQ(Calls("newpage").size(), static_cast<size_t>(i / 4)) << i;
        EXPECT_EQ(Count("HEADER"), i / 4 + 1) << i;
    }
    EXPECT_EQ(PrintJobEnd(), 0);
    EXPECT_EQ(Calls("image").size(), 10u);
    std::vector<std::string> pages;
    for (const std::string& t : Texts())
        if (t == "1" || t == "2" || t == "3") pages.push_back(t);
    EXPECT_EQ(pages, (std::vector<std::string>{"1", "2", "3"}));
}

TEST_F(Compose, AStartSlotPlacesTheFirstPictureThereWithoutABreak)
{
    PrintJobRec job = Job(Template(FourSlots()), 3);
    job.FirstPage = 7;
    ASSERT_EQ(PrintJobStart(job), 0);
    Dib pic(Plain(40, 30));
    ASSERT_EQ(PrintPhoto(Photo(pic.h, "first")), 0);
    ASSERT_EQ(PrintPhoto(Photo(pic.h, "second")), 0);
    EXPECT_TRUE(Calls("newpage").empty());
    // The first picture's name lies under the third frame (12, 265).
    const PrinterCall* first = Text("first");
    ASSERT_TRUE(first);
    EXPECT_NEAR(MmX(first->X), 12, 0.5);
    EXPECT_GT(MmY(first->Y), 264);
    EXPECT_EQ(Count("7"), 1);
    ASSERT_EQ(PrintPhoto(Photo(pic.h, "third")), 0);
    EXPECT_EQ(Calls("newpage").size(), 1u);
    EXPECT_EQ(Count("8"), 1);
    EXPECT_EQ(PrintJobState().SlotCounter, 5);
}

TEST_F(Compose, FramesOfOneSlotShareTheWorkingPicture)
{
    // Two frames show slot 0: a square one and a wide one, both cropping.
    const std::string t = Head(1) + "photo0.area=10,10,50,50\r\nphoto1.no=0\r\nphoto1.area=10,100,100,50\r\n";
    PrintJobRec job = Job(Template(t));
    ASSERT_EQ(PrintJobStart(job), 0);
    Dib pic(Plain(400, 300));
    PrintPhotoRec p = Photo(pic.h);
    p.Fit = kFitCrop;
    ASSERT_EQ(PrintPhoto(p), 0);
    const std::vector<PrinterCall> images = Calls("image");
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].ImageWidth, 300);
    EXPECT_EQ(images[0].ImageHeight, 300);
    // The second frame crops the square the first one left, not the picture handed in.
    EXPECT_EQ(images[1].ImageWidth, 300);
    EXPECT_EQ(images[1].ImageHeight, 150);
    // The caller's picture is untouched.
    EXPECT_EQ(pic.Width(), 400);
}

TEST_F(Compose, TheAutomaticTurnFollowsTheFrame)
{
    struct Case {
        const char* area;
        int w, h, rotation, fit, imageW, imageH;
    };
    const Case cases[] = {
        {"10,10,100,50", 150, 200, 1, kFitInside, 200, 150}, // portrait in landscape: turned
        {"10,10,100,50", 150, 200, 1, kFitStretch, 300, 150}, // fitted to the frame exchanged, then turned
        {"10,10,100,50", 150, 200, 0, kFitInside, 150, 200}, // no automatic turn
        {"10,10,80,80", 150, 200, 1, kFitInside, 150, 200},  // a square frame never turns
        {"10,10,50,100", 150, 200, 3, kFitInside, 150, 200}, // already lying the frame's way
        {"10,10,50,100", 200, 150, 3, kFitInside, 150, 200},
    };
    const std::string path = Template(Head(1) + "photo0.area=10,10,100,50\r\n");
    for (const Case& c : cases) {
        Template(Head(1) + "photo0.area=" + c.area + "\r\n");
        printers_.Backend().Calls.clear();
        PrintJobRec job = Job(path);
        ASSERT_EQ(PrintJobStart(job), 0);
        Dib pic(Plain(c.w, c.h));
        PrintPhotoRec p = Photo(pic.h);
        p.Rotation = c.rotation;
        p.Fit = c.fit;
        ASSERT_EQ(PrintPhoto(p), 0);
        PrintJobEnd();
        const std::vector<PrinterCall> images = Calls("image");
        ASSERT_EQ(images.size(), 1u) << c.area;
        EXPECT_EQ(images[0].ImageWidth, c.imageW) << c.area << " " << c.w << "x" << c.h << " r" << c.rotation;
        EXPECT_EQ(images[0].ImageHeight, c.imageH) << c.area << " " << c.w << "x" << c.h << " r" << c.rotation;
    }
}

TEST_F(Compose, ATurnCounterClockwiseShowsOnThePreview)
{
    // Top half red, bottom half blue; a quarter turn counter-clockwise brings the red to the left.
    Dib pic(MakeDib24(300, 400, [](int, int y) { return std::array<uint8_t, 3>{uint8_t(y < 200 ? 255 : 0), 0, uint8_t(y < 200 ? 0 : 255)}; }));
    PrintJobRec job = Job(Template(Head(1) + "photo0.area=20,20,160,80\r\n"));
    PrnPreviewBox box;
    box.Move(0, 0, 420, 594);
    ASSERT_EQ(PreViewJobStart(box, 0, job), 0);
    PrintPhotoRec p = Photo(pic.h);
    p.Rotation = 1;
    ASSERT_EQ(PrintPhoto(p), 0);
    PrintJobEnd();
    const QImage page = box.Image();
    const double px = page.width() / 210.0;
    // The picture fills the frame's height (80 mm) and is centred: 106.7 mm wide around x = 100.
    const QColor left = page.pixelColor(int(80 * px), int(60 * px)), right = page.pixelColor(int(120 * px), int(60 * px));
    EXPECT_GT(left.red(), 200);
    EXPECT_LT(left.blue(), 60);
    EXPECT_GT(right.blue(), 200);
    EXPECT_LT(right.red(), 60);
}

TEST_F(Compose, EdgesOfOmittedSizes)
{
    ASSERT_TRUE(DibToPicture(Dib(Plain(100, 100)).h).save(QString::fromStdString((dir_ / "item.png").string())));
    // A frame of width 0 and a wide picture; a box item of 0 x 0; a picture item of width 0.
    const std::string t = Head(1) + "photo0.area=30,20,0,60\r\nprint.box=40,200,0,0\r\nprint.picture=20,100,0,40,item.png\r\n" +
                          "print.picture=20,150,30,30,missing.png\r\n";
    PrintJobRec job = Job(Template(t));
    ASSERT_EQ(PrintJobStart(job), 0);
    Dib wide(Plain(1000, 100));
    ASSERT_EQ(PrintPhoto(Photo(wide.h)), 0);
    const double L = PrnGetPrintLeft(), T = PrnGetPrintTop(), W = PrnGetPrintWidth(), H = PrnGetPrintHeight();
    const std::vector<PrinterCall> images = Calls("image");
    ASSERT_EQ(images.size(), 4u); // the item picture, then the photo in three tiles
    // Item picture (one tile, stretched): from x 20 to the printable area's right edge L + W.
    EXPECT_NEAR(MmX(images[0].X), 20, 0.2);
    EXPECT_NEAR(MmX(images[0].X + images[0].W), L + W, 0.2);
    EXPECT_NEAR(images[0].H / PxPerMm(), 40, 0.2);
    // The photo's tiles end at L + W too (fitted by its width).
    const PrinterCall& last = images.back();
    EXPECT_NEAR(MmX(last.X + last.W), L + W, 0.2);
    // The box reaches (W, H) measured from the paper's corner.
    const std::vector<PrinterCall> rects = Calls("rect");
    ASSERT_FALSE(rects.empty());
    const PrinterCall& box = rects.back();
    EXPECT_NEAR(MmX(box.X), 40, 0.2);
    EXPECT_NEAR(MmY(box.Y), 200, 0.2);
    EXPECT_NEAR(MmX(box.X + box.W), W, 0.3);
    EXPECT_NEAR(MmY(box.Y + box.H), H, 0.3);
    EXPECT_NEAR(MmY(images[0].Y), 100, 0.2);
    (void)T;
}

TEST_F(Compose, ATextOfWidthZeroEndsAtThePrintableWidth)
{
    // The printable width of the printer at the job's quality, in millimetres.
    ASSERT_EQ(PrnStartJob("Office"), 0);
    PrnSetQuality(-4);
    PrnSetScaleMode(6);
    const double W = PrnGetPrintWidth();
    char width[32];
    std::snprintf(width, sizeof width, "%.6f", W - 30);
    const std::string t = Head(1) + "print.word.anchor=2\r\nprint.text=30,40,0,10,R\r\nprint.text=30,60," + width + ",10,R\r\n";
    PrintJobRec job = Job(Template(t));
    ASSERT_EQ(PrintJobStart(job), 0);
    ASSERT_EQ(PrintPhoto(Photo(0)), 0);
    std::vector<PrinterCall> rs;
    for (const PrinterCall& c : Calls("text"))
        if (c.Text == "R") rs.push_back(c);
    ASSERT_EQ(rs.size(), 2u);
    const PrinterCall* zero = &rs[0];
    const PrinterCall* given = &rs[1];
    // Right-aligned in boxes that end at the same place.
    EXPECT_NEAR(zero->X, given->X, 2.0);
    EXPECT_GT(MmX(zero->X), W - 30);
}

TEST_F(Compose, CaptionsAreDrawnWithoutAPicture)
{
    const std::string t = Head(1) +
                          "photo0.area=10,10,100,100\r\nphoto0.name.area=10,115,100,6\r\nphoto0.filesize.area=10,122,100,6\r\n"
                          "photo0.udate.area=10,129,100,6\r\nphoto0.width.area=10,136,100,6\r\nphoto0.width.format=#,##0 px\r\n";
    PrintJobRec job = Job(Template(t));
    ASSERT_EQ(PrintJobStart(job), 0);
    PrintPhotoRec p = Photo(0, "lost.jpg");
    p.FileSize = 1234567;
    p.Updated = 37539.25;
    p.Width = 12000;
    ASSERT_EQ(PrintPhoto(p), 0);
    EXPECT_TRUE(Calls("image").empty());
    EXPECT_EQ(Count("lost.jpg"), 1);
    EXPECT_EQ(Count("1234567"), 1);
    EXPECT_EQ(Count("2002/10/10"), 1);
    EXPECT_EQ(Count("12,000 px"), 1);
    EXPECT_EQ(PrintJobState().SlotCounter, 1);
}

TEST_F(Compose, PageAndDateFields)
{
    const std::string t = Head(1) + "page.area=10,10,50,6\r\ntotalpage.area=10,20,50,6\r\ntotalpage.format=全0頁\r\ntotalpage.word.name=IPAGothic\r\n"
                                    "timestamp.area=10,30,80,6\r\n";
    PrintJobRec job = Job(Template(t));
    job.FirstPage = 12;
    job.TotalPages = 20;
    ASSERT_EQ(PrintJobStart(job), 0);
    ASSERT_EQ(PrintPhoto(Photo(0)), 0);
    EXPECT_EQ(Count("12"), 1);
    EXPECT_EQ(Count("全20頁"), 1) << ::testing::PrintToString(Texts());
    EXPECT_EQ(Count("2002/10/10"), 1);
}

TEST_F(Compose, FieldPatterns)
{
    struct Case {
        int64_t value;
        const char* pattern;
        const char* text;
    };
    const Case numbers[] = {{12, "0", "12"},        {12, "", "12"},           {7, "000", "007"},
                            {1234567, "#,##0", "1,234,567"}, {0, "#", ""},    {-5, "0", "-5"},
                            {3, "0.00", "3.00"},   {42, "第0頁", "第42頁"}, {42, "\"No.\"0", "No.42"}};
    for (const Case& c : numbers) EXPECT_EQ(FormatPTempNumber(c.value, c.pattern), c.text) << c.pattern;
    struct DateCase {
        double date;
        const char* pattern;
        const char* text;
    };
    const double d = 37539.0 + (13 * 3600 + 5 * 60 + 9) / 86400.0; // 2002/10/10 13:05:09
    const DateCase dates[] = {{d, "YYYY/MM/DD", "2002/10/10"},
                              {d, "yyyy/mm/dd", "2002/10/10"},
                              {d, "yy/m/d", "02/10/10"},
                              {d, "hh:mm:ss", "13:05:09"},
                              {d, "h:nn", "13:05"},
                              {d, "YYYY年M月D日", "2002年10月10日"},
                              {37539.0, "", "2002/10/10"},
                              {d, "", "2002/10/10 13:05:09"}};
    for (const DateCase& c : dates) EXPECT_EQ(FormatPTempDate(c.date, c.pattern), c.text) << c.pattern;
}

TEST_F(Compose, OneJobAtATime)
{
    PrintJobRec job = Job(Template(Head(1)));
    EXPECT_EQ(PrintJobEnd(), -1);
    EXPECT_EQ(PrintPhoto(Photo(0)), -1);
    ASSERT_EQ(PrintJobStart(job), 0);
    PrnPreviewBox box;
    EXPECT_EQ(PrintJobStart(job), -1);
    EXPECT_EQ(PreViewJobStart(box, 0, job), -1);
    EXPECT_EQ(PrintJobEnd(), 0);
    EXPECT_EQ(PrintJobEnd(), -1);
    // A template that cannot be read, or a printer that cannot be had, opens nothing.
    PrintJobRec missing = Job(Win(dir_ / "none.kvt"));
    EXPECT_EQ(PrintJobStart(missing), -1);
    EXPECT_FALSE(PrintJobState().Open);
    printers_.Backend().Scripts()[0].CannotOpen = true;
    SetPrinterBackend(&printers_.Backend()); // the printer held so far is let go
    EXPECT_EQ(PrintJobStart(job), -1);
    EXPECT_FALSE(PrintJobState().Open);
}

TEST_F(Compose, NoSlotsPlaceNothing)
{
    PrintJobRec job = Job(Template(Head(0) + "print.text=10,10,50,10,HEADER\r\n"));
    ASSERT_EQ(PrintJobStart(job), 0);
    EXPECT_EQ(PrintPhoto(Photo(0)), -1);
    EXPECT_EQ(Count("HEADER"), 0);
}

TEST_F(Compose, ItemColoursWaitForTheirItemsAndTheStyleRuns)
{
    const std::string t = Head(1) + "word.color=&H00FF00\r\nprint.word.color=255\r\nprint.draw.color=&HFF0000\r\n"
                                    "print.text=10,10,100,10,RED\r\nprint.line=10,30,100,30\r\nprint.word.color=0\r\n"
                                    "print.text=10,40,100,10,BLACK\r\nprint.word.name=IPAGothic\r\nprint.draw.style=2\r\n"
                                    "photo0.name.area=10,100,100,10\r\n";
    PrintJobRec job = Job(Template(t));
    ASSERT_EQ(PrintJobStart(job), 0);
    ASSERT_EQ(PrintPhoto(Photo(0, "caption")), 0);
    ASSERT_TRUE(Text("RED") && Text("BLACK") && Text("caption"));
    EXPECT_EQ(Text("RED")->PenColor & 0xFFFFFF, 0xFF0000u);   // 0x0000FF as 0x00BBGGRR
    EXPECT_EQ(Text("BLACK")->PenColor & 0xFFFFFF, 0x000000u);
    ASSERT_EQ(Calls("line").size(), 1u);
    EXPECT_EQ(Calls("line")[0].PenColor & 0xFFFFFF, 0x0000FFu); // 0xFF0000 as 0x00BBGGRR
    // The caption takes the template's green; the font and the line style stay as the items left them.
    EXPECT_EQ(Text("caption")->PenColor & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(PrnProps().FontName, "IPAGothic");
    EXPECT_EQ(PrnProps().LineStyle, 2);
}

TEST_F(Compose, AFailedOverlayUsesItsSlot)
{
    // Slot 0's frame names an overlay that is missing; the next picture goes to slot 1.
    const std::string t = Head(2) + "page.area=10,280,50,6\r\nphoto0.area=10,10,90,90\r\nphoto0.overlay.picture=gone.png\r\n"
                                    "photo0.name.area=10,101,90,6\r\nphoto1.area=110,10,90,90\r\nphoto1.name.area=110,101,90,6\r\n";
    PrintJobRec job = Job(Template(t));
    ASSERT_EQ(PrintJobStart(job), 0);
    Dib pic(Plain(40, 30));
    EXPECT_EQ(PrintPhoto(Photo(pic.h, "a")), -1);
    EXPECT_EQ(PrintPhoto(Photo(pic.h, "b")), 0);
    EXPECT_EQ(PrintJobState().SlotCounter, 2);
    EXPECT_TRUE(Calls("newpage").empty());
    EXPECT_EQ(PrintPhoto(Photo(pic.h, "c")), -1);
    PrintJobEnd();
    // Each page was begun once: two page fields, one break, and "b" beside the failed slot.
    EXPECT_EQ(Calls("newpage").size(), 1u);
    EXPECT_EQ(Count("1"), 1);
    EXPECT_EQ(Count("2"), 1);
    EXPECT_EQ(Count("b"), 1);
    EXPECT_EQ(Count("a"), 0);
    ASSERT_TRUE(Text("b"));
    EXPECT_NEAR(MmX(Text("b")->X), 110, 0.5);
}

TEST_F(Compose, PreviewPaperAndSample)
{
    // A4 portrait on a printer with margins 5, 4, 5, 6 mm: the paper on a box 420 pixels wide.
    const std::string t = Head(2) + "backcolor=&HC0C0C0\r\npage.area=100,280,50,8\r\nphoto0.area=20,20,80,100\r\n"
                                    "photo0.name.area=20,122,80,8\r\nphoto1.area=110,20,0,100\r\n"
                                    "print.draw.color=&H008000\r\nprint.fillcircle=150,200,15\r\n";
    PrintJobRec job = Job(Template(t));
    PrnPreviewBox box;
    box.SetBackColor(0x404040);
    box.Move(0, 0, 430, 600);
    DrawPTempSample(box, job);
    EXPECT_EQ(job.PaperName, "A4");
    EXPECT_FALSE(PrintJobState().Open);
    const QImage page = SaveShot(&box, "print-sample");
    // The whole page fits: a portrait page keeps the box's height.
    ASSERT_EQ(page.height(), 600);
    EXPECT_NEAR(page.width(), 600 * 210 / 297.0, 1);
    const double px = page.height() / 297.0;
    auto at = [&](double x, double y) { return page.pixel(int(x * px), int(y * px)) & 0xFFFFFF; };
    auto near = [&](double x, double y, QRgb c) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if ((page.pixel(int(x * px) + dx, int(y * px) + dy) & 0xFFFFFF) == c) return true;
        return false;
    };
    EXPECT_EQ(at(25, 25), 0xBFBFFFu);          // photo frame: 0xFFBFBF as 0x00BBGGRR, a light blue
    EXPECT_EQ(at(40, 126), 0xBFFFBFu);         // caption field, light green
    EXPECT_EQ(at(150, 200) & 0x00FF00, 0x008000u); // the drawing items are drawn for real
    EXPECT_EQ(at(60, 150), 0xFFFFFFu);         // the paper
    // The frame of width 0 reaches the printable area's right edge (205 mm): its fill ends there.
    EXPECT_EQ(at(203, 60), 0xBFBFFFu);
    EXPECT_NE(at(207, 60), 0xBFBFFFu);
    // The label "1" is drawn dark in the middle of frame 0.
    int dark = 0;
    for (int y = int(50 * px); y < int(90 * px); ++y)
        for (int x = int(45 * px); x < int(75 * px); ++x) dark += qGray(page.pixel(x, y)) < 60;
    EXPECT_GT(dark, 20);
    // Frame 1 reaches the edge: its label "2" is sized by the box as drawn, not by the width 0.
    dark = 0;
    for (int y = int(50 * px); y < int(90 * px); ++y)
        for (int x = int(140 * px); x < int(175 * px); ++x) dark += qGray(page.pixel(x, y)) < 60;
    EXPECT_GT(dark, 20);
    // Outline of frame 0 in blue.
    EXPECT_TRUE(near(20, 60, 0x0000FFu));
}

TEST_F(Compose, PreviewPaperShadowAndPrintableArea)
{
    // A template paper of 100 x 150 mm on the printer's A4 (kept): the sheet, its shadow and the
    // printer's printable area.
    PrintJobRec job = Job(Template("PrinterTemplate\r\nname=T\r\npapersize=100 x 150\r\nphotonumbers=1\r\n"));
    job.PaperCode = 0;
    PrnPreviewBox box;
    box.SetBackColor(0x404040);
    box.Move(0, 0, 420, 700);
    ASSERT_EQ(PreViewJobStart(box, 0, job), 0); // the width stays, the height follows the paper
    ASSERT_EQ(PrintPhoto(Photo(0)), 0);
    PrintJobEnd();
    const QImage page = SaveShot(&box, "print-paper");
    const double px = page.width() / 210.0;
    ASSERT_NEAR(page.height(), 297 * px, 2);
    auto at = [&](double x, double y) { return page.pixel(int(x * px), int(y * px)) & 0xFFFFFF; };
    EXPECT_EQ(at(50, 75), 0xFFFFFFu);
    EXPECT_EQ(at(101, 75), 0x7F7F7Fu); // two millimetres of shadow right of the sheet
    EXPECT_EQ(at(50, 151), 0x7F7F7Fu); // and below it
    EXPECT_EQ(at(1, 75), 0xFFFFFFu);
    EXPECT_EQ(at(104, 75), 0x404040u); // the box's own background beyond
    // The printable area's dotted outline at x = 5 mm: red dots along it.
    int red = 0;
    const int x = int(std::nearbyint(5 * px));
    for (int y = int(20 * px); y < int(200 * px); ++y)
        for (int dx = -1; dx <= 1; ++dx) red += (page.pixel(x + dx, y) & 0xFFFFFF) == 0xFF0000u;
    EXPECT_GT(red, 20);
}

TEST_F(Compose, WithoutAWorkBoxTheComposerUsesItsOwn)
{
    PrintJobRec job = Job(Template(Head(1) + "photo0.area=10,10,100,100\r\n"));
    job.WorkBox = nullptr;
    ASSERT_EQ(PrintJobStart(job), 0);
    Dib pic(Plain(60, 40));
    ASSERT_EQ(PrintPhoto(Photo(pic.h)), 0);
    EXPECT_EQ(PrintJobEnd(), 0);
    ASSERT_EQ(Calls("image").size(), 1u);
    EXPECT_EQ(Calls("image")[0].ImageWidth, 60);
}

#ifdef KAVREL_PDFTOPPM
TEST_F(Compose, PrintedPagesMatchTheirPreview)
{
    // Two pages of one picture each, into a PDF file, and page 2 on a preview box.
    ScriptedPrinter pdf = OfficePrinter("Paper");
    pdf.Dpi = 300;
    ScriptedPrinters printers({pdf});
    printers.Backend().SetPdfFolder(dir_.string());
    const std::string t = Head(1) + "photo0.area=20,20,170,120\r\nprint.draw.color=&H00A000\r\nprint.fillbox=20,200,80,40\r\n";
    PrintJobRec job = Job(Template(t));
    job.DeviceName = "Paper";
    job.Quality = 300;
    Dib red(Plain(300, 200, {230, 20, 20}));
    Dib blue(Plain(300, 200, {20, 20, 230}));
    ASSERT_EQ(PrintJobStart(job), 0);
    ASSERT_EQ(PrintPhoto(Photo(red.h)), 0);
    ASSERT_EQ(PrintPhoto(Photo(blue.h)), 0);
    ASSERT_EQ(PrintJobEnd(), 0);
    const QString out = QString::fromStdString((dir_ / "paper").string());
    ASSERT_EQ(QProcess::execute(KAVREL_PDFTOPPM, {"-r", "51", "-png", QString::fromStdString((dir_ / "Paper.pdf").string()), out}), 0);
    const QImage page1(out + "-1.png"), page2(out + "-2.png");
    ASSERT_FALSE(page1.isNull());
    ASSERT_FALSE(page2.isNull());

    PrintJobRec second = Job(Template(t));
    second.DeviceName = "Paper";
    second.FirstPage = 2;
    PrnPreviewBox box;
    box.Move(0, 0, page2.width(), page2.height());
    ASSERT_EQ(PreViewJobStart(box, 0, second), 0);
    ASSERT_EQ(PrintPhoto(Photo(blue.h)), 0);
    PrintJobEnd();
    const QImage preview = box.Image();

    auto at = [](const QImage& page, double x, double y) {
        return page.pixelColor(int(x * page.width() / 210.0), int(y * page.height() / 297.0));
    };
    EXPECT_GT(at(page1, 105, 80).red(), 180);
    EXPECT_LT(at(page1, 105, 80).blue(), 90);
    for (const QImage* page : {&page2, &preview}) {
        EXPECT_GT(at(*page, 105, 80).blue(), 180);
        EXPECT_LT(at(*page, 105, 80).red(), 90);
        EXPECT_GT(at(*page, 60, 220).green(), 120); // the drawn box on every page
        EXPECT_LT(at(*page, 60, 220).red(), 90);
        EXPECT_EQ(at(*page, 150, 250), QColor(Qt::white));
    }
}
#endif

TEST_F(Compose, ADocumentThatGoesNowhereEndsTheJobWithAFailure)
{
    PrintJobRec job = Job(Template(Head(1) + "page.area=10,10,50,6\r\n"));
    Dib pic(Plain(40, 30));
    // The print service stops while the job is drawn: the job is closed, its end fails.
    ASSERT_EQ(PrintJobStart(job), 0);
    ASSERT_EQ(PrintPhoto(Photo(pic.h)), 0);
    printers_.Backend().Scripts()[0].ServiceStopped = true;
    EXPECT_EQ(PrintJobEnd(), -2);
    EXPECT_FALSE(PrintJobState().Open);
    // Running again, the next job goes out; a job on a preview never fails at its end.
    printers_.Backend().Scripts()[0].ServiceStopped = false;
    ASSERT_EQ(PrintJobStart(job), 0);
    ASSERT_EQ(PrintPhoto(Photo(pic.h)), 0);
    EXPECT_EQ(PrintJobEnd(), 0);
    printers_.Backend().Scripts()[0].ServiceStopped = true;
    PrnPreviewBox box;
    box.Move(0, 0, 210, 297);
    ASSERT_EQ(PreViewJobStart(box, 0, job), 0);
    EXPECT_EQ(PrintJobEnd(), 0);
}

TEST_F(Compose, TheJobEndsAsThePrintServiceAnswers)
{
    // What the print service says of the queue before the document is begun and before it is
    // ended, and what the job's end reports: only a job the service made is a print.
    struct Case {
        const char* what;
        bool refusedBefore, pausedBefore, refusedAtEnd, stoppedAtEnd;
        int32_t end;
        int64_t jobs;
        bool drawn;
    };
    const Case cases[] = {
        {"takes the job", false, false, false, false, 0, 1, true},
        {"refuses jobs (cupsreject)", true, false, true, false, -2, 0, false},
        {"refuses jobs from the moment the document ends", false, false, true, false, -2, 0, true},
        {"paused (cupsdisable) and holds the job", false, true, false, false, 0, 1, true},
        {"paused and refusing", true, true, true, false, -2, 0, false},
        {"the service stops while the document is drawn", false, false, false, true, -2, 0, true},
    };
    const PrintJobRec job = Job(Template(Head(1) + "page.area=10,10,50,6\r\n"));
    Dib pic(Plain(40, 30));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedPrinter& script = printers_.Backend().Scripts()[0];
        script = OfficePrinter();
        script.RefusesJobs = c.refusedBefore;
        script.Paused = c.pausedBefore;
        printers_.Backend().Calls.clear();
        PrintJobRec j = job;
        ASSERT_EQ(PrintJobStart(j), 0);
        ASSERT_EQ(PrintPhoto(Photo(pic.h)), 0);
        script.RefusesJobs = c.refusedAtEnd;
        script.ServiceStopped = c.stoppedAtEnd;
        EXPECT_EQ(PrintJobEnd(), c.end);
        EXPECT_EQ(script.Jobs, c.jobs);
        EXPECT_EQ(!Texts().empty(), c.drawn);
        EXPECT_FALSE(PrintJobState().Open);
    }
}

TEST_F(Compose, AQueueThatRefusesJobsGetsNoDocument)
{
    // Into a PDF file: a refused queue writes none, the same queue paused writes it.
    ScriptedPrinter pdf = OfficePrinter("Paper");
    pdf.RefusesJobs = true;
    ScriptedPrinters printers({pdf});
    printers.Backend().SetPdfFolder(dir_.string());
    PrintJobRec job = Job(Template(Head(1) + "photo0.area=20,20,170,120\r\n"));
    job.DeviceName = "Paper";
    Dib pic(Plain(30, 20));
    ASSERT_EQ(PrintJobStart(job), 0);
    ASSERT_EQ(PrintPhoto(Photo(pic.h)), 0);
    EXPECT_EQ(PrintJobEnd(), -2);
    EXPECT_FALSE(fs::exists(dir_ / "Paper.pdf"));
    printers.Backend().Scripts()[0].RefusesJobs = false;
    printers.Backend().Scripts()[0].Paused = true;
    ASSERT_EQ(PrintJobStart(job), 0);
    ASSERT_EQ(PrintPhoto(Photo(pic.h)), 0);
    EXPECT_EQ(PrintJobEnd(), 0);
    EXPECT_GT(fs::file_size(dir_ / "Paper.pdf"), 0u);
    EXPECT_EQ(printers.Backend().Scripts()[0].Jobs, 1);
}

#ifdef KAVREL_PDFTOPPM
namespace {

// The pages of a PDF file as pictures at 40 dpi.
std::vector<QImage> Render(const fs::path& pdf, const fs::path& stem)
{
    std::vector<QImage> pages;
    const QString out = QString::fromStdString(stem.string());
    if (QProcess::execute(KAVREL_PDFTOPPM, {"-r", "40", "-png", QString::fromStdString(pdf.string()), out}) != 0) return pages;
    for (int i = 1;; ++i) {
        const QImage page(out + "-" + QString::number(i) + ".png");
        if (page.isNull()) break;
        pages.push_back(page);
    }
    return pages;
}

// Inked pixels of a place of an A4 page (millimetres): how many are dark and how many red.
struct Ink {
    int dark = 0, red = 0;
};
Ink InkIn(const QImage& page, double x, double y, double w, double h)
{
    Ink ink;
    const double px = page.width() / 210.0;
    for (int j = int(y * px); j < int((y + h) * px); ++j)
        for (int i = int(x * px); i < int((x + w) * px); ++i) {
            const QColor c = page.pixelColor(i, j);
            if (c.red() > 150 && c.green() < 110 && c.blue() < 110) ++ink.red;
            else if (c.red() < 110 && c.green() < 110 && c.blue() < 110) ++ink.dark;
        }
    return ink;
}

} // namespace

TEST_F(Compose, EachJobStartsFromTheResetDrawingState)
{
    // The first job ends with a red pen, a red fill and red text; the next job's fields and
    // text come out black on both its pages.
    ScriptedPrinter pdf = OfficePrinter("Paper");
    pdf.Dpi = 300;
    ScriptedPrinters printers({pdf});
    printers.Backend().SetPdfFolder(dir_.string());
    const std::string red = Head(1) + "word.size=12\r\nword.name=IPAGothic\r\nprint.word.color=255\r\nprint.draw.color=255\r\n"
                                      "print.text=20,20,170,20,RED\r\nprint.fillbox=20,50,50,20\r\nprint.line=20,80,190,80\r\n";
    const std::string plain = Head(1) + "word.size=12\r\nword.name=IPAGothic\r\npage.area=20,20,170,20\r\npage.format=\"WWW\"0\r\n"
                                        "totalpage.area=20,50,170,20\r\ntotalpage.format=\"MMM\"0\r\n"
                                        "timestamp.area=20,80,170,20\r\nprint.text=20,110,170,20,HHHH\r\n";
    PrintJobRec first = Job(Template(red, "red.kvt"));
    first.DeviceName = "Paper";
    ASSERT_EQ(PrintJobStart(first), 0);
    ASSERT_EQ(PrintPhoto(Photo(0)), 0);
    ASSERT_EQ(PrintJobEnd(), 0);
    const std::vector<QImage> before = Render(dir_ / "Paper.pdf", dir_ / "red");
    ASSERT_EQ(before.size(), 1u);
    EXPECT_GT(InkIn(before[0], 20, 20, 170, 20).red, 50);

    PrintJobRec second = Job(Template(plain, "plain.kvt"));
    second.DeviceName = "Paper";
    second.TotalPages = 2;
    ASSERT_EQ(PrintJobStart(second), 0);
    ASSERT_EQ(PrintPhoto(Photo(0)), 0);
    ASSERT_EQ(PrintPhoto(Photo(0)), 0);
    ASSERT_EQ(PrintJobEnd(), 0);
    const std::vector<QImage> pages = Render(dir_ / "Paper.pdf", dir_ / "plain");
    ASSERT_EQ(pages.size(), 2u);
    SaveFormShot(pages[0], "compose-second-job");
    for (size_t p = 0; p < pages.size(); ++p)
        for (double y : {20.0, 50.0, 80.0, 110.0}) {
            const Ink ink = InkIn(pages[p], 20, y, 170, 20);
            EXPECT_GT(ink.dark, 50) << "page " << p + 1 << " at " << y;
            EXPECT_EQ(ink.red, 0) << "page " << p + 1 << " at " << y;
        }
}

TEST_F(Compose, AFontTooLargeToDrawDrawsNothing)
{
    // 100,000 mm is far above the largest font there is: the text is left out rather than
    // printed as filled boxes; a text of a size that can be drawn still prints.
    ScriptedPrinter pdf = OfficePrinter("Paper");
    pdf.Dpi = 300;
    ScriptedPrinters printers({pdf});
    printers.Backend().SetPdfFolder(dir_.string());
    const std::string t = Head(1) + "word.name=IPAGothic\r\npage.area=20,20,170,100\r\npage.word.size=100000\r\n"
                                    "print.word.size=100000\r\nprint.text=20,130,170,100,ABCDEFG\r\n"
                                    "print.word.size=10\r\nprint.text=20,250,170,20,HHHH\r\n";
    PrintJobRec job = Job(Template(t));
    job.DeviceName = "Paper";
    ASSERT_EQ(PrintJobStart(job), 0);
    ASSERT_EQ(PrintPhoto(Photo(0)), 0);
    ASSERT_EQ(PrintJobEnd(), 0);
    const std::vector<QImage> pages = Render(dir_ / "Paper.pdf", dir_ / "huge");
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(InkIn(pages[0], 15, 15, 180, 220).dark, 0);
    EXPECT_GT(InkIn(pages[0], 20, 250, 170, 20).dark, 50);
}
#endif
