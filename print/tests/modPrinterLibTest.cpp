// The device layer on scripted printers that record what they are asked: printer choice, papers,
// quality, orientation, the preview's page and units, and the origin.
#include "PrintTestSupport.h"
#include "XdgFixture.h"
#include "PrnPreviewBox.h"
#include "modPrinterApi.h"
#include "modPrinterLib.h"
#include "PrintServiceWait.h"
#include "TestDeadline.h"
#include "TestPrintServer.h"

#include <QCoreApplication>
#include <QPageSize>

#include <cmath>

using namespace print_test;

namespace {

// Qt keeps page sizes and margins in whole points.
constexpr double kPointMm = 25.4 / 72;

ScriptedPrinter BarePrinter(std::string name)
{
    ScriptedPrinter p;
    p.Name = std::move(name);
    p.Location = "nowhere";
    p.Dpi = 300;
    return p;
}

} // namespace

TEST(PrinterDevice, PrintersPortsAndPapersComeFromTheBackend)
{
    ScriptedPrinters printers({OfficePrinter("Zeta"), OfficePrinter("Alpha"), BarePrinter("Empty")});
    const std::vector<PrinterQueue> queues = Printers().Printers();
    ASSERT_EQ(queues.size(), 3u);
    EXPECT_EQ(queues[0].Name, "Zeta"); // the backend's order, not sorted
    EXPECT_EQ(queues[1].Name, "Alpha");
    EXPECT_EQ(queues[0].Location, "Room 2");

    std::vector<std::string> names;
    std::vector<int16_t> codes;
    std::vector<std::pair<int32_t, int32_t>> sizes;
    ASSERT_EQ(GetPaperList(names, codes, sizes, "Alpha", "Room 2"), 2);
    EXPECT_EQ(names[0], "A4");
    EXPECT_EQ(codes[1], 11);
    EXPECT_EQ(sizes[0], std::make_pair(2100, 2970));
    EXPECT_EQ(GetPaperList(names, codes, sizes, "Empty", ""), 0);
    EXPECT_EQ(GetPaperList(names, codes, sizes, "Missing", ""), -1);

    ASSERT_EQ(PrnStartJob("Alpha"), 0);
    EXPECT_EQ(PrnCurrentPrinter()->Port(), "Room 2");
}

TEST(PrinterDevice, QueuePageSizesBecomePapersWithWindowsCodes)
{
    struct Case {
        QPageSize::PageSizeId id;
        int16_t code;
        int32_t width, height;
    };
    const Case cases[] = {
        {QPageSize::A4, 9, 2100, 2970},      {QPageSize::A5, 11, 1480, 2100},     {QPageSize::JisB4, 12, 2570, 3640},
        {QPageSize::JisB5, 13, 1820, 2570}, {QPageSize::Postcard, 43, 1000, 1480}, {QPageSize::A6, 70, 1050, 1480},
    };
    for (const Case& c : cases) {
        const PaperInfoRec p = PaperOfPageSize(QPageSize(c.id));
        EXPECT_EQ(p.Code, c.code) << c.id;
        EXPECT_EQ(p.Width, c.width) << c.id;
        EXPECT_EQ(p.Height, c.height) << c.id;
    }
    // A size without a Windows code is chosen by size.
    const PaperInfoRec custom = PaperOfPageSize(QPageSize(QSizeF(123, 45), QPageSize::Millimeter, "Strip"));
    EXPECT_EQ(custom.Code, 256);
    EXPECT_EQ(custom.Width, 1230);
    EXPECT_EQ(custom.Name, "Strip");
}

TEST(PrinterDevice, EveryPaperOfAQueueHasACodeOfItsOwn)
{
    // Papers without a Windows code (or whose code an earlier paper took) get codes above 256,
    // one each, taken from their keys: the same in any order of the queue.
    const QPageSize a4(QPageSize::A4), isoB0(QPageSize::B0), superA(QPageSize::SuperA);
    const QPageSize sra4(QSizeF(225, 320), QPageSize::Millimeter, "SRA4");
    const QPageSize e11x14(QSizeF(11, 14), QPageSize::Inch, "11x14");
    const QPageSize a4Again(QSizeF(210, 297), QPageSize::Millimeter, "A4 (borderless)");
    const std::vector<QueuePaper> q = QueuePapers({a4, sra4, e11x14, isoB0, superA, a4Again});
    ASSERT_EQ(q.size(), 6u);
    EXPECT_EQ(q[0].Paper.Code, 9);
    EXPECT_EQ(q[4].Paper.Code, 57);
    std::vector<int16_t> codes;
    for (const QueuePaper& p : q) codes.push_back(p.Paper.Code);
    for (size_t i : {1u, 2u, 3u, 5u}) {
        EXPECT_GT(codes[i], 256) << i;
        EXPECT_EQ(std::count(codes.begin(), codes.end(), codes[i]), 1) << i;
    }
    EXPECT_EQ(q[2].Paper.Name, "11x14");
    EXPECT_EQ(q[2].Paper.Width, 2794);
    EXPECT_TRUE(q[2].Size.isEquivalentTo(e11x14));
    const std::vector<QueuePaper> turned = QueuePapers({isoB0, e11x14, sra4});
    EXPECT_EQ(turned[0].Paper.Code, codes[3]);
    EXPECT_EQ(turned[1].Paper.Code, codes[2]);
    EXPECT_EQ(turned[2].Paper.Code, codes[1]);
}

// A queue starts on the paper of the service's default medium, found by the medium itself:
// a medium the service gives no size (no paper of ours) before it moves no other paper there.
TEST(PrinterDevice, AQueueStartsOnItsDefaultMediumsPaper)
{
    const std::pair<std::string, std::string> media[] = {
        {"media-supported", "x-photo-glossy"}, {"media-supported", "iso_a4_210x297mm"},
        {"media-supported", "na_letter_8.5x11in"}, {"media-supported", "iso_a5_148x210mm"},
        {"media-col-database", "media-size.x-dimension=21590;media-size.y-dimension=27940;media-left-margin=500;"
                               "media-top-margin=600;media-right-margin=500;media-bottom-margin=700"},
    };
    std::vector<std::pair<std::string, std::string>> attributes(std::begin(media), std::end(media));
    const auto withDefault = [&](const std::string& pwg) {
        auto a = attributes;
        if (!pwg.empty()) a.emplace_back("media-default", pwg);
        return platform::QueueFactsOf(a);
    };
    ASSERT_EQ(withDefault("").Media.size(), 4u);
    ASSERT_EQ(withDefault("").Media[0].Width, 0); // no size: no paper

    QueuePaperList list = QueuePapersOf(withDefault("na_letter_8.5x11in"));
    ASSERT_EQ(list.Papers.size(), 3u);
    ASSERT_EQ(list.Default, 1);
    EXPECT_TRUE(list.Papers[1].Size.isEquivalentTo(QPageSize(QPageSize::Letter)));
    EXPECT_EQ(list.Papers[1].Margins, QMarginsF(5, 6, 5, 7));
    EXPECT_EQ(QueuePapersOf(withDefault("iso_a5_148x210mm")).Default, 2);
    // No default named: the first paper.
    EXPECT_EQ(QueuePapersOf(withDefault("")).Default, 0);
    // The default is the medium without a size: no paper of the queue is it.
    EXPECT_EQ(QueuePapersOf(withDefault("x-photo-glossy")).Default, -1);
}

TEST(PrinterDevice, PaperNamesAreCutTo64Cp932Bytes)
{
    const std::string kanji = "用";
    std::string k32, k33;
    for (int i = 0; i < 32; ++i) k32 += kanji;
    k33 = k32 + kanji;
    struct Case {
        std::string name, cut;
    };
    const Case cases[] = {
        {std::string(64, 'a'), std::string(64, 'a')}, // a 64-byte name is whole
        {std::string(65, 'a'), std::string(64, 'a')},
        {k32, k32},
        {k33, k32},
        {std::string(63, 'a') + kanji, std::string(63, 'a')}, // a character is never split
    };
    for (const Case& c : cases) EXPECT_EQ(CutPaperName(c.name), c.cut) << c.name;
}

TEST(PrinterDevice, PrintableAreaComesFromThePageLayout)
{
    ScriptedPrinters printers({OfficePrinter()});
    ASSERT_EQ(PrnStartJob("Office"), 0);
    const PrintableArea a = GetPrintableArea(*PrnCurrentPrinter());
    // Qt keeps page sizes and margins in whole points: a point is 8.3 pixels at 600 dpi.
    const double pxPerMm = 600 / 25.4, point = 600 / 72.0;
    EXPECT_NEAR(a.OffsetX, 5 * pxPerMm, point);
    EXPECT_NEAR(a.OffsetY, 4 * pxPerMm, point);
    EXPECT_NEAR(a.RightMargin, 5 * pxPerMm, point);
    EXPECT_NEAR(a.BottomMargin, 6 * pxPerMm, point);
    EXPECT_NEAR(a.OffsetX + a.Width + a.RightMargin, 210 * pxPerMm, point);
    EXPECT_EQ(PrnState().PrintWidth, a.Width);
    PrnSetScaleMode(6);
    EXPECT_NEAR(PrnGetPrintLeft(), 5, kPointMm);
    EXPECT_NEAR(PrnGetPrintWidth(), 200, kPointMm);
    EXPECT_NEAR(PrnGetPrintHeight(), 287, kPointMm);
}

TEST(PrinterDevice, QualityCodesSetTheResolution)
{
    ScriptedPrinters printers({OfficePrinter()});
    ASSERT_EQ(PrnStartJob("Office"), 0);
    struct Case {
        int16_t quality;
        int32_t dpi;
    };
    const Case cases[] = {{-1, 150}, {-2, 300}, {-3, 600}, {-4, 1200}, {360, 360}};
    int16_t previous = 600; // the printer's own resolution before any quality
    for (const Case& c : cases) {
        EXPECT_EQ(PrnSetQuality(c.quality), previous);
        EXPECT_EQ(PrnCurrentPrinter()->Dpi(), c.dpi) << c.quality;
        previous = c.quality;
    }
    // The printable area follows the resolution.
    EXPECT_NEAR(PrnState().PrintWidth, 200 / 25.4 * 360, 1);
}

TEST(PrinterDevice, SelectingNoneTheSameOrAnUnknownPrinterChangesNothing)
{
    ScriptedPrinters printers({OfficePrinter("One"), OfficePrinter("Two")}, "One");
    ASSERT_EQ(PrnStartJob(""), 0);
    EXPECT_EQ(PrnCurrentPrinterName(), "One");
    PrnSetOrientation(2); // a setting of the printer object
    for (const std::string name : {"", "One", "Nobody"}) {
        PrnSelectPrinter(name);
        EXPECT_EQ(PrnCurrentPrinterName(), "One") << name;
        EXPECT_EQ(PrnCurrentPrinter()->Orientation(), 2) << name;
    }
    PrnSelectPrinter("Two");
    EXPECT_EQ(PrnCurrentPrinterName(), "Two");
    EXPECT_EQ(PrnCurrentPrinter()->Orientation(), 1);
}

TEST(PrinterDevice, AQueueWithoutPapersChangesNoPaper)
{
    ScriptedPrinter empty = OfficePrinter("Empty");
    empty.PapersFail = true;
    ScriptedPrinters printers({empty});
    ASSERT_EQ(PrnStartJob("Empty"), 0);
    EXPECT_EQ(PrnState().PaperCount, 0);
    const int16_t before = PrnCurrentPrinter()->PaperCode();
    PrnSetScaleMode(6);
    PrnSetPaper(11, 0, 0);
    PrnSetPaper(256, 148, 210);
    EXPECT_EQ(PrnCurrentPrinter()->PaperCode(), before);
    EXPECT_EQ(PrnGetPaperName(), "");
}

TEST(PrinterDevice, PaperChoiceByCodeAndSize)
{
    struct Case {
        const char* what;
        std::vector<PaperInfoRec> papers;
        int16_t code;
        float w, h;
        int16_t chosen;
    };
    const std::vector<PaperInfoRec> a5a4 = {A5(), A4()};
    const Case cases[] = {
        {"A4 by size", a5a4, 256, 210, 297, 9},
        {"A4 turned", a5a4, 256, 297, 210, 9},
        {"within 1 mm", a5a4, 256, 209.5f, 297.5f, 9},
        {"smallest sufficient", a5a4, 256, 120, 180, 11},
        {"too big for any", a5a4, 256, 400, 500, 11},
        {"by code", a5a4, 9, 0, 0, 9},
        {"unlisted code, no size", a5a4, 43, 0, 0, 11},
        {"unlisted code with a size", a5a4, 43, 210, 297, 9},
    };
    for (const Case& c : cases) {
        ScriptedPrinter p = OfficePrinter();
        p.Papers = c.papers;
        ScriptedPrinters printers({p});
        ASSERT_EQ(PrnStartJob("Office"), 0);
        PrnSetScaleMode(6);
        PrnSetPaper(c.code, c.w, c.h);
        EXPECT_EQ(PrnCurrentPrinter()->PaperCode(), c.chosen) << c.what;
    }
}

TEST(PrinterDevice, PaperNameIsTheLastEntryWithTheCode)
{
    ScriptedPrinter p = OfficePrinter();
    p.Papers = {A4(), {9, 2100, 2970, "A4 (borderless)"}, A5()};
    ScriptedPrinters printers({p});
    ASSERT_EQ(PrnStartJob("Office"), 0);
    EXPECT_EQ(PrnGetPaperName(), "A4 (borderless)");
    PrnSetPaper(11, 0, 0);
    EXPECT_EQ(PrnGetPaperName(), "A5");
}

// A landscape page lies on the sheet turned 90 degrees counter-clockwise, as the print service
// turns a landscape job: the page's left is the sheet's bottom, its top the sheet's left.
TEST(PrinterDevice, MarginsTurnAsTheServiceTurnsTheSheet)
{
    const QMarginsF sheet(1, 2, 3, 4);
    struct Case {
        int16_t from, to;
        QMarginsF in, out;
    };
    const Case cases[] = {
        {1, 2, sheet, QMarginsF(4, 1, 2, 3)},
        {2, 1, QMarginsF(4, 1, 2, 3), sheet},
        {1, 1, sheet, sheet},
        {2, 2, sheet, sheet},
        {1, 0, sheet, sheet}, // no such orientation: nothing turns
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TurnMargins(c.in, c.from, c.to), c.out) << c.from << " to " << c.to;
        const PrintableArea a{static_cast<int32_t>(c.in.left()), static_cast<int32_t>(c.in.top()), 100, 200,
                              static_cast<int32_t>(c.in.right()), static_cast<int32_t>(c.in.bottom())};
        const PrintableArea t = TurnArea(a, c.from, c.to);
        EXPECT_EQ(QMarginsF(t.OffsetX, t.OffsetY, t.RightMargin, t.BottomMargin), c.out);
        const bool turned = c.in != c.out;
        EXPECT_EQ(t.Width, turned ? 200 : 100);
        EXPECT_EQ(t.Height, turned ? 100 : 200);
    }
}

// The printer's page and its preview turn the sheet's margins (5, 4, 5, 6 mm) with the page, and
// back; a paper chosen while turned has its own margins turned too.
TEST(PrinterDevice, ThePageAndThePreviewTurnTheMarginsWithThePage)
{
    ScriptedPrinter p = OfficePrinter();
    p.PageSizes = {QPageSize(QPageSize::A4), QPageSize(QPageSize::A5)};
    ScriptedPrinters printers({p});
    struct Case {
        int16_t orientation;
        QMarginsF mm;
    };
    const Case cases[] = {{2, QMarginsF(6, 5, 4, 5)}, {1, QMarginsF(5, 4, 5, 6)}, {2, QMarginsF(6, 5, 4, 5)}};
    for (const bool preview : {false, true}) {
        SCOPED_TRACE(preview ? "preview" : "printer");
        PrnPreviewBox box;
        box.Move(0, 0, 300, 300);
        ASSERT_EQ(preview ? PrnStartPreview(box, 2, "Office") : PrnStartJob("Office"), 0);
        const double mm = 25.4 / PrnCurrentPrinter()->Dpi();
        const auto margins = [&] {
            const PrnDeviceState& s = PrnState();
            return preview ? QMarginsF(s.PageOffsetX * mm, s.PageOffsetY * mm, s.PageRightMargin * mm, s.PageBottomMargin * mm)
                           : QMarginsF(s.PrintOffsetX * mm, s.PrintOffsetY * mm, s.RightMargin * mm, s.BottomMargin * mm);
        };
        const auto expectNear = [&](const QMarginsF& want) {
            const QMarginsF got = margins();
            EXPECT_NEAR(got.left(), want.left(), kPointMm);
            EXPECT_NEAR(got.top(), want.top(), kPointMm);
            EXPECT_NEAR(got.right(), want.right(), kPointMm);
            EXPECT_NEAR(got.bottom(), want.bottom(), kPointMm);
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.orientation);
            PrnSetOrientation(c.orientation);
            expectNear(c.mm);
            PrnSetPaper(11, 0, 0);
            expectNear(c.mm);
            PrnSetPaper(9, 0, 0);
            expectNear(c.mm);
        }
        PrnCloseDevice();
    }
}

// A page keeps the shape its orientation asks for on a paper the printer lists the other way
// round: on a paper listed 297 x 105 a landscape page lies unturned and a portrait page turned;
// on A4 the orientation asked for holds. On the printer and on its preview.
TEST(PrinterDevice, APageKeepsItsOrientationOnAPaperListedWide)
{
    ScriptedPrinter p = OfficePrinter();
    p.Papers = {A4(), {256, 2970, 1050, "Pano"}};
    ScriptedPrinters printers({p});
    struct Case {
        int16_t asked;
        int16_t paper;
        int16_t device; // the orientation the device takes
        bool wide;      // the page wider than high
    };
    const Case cases[] = {{2, 256, 1, true}, {1, 256, 2, false}, {2, 9, 2, true}, {1, 9, 1, false}};
    for (const bool preview : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(preview ? "preview" : "printer") + ", asked " + std::to_string(c.asked) + " on " +
                         std::to_string(c.paper));
            PrnPreviewBox box;
            box.Move(0, 0, 300, 300);
            ASSERT_EQ(preview ? PrnStartPreview(box, 2, "Office") : PrnStartJob("Office"), 0);
            PrnSetScaleMode(6);
            PrnSetOrientation(c.asked);
            if (c.paper == 256) PrnSetPaper(256, 297, 105);
            else PrnSetPaper(c.paper, 0, 0);
            PrnKeepPageOrientation(c.asked);
            const PrnDeviceState& s = PrnState();
            if (preview) {
                EXPECT_EQ(s.PreviewOrientation, c.device);
                EXPECT_EQ(s.PageWidth > s.PageHeight, c.wide);
            } else {
                EXPECT_EQ(PrnCurrentPrinter()->Orientation(), c.device);
                EXPECT_EQ(s.PrintWidth > s.PrintHeight, c.wide);
            }
            PrnCloseDevice();
        }
    }
}

TEST(PrinterDevice, RefusedPaperAndOrientationLeaveTheSettings)
{
    ScriptedPrinter p = OfficePrinter();
    p.RefusesPaper = true;
    p.RefusesOrientation = true;
    ScriptedPrinters printers({p});
    ASSERT_EQ(PrnStartJob("Office"), 0);
    const int32_t width = PrnState().PrintWidth;
    PrnSetPaper(11, 0, 0);
    EXPECT_EQ(PrnCurrentPrinter()->PaperCode(), 9);
    EXPECT_EQ(PrnSetOrientation(2), 1);
    EXPECT_EQ(PrnCurrentPrinter()->Orientation(), 1);
    EXPECT_EQ(PrnState().PrintWidth, width);
}

TEST(PrinterDevice, APrinterThatCannotBeOpenedFailsTheStart)
{
    ScriptedPrinter broken = OfficePrinter("Broken");
    broken.CannotOpen = true;
    {
        ScriptedPrinters printers({broken}, "Broken");
        EXPECT_EQ(PrnStartJob("Broken"), -1);
        EXPECT_EQ(PrnState().Device, 0);
        PrnDrawLine(0, 0, 10, 10); // nothing to draw on, nothing happens
    }
    {
        ScriptedPrinters none({});
        EXPECT_EQ(PrnStartJob("Anything"), -1);
        PrnPreviewBox box;
        EXPECT_EQ(PrnStartPreview(box, 2, ""), -1);
    }
}

TEST(PrinterDevice, PropertiesOpenTheDesktopsSettings)
{
    ScriptedPrinters printers({OfficePrinter()});
    EXPECT_EQ(ShowPrinterProperties(nullptr, "Office"), 0);
    ASSERT_FALSE(printers.CallsOf("properties").empty());
    EXPECT_EQ(printers.CallsOf("properties").back().Text, "Office");
    EXPECT_EQ(ShowPrinterProperties(nullptr, "Nobody"), -1);
    printers.Backend().PropertiesAvailable = false;
    EXPECT_EQ(ShowPrinterProperties(nullptr, "Office"), -1);
}

// No queue, or one the service does not have, has no settings to open: on a service of the
// test's own that answers, and on one that does not, whose silence this command learnt and the
// next turn of the event loop forgets.
TEST(PrinterDevice, SystemPropertiesRefuseAnUnknownQueue)
{
    // Room for a print service of the test's own to start on a busy machine.
    TestDeadline deadline(std::chrono::minutes(4));
    SystemPrinterBackend system;
    EXPECT_EQ(system.ShowProperties(""), -1);
    if (TestPrintServer::Available()) {
        TestPrintServer server;
        server.Start();
        if (HasFatalFailure()) return;
        EXPECT_EQ(system.ShowProperties("no such queue 1d7f"), -1);
        EXPECT_FALSE(PrintServiceSilent());
    }
    QCoreApplication::processEvents();
    SilentPrintServer silent;
    ASSERT_TRUE(silent.Up());
    silent.Use();
    SetPrintServiceWaitForTests(200);
    EXPECT_EQ(system.ShowProperties("no such queue 1d7f"), -1);
    EXPECT_TRUE(silent.Reached());
    EXPECT_TRUE(PrintServiceSilent());
    SetPrintServiceWaitForTests(0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(PrintServiceSilent());
}

// The printer's settings open in a window a person sees: a printer settings program where one
// is installed, else the queue's web page in a browser that has a window (a text browser, the
// only handler of web pages on some desktops, would show nothing), else nothing is started and
// the caller says so.
TEST(PrinterDevice, PrinterSettingsOpenOnlyWhereAPersonSeesThem)
{
    XdgFixture x;
    x.Set("PATH", x.Path("bin"));
    const std::string page = "http://print.example.com:631/printers/Office";
    // Only a text browser handles web pages: nothing is started.
    x.Put("data/applications/textweb.desktop", "[Desktop Entry]\nType=Application\nName=Text web\nTerminal=true\nExec=" +
                                                  x.Recorder("textweb") + " %u\nMimeType=x-scheme-handler/http;\n");
    x.Put("config/mimeapps.list", "[Default Applications]\nx-scheme-handler/http=textweb.desktop\n");
    x.Recorder("x-terminal-emulator");
    EXPECT_EQ(OpenPrinterSettings(page), -1);
    // A browser with a window beside it: it gets the queue's page, though not the default.
    x.Put("data/applications/browser.desktop", "[Desktop Entry]\nType=Application\nName=Browser\nExec=" +
                                                 x.Recorder("browser") + " --new %u\nMimeType=x-scheme-handler/http;\n");
    EXPECT_EQ(OpenPrinterSettings(page), 0);
    auto rec = x.Recorded("browser");
    ASSERT_TRUE(rec);
    EXPECT_EQ(std::vector<std::string>(rec->begin() + 1, rec->end()), (std::vector<std::string>{"--new", page}));
    // A server with no web page (a local socket): no page to show.
    std::filesystem::remove(x.Path("rec/browser"));
    EXPECT_EQ(OpenPrinterSettings(""), -1);
    // A printer settings program comes first.
    x.Recorder("system-config-printer");
    EXPECT_EQ(OpenPrinterSettings(page), 0);
    rec = x.Recorded("system-config-printer");
    ASSERT_TRUE(rec);
    // No arguments (the recorder writes one empty item for none).
    EXPECT_EQ(std::vector<std::string>(rec->begin() + 1, rec->end()), std::vector<std::string>{""});
    std::filesystem::remove(x.Path("rec/system-config-printer"));
    EXPECT_EQ(OpenPrinterSettings(""), 0);
    EXPECT_TRUE(x.Recorded("system-config-printer"));
    x.Recorder("gnome-control-center");
    EXPECT_EQ(OpenPrinterSettings(page), 0);
    rec = x.Recorded("gnome-control-center");
    ASSERT_TRUE(rec);
    EXPECT_EQ(std::vector<std::string>(rec->begin() + 1, rec->end()), std::vector<std::string>{"printers"});
    // Nothing was ever started unseen.
    EXPECT_FALSE(std::filesystem::exists(x.Path("rec/textweb")));
    EXPECT_FALSE(std::filesystem::exists(x.Path("rec/x-terminal-emulator")));
    EXPECT_FALSE(std::filesystem::exists(x.Path("rec/browser")));
}

// ---- The preview ----

class Preview : public ::testing::Test {
protected:
    Preview() : printers_({OfficePrinter()}) { box_.Move(10, 20, 300, 400); }
    void Start(int16_t fit)
    {
        box_.Move(10, 20, 300, 400);
        ASSERT_EQ(PrnStartPreview(box_, fit, "Office"), 0);
    }
    ScriptedPrinters printers_;
    PrnPreviewBox box_;
};

TEST_F(Preview, FitModesKeepTheBoxWidthOrHeight)
{
    struct Case {
        int16_t fit;
        bool landscape;
        bool keepsWidth;
    };
    const Case cases[] = {{2, false, false}, {2, true, true}, {0, false, true}, {1, false, false}, {1, true, false}};
    for (const Case& c : cases) {
        Start(c.fit);
        if (c.landscape) PrnSetOrientation(2);
        const PrnDeviceState& s = PrnState();
        const double ratio = static_cast<double>(s.PageHeight) / s.PageWidth;
        if (c.keepsWidth) {
            EXPECT_EQ(box_.Width(), 300) << c.fit;
            EXPECT_EQ(box_.Height(), std::lround(300 * ratio)) << c.fit;
        } else {
            EXPECT_EQ(box_.Height(), 400) << c.fit;
            EXPECT_EQ(box_.Width(), std::lround(400 / ratio)) << c.fit;
        }
        EXPECT_EQ(box_.Left(), 10);
        EXPECT_EQ(box_.Top(), 20);
    }
}

TEST_F(Preview, TheBoxEmulatesThePrintersPage)
{
    Start(2);
    const PrnDeviceState& s = PrnState();
    EXPECT_FLOAT_EQ(s.TppX, 1440.0f / 600); // twips per pixel of a 600 dpi printer
    EXPECT_EQ(s.PageWidth, s.PageOffsetX + s.PagePrintWidth + s.PageRightMargin);
    EXPECT_NEAR(s.PageWidth, 210 / 25.4 * 600, 600 / 72.0);
    EXPECT_EQ(s.PreviewPaperCode, 9);
    EXPECT_EQ(s.PreviewUnit, 3);
    EXPECT_DOUBLE_EQ(box_.ScaleLeft(), -s.PageOffsetX);
    EXPECT_DOUBLE_EQ(box_.ScaleWidthUnits(), s.PageWidth);
    EXPECT_EQ(PrnSetCopies(3), 0);
    EXPECT_EQ(PrnSetQuality(-4), 0);
    EXPECT_EQ(PrnCurrentPrinter()->Dpi(), 600); // the printer itself is untouched
}

// The paper turns once; its margins (5, 4, 5, 6 mm) turn with it as the sheet is turned under
// a landscape page (90 degrees counter-clockwise): the sheet's bottom is the page's left.
TEST_F(Preview, LandscapeTurnsThePageOnce)
{
    Start(2);
    const PrnDeviceState before = PrnState();
    EXPECT_EQ(PrnSetOrientation(2), 1);
    const PrnDeviceState& s = PrnState();
    EXPECT_EQ(s.PageWidth, before.PageHeight);
    EXPECT_EQ(s.PageHeight, before.PageWidth);
    EXPECT_EQ(s.PageOffsetX, before.PageBottomMargin);
    EXPECT_EQ(s.PageOffsetY, before.PageOffsetX);
    EXPECT_EQ(s.PageRightMargin, before.PageOffsetY);
    EXPECT_EQ(s.PageBottomMargin, before.PageRightMargin);
    EXPECT_EQ(s.PagePrintWidth, before.PagePrintHeight);
    EXPECT_EQ(s.PagePrintHeight, before.PagePrintWidth);
    const QRect laidOut = box_.geometry();
    EXPECT_GT(laidOut.width(), laidOut.height());

    const PrnDeviceState once = PrnState();
    EXPECT_EQ(PrnSetOrientation(2), 2);
    EXPECT_EQ(PrnState().PageWidth, once.PageWidth);
    EXPECT_EQ(PrnState().PageOffsetX, once.PageOffsetX);
    EXPECT_EQ(box_.geometry(), laidOut);
}

TEST_F(Preview, UnitsScaleByTwipsPerPixel)
{
    Start(2);
    EXPECT_EQ(PrnSetScaleMode(3), 3); // already pixels: nothing changes
    EXPECT_DOUBLE_EQ(PrnState().PreviewFactor, 1.0);
    EXPECT_EQ(PrnSetScaleMode(6), 3);
    EXPECT_NEAR(PrnState().PreviewFactor, 2.4 / 56.7, 1e-7); // twips per pixel are single precision
    EXPECT_NEAR(box_.ScaleWidthUnits(), 210, kPointMm);
    EXPECT_EQ(PrnSetScaleMode(5), 6);
    EXPECT_NEAR(PrnState().PreviewFactor, 2.4 / 1440, 1e-9);
}

TEST_F(Preview, OriginModeOneCountsFromThePapersCorner)
{
    Start(2);
    PrnSetScaleMode(6);
    PrnSetOriginMode(1);
    PrnSetOffset(0, 0, 6);
    EXPECT_NEAR(PrnGetPrintLeft(), 5, kPointMm); // the left margin in millimetres
    EXPECT_NEAR(PrnGetPrintTop(), 4, kPointMm);
    const QPointF corner = box_.UnitsToPixels().map(QPointF(0 + PrnState().OriginX, 0 + PrnState().OriginY));
    EXPECT_NEAR(corner.x(), 0, 1e-3);
    EXPECT_NEAR(corner.y(), 0, 1e-3);
    // The user offset moves everything by millimetres.
    PrnSetOffset(10, 0, 6);
    const QPointF moved = box_.UnitsToPixels().map(QPointF(PrnState().OriginX, PrnState().OriginY));
    EXPECT_NEAR(moved.x(), 10 * box_.Width() / box_.ScaleWidthUnits(), 0.01);
}

TEST_F(Preview, PaperBySizeResizesThePage)
{
    Start(2);
    PrnSetScaleMode(6);
    PrnSetPaper(256, 148, 210);
    const PrnDeviceState& s = PrnState();
    EXPECT_EQ(s.PreviewPaperCode, 11);
    EXPECT_NEAR(s.PageWidth, 148 / 25.4 * 600, 1.5);
    EXPECT_EQ(s.PagePrintWidth, s.PageWidth - s.PageOffsetX - s.PageRightMargin);
    EXPECT_EQ(PrnGetPaperName(), "A5");
    EXPECT_EQ(PrnCurrentPrinter()->PaperCode(), 9); // the printer keeps its paper
}

TEST_F(Preview, CloseLetsGoOfTheBox)
{
    Start(2);
    PrnCloseDevice();
    EXPECT_EQ(PrnState().Device, 0);
    EXPECT_EQ(PrnState().Box, nullptr);
}
