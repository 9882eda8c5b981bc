// The questions the print windows ask of the desktop's print service (CUPS), against a scheduler
// of the test's own: they go to the server and port the user set, from every thread, and one
// command asks each thing once (the list, the default, a queue's papers); a slow service that
// answers within the bound is waited for, never said to be silent.
#include "PrintServiceTestSupport.h"

#include "FormShots.h"
#include "HostFile.h"
#include "PrintServiceRelay.h"
#include "PrintServiceWait.h"
#include "SystemServices.h"
#include "TestDeadline.h"
#include "TestPrintServer.h"
#include "TestTime.h"
#include "fomPrintOut.h"
#include "fomPrintSetup.h"
#include "modPrintPage.h"
#include "modPrinterLib.h"
#include "PrnPreviewBox.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <QFile>
#include <QImage>
#include <QMarginsF>
#include <QPainter>
#include <QProcess>

#include <cups/cups.h>
#include <cups/ipp.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <tuple>

using namespace print_test;

namespace {

class DesktopService : public PrintServiceTest {
protected:
    DesktopService() : PrintServiceTest("questions") {}
    void SetUp() override
    {
        PrintServiceTest::SetUp();
        if (HasFatalFailure()) return;
        // Taken before a skip, so that the end puts back what was there.
        cupsServer_ = platform::host::GetEnv("CUPS_SERVER");
        if (!TestPrintServer::Available()) GTEST_SKIP() << "no CUPS scheduler with cups-pdf on this machine";
        Settings.Printer.DeviceName = "";
    }
    void LeaveService() override
    {
        PrnCloseDevice();
        if (cupsServer_) platform::host::SetEnv("CUPS_SERVER", *cupsServer_);
        else platform::host::UnsetEnv("CUPS_SERVER");
        platform::UsePrintServer("");
    }
    // The print command as the main window runs it: the current printer, then 画像の印刷
    // opened on a picture, which lists the queue's papers once it is up.
    void OpenPrintDialog(fomPrintOut& f)
    {
        EXPECT_EQ(CurrentPrinterDeviceName(), "PDF");
        const std::vector<int32_t> pics = {Picture("p.png", kRed)};
        f.Open(pics, 1, {}, 0);
        Forget();
        EXPECT_GT(f.cboPaperSize->count(), 2) << "the queue's papers";
    }
    // Starts the tests' own scheduler with its queue the default, and makes the program ask it
    // through a relay that holds each answer back delayMs.
    void StartRelayed(TestPrintServer& server, std::unique_ptr<PrintServiceRelay>& relay, int32_t delayMs)
    {
        server.Start();
        if (HasFatalFailure()) return;
        ASSERT_EQ(server.Run("lpadmin", {"-d", "PDF"}), 0);
        relay = std::make_unique<PrintServiceRelay>(server.Socket(), PrintServiceRelay::On::Tcp, delayMs);
        ASSERT_TRUE(relay->Up());
        platform::UsePrintServer(relay->Address());
        Forget();
    }

private:
    std::optional<std::string> cupsServer_;
};

// The requests a relay saw, for a failure's message.
std::string RelaySeen(const PrintServiceRelay& relay)
{
    std::string out;
    for (const PrintServiceRelay::Request& r : relay.Requests())
        out += (r.Operation ? "op 0x" + QString::number(r.Operation, 16).toStdString() : "GET " + r.Path) + "\n";
    return out;
}

} // namespace

// A scheduler on a TCP port other than 631 (nothing answers on 631 there), named by the user as
// host:port in CUPS_SERVER or as client.conf's ServerName: the printer setup lists its queue, the
// print dialog its papers, and a document printed reaches it as a job.
TEST_F(DesktopService, TheServerAndPortTheUserSetServeEveryQuestionAndDocument)
{
    TestDeadline deadline(std::chrono::seconds(180));
    TestPrintServer server;
    server.Start(true);
    if (HasFatalFailure()) return;
    const std::string address = server.TcpAddress();
    ASSERT_EQ(server.Run("lpadmin", {"-d", "PDF"}), 0);
    // A queue that holds its jobs: the document stays there to be counted.
    ASSERT_EQ(server.Run("cupsdisable", {"PDF"}), 0);
    const std::string home = platform::host::GetEnv("HOME").value_or("");
    ASSERT_FALSE(home.empty());
    struct Way {
        const char* what;
        std::function<void()> set;
    };
    const Way ways[] = {
        {"CUPS_SERVER", [&] { platform::host::SetEnv("CUPS_SERVER", address); }},
        {"client.conf",
         [&] {
             platform::host::UnsetEnv("CUPS_SERVER");
             std::filesystem::create_directories(home + "/.cups");
             std::ofstream(home + "/.cups/client.conf") << "ServerName " << address << "\n";
         }},
    };
    int64_t jobs = 0;
    for (const Way& w : ways) {
        SCOPED_TRACE(w.what);
        w.set();
        platform::UsePrintServer("");
        Forget();
        ASSERT_EQ(platform::PrintServer(), address);
        {
            fomPrintSetup setup;
            ASSERT_EQ(setup.cboPrinterName->count(), 1);
            EXPECT_EQ(setup.cboPrinterName->itemText(0).toStdString(), "PDF");
            setup.reject();
        }
        Forget();
        fomPrintOut f;
        OpenPrintDialog(f);
        f.cmdCancel->click();
        EXPECT_EQ(Messages(), std::vector<std::string>{});

        // A document, ended on a thread of its own, reaches the same server.
        Forget();
        ASSERT_EQ(PrnStartJob("PDF"), 0);
        PrnBeginDocument();
        PrnDrawText(10, 10, 1000, 300, "one", 0, 0);
        EXPECT_EQ(PrnEndJob(), 0);
        PrnCloseDevice();
        ++jobs;
        std::string out;
        server.Run("lpstat", {"-W", "not-completed", "-o", "PDF"}, &out);
        EXPECT_NE(out.find("PDF-" + std::to_string(jobs) + " "), std::string::npos) << out;
        std::filesystem::remove(home + "/.cups/client.conf");
    }
}

// 画像の印刷 opened through a relay: the list, the default and the queue's papers are each asked
// once, all by questions of our own off the window thread (none of Qt's, which would fetch the
// queue's PPD).
TEST_F(DesktopService, OneCommandAsksEachThingOnce)
{
    TestDeadline deadline(std::chrono::seconds(120));
    TestPrintServer server;
    std::unique_ptr<PrintServiceRelay> relay;
    StartRelayed(server, relay, 0);
    if (HasFatalFailure()) return;
    fomPrintOut f;
    OpenPrintDialog(f);
    // The list asks the default too (CUPS-Get-Printers, then CUPS-Get-Default).
    EXPECT_EQ(relay->Passed(IPP_OP_CUPS_GET_PRINTERS), 1) << RelaySeen(*relay);
    EXPECT_EQ(relay->Passed(IPP_OP_CUPS_GET_DEFAULT), 1) << RelaySeen(*relay);
    EXPECT_EQ(relay->Passed(IPP_OP_GET_PRINTER_ATTRIBUTES), 1) << RelaySeen(*relay);
    EXPECT_EQ(relay->Passed(IPP_OP_CUPS_GET_PPD), 0) << RelaySeen(*relay);
    EXPECT_EQ(relay->Gets(".ppd"), 0) << RelaySeen(*relay);
    EXPECT_EQ(relay->Requests().size(), 3u) << RelaySeen(*relay);
    f.cmdCancel->click();
    EXPECT_EQ(Messages(), std::vector<std::string>{});
}

// A service that answers each question only after a while, but within the bound: the dialog
// opens with the queue's papers, the printer setup lists the queue, and nothing says the service
// does not answer.
TEST_F(DesktopService, ASlowServiceWithinTheBoundIsWaitedFor)
{
    TestDeadline deadline(std::chrono::seconds(120));
    TestPrintServer server;
    std::unique_ptr<PrintServiceRelay> relay;
    StartRelayed(server, relay, 300);
    if (HasFatalFailure()) return;
    // Each answer comes 300 ms late; a busy machine may add its margin to the service's own time.
    SetPrintServiceWaitForTests(300 + testtime::MarginMs());
    fomPrintOut f;
    OpenPrintDialog(f);
    f.cmdCancel->click();
    {
        fomPrintSetup setup;
        EXPECT_EQ(setup.cboPrinterName->count(), 1);
        setup.reject();
    }
    Forget();
    EXPECT_EQ(Messages(), std::vector<std::string>{});
}

// The page laid out from what the service says of the queue, before a job, is the page Qt's
// printer prints on once the job opens it: the same paper, resolution and printable area, on the
// queue's first paper and on another one chosen.
TEST_F(DesktopService, ThePageBeforeAJobIsThePagePrinted)
{
    TestDeadline deadline(std::chrono::seconds(120));
    TestPrintServer server;
    server.Start();
    if (HasFatalFailure()) return;
    std::vector<PaperInfoRec> papers;
    ASSERT_GT(system_.Papers("PDF", papers), 1);
    const PaperInfoRec* const choices[] = {nullptr, &papers.back()};
    for (const PaperInfoRec* paper : choices) {
        SCOPED_TRACE(paper ? paper->Name : "the queue's own paper");
        std::unique_ptr<PrinterDevice> device = system_.Open("PDF");
        ASSERT_TRUE(device);
        if (paper) {
            ASSERT_TRUE(device->SetPaper(*paper));
        }
        const PrintableArea a = device->Area();
        const int16_t code = device->PaperCode();
        const int32_t dpi = device->Dpi();
        ASSERT_TRUE(device->PrepareToPrint());
        const PrintableArea b = device->Area();
        EXPECT_EQ(device->PaperCode(), code);
        EXPECT_EQ(device->Dpi(), dpi);
        EXPECT_EQ(std::tie(a.OffsetX, a.OffsetY, a.Width, a.Height, a.RightMargin, a.BottomMargin),
                  std::tie(b.OffsetX, b.OffsetY, b.Width, b.Height, b.RightMargin, b.BottomMargin));
    }
    Forget();
}

// 印刷開始 through a relay: the service sees the program's own questions and its job, nothing of
// Qt's print support (which would list the queues again and fetch the default queue's PPD on the
// window thread, and whose libcups reads the PPD of a local server's queue from the ServerRoot),
// and each question once: the list with the default, the queue's facts with its state (whether it
// takes jobs), then the job and its document. The same with a service that answers each request
// only after a while, when the wait window shows meanwhile.
TEST_F(DesktopService, APrintAsksOnlyTheProgramsOwnQuestionsEachOnce)
{
    TestDeadline deadline(std::chrono::seconds(180));
    for (const int32_t delayMs : {0, 1500}) {
        SCOPED_TRACE(delayMs);
        TestPrintServer server;
        std::unique_ptr<PrintServiceRelay> relay;
        StartRelayed(server, relay, delayMs);
        if (HasFatalFailure()) return;
        fomPrintOut f;
        OpenPrintDialog(f);
        const auto items = f.lstPTemp->findItems(QString::fromUtf8("一枚"), Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1);
        f.lstPTemp->setCurrentItem(items[0]);
        Forget();
        relay->Forget();
        const size_t said = Messages().size();
        boxes_.Answer(platform::vbOK);
        f.cmdExit->click();
        const std::vector<std::string> all = Messages();
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(said), all.end()),
                  std::vector<std::string>{"現在の設定で印刷を開始します。宜しいですか？"});
        EXPECT_EQ(f.Result(), 0);
        // The questions the program asks itself; CUPS-Get-Default only where the user's own
        // set-up names no default.
        const std::set<int> own = {IPP_OP_CUPS_GET_DEFAULT, IPP_OP_CUPS_GET_PRINTERS, IPP_OP_GET_PRINTER_ATTRIBUTES,
                                   IPP_OP_CREATE_JOB, IPP_OP_SEND_DOCUMENT};
        for (const PrintServiceRelay::Request& r : relay->Requests()) EXPECT_EQ(own.count(r.Operation), 1u) << RelaySeen(*relay);
        for (const int op : own) EXPECT_LE(relay->Passed(op), 1) << RelaySeen(*relay);
        EXPECT_EQ(relay->Passed(IPP_OP_CREATE_JOB), 1) << RelaySeen(*relay);
        EXPECT_EQ(relay->Passed(IPP_OP_SEND_DOCUMENT), 1) << RelaySeen(*relay);
        EXPECT_LE(relay->Requests().size(), 8u) << RelaySeen(*relay);
        Forget();
    }
}

namespace {

// An attribute of a job at the tests' own scheduler as the service keeps it: its first value as
// text ("" when the job has none).
std::string JobAttribute(const TestPrintServer& server, int64_t job, const char* name)
{
    http_t* http = httpConnect2(server.Socket().c_str(), 0, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1, 10000, nullptr);
    if (!http) return "no connection";
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    const std::string uri = "ipp://localhost/jobs/" + std::to_string(job);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ipp_t* answer = cupsDoRequest(http, request, "/jobs/");
    std::string out;
    if (ipp_attribute_t* a = answer ? ippFindAttribute(answer, name, IPP_TAG_ZERO) : nullptr) {
        char text[256] = "";
        ippAttributeString(a, text, sizeof text);
        out = text;
    }
    ippDelete(answer);
    httpClose(http);
    return out;
}

} // namespace

// A job is sent the orientation its pages are laid out in (orientation-requested, 3 portrait, 4
// landscape), and the paper it is drawn on.
TEST_F(DesktopService, AJobIsSentItsOrientationAndPaper)
{
    TestDeadline deadline(std::chrono::seconds(120));
    TestPrintServer server;
    server.Start();
    if (HasFatalFailure()) return;
    // A queue that holds its jobs: each stays to be read.
    ASSERT_EQ(server.Run("cupsdisable", {"PDF"}), 0);
    struct Case {
        int16_t orientation;
        const char* requested;
    };
    int64_t job = 0;
    for (const Case c : {Case{1, "portrait"}, Case{2, "landscape"}}) {
        SCOPED_TRACE(c.requested);
        Forget();
        std::unique_ptr<PrinterDevice> device = system_.Open("PDF");
        ASSERT_TRUE(device);
        std::vector<PaperInfoRec> papers;
        ASSERT_GT(system_.Papers("PDF", papers), 1);
        const auto a5 = std::find_if(papers.begin(), papers.end(), [](const PaperInfoRec& p) { return p.Code == 11; });
        ASSERT_NE(a5, papers.end());
        ASSERT_TRUE(device->SetPaper(*a5));
        ASSERT_TRUE(device->SetOrientation(c.orientation));
        ASSERT_TRUE(device->PrepareToPrint());
        QPaintDevice* paint = device->PaintDevice();
        ASSERT_TRUE(device->BeginDocument());
        auto painter = std::make_unique<QPainter>();
        ASSERT_TRUE(painter->begin(paint));
        painter->drawText(100, 100, "one");
        ASSERT_TRUE(device->EndDocument(std::move(painter)));
        ASSERT_TRUE(device->DocumentSent());
        ++job;
        EXPECT_EQ(JobAttribute(server, job, "orientation-requested"), c.requested);
        EXPECT_EQ(JobAttribute(server, job, "landscape"), "");
        EXPECT_EQ(JobAttribute(server, job, "media"), "A5");
    }
    Forget();
}

// A queue's papers each print to their own least margins, whichever paper the queue starts on:
// a photo printer starting on 3.5x5 inch photo paper (3 mm) prints A4 to 5 mm and a postcard to
// its edges, measured before the job and on the page printed (Qt lays the page out in whole
// points: a margin within a point).
TEST_F(DesktopService, EachPaperTakesItsOwnLeastMargins)
{
    TestDeadline deadline(std::chrono::seconds(120));
    TestPrintServer server;
    server.Start();
    if (HasFatalFailure()) return;
    const std::string ppd = std::string(KAVREL_SOURCE_DIR) + "/print/tests/data/photo-printer.ppd";
    ASSERT_EQ(server.Run("lpadmin", {"-p", "Photo", "-E", "-v", "cups-pdf:/", "-P", QString::fromStdString(ppd)}), 0);
    std::vector<PaperInfoRec> papers;
    ASSERT_EQ(system_.Papers("Photo", papers), 3);
    constexpr double kPoint = 25.4 / 72;
    struct Case {
        const char* paper;
        double margin; // millimetres on every side
    };
    for (const Case c : {Case{"A4", 5.0}, Case{"Postcard", 0.0}, Case{"3.5x5", 3.0}}) {
        SCOPED_TRACE(c.paper);
        Forget();
        std::unique_ptr<PrinterDevice> device = system_.Open("Photo");
        ASSERT_TRUE(device);
        const PrintableArea start = device->Area();
        const int32_t dpi = device->Dpi();
        EXPECT_NEAR(start.OffsetX * 25.4 / dpi, 3.0, kPoint) << "the queue starts on the photo paper";
        const auto paper = std::find_if(papers.begin(), papers.end(), [&](const PaperInfoRec& p) { return p.Name == c.paper; });
        ASSERT_NE(paper, papers.end());
        ASSERT_TRUE(device->SetPaper(*paper));
        for (const bool printing : {false, true}) {
            SCOPED_TRACE(printing ? "on the page printed" : "before the job");
            if (printing) {
                ASSERT_TRUE(device->PrepareToPrint());
            }
            const PrintableArea a = device->Area();
            for (const int32_t px : {a.OffsetX, a.OffsetY, a.RightMargin, a.BottomMargin})
                EXPECT_NEAR(px * 25.4 / dpi, c.margin, kPoint);
            EXPECT_NEAR((a.OffsetX + a.Width + a.RightMargin) * 25.4 / dpi, paper->Width / 10.0, kPoint);
        }
    }
    // The preview lays each paper out to the same margins, and leaves the printer on its own paper
    // for the job that follows.
    PrnPreviewBox box;
    box.Move(0, 0, 300, 400);
    ASSERT_EQ(PrnStartPreview(box, 2, "Photo"), 0);
    const int16_t start = PrnCurrentPrinter()->PaperCode();
    const int32_t dpi = PrnCurrentPrinter()->Dpi();
    for (const Case c : {Case{"A4", 5.0}, Case{"Postcard", 0.0}, Case{"3.5x5", 3.0}}) {
        SCOPED_TRACE(std::string("preview on ") + c.paper);
        const auto paper = std::find_if(papers.begin(), papers.end(), [&](const PaperInfoRec& p) { return p.Name == c.paper; });
        ASSERT_NE(paper, papers.end());
        PrnSetPaper(paper->Code, 0, 0);
        const PrnDeviceState& s = PrnState();
        ASSERT_EQ(s.PreviewPaperCode, paper->Code);
        for (const int32_t px : {s.PageOffsetX, s.PageOffsetY, s.PageRightMargin, s.PageBottomMargin})
            EXPECT_NEAR(px * 25.4 / dpi, c.margin, kPoint);
        EXPECT_EQ(PrnCurrentPrinter()->PaperCode(), start);
    }
    PrnCloseDevice();
    Forget();
}

#ifdef KAVREL_PDFTOPPM
namespace {

constexpr int kRenderDpi = 100;

// A page the tests' own scheduler holds (its queue stopped), rendered: job n's document as the
// program sent it, before the service turns it onto a sheet.
QImage HeldJobPage(const TestPrintServer& server, int64_t job, const std::string& out)
{
    char name[32];
    std::snprintf(name, sizeof name, "/spool/d%05lld-001", static_cast<long long>(job));
    const QString stem = QString::fromStdString(out);
    if (QProcess::execute(KAVREL_PDFTOPPM, {"-r", QString::number(kRenderDpi), "-singlefile", "-png",
                                            QString::fromStdString(server.Folder() + name), stem}) != 0)
        return {};
    return QImage(stem + ".png");
}

// Job n's document as the service puts it on the queue's sheet (its PDF filter, given the job's
// orientation-requested), rendered; a null picture where the machine has no such filter.
QImage SheetOfHeldJob(const TestPrintServer& server, int64_t job, const std::string& ppd, int orientation, const std::string& out)
{
    const QString filter = TestPrintServer::Tool("cupsfilter");
    if (filter.isEmpty() || !QFile::exists(QString(TestPrintServer::kServerBin) + "/filter/pdftopdf")) return {};
    char name[32];
    std::snprintf(name, sizeof name, "/spool/d%05lld-001", static_cast<long long>(job));
    const QString stem = QString::fromStdString(out);
    QProcess p;
    p.setStandardOutputFile(stem + ".pdf");
    p.setStandardErrorFile(QProcess::nullDevice());
    // The scheduler's own set-up names the installed data and filters.
    p.start(filter, {"-c", QString::fromStdString(server.Folder() + "/cups-files.conf"), "-p", QString::fromStdString(ppd),
                     "-m", "application/vnd.cups-pdf", "-o", "orientation-requested=" + QString::number(orientation),
                     QString::fromStdString(server.Folder() + name)});
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return {};
    if (QProcess::execute(KAVREL_PDFTOPPM, {"-r", QString::number(kRenderDpi), "-singlefile", "-png", stem + ".pdf", stem}) != 0)
        return {};
    return QImage(stem + ".png");
}

// Where a rendered page is dark, in millimetres from the paper's edges: left, top, right, bottom.
QMarginsF InkMargins(const QImage& page)
{
    int left = page.width(), top = page.height(), right = -1, bottom = -1;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (qGray(page.pixel(x, y)) < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    constexpr double mm = 25.4 / kRenderDpi;
    return QMarginsF(left * mm, top * mm, (page.width() - 1 - right) * mm, (page.height() - 1 - bottom) * mm);
}

void ExpectMarginsNear(const QMarginsF& got, const QMarginsF& want, double within, const char* where)
{
    SCOPED_TRACE(where);
    EXPECT_NEAR(got.left(), want.left(), within);
    EXPECT_NEAR(got.top(), want.top(), within);
    EXPECT_NEAR(got.right(), want.right(), within);
    EXPECT_NEAR(got.bottom(), want.bottom(), within);
}

// A printable area's margins in millimetres at a resolution.
QMarginsF AreaMargins(const PrintableArea& a, double dpi)
{
    const double mm = 25.4 / dpi;
    return QMarginsF(a.OffsetX * mm, a.OffsetY * mm, a.RightMargin * mm, a.BottomMargin * mm);
}

// The preview's page: margins and size in millimetres.
QMarginsF PreviewMargins()
{
    const PrnDeviceState& s = PrnState();
    const double mm = s.TppX / 56.7;
    return QMarginsF(s.PageOffsetX * mm, s.PageOffsetY * mm, s.PageRightMargin * mm, s.PageBottomMargin * mm);
}
QSizeF PreviewPaper()
{
    const PrnDeviceState& s = PrnState();
    return QSizeF(s.PageWidth * s.TppX / 56.7, s.PageHeight * s.TppY / 56.7);
}

std::string UnevenPpd() { return std::string(KAVREL_SOURCE_DIR) + "/print/tests/data/uneven-margins.ppd"; }

// A queue with the PPD of uneven least margins, holding its jobs.
void AddUnevenQueue(TestPrintServer& server)
{
    ASSERT_EQ(server.Run("lpadmin", {"-p", "Uneven", "-E", "-v", "cups-pdf:/", "-P", QString::fromStdString(UnevenPpd())}), 0);
    ASSERT_EQ(server.Run("cupsdisable", {"Uneven"}), 0);
}

} // namespace

// On a queue whose least margins differ on every side (A4: 3 mm from the sheet's left, 7 from its
// top, 4 from its right, 15 from its bottom), a landscape page lies on the sheet as the service
// turns a landscape job (90 degrees counter-clockwise): the page's left is the sheet's bottom, so
// its margins are 15, 3, 7 and 4 mm. The printer's page before the job, the page of the job the
// service holds and the preview all have them; a portrait page has the sheet's own. Qt lays the
// page out in whole points: a margin within 0.6 mm.
TEST_F(DesktopService, ALandscapePageTakesTheSheetsMarginsTurnedWithIt)
{
    TestDeadline deadline(std::chrono::seconds(240));
    TestPrintServer server;
    server.Start();
    if (HasFatalFailure()) return;
    AddUnevenQueue(server);
    if (HasFatalFailure()) return;
    const std::string ppd = UnevenPpd();
    std::vector<PaperInfoRec> papers;
    ASSERT_EQ(system_.Papers("Uneven", papers), 2);
    const auto a4 = std::find_if(papers.begin(), papers.end(), [](const PaperInfoRec& p) { return p.Code == 9; });
    const auto pano = std::find_if(papers.begin(), papers.end(), [](const PaperInfoRec& p) { return p.Width > p.Height; });
    ASSERT_NE(a4, papers.end());
    ASSERT_NE(pano, papers.end());
    x_.Dir("pages");
    struct Case {
        int16_t orientation;
        const char* what;
        QMarginsF margins;
        QSizeF paper;
    };
    const Case cases[] = {{1, "portrait", QMarginsF(3, 7, 4, 15), QSizeF(210, 297)},
                          {2, "landscape", QMarginsF(15, 3, 7, 4), QSizeF(297, 210)}};
    int64_t job = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Forget();
        std::unique_ptr<PrinterDevice> device = system_.Open("Uneven");
        ASSERT_TRUE(device);
        ASSERT_TRUE(device->SetPaper(*a4));
        ASSERT_TRUE(device->SetOrientation(c.orientation));
        ExpectMarginsNear(AreaMargins(device->Area(), device->Dpi()), c.margins, 0.6, "the printer's page");
        ASSERT_TRUE(device->PrepareToPrint());
        const PrintableArea area = device->Area();
        ExpectMarginsNear(AreaMargins(area, device->Dpi()), c.margins, 0.6, "the document's page");
        // The job: its printable area filled black.
        QPaintDevice* paint = device->PaintDevice();
        ASSERT_TRUE(device->BeginDocument());
        auto painter = std::make_unique<QPainter>();
        ASSERT_TRUE(painter->begin(paint));
        painter->fillRect(QRect(0, 0, area.Width, area.Height), Qt::black);
        ASSERT_TRUE(device->EndDocument(std::move(painter)));
        ASSERT_TRUE(device->DocumentSent());
        ++job;
        EXPECT_EQ(JobAttribute(server, job, "orientation-requested"), c.what);
        const QImage page = HeldJobPage(server, job, x_.Host(std::string("pages\\") + c.what));
        ASSERT_FALSE(page.isNull());
        EXPECT_NEAR(page.width() * 25.4 / kRenderDpi, c.paper.width(), 1);
        EXPECT_NEAR(page.height() * 25.4 / kRenderDpi, c.paper.height(), 1);
        // A rendered pixel either side of the point-rounded edge.
        ExpectMarginsNear(InkMargins(page), c.margins, 0.6 + 25.4 / kRenderDpi, "the job's page");
        // The service turns it onto the sheet so that the ink keeps to the strips the printer
        // prints, in either orientation.
        const QImage sheet = SheetOfHeldJob(server, job, ppd, c.orientation == 2 ? 4 : 3, x_.Host(std::string("pages\\sheet-") + c.what));
        if (sheet.isNull()) {
            std::cout << "no PDF filter of the service here: the sheet is not looked at\n";
        } else {
            EXPECT_NEAR(sheet.width() * 25.4 / kRenderDpi, 210, 1);
            EXPECT_NEAR(sheet.height() * 25.4 / kRenderDpi, 297, 1);
            ExpectMarginsNear(InkMargins(sheet), QMarginsF(3, 7, 4, 15), 0.6 + 25.4 / kRenderDpi, "the sheet");
        }

        // The preview: the printer's paper turned; another paper chosen after the orientation
        // (measured on the printer in its own orientation, turned to the preview's); and a
        // template's A4 page in that orientation, which shows the printable area.
        WriteText(x_.Host("PTemp\\a4.kvt"), "PrinterTemplate\r\nname=A4\r\npapersize=A4\r\norientation=" +
                                              std::to_string(c.orientation) + "\r\nunit=mm\r\nphotonumbers=1\r\nendtemplate\r\n");
        for (const int route : {0, 1, 2}) {
            SCOPED_TRACE(route == 0 ? "preview of the printer's paper" : route == 1 ? "preview of a paper chosen after" : "preview of a job");
            PrnPreviewBox box;
            box.SetBackColor(0x404040);
            box.Move(0, 0, 400, 400);
            if (route < 2) {
                ASSERT_EQ(PrnStartPreview(box, 2, "Uneven"), 0);
                PrnSetOrientation(c.orientation);
                if (route == 1) {
                    PrnSetPaper(pano->Code, 0, 0);
                    PrnSetPaper(a4->Code, 0, 0);
                }
            } else {
                PrintJobRec preview;
                preview.TemplatePath = x_.Win("PTemp\\a4.kvt");
                preview.DeviceName = "Uneven";
                ASSERT_EQ(PreViewJobStart(box, 2, preview), 0);
                ASSERT_EQ(PrintPhoto(PrintPhotoRec{}), 0);
            }
            ExpectMarginsNear(PreviewMargins(), c.margins, 0.6, "the preview");
            EXPECT_NEAR(PreviewPaper().width(), c.paper.width(), 0.6);
            EXPECT_NEAR(PreviewPaper().height(), c.paper.height(), 0.6);
            if (route == 2) {
                PrintJobEnd();
                SaveFormShot(&box, std::string("preview-uneven-margins-") + c.what);
            }
            PrnCloseDevice();
        }
    }
    Forget();
}

// A landscape template of paper 105 x 297 prints a page 297 x 105, whole, whichever way the queue
// lists the paper it matches: the panorama paper the uneven queue lists as 297 x 105 is printed as
// listed (portrait on the sheet, with the sheet's own margins), and so is cups-pdf's 17x11, the
// least paper it finds that holds the page. The preview shows the same page.
TEST_F(DesktopService, ALandscapeTemplateKeepsItsPageOnAPaperListedWide)
{
    TestDeadline deadline(std::chrono::seconds(180));
    TestPrintServer server;
    server.Start();
    if (HasFatalFailure()) return;
    AddUnevenQueue(server);
    if (HasFatalFailure()) return;
    ASSERT_EQ(server.Run("cupsdisable", {"PDF"}), 0);
    x_.Dir("pages");
    // A box drawn from 10 mm to 287 mm across, 10 mm to 95 mm down: cut at 105 mm on a page that
    // is turned the wrong way.
    WriteText(x_.Host("PTemp\\pano.kvt"), "PrinterTemplate\r\nname=Pano\r\npapersize=105 x 297\r\norientation=2\r\n"
                                          "unit=mm\r\nphotonumbers=1\r\nprint.draw.color=&H000000\r\n"
                                          "print.fillbox=10,10,277,85\r\nendtemplate\r\n");
    struct Case {
        const char* queue;
        QSizeF paper;
    };
    const Case cases[] = {{"Uneven", QSizeF(297, 105)}, {"PDF", QSizeF(431.8, 279.4)}};
    int64_t jobs = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.queue);
        Forget();
        PrintJobRec job;
        job.TemplatePath = x_.Win("PTemp\\pano.kvt");
        job.DeviceName = c.queue;
        // The preview.
        PrnPreviewBox box;
        box.Move(0, 0, 400, 300);
        ASSERT_EQ(PreViewJobStart(box, 2, job), 0);
        ASSERT_EQ(PrintPhoto(PrintPhotoRec{}), 0);
        EXPECT_NEAR(PreviewPaper().width(), c.paper.width(), 0.6);
        EXPECT_NEAR(PreviewPaper().height(), c.paper.height(), 0.6);
        if (std::string(c.queue) == "Uneven") ExpectMarginsNear(PreviewMargins(), QMarginsF(3, 5, 4, 9), 0.6, "the preview");
        PrintJobEnd();
        SaveFormShot(&box, std::string("preview-landscape-template-on-") + c.queue);
        // The job.
        Forget();
        ASSERT_EQ(PrintJobStart(job), 0);
        ASSERT_EQ(PrintPhoto(PrintPhotoRec{}), 0);
        ASSERT_EQ(PrintJobEnd(), 0);
        ++jobs;
        EXPECT_EQ(JobAttribute(server, jobs, "orientation-requested"), "portrait");
        const QImage page = HeldJobPage(server, jobs, x_.Host(std::string("pages\\") + c.queue));
        ASSERT_FALSE(page.isNull());
        EXPECT_NEAR(page.width() * 25.4 / kRenderDpi, c.paper.width(), 1);
        EXPECT_NEAR(page.height() * 25.4 / kRenderDpi, c.paper.height(), 1);
        const QSizeF paper(page.width() * 25.4 / kRenderDpi, page.height() * 25.4 / kRenderDpi);
        ExpectMarginsNear(InkMargins(page), QMarginsF(10, 10, paper.width() - 287, paper.height() - 95), 0.6,
                          "the whole box on the job's page");
    }
    Forget();
}
#endif
