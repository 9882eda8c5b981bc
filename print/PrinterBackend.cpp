#include "PrinterBackend.h"

#include "DesktopShell.h"
#include "PrintServiceWait.h"
#include "ProgramStart.h"
#include "SystemServices.h"
#include "TextCodec.h"

#include <QMarginsF>
#include <QPageLayout>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPdfWriter>
#include <QFile>
#include <QCoreApplication>
#include <QPainter>
#include <QTextItem>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <optional>

namespace {

int32_t Nearest(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

std::string U8(const QString& s) { return s.toUtf8().toStdString(); }
QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Tells the user, once, that a document they were told may print was cancelled after all (from
// any thread: the box is shown on the window thread).
// A document left after all where they were not told that it may print (the job whose number
// never came back not told apart) is said the same way.
void TellCancelledAfterAll(const platform::PrintJobSend& send, const std::string& document)
{
    bool printing = false;
    QCoreApplication* app = QCoreApplication::instance();
    std::string text;
    if (send.CancelledAfterMayPrint(&printing)) text = CancelledAfterAllText(document, printing);
    else if (send.UnclearUntold()) text = LeftAfterAllText(document);
    if (!app || text.empty()) return;
    QMetaObject::invokeMethod(app, [text] { platform::Notify(text, platform::vbOKOnly | platform::vbInformation, "印刷"); },
                              Qt::QueuedConnection);
}

// What this command learnt of the desktop's service: whether it answers, its list and default,
// and each queue's papers and resolutions, so that one command asks each of them once. It is
// kept for the server it came from, and forgotten once the window thread is back in its event
// loop (not in a wait of the command itself): the next command asks again.
struct CommandMemory {
    std::string server;
    bool silent = false;
    bool givenUp = false; // the first silence of the command was the user's giving up (or the bound's)
    std::optional<platform::PrintServiceList> list;
    std::map<std::string, platform::PrintQueueFacts> facts;
};
CommandMemory g_memory;
bool g_forgetPosted = false; // a turn of the event loop will forget
int32_t g_asking = 0;        // the command's own waits going on
bool g_forgetAfterWait = false;

void PostForget();

void Forget()
{
    g_forgetPosted = false;
    // A turn of a wait's own loop is still the command's.
    if (g_asking > 0) {
        g_forgetAfterWait = true;
        return;
    }
    g_memory = CommandMemory{};
}

void PostForget()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (g_forgetPosted || !app) return;
    g_forgetPosted = true;
    QTimer::singleShot(0, app, [] { Forget(); });
}

// The memory of this command for the server this thread asks; null without an event loop,
// where there is no command to end and every question is asked.
CommandMemory* Memory()
{
    if (!QCoreApplication::instance()) return nullptr;
    const std::string server = platform::PrintServer();
    if (g_memory.server != server) {
        g_memory = CommandMemory{};
        g_memory.server = server;
    }
    PostForget();
    return &g_memory;
}

// A question to the print service off the window thread; the fallback when it is silent (or
// was found so in this command), when the wait is given up, or when the answer says so.
template <class T, class Ask, class Silent>
T AskPrintService(Ask ask, T fallback, Silent silent)
{
    CommandMemory* memory = Memory();
    if (memory && memory->silent) return fallback;
    auto answer = std::make_shared<T>(fallback);
    bool ended = false;
    {
        const PrintServiceCommand wait;
        ended = AwaitPrintService([answer, ask] { *answer = ask(); });
    }
    if (!ended || silent(*answer)) {
        if (memory && !memory->silent) {
            memory->silent = true;
            memory->givenUp = !ended;
        }
        return fallback;
    }
    return *answer;
}

// The list and the default, asked once a command.
platform::PrintServiceList ServiceList()
{
    CommandMemory* memory = Memory();
    if (memory && memory->list) return *memory->list;
    platform::PrintServiceList list = AskPrintService(
        [] { return platform::ListPrintQueues(PrintServiceWaitMs()); }, platform::PrintServiceList{},
        [](const platform::PrintServiceList& l) { return !l.Answered; });
    if (memory && list.Answered) memory->list = list;
    return list;
}

// A queue's papers, resolutions and state, asked in one question once a command.
platform::PrintQueueFacts ServiceQueueFacts(const std::string& name)
{
    CommandMemory* memory = Memory();
    if (memory) {
        const auto known = memory->facts.find(name);
        if (known != memory->facts.end()) return known->second;
    }
    platform::PrintQueueFacts silent;
    silent.Fault = silent.State.Fault = platform::PrintServiceFault::NotAnswering;
    platform::PrintQueueFacts facts =
        AskPrintService([name] { return platform::QueueFacts(name, PrintServiceWaitMs()); }, silent,
                        [](const platform::PrintQueueFacts& f) { return f.Fault == platform::PrintServiceFault::NotAnswering; });
    if (memory && facts.Listed) memory->facts[name] = facts;
    return facts;
}

// What the service says of a queue: the command's answer (with the queue's facts), asked anew
// only after the service refused a document of the queue.
platform::PrintQueueState ServiceQueueState(const std::string& name) { return ServiceQueueFacts(name).State; }

// The command's answer about a queue is forgotten: the service said something new of it.
void ForgetQueue(const std::string& name)
{
    if (CommandMemory* memory = Memory()) memory->facts.erase(name);
}

} // namespace

PrintServiceCommand::PrintServiceCommand() { ++g_asking; }

PrintServiceCommand::~PrintServiceCommand()
{
    --g_asking;
    if (g_forgetAfterWait && g_asking == 0) {
        g_forgetAfterWait = false;
        PostForget();
    }
}

bool PrintServiceSilent()
{
    return QCoreApplication::instance() && g_memory.server == platform::PrintServer() && g_memory.silent;
}

std::string CancelledAfterAllText(const std::string& document, bool printing)
{
    const std::string text = "印刷されることがあるとお知らせした文書「" + document +
                             "」は、印刷サービス (CUPS) が応答したので取り消しました。";
    return text + (printing ? "取り消すまでに一部が印刷されていることがあります。" : "印刷されません。");
}

std::string LeftAfterAllText(const std::string& document)
{
    return "文書「" + document +
           "」は、印刷サービス (CUPS) の作りかけのジョブがほかのジョブと見分けられず、取り消せませんでした。印刷されることがあります。";
}

PrintGiveUp PrintServiceGivenUp() { return PrintServiceSilent() && g_memory.givenUp ? PrintGiveUp::Question : PrintGiveUp::None; }

#ifndef KAVREL_TEST_HOOKS
int32_t PrintServiceWaitMs() { return platform::kPrintServiceWaitMs; }
#else
namespace {
int32_t g_testWaitMs = 0;
}
int32_t PrintServiceWaitMs() { return g_testWaitMs > 0 ? g_testWaitMs : platform::kPrintServiceWaitMs; }
void SetPrintServiceWaitForTests(int32_t ms) { g_testWaitMs = ms; }
#endif

bool PrinterDevice::EndDocument(std::unique_ptr<QPainter> painter) { return painter->end(); }

PrintableArea AreaOfLayout(const QPageLayout& layout, int32_t dpi)
{
    const QRect full = layout.fullRectPixels(dpi);
    const QRect paint = layout.paintRectPixels(dpi);
    PrintableArea a;
    a.OffsetX = paint.left() - full.left();
    a.OffsetY = paint.top() - full.top();
    a.Width = paint.width();
    a.Height = paint.height();
    a.RightMargin = full.width() - a.Width - a.OffsetX;
    a.BottomMargin = full.height() - a.Height - a.OffsetY;
    return a;
}

QMarginsF TurnMargins(const QMarginsF& margins, int16_t from, int16_t to)
{
    if (from == to || (from != 1 && from != 2) || (to != 1 && to != 2)) return margins;
    const QMarginsF& m = margins;
    // Portrait to landscape: the sheet's bottom becomes the page's left, and so on round.
    if (to == 2) return QMarginsF(m.bottom(), m.left(), m.top(), m.right());
    return QMarginsF(m.top(), m.right(), m.bottom(), m.left());
}

PrintableArea TurnArea(const PrintableArea& area, int16_t from, int16_t to)
{
    if (from == to || (from != 1 && from != 2) || (to != 1 && to != 2)) return area;
    const QMarginsF m = TurnMargins(QMarginsF(area.OffsetX, area.OffsetY, area.RightMargin, area.BottomMargin), from, to);
    PrintableArea a;
    a.OffsetX = static_cast<int32_t>(m.left());
    a.OffsetY = static_cast<int32_t>(m.top());
    a.RightMargin = static_cast<int32_t>(m.right());
    a.BottomMargin = static_cast<int32_t>(m.bottom());
    a.Width = area.Height;
    a.Height = area.Width;
    return a;
}

PaperInfoRec PaperOfPageSize(const QPageSize& size)
{
    PaperInfoRec p;
    p.Code = PaperCodeOf(size);
    const QSizeF mm = size.size(QPageSize::Millimeter);
    p.Width = Nearest(mm.width() * 10);
    p.Height = Nearest(mm.height() * 10);
    p.Name = CutPaperName(U8(size.name()));
    return p;
}

namespace {

// The page size a paper stands for: the standard size of its code, else its own size.
QPageSize PageSizeOf(const PaperInfoRec& paper)
{
    if (paper.Code != 256) {
        const QPageSize::PageSizeId id = QPageSize::id(paper.Code);
        if (id != QPageSize::Custom) return QPageSize(id);
    }
    return QPageSize(QSizeF(paper.Width / 10.0, paper.Height / 10.0), QPageSize::Millimeter, Q(paper.Name),
                     QPageSize::ExactMatch);
}

// Records what a painter draws on a recording printer, in device pixels.
class RecordingEngine : public QPaintEngine {
public:
    explicit RecordingEngine(std::vector<PrinterCall>* calls) : QPaintEngine(QPaintEngine::AllFeatures), calls_(calls) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }
    void updateState(const QPaintEngineState& s) override
    {
        if (s.state() & DirtyPen) pen_ = s.pen();
        if (s.state() & DirtyBrush) brush_ = s.brush();
        if (s.state() & DirtyTransform) transform_ = s.transform();
    }
    void drawPixmap(const QRectF& r, const QPixmap& pm, const QRectF&) override { Picture(r, pm.width(), pm.height()); }
    void drawImage(const QRectF& r, const QImage& im, const QRectF& sr, Qt::ImageConversionFlags) override
    {
        Picture(r, Nearest(sr.width()), Nearest(sr.height()));
        (void)im;
    }
    void drawLines(const QLineF* lines, int n) override
    {
        for (int i = 0; i < n; ++i) {
            const QLineF l = transform_.map(lines[i]);
            PrinterCall c = Call("line");
            c.X = l.x1();
            c.Y = l.y1();
            c.W = l.x2();
            c.H = l.y2();
            calls_->push_back(c);
        }
    }
    void drawRects(const QRectF* rects, int n) override
    {
        for (int i = 0; i < n; ++i) Shape("rect", transform_.mapRect(rects[i]));
    }
    void drawEllipse(const QRectF& r) override { Shape("ellipse", transform_.mapRect(r)); }
    void drawPath(const QPainterPath& path) override { Shape("path", transform_.map(path).boundingRect()); }
    void drawPolygon(const QPointF* points, int n, PolygonDrawMode) override
    {
        QPolygonF poly;
        for (int i = 0; i < n; ++i) poly << points[i];
        Shape("polygon", transform_.map(poly).boundingRect());
    }
    void drawTextItem(const QPointF& p, const QTextItem& item) override
    {
        PrinterCall c = Call("text");
        const QPointF at = transform_.map(p);
        c.X = at.x();
        c.Y = at.y();
        c.Text = U8(item.text());
        c.H = item.font().pixelSize();
        calls_->push_back(c);
    }

private:
    PrinterCall Call(const char* what) const
    {
        PrinterCall c;
        c.What = what;
        c.PenStyle = pen_.style();
        c.PenWidth = pen_.widthF();
        c.PenColor = pen_.color().rgba();
        c.BrushStyle = brush_.style();
        c.BrushColor = brush_.color().rgba();
        return c;
    }
    void Shape(const char* what, const QRectF& r)
    {
        PrinterCall c = Call(what);
        c.X = r.x();
        c.Y = r.y();
        c.W = r.width();
        c.H = r.height();
        calls_->push_back(c);
    }
    void Picture(const QRectF& r, int32_t w, int32_t h)
    {
        PrinterCall c = Call("image");
        const QRectF m = transform_.mapRect(r);
        c.X = m.x();
        c.Y = m.y();
        c.W = m.width();
        c.H = m.height();
        c.ImageWidth = w;
        c.ImageHeight = h;
        calls_->push_back(c);
    }

    std::vector<PrinterCall>* calls_;
    QPen pen_;
    QBrush brush_;
    QTransform transform_;
};

// The printable area of a recording printer as a paint device.
class RecordingSurface : public QPaintDevice {
public:
    RecordingSurface(std::vector<PrinterCall>* calls, const QPageLayout* layout, const int32_t* dpi)
        : engine_(calls), layout_(layout), dpi_(dpi)
    {
    }
    QPaintEngine* paintEngine() const override { return &engine_; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        const QRect r = layout_->paintRectPixels(*dpi_);
        switch (m) {
        case PdmWidth: return r.width();
        case PdmHeight: return r.height();
        case PdmWidthMM: return Nearest(r.width() * 25.4 / *dpi_);
        case PdmHeightMM: return Nearest(r.height() * 25.4 / *dpi_);
        case PdmNumColors: return INT_MAX;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return *dpi_;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    mutable RecordingEngine engine_;
    const QPageLayout* layout_;
    const int32_t* dpi_;
};

// A PDF document drawn by Qt's PDF writer into a file of ours. No printer of Qt's is made: Qt's
// printer starts on the desktop's default queue, whose facts and PPD its print support would ask
// of the service on the window thread, on libcups' own timeouts.
struct PdfPages {
    QFile file;
    QPdfWriter writer{&file};
    // Opens the file anew for a document (emptied).
    bool Open(const std::string& path) { return platform::OpenPrintFile(file, path); }
    // Ends the document: the painter's end writes its tail, the close hands the bytes to the file.
    bool End(QPainter& painter)
    {
        const bool ended = painter.end();
        const bool written = file.flush() && file.error() == QFileDevice::NoError;
        file.close();
        return ended && written;
    }
};

// A printer that draws into a PDF file (a print queue's document, or a scripted PDF printer's),
// or over a page layout of its own whose drawing is recorded.
class LayoutPrinter : public PrinterDevice {
public:
    LayoutPrinter(std::string name, std::string port, int32_t maxDpi) : name_(std::move(name)), port_(std::move(port)), maxDpi_(maxDpi) {}

    // A PDF printer writing into that file, on the page laid out, at that resolution.
    void UsePdfFile(const std::string& path, const QPageLayout& layout, int32_t dpi)
    {
        pdfPath_ = path;
        printer_ = NewPdf(layout, dpi);
    }
    void UseRecorder(std::vector<PrinterCall>* calls, const QPageLayout& layout, int32_t dpi)
    {
        layout_ = layout;
        dpi_ = dpi;
        calls_ = calls;
        surface_ = std::make_unique<RecordingSurface>(calls, &layout_, &dpi_);
    }
    // A queue of the desktop's service before it prints: the page laid out as the service
    // describes the queue; make gives the printer the document is drawn on when a job starts. Its
    // document is sent from a thread of its own, after the service has answered.
    void UseQueue(const QPageLayout& layout, int32_t dpi, std::function<bool()> listed)
    {
        layout_ = layout;
        dpi_ = dpi;
        listed_ = std::move(listed);
        sendAway_ = true;
    }
    void SetRefusals(bool paper, bool orientation)
    {
        refusesPaper_ = paper;
        refusesOrientation_ = orientation;
    }
    // The queue's papers: a paper chosen by its code goes in as the queue's own page size.
    void UseQueuePapers(std::vector<QueuePaper> papers) { queuePapers_ = std::move(papers); }
    // How the print service is asked about the queue: its state, and the latest of its jobs.
    // The hook runs when an ended document reaches the service (scripted services).
    void UseService(std::function<platform::PrintQueueState()> state, std::function<int64_t()> latestJob,
                    std::function<void()> reached = {})
    {
        queueState_ = std::move(state);
        latestJob_ = std::move(latestJob);
        reached_ = std::move(reached);
    }

    std::string Name() const override { return name_; }
    std::string Port() const override { return port_; }
    int32_t Dpi() const override { return printer_ ? printer_->writer.resolution() : dpi_; }
    bool SetDpi(int32_t dpi) override
    {
        if (dpi < 1) return false;
        if (printer_) {
            printer_->writer.setResolution(dpi);
        } else {
            dpi_ = dpi;
        }
        return true;
    }
    int32_t MaxDpi() const override { return maxDpi_; }
    int16_t PaperCode() const override
    {
        if (paperCode_) return paperCode_;
        // The paper the queue put in: the queue's paper of that page size.
        const QPageSize in = Layout().pageSize();
        for (const QueuePaper& q : queuePapers_)
            if (q.Size.key() == in.key()) return q.Paper.Code;
        for (const QueuePaper& q : queuePapers_)
            if (q.Size.isEquivalentTo(in)) return q.Paper.Code;
        return PaperCodeOf(in);
    }
    bool SetPaper(const PaperInfoRec& paper) override
    {
        if (refusesPaper_) return false;
        QPageSize size = PageSizeOf(paper);
        QMarginsF least;
        for (const QueuePaper& q : queuePapers_)
            if (q.Paper.Code == paper.Code) {
                size = q.Size;
                least = q.Margins;
                break;
            }
        // The queue gives the sheet's margins; a landscape page lies turned on the sheet.
        least = TurnMargins(least, 1, Orientation());
        bool ok = true;
        if (sendAway_) {
            // A queue's paper is printed to its own least margins, as the service describes it
            // (another paper's wider or narrower ones do not carry over), in the preview and in print.
            QPageLayout layout = Layout();
            layout.setPageSize(size, least);
            layout.setMargins(least);
            if (printer_) ok = printer_->writer.setPageLayout(layout);
            else layout_ = layout;
        } else if (printer_) {
            ok = printer_->writer.setPageSize(size);
        } else {
            // As a printer does: the paper's least margins, the margins kept where they are wider.
            layout_.setPageSize(size, least);
        }
        if (ok) paperCode_ = paper.Code;
        return ok;
    }
    int16_t Orientation() const override { return Layout().orientation() == QPageLayout::Landscape ? 2 : 1; }
    bool SetOrientation(int16_t orientation) override
    {
        if (refusesOrientation_ || (orientation != 1 && orientation != 2)) return false;
        const int16_t from = Orientation();
        if (orientation == from) return true;
        // The page turns on its sheet, its margins with it: the sheet's strips the printer cannot
        // print stay where they are.
        QPageLayout layout = Layout();
        layout.setOrientation(orientation == 2 ? QPageLayout::Landscape : QPageLayout::Portrait);
        const QMarginsF margins = TurnMargins(layout.margins(), from, orientation);
        layout.setMinimumMargins(TurnMargins(layout.minimumMargins(), from, orientation));
        if (!layout.setMargins(margins)) return false;
        if (printer_) return printer_->writer.setPageLayout(layout);
        layout_ = layout;
        return true;
    }
    // The copies are the service's to make (a job option): the document holds one.
    int16_t Copies() const override { return copies_; }
    void SetCopies(int16_t copies) override { copies_ = copies; }
    PrintableArea Area() const override { return AreaOfLayout(Layout(), Dpi()); }
    QPaintDevice* PaintDevice() override
    {
        if (!printer_ && listed_ && !PrepareToPrint()) return nullptr;
        if (printer_) return &printer_->writer;
        return surface_.get();
    }
    bool PrepareToPrint() override
    {
        if (printer_ || !listed_) return true;
        // Only for a queue the service has just listed (never in a command that found it silent).
        if (!listed_()) return false;
        // The page it prints on is the one measured and previewed: what was chosen meanwhile, the
        // paper with the queue's least margins for it.
        printer_ = NewPdf(layout_, dpi_);
        if (!docName_.empty()) printer_->writer.setTitle(Q(docName_));
        return true;
    }
    bool NewPage() override
    {
        if (printer_) return printer_->writer.newPage();
        if (!calls_) return false;
        PrinterCall c;
        c.What = "newpage";
        calls_->push_back(c);
        return true;
    }
    bool BeginDocument() override
    {
        jobBefore_ = -1;
        answer_ = {};
        givenUp_ = PrintGiveUp::None;
        sent_ = false;
        if (!queueState_) return true;
        const platform::PrintQueueState s = queueState_();
        if (!s.Listed || !s.Accepting) {
            answer_ = s;
            return false;
        }
        if (sendAway_ && printer_) {
            // The queue's document is written into a file of its own and sent by us, so that a
            // document given up is taken back from the service.
            DropPrintFile();
            printFile_ = platform::NewPrintFile();
            if (printFile_.empty()) return false;
            return printer_->Open(printFile_);
        }
        if (printer_ && !printer_->Open(pdfPath_)) return false;
        jobBefore_ = latestJob_ ? latestJob_() : -1;
        return true;
    }
    bool EndDocument(std::unique_ptr<QPainter> painter) override
    {
        if (!printer_) return painter->end();
        if (!sendAway_) return printer_->End(*painter);
        // Sending hands the document to the print service, which may take the connection and
        // never answer: the service is asked first, and the document is sent on a thread of its
        // own, each step with its bound; a wait given up takes the document back.
        auto send = std::make_shared<platform::PrintJobSend>(name_, printFile_, docName_, JobOptions());
        printFile_.clear();
        struct Sending {
            std::unique_ptr<QPainter> painter;
            std::shared_ptr<PdfPages> printer;
        };
        auto sending = std::make_shared<Sending>(Sending{std::move(painter), printer_});
        auto work = [sending, send, document = docName_] {
            // Ending the painter only writes the file; nothing is sent when it fails.
            const bool written = sending->printer->End(*sending->painter);
            sending->painter.reset();
            if (!written) return;
            send->Run(PrintServiceWaitMs());
            TellCancelledAfterAll(*send, document);
            // A cancel the service did not answer is tried again while the program runs.
            if (send->CancelOwed())
                KeepTryingPrintServiceWork([send, document](int32_t waitMs) {
                    const auto tried = send->RetryCancel(waitMs);
                    if (tried != platform::PrintJobSend::Retry::NotYet) TellCancelledAfterAll(*send, document);
                    return tried != platform::PrintJobSend::Retry::NotYet;
                });
        };
        const platform::PrintQueueState now = queueState_ ? queueState_() : AskService();
        if (now.Fault != platform::PrintServiceFault::NotAnswering && AwaitPrintService(work)) {
            switch (send->Result()) {
            case platform::PrintJobSend::Outcome::Sent: sent_ = true; return true;
            case platform::PrintJobSend::Outcome::MayPrint:
                givenUp_ = send->JobUnclear() ? PrintGiveUp::JobUnclear : PrintGiveUp::SentUnanswered;
                break;
            case platform::PrintJobSend::Outcome::Refused:
                // What the service says of the queue now, else its word on the job.
                ForgetQueue(name_);
                answer_ = queueState_ ? queueState_() : platform::PrintQueueState{};
                if (answer_.Listed && answer_.Accepting && answer_.Message.empty()) answer_.Message = send->Message();
                return false;
            case platform::PrintJobSend::Outcome::Waiting:
            case platform::PrintJobSend::Outcome::NoDocument:
            case platform::PrintJobSend::Outcome::Withdrawn: return false;
            case platform::PrintJobSend::Outcome::NotAnswering: break;
            }
        } else if (now.Fault == platform::PrintServiceFault::NotAnswering) {
            // Nothing was sent: the document is ended here, where it is only written, and dropped.
            sending->printer->End(*sending->painter);
            sending->painter.reset();
        } else {
            // The user gave the wait up: the document is taken back, or where the service has it
            // whole already, said to be maybe printing.
            givenUp_ = send->Withdraw() ? PrintGiveUp::Withdrawn : PrintGiveUp::MayPrint;
        }
        // The device goes with the document: the next job opens the queue anew.
        printer_.reset();
        lost_ = true;
        answer_ = {};
        answer_.Fault = platform::PrintServiceFault::NotAnswering;
        return false;
    }
    bool Lost() const override { return lost_; }
    PrintGiveUp GivenUp() const override { return givenUp_; }
    bool DocumentSent() override
    {
        if (lost_) return false;
        // A document we sent ourselves: the service said whether it took it.
        if (sendAway_) return sent_;
        if (reached_) reached_();
        if (!queueState_) return true;
        // A job above the latest before the document is the document's.
        if (jobBefore_ >= 0 && latestJob_ && latestJob_() > jobBefore_) return true;
        // No such job: the queue refused it or vanished, unless the service took the job, printed
        // it and forgot it already (a service that keeps no history of finished jobs).
        const platform::PrintQueueState s = queueState_();
        const bool sent = s.Listed && s.Accepting && jobBefore_ >= 0;
        if (!sent) answer_ = s;
        return sent;
    }
    void SetDocumentName(const std::string& name) override
    {
        // The job's name as the service takes it: cut to its bound where a character ends.
        const std::string job = platform::PrintJobName(name);
        docName_ = job;
        if (printer_) {
            printer_->writer.setTitle(Q(job));
        } else if (calls_) {
            PrinterCall c;
            c.What = "docname";
            c.Text = job;
            calls_->push_back(c);
        }
    }
    platform::PrintQueueState ServiceAnswer() const override { return answer_; }
    platform::PrintQueueState AskService() const override
    {
        if (queueState_) return queueState_();
        platform::PrintQueueState s;
        s.Listed = s.Accepting = true;
        s.State = 3;
        return s;
    }

    ~LayoutPrinter() override { DropPrintFile(); }

private:
    QPageLayout Layout() const { return printer_ ? printer_->writer.pageLayout() : layout_; }
    // A PDF writer on that page at that resolution, its painting from the printable area's corner.
    static std::shared_ptr<PdfPages> NewPdf(QPageLayout layout, int32_t dpi)
    {
        auto pdf = std::make_shared<PdfPages>();
        pdf->writer.setCreator(QCoreApplication::applicationName());
        pdf->writer.setResolution(dpi);
        layout.setMode(QPageLayout::StandardMode);
        pdf->writer.setPageLayout(layout);
        return pdf;
    }
    void DropPrintFile()
    {
        platform::RemovePrintFile(printFile_);
        printFile_.clear();
    }
    // What the service is told of the document: the queue's paper by its name, the copies
    // (collated) and the orientation. No side is chosen: the queue's default holds.
    std::vector<std::pair<std::string, std::string>> JobOptions() const
    {
        std::vector<std::pair<std::string, std::string>> o;
        const QPageLayout layout = Layout();
        if (const QString media = layout.pageSize().key(); !media.isEmpty()) o.emplace_back("media", U8(media));
        if (copies_ > 1) {
            o.emplace_back("copies", std::to_string(copies_));
            o.emplace_back("Collate", "True");
        }
        // The orientation the dialog shows: 3 portrait, 4 landscape.
        o.emplace_back("orientation-requested", layout.orientation() == QPageLayout::Landscape ? "4" : "3");
        return o;
    }

    std::string name_, port_;
    int32_t maxDpi_;
    std::shared_ptr<PdfPages> printer_;          // the PDF document's writer (a queue's: made when a job starts)
    std::function<bool()> listed_;              // whether the service lists the queue now
    std::string pdfPath_;                       // a scripted PDF printer's file
    std::string docName_;
    bool sendAway_ = false;
    bool lost_ = false;
    bool sent_ = false;                            // the service took the document we sent
    PrintGiveUp givenUp_ = PrintGiveUp::None;      // how the last document was given up
    std::string printFile_;                        // the document being drawn, to be sent
    QPageLayout layout_;
    int32_t dpi_ = 300;
    int16_t copies_ = 1;
    int16_t paperCode_ = 0; // the code put in last (several papers may share a page size)
    std::vector<PrinterCall>* calls_ = nullptr;
    std::unique_ptr<RecordingSurface> surface_;
    bool refusesPaper_ = false;
    bool refusesOrientation_ = false;
    std::vector<QueuePaper> queuePapers_;
    std::function<platform::PrintQueueState()> queueState_;
    std::function<int64_t()> latestJob_;
    std::function<void()> reached_;
    int64_t jobBefore_ = -1; // the queue's latest job before the document; -1 unknown
    platform::PrintQueueState answer_; // what the service said when it refused the document
};

} // namespace

int16_t PaperCodeOf(const QPageSize& size)
{
    const int id = size.windowsId();
    return id > 0 && id < 256 ? static_cast<int16_t>(id) : int16_t{256};
}

std::vector<QueuePaper> QueuePapers(const QList<QPageSize>& sizes)
{
    // Codes above 256 run to the largest 16-bit code, where the stored paper choice keeps them.
    constexpr uint32_t kFirstOwn = 257, kOwnCodes = 32767 - kFirstOwn + 1;
    std::vector<QueuePaper> papers;
    std::vector<bool> taken(32768, false);
    for (const QPageSize& size : sizes) {
        QueuePaper q{PaperOfPageSize(size), size, QMarginsF()};
        int32_t code = q.Paper.Code;
        if (code == 256 || taken[static_cast<size_t>(code)]) {
            // FNV-1a of the key (the name and size when there is none): a code that does not
            // depend on the queue's order.
            const QByteArray key = size.key().isEmpty()
                                       ? (size.name() + QString::number(q.Paper.Width) + "x" + QString::number(q.Paper.Height)).toUtf8()
                                       : size.key().toUtf8();
            uint32_t hash = 2166136261u;
            for (const char c : key) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
            uint32_t slot = hash % kOwnCodes;
            while (taken[kFirstOwn + slot]) slot = (slot + 1) % kOwnCodes;
            code = static_cast<int32_t>(kFirstOwn + slot);
        }
        taken[static_cast<size_t>(code)] = true;
        q.Paper.Code = static_cast<int16_t>(code);
        papers.push_back(std::move(q));
    }
    return papers;
}

std::string CutPaperName(const std::string& name)
{
    std::string out;
    int64_t bytes = 0;
    for (size_t pos = 0; pos < name.size();) {
        size_t len = 1;
        const char32_t cp = platform::DecodeUtf8At(name, pos, &len);
        bytes += platform::AnsiCharBytes(cp);
        if (bytes > 64) break;
        out.append(name, pos, len);
        pos += len;
    }
    return out;
}

// ---- The desktop's queues ----

std::vector<PrinterQueue> SystemPrinterBackend::Printers()
{
    std::vector<PrinterQueue> list;
    for (platform::PrintDestination& d : ServiceList().Queues) list.push_back(PrinterQueue{std::move(d.Name), std::move(d.Location)});
    return list;
}

std::string SystemPrinterBackend::DefaultPrinter() { return ServiceList().Default; }

// A size the PPD names by a key Qt knows is that standard size, any other the size it measures.
QueuePaperList QueuePapersOf(const platform::PrintQueueFacts& facts)
{
    static const std::map<QString, QPageSize::PageSizeId> byKey = [] {
        std::map<QString, QPageSize::PageSizeId> keys;
        for (int id = 0; id <= QPageSize::LastPageSize; ++id) {
            const auto size = static_cast<QPageSize::PageSizeId>(id);
            if (size != QPageSize::Custom) keys.emplace(QPageSize::key(size), size);
        }
        return keys;
    }();
    QList<QPageSize> sizes;
    std::vector<QMarginsF> margins;
    QueuePaperList list;
    for (const platform::PrintQueueMedia& m : facts.Media) {
        const auto known = byKey.find(Q(m.PpdName));
        if (known != byKey.end()) {
            sizes.append(QPageSize(known->second));
        } else if (m.Width > 0 && m.Length > 0) {
            const QString name = Q(m.PpdName.empty() ? m.Pwg : m.PpdName);
            sizes.append(QPageSize(QSizeF(m.Width / 100.0, m.Length / 100.0), QPageSize::Millimeter, name));
        } else {
            continue;
        }
        margins.emplace_back(m.Left / 100.0, m.Top / 100.0, m.Right / 100.0, m.Bottom / 100.0);
        // The default is found by its medium, not by its place: a medium without a size
        // before it has no paper.
        if (list.Default < 0 && (m.Pwg == facts.DefaultMedia || facts.DefaultMedia.empty()))
            list.Default = static_cast<int32_t>(sizes.size() - 1);
    }
    list.Papers = QueuePapers(sizes);
    for (size_t i = 0; i < list.Papers.size() && i < margins.size(); ++i) list.Papers[i].Margins = margins[i];
    return list;
}

namespace {

const platform::PrintDestination* Destination(const platform::PrintServiceList& list, const std::string& name)
{
    for (const platform::PrintDestination& d : list.Queues)
        if (d.Name == name) return &d;
    return nullptr;
}

} // namespace

std::unique_ptr<PrinterDevice> SystemPrinterBackend::Open(const std::string& name)
{
    if (name.empty()) return nullptr;
    const platform::PrintServiceList list = ServiceList();
    const platform::PrintDestination* listed = Destination(list, name);
    if (!listed) return nullptr;
    const std::string location = listed->Location;
    const platform::PrintQueueFacts facts = ServiceQueueFacts(name);
    if (!facts.Listed) return nullptr;
    int32_t maxDpi = 0;
    for (int32_t dpi : facts.Resolutions) maxDpi = std::max(maxDpi, dpi);
    QueuePaperList papers = QueuePapersOf(facts);
    // The page the queue starts with, as the service describes it: its default paper with that
    // paper's least margins, portrait (A4 where the default has no size).
    QPageLayout layout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(), QPageLayout::Millimeter);
    if (papers.Default >= 0) {
        const QueuePaper& start = papers.Papers[static_cast<size_t>(papers.Default)];
        layout = QPageLayout(start.Size, QPageLayout::Portrait, start.Margins, QPageLayout::Millimeter, start.Margins);
    }
    layout.setMode(QPageLayout::StandardMode);
    const int32_t dpi = facts.DefaultResolution > 0 ? facts.DefaultResolution : maxDpi > 0 ? maxDpi : 300;
    auto device = std::make_unique<LayoutPrinter>(name, location, maxDpi > 0 ? maxDpi : dpi);
    // The queue's document is drawn by Qt's PDF writer into a file of ours and sent by us (Qt's
    // printer would ask the service on this thread, on libcups' own timeouts). The writer is
    // made when a job starts, for a queue the service has just listed (never in a command that
    // found the service silent).
    device->UseQueue(layout, dpi, [name] { return Destination(ServiceList(), name) != nullptr; });
    device->UseQueuePapers(std::move(papers.Papers));
    // Whether the queue takes the document is asked of the print service; that it made a job of
    // it, the sending itself answers.
    device->UseService([name] { return ServiceQueueState(name); }, {});
    return device;
}

int32_t SystemPrinterBackend::Papers(const std::string& name, std::vector<PaperInfoRec>& papers)
{
    papers.clear();
    if (name.empty() || !Destination(ServiceList(), name)) return -1;
    const platform::PrintQueueFacts facts = ServiceQueueFacts(name);
    if (!facts.Listed) return -1;
    for (QueuePaper& q : QueuePapersOf(facts).Papers) papers.push_back(std::move(q.Paper));
    return static_cast<int32_t>(papers.size());
}

platform::PrintQueueState SystemPrinterBackend::AskService(const std::string& name) { return ServiceQueueState(name); }

int32_t SystemPrinterBackend::ShowProperties(const std::string& name)
{
    if (name.empty() || !Destination(ServiceList(), name)) return -1;
    return OpenPrinterSettings(platform::QueueWebPage(name));
}

int32_t OpenPrinterSettings(const std::string& webPage)
{
    // The desktop's own printer settings first.
    const std::vector<std::vector<std::string>> commands = {
        {"gnome-control-center", "printers"},
        {"kcmshell6", "kcm_printer_manager"},
        {"kcmshell5", "kcm_printer_manager"},
        {"system-config-printer"},
    };
    for (const auto& c : commands) {
        if (platform::FindProgram(c[0]).empty()) continue;
        if (platform::StartProgram(c[0], std::vector<std::string>(c.begin() + 1, c.end())) > 0) return 0;
    }
    // Else the queue's page of the print server's web interface, in a browser with a window:
    // a started opener says nothing of whether anything appeared (its only handler may be a
    // text browser), so the browser is chosen here.
    if (webPage.empty()) return -1;
    const std::string browser = platform::GraphicalApplicationOf("x-scheme-handler/http");
    if (browser.empty()) return -1;
    return platform::StartVerb(browser, webPage, platform::CurrentFolder()) > 0 ? 0 : -1;
}

// ---- Scripted printers ----
// Only the test build of this file (KAVREL_TEST_HOOKS, cmake/KavrelTestHooks.cmake) has them.
#ifdef KAVREL_TEST_HOOKS

namespace {

PrinterCall Asked(const char* what, const std::string& name)
{
    PrinterCall c;
    c.What = what;
    c.Text = name;
    return c;
}

} // namespace

const ScriptedPrinter* ScriptedPrinterBackend::Find(const std::string& name) const
{
    for (const ScriptedPrinter& p : printers_)
        if (p.Name == name) return &p;
    return nullptr;
}

std::string ScriptedPrinterBackend::DefaultPrinter() { return default_; }

std::vector<PrinterQueue> ScriptedPrinterBackend::Printers()
{
    std::vector<PrinterQueue> list;
    for (const ScriptedPrinter& p : printers_) list.push_back(PrinterQueue{p.Name, p.Location});
    return list;
}

std::unique_ptr<PrinterDevice> ScriptedPrinterBackend::Open(const std::string& name)
{
    Calls.push_back(Asked("open", name));
    const ScriptedPrinter* p = Find(name);
    if (!p || p->CannotOpen) return nullptr;
    auto device = std::make_unique<LayoutPrinter>(p->Name, p->Location, p->MaxDpi);
    std::vector<QueuePaper> queue = QueuePapers(p->PageSizes);
    const QPageSize first = !queue.empty()        ? queue.front().Size
                            : p->Papers.empty() ? QPageSize(QPageSize::A4)
                                                : PageSizeOf(p->Papers.front());
    const QMarginsF margins(p->MarginLeft, p->MarginTop, p->MarginRight, p->MarginBottom);
    QPageLayout layout(first, QPageLayout::Portrait, margins, QPageLayout::Millimeter);
    layout.setMode(QPageLayout::StandardMode);
    if (!pdfFolder_.empty()) {
        device->UsePdfFile(pdfFolder_ + "/" + p->Name + ".pdf", layout, p->Dpi);
    } else {
        device->UseRecorder(&Calls, layout, p->Dpi);
    }
    if (queue.empty() && !p->Papers.empty()) device->SetPaper(p->Papers.front());
    device->UseQueuePapers(std::move(queue));
    device->SetRefusals(p->RefusesPaper, p->RefusesOrientation);
    // The service answers as CUPS does: a queue that is listed and accepts jobs makes a job of
    // each document that reaches it.
    auto state = [this, name] { return AskService(name); };
    device->UseService(state,
                       [this, name]() -> int64_t {
                           const ScriptedPrinter* now = Find(name);
                           return now && !now->ServiceStopped ? now->Jobs : -1;
                       },
                       [this, name, state] {
                           ScriptedPrinter* now = const_cast<ScriptedPrinter*>(Find(name));
                           const platform::PrintQueueState s = state();
                           if (now && s.Listed && s.Accepting) ++now->Jobs;
                       });
    return device;
}

int32_t ScriptedPrinterBackend::Papers(const std::string& name, std::vector<PaperInfoRec>& papers)
{
    papers.clear();
    const ScriptedPrinter* p = Find(name);
    if (!p || p->PapersFail) return -1;
    if (p->PageSizes.isEmpty()) {
        papers = p->Papers;
    } else {
        for (QueuePaper& q : QueuePapers(p->PageSizes)) papers.push_back(std::move(q.Paper));
    }
    return static_cast<int32_t>(papers.size());
}

platform::PrintQueueState ScriptedPrinterBackend::AskService(const std::string& name)
{
    platform::PrintQueueState s;
    const ScriptedPrinter* now = Find(name);
    if (!now || now->ServiceStopped) {
        s.Fault = now ? platform::PrintServiceFault::NotAnswering : platform::PrintServiceFault::NoSuchQueue;
        return s;
    }
    s.Listed = true;
    s.Accepting = !now->RefusesJobs;
    s.State = now->Paused ? 5 : 3;
    s.Message = now->Message;
    return s;
}

int32_t ScriptedPrinterBackend::ShowProperties(const std::string& name)
{
    Calls.push_back(Asked("properties", name));
    return PropertiesAvailable && Find(name) ? 0 : -1;
}
#endif
