// The printers behind the device layer: the desktop's print queues (CUPS, asked by our own
// bounded questions; their documents drawn by Qt's PDF writer and sent by us) or, in tests and
// benchmarks, scripted printers that print into a PDF file or record
// what is drawn. The device layer (modPrinterLib) sees only these interfaces.
#pragma once

#include <QList>
#include <QMarginsF>
#include <QPageSize>

#include "Printers.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QPageLayout;
class QPaintDevice;
class QPainter;

// One paper of a printer: the paper code (the page size's Windows code, 256 for a size with
// none), width and height in tenths of a millimetre, portrait, and the name (at most 64 CP932
// bytes).
struct PaperInfoRec {
    int16_t Code = 256;
    int32_t Width = 0;
    int32_t Height = 0;
    std::string Name;
};

// One paper a print queue offers: the paper as the dialogs and the device layer see it, and the
// queue's own page size that it stands for.
struct QueuePaper {
    PaperInfoRec Paper;
    QPageSize Size;
    // The least margins the queue prints with on it, millimetres (none known: 0).
    QMarginsF Margins;
};

// An installed printer as the lists show it: the queue's name and, as its "port", the queue's
// location.
struct PrinterQueue {
    std::string Name;
    std::string Location;
};

// The printable area in device pixels: the offsets from the paper's left and top edge, the
// printable size, and what is left right and below it.
struct PrintableArea {
    int32_t OffsetX = 0;
    int32_t OffsetY = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t RightMargin = 0;
    int32_t BottomMargin = 0;
};

// How the last document (or the command's question) to the print service ended when its wait
// did not end with the service's answer.
enum class PrintGiveUp : int32_t {
    None = 0,       // the service answered, or nobody gave up
    Question,       // the user gave up a question: nothing was sent
    Withdrawn,      // the user gave the document up before the service had it whole: it was taken
                    // back, nothing of it prints
    MayPrint,       // the user gave the document up after the service had it whole, and it could not
                    // be cancelled: it may print
    SentUnanswered, // the service stopped answering once it had the whole document, and the job
                    // could not be cancelled: it may print
    JobUnclear,     // the job's number never came back, and the job could not be told from another
                    // of the same name: nothing was cancelled, it may print
};

// One opened printer with its settings. The settings stay with the object from job to job, as
// the settings of the one printer object the program holds.
class PrinterDevice {
public:
    virtual ~PrinterDevice() = default;
    virtual std::string Name() const = 0;
    virtual std::string Port() const = 0;
    // Resolution in dots per inch (both directions).
    virtual int32_t Dpi() const = 0;
    // Requests a resolution; false when the printer refuses it.
    virtual bool SetDpi(int32_t dpi) = 0;
    // The highest resolution the printer offers.
    virtual int32_t MaxDpi() const = 0;
    virtual int16_t PaperCode() const = 0;
    // Puts the paper in; false (paper unchanged) when the printer refuses it.
    virtual bool SetPaper(const PaperInfoRec& paper) = 0;
    // 1 portrait, 2 landscape.
    virtual int16_t Orientation() const = 0;
    virtual bool SetOrientation(int16_t orientation) = 0;
    virtual int16_t Copies() const = 0;
    virtual void SetCopies(int16_t copies) = 0;
    virtual PrintableArea Area() const = 0;
    // Where the pages are drawn, device pixels with (0, 0) at the printable area's corner.
    virtual QPaintDevice* PaintDevice() = 0;
    // Next page of the document being drawn; false when the printer refuses.
    virtual bool NewPage() = 0;
    // Called when a print job starts, before its page is measured: a queue of the desktop's
    // service makes the printer its document is drawn on (Qt's PDF writer, into a file we send)
    // only now, laid out as measured and previewed; false when the service no longer lists it.
    virtual bool PrepareToPrint() { return true; }
    // Asked before a document is begun: false when the print service would not take it (the
    // queue or the service is gone, or the queue refuses jobs); nothing is then sent. A paused
    // queue takes the document and holds it.
    virtual bool BeginDocument() = 0;
    // Ends the document the painter drew on the device, which sends it to the print service:
    // false when ending failed or the wait for the service was given up (the device is then
    // Lost: the document ends without it).
    virtual bool EndDocument(std::unique_ptr<QPainter> painter);
    // Whether the device was given up with a document the print service did not take in time;
    // such a device draws and sends nothing more.
    virtual bool Lost() const { return false; }
    // How the last document ended when the wait for the service was given up, or the service
    // stopped answering with the document whole.
    virtual PrintGiveUp GivenUp() const { return PrintGiveUp::None; }
    // Asked after the document was ended: whether the service made a job of it.
    virtual bool DocumentSent() = 0;
    // The name the print service gives the next document's job (what a queue lists, what a
    // PDF printer names its file after).
    virtual void SetDocumentName(const std::string& name) = 0;
    // What the print service said of the queue when it last refused a document or made no job
    // of it: its own word (the state message, such as the reason a queue was told to refuse
    // jobs with), or why it said nothing (it did not answer, it has no such queue). Empty
    // (nothing said, no fault) when it said nothing.
    virtual platform::PrintQueueState ServiceAnswer() const = 0;
    // What the print service says of the queue now. A printer without a print service (a
    // recording printer) is a queue that takes jobs and is idle.
    virtual platform::PrintQueueState AskService() const = 0;
};

class PrinterBackend {
public:
    virtual ~PrinterBackend() = default;
    // The installed printers in the desktop's order.
    virtual std::vector<PrinterQueue> Printers() = 0;
    // The name of the desktop's default printer; "" when there is none.
    virtual std::string DefaultPrinter() = 0;
    // The printer of that name with its default settings; null when it cannot be opened.
    virtual std::unique_ptr<PrinterDevice> Open(const std::string& name) = 0;
    // The papers of a printer: their count, -1 when the printer cannot be asked.
    virtual int32_t Papers(const std::string& name, std::vector<PaperInfoRec>& papers) = 0;
    // Opens the desktop's settings of that printer: 0 when a settings program was started,
    // -1 when none can be.
    virtual int32_t ShowProperties(const std::string& name) = 0;
    // What the print service says now of the queue of that name (also of one that cannot be
    // opened: whether the service has it, whether it answers).
    virtual platform::PrintQueueState AskService(const std::string& name) = 0;
};

// Opens the settings of a print queue in a window a person sees: the desktop's printer settings
// program where one is installed (GNOME's, KDE's, system-config-printer), else the queue's web
// page (webPage, "" when the server has none) in a browser that opens a window of its own. 0
// when one was started, -1 when none can be.
int32_t OpenPrinterSettings(const std::string& webPage);

// Whether the desktop's print service was found not answering by a question of this command
// (or the wait for it was given up): later questions then get that answer at once, until the
// window thread is back in its event loop.
bool PrintServiceSilent();
// Held by a command that turns the event loop itself (a print takes キャンセル between its
// pictures), and by each wait on the service: what the command learnt of the service is kept
// until the last one ends, so that one command asks each thing once.
class PrintServiceCommand {
public:
    PrintServiceCommand();
    ~PrintServiceCommand();
    PrintServiceCommand(const PrintServiceCommand&) = delete;
    PrintServiceCommand& operator=(const PrintServiceCommand&) = delete;
};
// Whether that was the user's giving up of a question (the wait window's キャンセル) rather than the
// service found not answering: Question then, else None.
PrintGiveUp PrintServiceGivenUp();

// What the user is told when a document they were told may print is cancelled after all (the
// service answered a cancel only later): its name, and whether a part of it may have come out
// (the service was printing it). Told on the window thread, in a box that holds nothing up.
std::string CancelledAfterAllText(const std::string& document, bool printing);
// What the user is told when a document they were not told may print was left on the service
// after all: the job whose number never came back could not be told from another one.
std::string LeftAfterAllText(const std::string& document);

// The desktop's print queues. Every question to the print service runs off the window thread
// with a bounded wait (AwaitPrintService), and a document is sent on a thread of its own. Qt's
// print support is never used: its printer would ask the service (the default queue, its PPD)
// on the window thread, on libcups' minute-long timeouts.
class SystemPrinterBackend : public PrinterBackend {
public:
    std::vector<PrinterQueue> Printers() override;
    std::string DefaultPrinter() override;
    std::unique_ptr<PrinterDevice> Open(const std::string& name) override;
    int32_t Papers(const std::string& name, std::vector<PaperInfoRec>& papers) override;
    int32_t ShowProperties(const std::string& name) override;
    platform::PrintQueueState AskService(const std::string& name) override;
};

// A printer described by a test: name, location, papers (the first is put in at the start),
// resolution, the margins around the printable area in millimetres, and whether it refuses
// changes of paper or orientation.
struct ScriptedPrinter {
    std::string Name;
    std::string Location;
    std::vector<PaperInfoRec> Papers;
    int32_t Dpi = 300;
    int32_t MaxDpi = 1200;
    double MarginLeft = 0, MarginTop = 0, MarginRight = 0, MarginBottom = 0;
    bool RefusesPaper = false;
    bool RefusesOrientation = false;
    bool CannotOpen = false;
    bool PapersFail = false; // the printer cannot be asked for its papers
    // The printer's papers as a queue lists them (its page sizes); when given, they stand in for
    // Papers and get their codes as a queue's papers do.
    QList<QPageSize> PageSizes;
    // The print service is stopped: the printer can still be drawn on, but no document it ends
    // reaches it, and the service does not answer. (A printer taken out of the script is a
    // queue the service no longer has.)
    bool ServiceStopped = false;
    // What the print service answers of the queue: one refused with cupsreject takes no job; a
    // paused one (cupsdisable) takes jobs and holds them.
    bool RefusesJobs = false;
    bool Paused = false;
    // The service's word on the queue (printer-state-message), "" for none.
    std::string Message;
    // The jobs the service made of the printer's documents.
    int64_t Jobs = 0;
};

// One thing a recording printer was asked to do or to draw.
struct PrinterCall {
    std::string What; // "newpage", "text", "line", "rect", "ellipse", "path", "image", "docname", ...
    std::string Text; // drawn text; the document's name
    double X = 0, Y = 0, W = 0, H = 0; // device pixels (lines: the end points)
    int32_t PenStyle = 0;   // Qt::PenStyle
    double PenWidth = 0;    // device pixels
    uint32_t PenColor = 0;  // 0xAARRGGBB
    int32_t BrushStyle = 0; // Qt::BrushStyle
    uint32_t BrushColor = 0;
    int32_t ImageWidth = 0, ImageHeight = 0; // pictures: the source size
};

// Scripted printers. With an output folder every printer prints into "<name>.pdf" there
// (Qt's PDF writer); without one it records the calls. For tests: defined only in the
// test build of PrinterBackend.cpp, linked by programs with the KAVREL_TEST_HOOKS target property
// (cmake/KavrelTestHooks.cmake).
class ScriptedPrinterBackend : public PrinterBackend {
public:
    explicit ScriptedPrinterBackend(std::vector<ScriptedPrinter> printers, std::string defaultName = "")
        : printers_(std::move(printers)), default_(std::move(defaultName))
    {
    }
    // Host folder for the PDF files; "" records the calls instead.
    void SetPdfFolder(std::string folder) { pdfFolder_ = std::move(folder); }
    std::vector<ScriptedPrinter>& Scripts() { return printers_; }

    std::vector<PrinterQueue> Printers() override;
    // Out of line: an inline body would be copied, by the optimiser's guess of the call's target,
    // into the plain build too.
    std::string DefaultPrinter() override;
    std::unique_ptr<PrinterDevice> Open(const std::string& name) override;
    int32_t Papers(const std::string& name, std::vector<PaperInfoRec>& papers) override;
    int32_t ShowProperties(const std::string& name) override;
    platform::PrintQueueState AskService(const std::string& name) override;

    // What was asked of the backend ("open X", "properties X") and drawn on recording printers.
    std::vector<PrinterCall> Calls;
    // Whether a settings program "can be started".
    bool PropertiesAvailable = true;

private:
    const ScriptedPrinter* Find(const std::string& name) const;
    std::vector<ScriptedPrinter> printers_;
    std::string default_;
    std::string pdfFolder_;
};

// The backend in force: the one installed (tests) or the system's. Installing one (nullptr:
// the system's again) closes the printer the device layer holds; returns the one replaced.
PrinterBackend& Printers();
PrinterBackend* SetPrinterBackend(PrinterBackend* backend);

// The paper code of a page size: its Windows code, 256 when it has none.
int16_t PaperCodeOf(const QPageSize& size);
// The papers of a queue in its order, each with a code of its own, so that every paper can be
// chosen and a stored choice finds its own paper again: a paper keeps its Windows code when it
// has one that no earlier paper of the queue took; any other gets a code above 256 drawn from
// its page size's key (the same from run to run), the next free one when another paper of the
// queue holds it.
std::vector<QueuePaper> QueuePapers(const QList<QPageSize>& sizes);
// A queue's papers as the print service lists them, a medium it gives no size being left out,
// each with its least margins; and the one the queue starts with: the service's default
// medium, or the first paper where it names none (-1: the default has no paper).
struct QueuePaperList {
    std::vector<QueuePaper> Papers;
    int32_t Default = -1;
};
QueuePaperList QueuePapersOf(const platform::PrintQueueFacts& facts);
// The printable area of a page layout at a resolution, in device pixels.
PrintableArea AreaOfLayout(const QPageLayout& layout, int32_t dpi);
// A page's margins (left, top, right, bottom) when the page is turned on its sheet from one
// orientation to another (1 portrait, 2 landscape). A portrait page lies on the sheet as the
// queue lists the paper; a landscape job is turned by the print service 90 degrees
// counter-clockwise onto it (IPP orientation-requested 4, which we send), so the landscape
// page's left edge is the sheet's bottom, its top the sheet's left, its right the sheet's top
// and its bottom the sheet's right. The printer's page, the preview and the job's page all take
// their margins from here, so that none prints into a strip the printer cannot print.
QMarginsF TurnMargins(const QMarginsF& margins, int16_t from, int16_t to);
// A printable area turned the same way: its margins as TurnMargins turns them, its width and
// height exchanged.
PrintableArea TurnArea(const PrintableArea& area, int16_t from, int16_t to);
// A queue's page size as a paper: code, size in tenths of a millimetre, name cut to 64 bytes.
PaperInfoRec PaperOfPageSize(const QPageSize& size);
// A paper name cut to 64 CP932 bytes without splitting a character.
std::string CutPaperName(const std::string& name);
