#include "modPrinterLib.h"

#include "Dib.h"
#include "DibBlt.h"
#include "LibraryBinding.h"
#include "PictureBox.h"
#include "PrnPreviewBox.h"
#include "modPicIO.h"
#include "modPicString.h"
#include "modPrinterApi.h"
#include "modStrings.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

SystemPrinterBackend g_system;
PrinterBackend* g_backend = nullptr;

// The one printer object: its settings stay from job to job until another printer is chosen.
std::unique_ptr<PrinterDevice> g_printer;
std::unique_ptr<QPainter> g_painter; // the printer document being drawn
bool g_documentFailed = false;       // the document could not be begun or a page refused
platform::PrintQueueState g_serviceAnswer; // what the print service said of the last document that failed
PrintGiveUp g_givenUp = PrintGiveUp::None;  // how the last document was given up
int16_t g_quality = 0;               // the quality last set on the printer (0: never)

PrnDeviceState g_state;
// The preview box's painter during a drawing run, and the box it paints on.
std::unique_ptr<QPainter> g_runPainter;
PrnPreviewBox* g_runBox = nullptr;
int32_t g_runDepth = 0;

// A figure drawn in one colour during a drawing run: its kind, its pen and where it lies in the
// box's pixels.
struct RunFigure {
    int32_t Kind = 0;
    int32_t PenWidth = 0, PenStyle = 0;
    double A = 0, B = 0, C = 0, D = 0;
    bool operator==(const RunFigure& o) const
    {
        return Kind == o.Kind && PenWidth == o.PenWidth && PenStyle == o.PenStyle && A == o.A && B == o.B && C == o.C &&
               D == o.D;
    }
};
struct RunFigureHash {
    size_t operator()(const RunFigure& f) const
    {
        size_t h = static_cast<size_t>(f.Kind) * 0x9E3779B97F4A7C15u ^ static_cast<size_t>(f.PenWidth) << 8 ^
                   static_cast<size_t>(f.PenStyle);
        for (const double v : {f.A, f.B, f.C, f.D}) {
            uint64_t bits;
            std::memcpy(&bits, &v, sizeof bits);
            h = (h ^ bits) * 0x100000001B3u;
            h ^= h >> 29;
        }
        return h;
    }
};
// The figures drawn since the last write in another colour (or of anything else), and that one
// colour (when there is one). A figure drawn again in the same colour with nothing else drawn
// between lands on pixels that already have that colour, so it is left out: the sample of a
// hand-edited template of many repeated items is drawn at the cost of its distinct ones. An open
// table with a stamp for each slot, so that forgetting is one step at any colour change.
class RunFigureTable {
public:
    // False when the figure is in the table already; when the table is full it starts anew.
    bool Insert(const RunFigure& f)
    {
        if (slots_.empty()) {
            slots_.resize(kSlots);
            stamps_.assign(kSlots, 0);
        }
        if (count_ >= kSlots / 2) Clear();
        size_t i = RunFigureHash{}(f) & (kSlots - 1);
        for (; stamps_[i] == stamp_; i = (i + 1) & (kSlots - 1))
            if (slots_[i] == f) return false;
        stamps_[i] = stamp_;
        slots_[i] = f;
        ++count_;
        return true;
    }
    void Clear()
    {
        count_ = 0;
        if (++stamp_ == 0) {
            std::fill(stamps_.begin(), stamps_.end(), 0u);
            stamp_ = 1;
        }
    }

private:
    static constexpr size_t kSlots = 16384;
    std::vector<RunFigure> slots_;
    std::vector<uint32_t> stamps_;
    uint32_t stamp_ = 1;
    size_t count_ = 0;
};
RunFigureTable g_runFigures;
bool g_runHasColor = false;
int32_t g_runColor = 0;
// The box's pixels per unit as the run began (the box does not change during a run).
bool g_runHasTransform = false;
QTransform g_runTransform;
PrnDrawProps g_props;
int16_t g_printerUnit = 1;
double g_printerPxX = 1, g_printerPxY = 1; // printer: device pixels per current unit

// A screen point in pixels: the preview's fonts have their size on the screen.
constexpr double kScreenPxPerPoint = 96.0 / 72.0;
// The largest font Qt draws: a pixel size fits an unsigned 16-bit number (QFont::setPixelSize).
constexpr int64_t kMaxFontPixels = 65535;

int32_t Nearest(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

bool OnPrinter() { return g_state.Device == 1 && g_printer; }
bool OnPreview() { return g_state.Device == 2 && g_state.Box; }

// Twips per unit; characters are 240 twips high on the printer.
double TwipsPerUnit(int16_t unit, double tpp, bool vertical)
{
    switch (unit) {
    case 1: return 1;
    case 2: return 20;
    case 3: return tpp;
    case 4: return vertical ? 240 : 120;
    case 5: return 1440;
    case 6: return 56.7;
    case 7: return 567;
    case 8: return 0.567;
    default: return 0;
    }
}

double PrinterTpp() { return g_printer ? 1440.0 / std::max(1, g_printer->Dpi()) : 15.0; }

void PrinterScale()
{
    const double tpp = PrinterTpp();
    const double x = TwipsPerUnit(g_printerUnit, tpp, false);
    const double y = TwipsPerUnit(g_printerUnit, tpp, true);
    if (x > 0) g_printerPxX = x / tpp;
    if (y > 0) g_printerPxY = y / tpp;
}

void ReadPrinterArea()
{
    const PrintableArea a = GetPrintableArea(*g_printer);
    g_state.PrintOffsetX = a.OffsetX;
    g_state.PrintOffsetY = a.OffsetY;
    g_state.PrintWidth = a.Width;
    g_state.PrintHeight = a.Height;
    g_state.RightMargin = a.RightMargin;
    g_state.BottomMargin = a.BottomMargin;
}

// The preview's page as a printable area, and its margins set from one.
PrintableArea PreviewArea()
{
    PrintableArea a;
    a.OffsetX = g_state.PageOffsetX;
    a.OffsetY = g_state.PageOffsetY;
    a.Width = g_state.PagePrintWidth;
    a.Height = g_state.PagePrintHeight;
    a.RightMargin = g_state.PageRightMargin;
    a.BottomMargin = g_state.PageBottomMargin;
    return a;
}
void SetPreviewMargins(const PrintableArea& a)
{
    g_state.PageOffsetX = a.OffsetX;
    g_state.PageOffsetY = a.OffsetY;
    g_state.PageRightMargin = a.RightMargin;
    g_state.PageBottomMargin = a.BottomMargin;
    g_state.PagePrintWidth = g_state.PageWidth - a.OffsetX - a.RightMargin;
    g_state.PagePrintHeight = g_state.PageHeight - a.OffsetY - a.BottomMargin;
}

// Device pixels per current unit on the device in force (a preview: the box's pixels).
double PxPerUnitX() { return OnPreview() ? g_state.Box->PixelsPerUnitX() : g_printerPxX; }
double PxPerUnitY() { return OnPreview() ? g_state.Box->PixelsPerUnitY() : g_printerPxY; }
// Device pixels per point at the device's real scale.
double PxPerPoint() { return OnPreview() ? kScreenPxPerPoint : std::max(1, g_printer ? g_printer->Dpi() : 96) / 72.0; }

// A position in current units to the device's pixels.
QPointF ToDevice(double x, double y)
{
    if (OnPreview()) {
        if (g_runHasTransform) return g_runTransform.map(QPointF(x, y));
        return g_state.Box->UnitsToPixels().map(QPointF(x, y));
    }
    return QPointF(x * g_printerPxX, y * g_printerPxY);
}

QColor ColorOf(int32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// The painter of the printer document, begun at the first need; null when the printer will
// not print.
QPainter* PrinterPainter()
{
    if (!OnPrinter()) return nullptr;
    if (!g_painter) {
        if (g_documentFailed) return nullptr;
        QPaintDevice* dev = g_printer->PaintDevice();
        auto p = std::make_unique<QPainter>();
        // A queue that refuses jobs gets no document: nothing is drawn or sent.
        if (!dev || !g_printer->BeginDocument() || !p->begin(dev)) {
            g_documentFailed = true;
            return nullptr;
        }
        // The printer's paint engine outlives its documents and keeps the pen, brush and font
        // the last document ended with, while a new painter starts from the defaults and sends
        // only what changes: the whole state goes to the engine at the first drawing, so each
        // document starts from the reset drawing state.
        p->paintEngine()->setDirty(QPaintEngine::AllDirty);
        g_painter = std::move(p);
    }
    return g_painter.get();
}

// Ends the printer document: false when it did not reach the printer (it could not be begun,
// the queue refused it, a page was refused, the end failed, or the print service made no job of
// it).
bool EndPrinterDocument()
{
    bool sent = !g_documentFailed;
    const bool begun = g_painter != nullptr;
    if (begun) {
        // The device ends the painter: sending may wait on the print service.
        if (!g_printer || !g_printer->EndDocument(std::move(g_painter))) sent = false;
        g_painter.reset();
        if (g_printer && !g_printer->DocumentSent()) sent = false;
    }
    // What the service said of the refusal outlives the document, for the caller's message.
    if (!sent && g_printer && (begun || g_documentFailed)) g_serviceAnswer = g_printer->ServiceAnswer();
    g_givenUp = begun && g_printer ? g_printer->GivenUp() : PrintGiveUp::None;
    g_documentFailed = false;
    // A printer given up with a document the service did not take is opened anew next time.
    if (g_printer && g_printer->Lost()) {
        g_printer.reset();
        if (g_state.Device == 1) g_state.Device = 0;
        g_quality = 0;
    }
    return sent;
}

void ForgetRunFigures()
{
    g_runFigures.Clear();
    g_runHasColor = false;
}

// Runs the drawing on the device: the printer's page or the preview box's image.
template <class F>
void Paint(F draw)
{
    if (OnPreview()) {
        if (g_runPainter) {
            ForgetRunFigures();
            draw(*g_runPainter);
            return;
        }
        QPainter p(&g_state.Box->Canvas());
        draw(p);
        p.end();
        g_state.Box->update();
    } else if (QPainter* p = PrinterPainter()) {
        draw(*p);
    }
}

// The font's height in device pixels.
int64_t FontPixels() { return std::max<int64_t>(1, std::llround(std::nearbyint(g_props.FontPoints * PxPerPoint()))); }

QFont DeviceFont()
{
    QFont f = g_props.FontName.empty() ? QApplication::font() : QFont(QString::fromStdString(g_props.FontName));
    f.setPixelSize(static_cast<int>(std::min(FontPixels(), kMaxFontPixels)));
    f.setBold(g_props.Bold);
    f.setItalic(g_props.Italic);
    f.setStrikeOut(g_props.Strikethrough);
    f.setUnderline(g_props.Underline);
    return f;
}

QPaintDevice* MeasureDevice()
{
    if (OnPreview()) return &g_state.Box->Canvas();
    return OnPrinter() ? g_printer->PaintDevice() : nullptr;
}

// Text measured with the device's font in current units.
class DeviceTextSurface : public TextSurface {
public:
    DeviceTextSurface() : font_(DeviceFont()), metrics_(font_, MeasureDevice()), ux_(PxPerUnitX()), uy_(PxPerUnitY()) {}
    float TextWidth(std::string_view text) const override
    {
        double widest = 0;
        for (size_t start = 0;;) {
            const size_t end = text.find("\r\n", start);
            const std::string_view line = text.substr(start, end == text.npos ? text.npos : end - start);
            widest = std::max(widest, metrics_.horizontalAdvance(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()))));
            if (end == text.npos) break;
            start = end + 2;
        }
        return static_cast<float>(widest / ux_);
    }
    float TextHeight(std::string_view text) const override
    {
        int64_t lines = 1;
        for (size_t p = text.find("\r\n"); p != text.npos; p = text.find("\r\n", p + 2)) ++lines;
        return static_cast<float>(lines * metrics_.height() / uy_);
    }
    const QFont& Font() const { return font_; }
    double Ascent() const { return metrics_.ascent(); }

private:
    QFont font_;
    QFontMetricsF metrics_;
    double ux_, uy_;
};

// The pen of the drawing state, made again only when the state changed (a template's many
// items share it).
const QPen& DevicePen()
{
    static QPen pen;
    static bool made = false;
    static int32_t color = 0, width = 0, style = 0;
    if (!made || color != g_props.Color || width != g_props.LineWidth || style != g_props.LineStyle) {
        pen = QPen(ColorOf(g_props.Color));
        pen.setWidth(g_props.LineWidth);
        pen.setStyle(static_cast<Qt::PenStyle>(PrnPenStyle(g_props.LineStyle)));
        made = true;
        color = g_props.Color;
        width = g_props.LineWidth;
        style = g_props.LineStyle;
    }
    return pen;
}

// A solid brush of the colour, kept for the next figure of the same colour.
const QBrush& SolidBrush(int32_t c)
{
    static QBrush brush; // no brush until the first colour
    static int32_t color = 0;
    if (color != c || brush.style() != Qt::SolidPattern) {
        brush = QBrush(ColorOf(c));
        color = c;
    }
    return brush;
}

QBrush FillBrush() { return g_props.FillStyle == 0 ? SolidBrush(g_props.FillColor) : QBrush(Qt::NoBrush); }

// Draws a figure in the colour alone (pen and any fill): during a drawing run one that was drawn
// already in that colour, with nothing else drawn since, is left out (see g_runFigures).
template <class F>
void PaintFigure(RunFigure figure, int32_t color, F draw)
{
    if (!OnPreview() || !g_runPainter || g_runPainter->testRenderHint(QPainter::Antialiasing)) {
        Paint(draw);
        return;
    }
    if (!g_runHasColor || color != g_runColor) {
        g_runFigures.Clear();
        g_runColor = color;
        g_runHasColor = true;
    }
    if (!g_runFigures.Insert(figure)) return;
    draw(*g_runPainter);
}

QRectF DeviceRect(float x1, float y1, float x2, float y2)
{
    return QRectF(ToDevice(x1 + g_state.OriginX, y1 + g_state.OriginY), ToDevice(x2 + g_state.OriginX, y2 + g_state.OriginY)).normalized();
}

// The outline of style 6 lies inside the figure.
QRectF InsideFrame(QRectF r)
{
    if (g_props.LineStyle != 6) return r;
    const double h = g_props.LineWidth / 2.0;
    return r.adjusted(h, h, -h, -h);
}

void LayoutPreview(bool resize)
{
    PrnPreviewBox* box = g_state.Box;
    if (!box) return;
    const double pw = g_state.PageWidth, ph = g_state.PageHeight;
    if (resize && pw > 0 && ph > 0) {
        int32_t mode = g_state.FitMode;
        if (mode == 2) mode = ph < pw ? 0 : 1;
        if (mode == 0) {
            box->Move(box->Left(), box->Top(), Nearest(g_state.BoxWidth), Nearest(g_state.BoxWidth * ph / pw));
        } else if (mode == 1) {
            box->Move(box->Left(), box->Top(), Nearest(g_state.BoxHeight * pw / ph), Nearest(g_state.BoxHeight));
        }
    }
    const double f = g_state.PreviewFactor;
    box->SetScale(-g_state.PageOffsetX * f, -g_state.PageOffsetY * f, pw * f, ph * f);
    if (g_runHasTransform && box == g_runBox) g_runTransform = box->UnitsToPixels();
    if (resize) box->update();
}

void RecomputeOrigin()
{
    if (g_state.OriginMode == 0) {
        g_state.OriginX = g_state.UserOffsetX;
        g_state.OriginY = g_state.UserOffsetY;
    } else if (g_state.OriginMode == 1) {
        g_state.OriginX = g_state.UserOffsetX - PrnGetPrintLeft();
        g_state.OriginY = g_state.UserOffsetY - PrnGetPrintTop();
    }
}

// Selects a printer, or keeps the one there is; false when none can be had.
bool HavePrinter(const std::string& name)
{
    PrnSelectPrinter(name);
    if (g_printer) return true;
    std::string fallback = Printers().DefaultPrinter();
    if (fallback.empty()) {
        const std::vector<PrinterQueue> list = Printers().Printers();
        if (!list.empty()) fallback = list.front().Name;
    }
    if (!fallback.empty()) g_printer = Printers().Open(fallback);
    g_quality = 0;
    return g_printer != nullptr;
}

void StartDevice(int32_t device)
{
    EndPrinterDocument();
    g_state = PrnDeviceState{};
    g_state.Device = device;
    g_props = PrnDrawProps{};
    g_props.FontName = QApplication::font().family().toStdString();
    g_props.FontPoints = std::max(1, QApplication::font().pointSize());
}

void DropPrinter()
{
    EndPrinterDocument();
    g_printer.reset();
    g_state = PrnDeviceState{};
    g_quality = 0;
}

} // namespace

PrnDrawingRun::PrnDrawingRun()
{
    // One painter for the run on the box as it is now: the box's size does not change while
    // drawing operations run.
    if (g_runDepth++ == 0 && OnPreview()) {
        g_runBox = g_state.Box;
        auto p = std::make_unique<QPainter>();
        if (p->begin(&g_runBox->Canvas())) g_runPainter = std::move(p);
        g_runTransform = g_runBox->UnitsToPixels();
        g_runHasTransform = true;
        ForgetRunFigures();
    }
}

PrnDrawingRun::~PrnDrawingRun()
{
    if (--g_runDepth > 0) return;
    if (g_runPainter) {
        g_runPainter->end();
        g_runPainter.reset();
        if (g_runBox) g_runBox->update();
    }
    g_runBox = nullptr;
    g_runHasTransform = false;
    ForgetRunFigures();
}

PrinterBackend& Printers() { return g_backend ? *g_backend : g_system; }

PrinterBackend* SetPrinterBackend(PrinterBackend* backend)
{
    PrinterBackend* old = g_backend ? g_backend : &g_system;
    DropPrinter();
    g_backend = backend;
    return old;
}

const PrnDeviceState& PrnState() { return g_state; }
const PrnDrawProps& PrnProps() { return g_props; }
int16_t PrnPrinterUnit() { return g_printerUnit; }
std::string PrnCurrentPrinterName() { return g_printer ? g_printer->Name() : std::string(); }
PrinterDevice* PrnCurrentPrinter() { return g_printer.get(); }

int32_t PrnPenStyle(int32_t lineStyle)
{
    switch (lineStyle) {
    case 1: return Qt::DashLine;
    case 2: return Qt::DotLine;
    case 3: return Qt::DashDotLine;
    case 4: return Qt::DashDotDotLine;
    case 5: return Qt::NoPen;
    default: return Qt::SolidLine; // 0, and 6 (inside frame: a solid line kept inside the figure)
    }
}

// ---- Device and page ----

void PrnSelectPrinter(const std::string& DeviceName)
{
    if (DeviceName.empty() || (g_printer && g_printer->Name() == DeviceName)) return;
    for (const PrinterQueue& q : Printers().Printers()) {
        if (q.Name != DeviceName) continue;
        std::unique_ptr<PrinterDevice> opened = Printers().Open(q.Name);
        if (!opened) return;
        EndPrinterDocument();
        if (g_state.Device == 1) g_state.Device = 0;
        g_printer = std::move(opened);
        g_quality = 0;
        return;
    }
}

int32_t PrnLoadPaperList(std::vector<PaperInfoRec>& papers)
{
    papers.clear();
    if (!g_printer) return 0;
    std::vector<std::string> names;
    std::vector<int16_t> codes;
    std::vector<std::pair<int32_t, int32_t>> sizes;
    const int32_t n = GetPaperList(names, codes, sizes, g_printer->Name(), g_printer->Port());
    if (n <= 0) return 0;
    for (int32_t i = 0; i < n; ++i) papers.push_back(PaperInfoRec{codes[i], sizes[i].first, sizes[i].second, names[i]});
    return n;
}

int32_t PrnStartJob(const std::string& DeviceName)
{
    StartDevice(0);
    g_serviceAnswer = {};
    g_givenUp = PrintGiveUp::None;
    if (!HavePrinter(DeviceName)) {
        // No printer to open: why, as the service says of the one asked for.
        if (!DeviceName.empty()) g_serviceAnswer = Printers().AskService(DeviceName);
        return -1;
    }
    // The printer made ready for the document before its page is measured.
    if (!g_printer->PrepareToPrint()) {
        const std::string name = g_printer->Name();
        g_printer.reset();
        g_quality = 0;
        g_serviceAnswer = Printers().AskService(name);
        return -1;
    }
    g_state.Device = 1;
    g_printerUnit = 1;
    PrinterScale();
    ReadPrinterArea();
    g_state.PaperCount = PrnLoadPaperList(g_state.Papers);
    PrnResetDrawing();
    return 0;
}

int32_t PrnStartPreview(PrnPreviewBox& PreviewBox, int16_t FitMode, const std::string& DeviceName)
{
    StartDevice(0);
    if (!HavePrinter(DeviceName)) return -1;
    g_state.Device = 2;
    g_state.Box = &PreviewBox;
    g_state.TppX = g_state.TppY = static_cast<float>(PrinterTpp());
    g_state.PreviewOrientation = g_printer->Orientation();
    g_state.FitMode = FitMode;
    g_state.PaperCount = PrnLoadPaperList(g_state.Papers);
    const PrintableArea a = GetPrintableArea(*g_printer);
    g_state.PreviewPaperCode = g_printer->PaperCode();
    g_state.PageWidth = a.OffsetX + a.Width + a.RightMargin;
    g_state.PageHeight = a.OffsetY + a.Height + a.BottomMargin;
    SetPreviewMargins(a);
    g_state.PreviewUnit = 3;
    g_state.PreviewFactor = 1.0;
    g_state.BoxWidth = static_cast<float>(PreviewBox.Width());
    g_state.BoxHeight = static_cast<float>(PreviewBox.Height());
    // The page is drawn at the screen's pixels (a scaled desktop too), laid out in the box's.
    PreviewBox.SetPixelRatio(PreviewBox.devicePixelRatioF());
    PreviewBox.SetPicture(QImage());
    LayoutPreview(true);
    PrnResetDrawing();
    return 0;
}

void PrnBeginDocument()
{
    if (QPainter* p = PrinterPainter()) {
        const QPointF at = ToDevice(g_props.CurrentX, g_props.CurrentY);
        p->drawText(at, QStringLiteral(" "));
    }
}

void PrnSetDocName(const std::string& Name)
{
    // Before the document begins: the service names the job when it is created.
    if (OnPrinter() && !g_painter) g_printer->SetDocumentName(Name);
}

platform::PrintQueueState PrnServiceAnswer() { return g_serviceAnswer; }

PrintGiveUp PrnGivenUp() { return g_givenUp; }

platform::PrintQueueState PrnQueueState(const std::string& DeviceName)
{
    // The printer of a document being drawn stays; else the one a job would take.
    if (!g_painter && !HavePrinter(DeviceName)) return {};
    return g_printer ? g_printer->AskService() : platform::PrintQueueState{};
}

void PrnNewPage()
{
    if (PrinterPainter() && !g_printer->NewPage()) g_documentFailed = true;
}

int32_t PrnEndJob()
{
    if (g_state.Device != 1) return 0;
    return EndPrinterDocument() ? 0 : -1;
}

void PrnCloseDevice()
{
    if (g_state.Device == 1) {
        EndPrinterDocument();
    } else if (g_state.Device == 2) {
        g_state.Box = nullptr;
        g_state.Device = 0;
    }
}

void PrnResetDrawing()
{
    g_state.OriginX = g_state.OriginY = 0;
    g_state.UserOffsetX = g_state.UserOffsetY = 0;
    g_state.OriginMode = 0;
    g_state.TextAnchorH = g_state.TextAnchorV = 0;
    g_state.PictureAlignH = g_state.PictureAlignV = 0;
    g_props.LineStyle = 0;
    g_props.Color = 0;
    g_props.FillColor = 0;
    g_props.LineWidth = 1;
    g_props.Bold = g_props.Italic = g_props.Strikethrough = g_props.Underline = false;
}

int16_t PrnSetScaleMode(int16_t Unit)
{
    if (OnPreview()) {
        const int16_t previous = g_state.PreviewUnit;
        if (Unit == previous) return previous;
        const double tpp = g_state.TppX;
        const double twips = TwipsPerUnit(Unit, tpp, false);
        if (twips > 0) g_state.PreviewFactor = tpp / twips;
        LayoutPreview(false);
        g_state.PreviewUnit = Unit;
        return previous;
    }
    const int16_t previous = g_printerUnit;
    if (Unit >= 0 && Unit <= 8) {
        g_printerUnit = Unit;
        PrinterScale();
    }
    return previous;
}

int16_t PrnSetCopies(int16_t Copies)
{
    if (!OnPrinter()) return 0;
    const int16_t previous = g_printer->Copies();
    if (Copies > 0) g_printer->SetCopies(Copies);
    return previous;
}

int16_t PrnSetQuality(int16_t Quality)
{
    if (!OnPrinter()) return 0;
    const int16_t previous = g_quality ? g_quality : static_cast<int16_t>(g_printer->Dpi());
    int32_t dpi = Quality;
    switch (Quality) {
    case -1: dpi = 150; break;
    case -2: dpi = 300; break;
    case -3: dpi = 600; break;
    case -4: dpi = g_printer->MaxDpi(); break;
    default: break;
    }
    if (dpi > 0 && g_printer->SetDpi(dpi)) {
        g_quality = Quality;
        PrinterScale();
        ReadPrinterArea();
    }
    return previous;
}

int16_t PrnSetOrientation(int16_t Orientation)
{
    if (OnPreview()) {
        const int16_t previous = g_state.PreviewOrientation;
        if (Orientation == previous || (Orientation != 1 && Orientation != 2)) return previous;
        PrnDeviceState& s = g_state;
        // The paper turns, its margins as the printer's page turns on the sheet.
        std::swap(s.PageWidth, s.PageHeight);
        SetPreviewMargins(TurnArea(PreviewArea(), previous, Orientation));
        LayoutPreview(true);
        s.PreviewOrientation = Orientation;
        return previous;
    }
    if (!OnPrinter()) return 0;
    const int16_t previous = g_printer->Orientation();
    // A refusal leaves the printer as it was.
    if (Orientation != previous && g_printer->SetOrientation(Orientation)) ReadPrinterArea();
    return previous;
}

void PrnKeepPageOrientation(int16_t Orientation)
{
    if (Orientation != 1 && Orientation != 2) return;
    int64_t width = 0, height = 0;
    if (OnPreview()) {
        width = g_state.PageWidth;
        height = g_state.PageHeight;
    } else if (OnPrinter()) {
        width = int64_t{g_state.PrintOffsetX} + g_state.PrintWidth + g_state.RightMargin;
        height = int64_t{g_state.PrintOffsetY} + g_state.PrintHeight + g_state.BottomMargin;
    }
    if (width == height || (width > height) == (Orientation == 2)) return;
    const int16_t now = OnPreview() ? g_state.PreviewOrientation : g_printer->Orientation();
    PrnSetOrientation(now == 2 ? 1 : 2);
}

void PrnSetPaper(int16_t PaperCode, float Width, float Height)
{
    if (!OnPrinter() && !OnPreview()) return;
    const std::vector<PaperInfoRec>& papers = g_state.Papers;
    const int32_t count = std::min<int32_t>(g_state.PaperCount, static_cast<int32_t>(papers.size()));
    int32_t chosen = -1;
    if (PaperCode != 256) {
        for (int32_t i = 0; i < count && chosen < 0; ++i)
            if (papers[i].Code == PaperCode) chosen = i;
    }
    if (chosen < 0) {
        if (!(Width > 0 && Height > 0)) return;
        double pxW, pxH, tppX, tppY;
        if (OnPreview()) {
            pxW = std::nearbyint(Width / g_state.PreviewFactor);
            pxH = std::nearbyint(Height / g_state.PreviewFactor);
            tppX = g_state.TppX;
            tppY = g_state.TppY;
        } else {
            pxW = std::nearbyint(Width * g_printerPxX);
            pxH = std::nearbyint(Height * g_printerPxY);
            tppX = tppY = PrinterTpp();
        }
        const int64_t rw = std::llround(std::nearbyint(pxW * tppX / 5.67));
        const int64_t rh = std::llround(std::nearbyint(pxH * tppY / 5.67));
        for (int32_t i = 0; i < count && chosen < 0; ++i) {
            const int64_t w = papers[i].Width, h = papers[i].Height;
            if ((std::llabs(w - rw) <= 10 && std::llabs(h - rh) <= 10) || (std::llabs(w - rh) <= 10 && std::llabs(h - rw) <= 10))
                chosen = i;
        }
        if (chosen < 0) {
            int64_t best = 0;
            for (int32_t i = 0; i < count; ++i) {
                const int64_t w = papers[i].Width, h = papers[i].Height;
                if (w < rw - 10 || h < rh - 10) continue;
                const int64_t waste = (w - rw) + (h - rh);
                if (chosen < 0 || waste < best) {
                    chosen = i;
                    best = waste;
                }
            }
        }
        if (chosen < 0) return;
    }
    const PaperInfoRec& paper = papers[chosen];
    if (OnPrinter()) {
        // A paper the printer refuses leaves its paper as it was.
        if (paper.Code != g_printer->PaperCode() &&
            g_printer->SetPaper(paper))
            ReadPrinterArea();
        return;
    }
    if (paper.Code == g_state.PreviewPaperCode) return;
    PrnDeviceState& s = g_state;
    const double perTenthX = s.TppX / 5.67, perTenthY = s.TppY / 5.67;
    if (s.PreviewOrientation == 2) {
        s.PageWidth = Nearest(paper.Height / perTenthX);
        s.PageHeight = Nearest(paper.Width / perTenthY);
    } else {
        s.PageWidth = Nearest(paper.Width / perTenthX);
        s.PageHeight = Nearest(paper.Height / perTenthY);
    }
    // The paper's own least margins, as the queue prints on it (another paper's do not carry
    // over): the printer measures the paper and is set back to its own, which a later job keeps.
    const auto own = std::find_if(papers.begin(), papers.begin() + count,
                                  [](const PaperInfoRec& p) { return p.Code == g_printer->PaperCode(); });
    if (own != papers.begin() + count && g_printer->SetPaper(paper)) {
        const PrintableArea a = GetPrintableArea(*g_printer);
        g_printer->SetPaper(*own);
        SetPreviewMargins(TurnArea(a, g_printer->Orientation(), s.PreviewOrientation));
    }
    s.PagePrintWidth = s.PageWidth - s.PageOffsetX - s.PageRightMargin;
    s.PagePrintHeight = s.PageHeight - s.PageOffsetY - s.PageBottomMargin;
    LayoutPreview(true);
    s.PreviewPaperCode = paper.Code;
}

std::string PrnGetPaperName()
{
    int16_t code;
    if (OnPreview()) {
        code = g_state.PreviewPaperCode;
    } else if (OnPrinter()) {
        code = g_printer->PaperCode();
    } else {
        return {};
    }
    std::string name;
    const int32_t count = std::min<int32_t>(g_state.PaperCount, static_cast<int32_t>(g_state.Papers.size()));
    for (int32_t i = 0; i < count; ++i)
        if (g_state.Papers[i].Code == code) name = g_state.Papers[i].Name;
    return name;
}

void PrnSetOriginMode(int16_t Mode)
{
    g_state.OriginMode = Mode;
    RecomputeOrigin();
}

void PrnSetOffset(float X, float Y, int16_t Unit)
{
    double x = X, y = Y;
    if (Unit != 0) {
        if (OnPreview()) {
            const double tx = TwipsPerUnit(Unit, g_state.TppX, false), ty = TwipsPerUnit(Unit, g_state.TppY, false);
            x = X * tx / g_state.TppX * g_state.PreviewFactor;
            y = Y * ty / g_state.TppY * g_state.PreviewFactor;
        } else if (OnPrinter()) {
            const double tpp = PrinterTpp();
            x = X * TwipsPerUnit(Unit, tpp, false) / tpp / g_printerPxX;
            y = Y * TwipsPerUnit(Unit, tpp, true) / tpp / g_printerPxY;
        }
    }
    g_state.UserOffsetX = static_cast<float>(x);
    g_state.UserOffsetY = static_cast<float>(y);
    RecomputeOrigin();
}

float PrnGetPrintLeft()
{
    if (OnPreview()) return static_cast<float>(g_state.PageOffsetX * g_state.PreviewFactor);
    return OnPrinter() ? static_cast<float>(g_state.PrintOffsetX / g_printerPxX) : 0.0f;
}

float PrnGetPrintTop()
{
    if (OnPreview()) return static_cast<float>(g_state.PageOffsetY * g_state.PreviewFactor);
    return OnPrinter() ? static_cast<float>(g_state.PrintOffsetY / g_printerPxY) : 0.0f;
}

float PrnGetPrintWidth()
{
    if (OnPreview()) return static_cast<float>(g_state.PagePrintWidth * g_state.PreviewFactor);
    return OnPrinter() ? static_cast<float>(g_state.PrintWidth / g_printerPxX) : 0.0f;
}

float PrnGetPrintHeight()
{
    if (OnPreview()) return static_cast<float>(g_state.PagePrintHeight * g_state.PreviewFactor);
    return OnPrinter() ? static_cast<float>(g_state.PrintHeight / g_printerPxY) : 0.0f;
}

// ---- Drawing ----

std::string PrnSetFontName(const std::string& Name)
{
    std::string previous = g_props.FontName;
    g_props.FontName = Name;
    return previous;
}

float PrnSetFontSize(float Size)
{
    const double pxPerPoint = PxPerPoint(), ux = PxPerUnitX();
    const float previous = static_cast<float>(g_props.FontPoints * pxPerPoint / ux);
    const double points = std::nearbyint(Size * ux / pxPerPoint);
    g_props.FontPoints = points < 1 ? 1 : points > 32767 ? 32767 : static_cast<int32_t>(points);
    return previous;
}

void PrnSetTextAnchor(int16_t H, int16_t V)
{
    g_state.TextAnchorH = H;
    g_state.TextAnchorV = V;
}

void PrnSetPictureAlign(int16_t H, int16_t V)
{
    g_state.PictureAlignH = H;
    g_state.PictureAlignV = V;
}

int32_t PrnSetColor(int32_t Color)
{
    const int32_t previous = g_props.Color;
    g_props.Color = Color;
    return previous;
}

float PrnSetLineWidth(float Width)
{
    const double ux = PxPerUnitX();
    const float previous = static_cast<float>(g_props.LineWidth / ux);
    const double px = std::nearbyint(Width * ux);
    g_props.LineWidth = px < 1 || std::isnan(px) ? 1 : px > 32767 ? 32767 : static_cast<int32_t>(px);
    return previous;
}

int32_t PrnSetLineStyle(int32_t Style)
{
    const int32_t previous = g_props.LineStyle;
    g_props.LineStyle = Style;
    return previous;
}

void PrnDrawText(float X, float Y, float Width, float Height, const std::string& Text, int16_t HAnchor, int16_t VAnchor)
{
    if (!OnPrinter() && !OnPreview()) return;
    // A font above what can be drawn would come out as filled boxes: nothing is drawn, as in a
    // box too small for one character.
    if (FontPixels() > kMaxFontPixels) return;
    if (X < 0) X += PrnGetPrintWidth();
    if (Y < 0) Y += PrnGetPrintHeight();
    const int16_t h = HAnchor < 0 ? g_state.TextAnchorH : HAnchor;
    const int16_t v = VAnchor < 0 ? g_state.TextAnchorV : VAnchor;
    const DeviceTextSurface surface;
    const std::string wrapped = WrapTextInBox(&surface, Width, Height, Text);
    if (wrapped.empty()) return;
    double y = Y;
    const double block = surface.TextHeight(wrapped);
    if (v == 1) y += (Height - block) / 2;
    else if (v == 2) y += Height - block;
    std::vector<std::string> lines;
    const int32_t n = SplitLines(lines, wrapped);
    Paint([&](QPainter& p) {
        p.setFont(surface.Font());
        p.setPen(ColorOf(g_props.Color));
        for (int32_t i = 0; i < n; ++i) {
            const std::string& line = lines[i];
            const double lw = surface.TextWidth(line);
            double x = X;
            if (h == 1) x += (Width - lw) / 2;
            else if (h == 2) x += Width - lw;
            g_props.CurrentX = x + g_state.OriginX;
            g_props.CurrentY = y + g_state.OriginY;
            const QPointF at = ToDevice(g_props.CurrentX, g_props.CurrentY);
            p.drawText(QPointF(at.x(), at.y() + surface.Ascent()), QString::fromStdString(line));
            y += surface.TextHeight(line);
        }
    });
}

// The kinds of figure a drawing run remembers.
enum FigureKind : int32_t {
    kFigureLine = 1,
    kFigureBox,
    kFigureBoxWithFill, // an outlined box with the fill style on
    kFigureFilledBox,
    kFigureCircle,
    kFigureFilledCircle
};

// A figure whose fill has another colour than its pen is drawn as any drawing; else it is drawn
// in its pen's colour alone.
template <class F>
void PaintFigureOrNot(RunFigure figure, F draw)
{
    if (g_props.FillStyle == 0 && g_props.FillColor != g_props.Color) Paint(draw);
    else PaintFigure(figure, g_props.Color, draw);
}

void PrnDrawLine(float X1, float Y1, float X2, float Y2)
{
    const QPointF a = ToDevice(X1 + g_state.OriginX, Y1 + g_state.OriginY);
    const QPointF b = ToDevice(X2 + g_state.OriginX, Y2 + g_state.OriginY);
    PaintFigure({kFigureLine, g_props.LineWidth, g_props.LineStyle, a.x(), a.y(), b.x(), b.y()}, g_props.Color,
                [&](QPainter& p) {
                    p.setPen(DevicePen());
                    p.drawLine(a, b);
                });
}

void PrnDrawBox(float X1, float Y1, float X2, float Y2)
{
    const QRectF r = InsideFrame(DeviceRect(X1, Y1, X2, Y2));
    const int32_t kind = g_props.FillStyle == 0 ? kFigureBoxWithFill : kFigureBox;
    PaintFigureOrNot({kind, g_props.LineWidth, g_props.LineStyle, r.x(), r.y(), r.width(), r.height()}, [&](QPainter& p) {
        p.setPen(DevicePen());
        p.setBrush(FillBrush());
        p.drawRect(r);
    });
}

void PrnFillBox(float X1, float Y1, float X2, float Y2)
{
    const QRectF r = DeviceRect(X1, Y1, X2, Y2);
    // The filled box takes the colour to its edge: no pen is a solid one.
    const bool noPen = PrnPenStyle(g_props.LineStyle) == Qt::NoPen;
    const int32_t style = noPen ? 0 : g_props.LineStyle;
    PaintFigure({kFigureFilledBox, g_props.LineWidth, style, r.x(), r.y(), r.width(), r.height()}, g_props.Color,
                [&](QPainter& p) {
                    if (noPen) {
                        QPen pen = DevicePen();
                        pen.setStyle(Qt::SolidLine);
                        p.setPen(pen);
                    } else {
                        p.setPen(DevicePen());
                    }
                    p.setBrush(SolidBrush(g_props.Color));
                    p.drawRect(r);
                });
}

void PrnDrawCircle(float X, float Y, float Radius)
{
    const QPointF c = ToDevice(X + g_state.OriginX, Y + g_state.OriginY);
    const double r = Radius * PxPerUnitX();
    const QRectF box = InsideFrame(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r));
    const int32_t kind = g_props.FillStyle == 0 ? kFigureFilledCircle : kFigureCircle;
    PaintFigureOrNot({kind, g_props.LineWidth, g_props.LineStyle, box.x(), box.y(), box.width(), box.height()},
                     [&](QPainter& p) {
                         p.setPen(DevicePen());
                         if (g_props.FillStyle == 0) {
                             p.setBrush(FillBrush());
                             p.drawEllipse(box);
                         } else {
                             p.setBrush(Qt::NoBrush);
                             p.drawArc(box, 0, 180 * 16);
                             p.drawArc(box, 180 * 16, 180 * 16);
                         }
                     });
}

void PrnFillCircle(float X, float Y, float Radius)
{
    g_props.FillColor = g_props.Color;
    g_props.FillStyle = 0;
    PrnDrawCircle(X, Y, Radius);
    g_props.FillStyle = 1;
}

void PrnDrawPicture(DibHandle Dib, PictureBox& WorkBox, float X, float Y, float Width, float Height)
{
    if (!Dib || !(Width > 0 && Height > 0)) return;
    if (X < 0) X += PrnGetPrintWidth();
    if (Y < 0) Y += PrnGetPrintHeight();
    PrnPaintDibTiles(Dib, WorkBox, X + g_state.OriginX, Y + g_state.OriginY, Width, Height);
}

void PrnDrawPictureFit(DibHandle Dib, PictureBox& WorkBox, float X, float Y, float Width, float Height)
{
    // A frame without area holds no picture.
    if (!Dib || !(Width > 0 && Height > 0)) return;
    int32_t pw = 0, ph = 0, bits = 0;
    GetDibInfo(Dib, pw, ph, bits);
    if (pw <= 0 || ph <= 0) return;
    if (X < 0) X += PrnGetPrintWidth();
    if (Y < 0) Y += PrnGetPrintHeight();
    const double r = static_cast<double>(pw) / ph, R = static_cast<double>(Width) / Height;
    double x = X, y = Y, w, h;
    if (r > R) {
        w = Width;
        h = static_cast<double>(Width) * ph / pw;
        if (g_state.PictureAlignV == 1) y += (Height - Width / r) / 2;
        else if (g_state.PictureAlignV == 2) y += Height - Width / r;
    } else {
        h = Height;
        w = static_cast<double>(Height) * pw / ph;
        if (g_state.PictureAlignH == 1) x += (Width - Height * r) / 2;
        else if (g_state.PictureAlignH == 2) x += Width - Height * r;
    }
    PrnPaintDibTiles(Dib, WorkBox, static_cast<float>(x + g_state.OriginX), static_cast<float>(y + g_state.OriginY),
                     static_cast<float>(w), static_cast<float>(h));
}

void PrnPaintDibTiles(DibHandle Dib, PictureBox& WorkBox, float X, float Y, float Width, float Height)
{
    if (!Dib || (!OnPrinter() && !OnPreview()) || !(Width > 0 && Height > 0)) return;
    if (!IsValidDib(Dib)) return;
    int32_t pw = 0, ph = 0, bits = 0;
    GetDibInfo(Dib, pw, ph, bits);
    if (bits != 24) return;
    const double sx = static_cast<double>(Width) / pw, sy = static_cast<double>(Height) / ph;
    const double ux = PxPerUnitX(), uy = PxPerUnitY();
    constexpr int32_t kTile = 481, kStep = 480;
    DibHandle work = 0;
    int32_t workW = 0, workH = 0;
    try {
        for (int64_t oy = 0; oy <= ph - 1; oy += kStep) {
            const int32_t th = static_cast<int32_t>(oy + kTile < ph ? kTile : ph - oy);
            for (int64_t ox = 0; ox <= pw - 1; ox += kStep) {
                const int32_t tw = static_cast<int32_t>(ox + kTile < pw ? kTile : pw - ox);
                // A tile under one device pixel is not sent.
                if (std::trunc(sx * tw * ux) == 0 || std::trunc(sy * th * uy) == 0) continue;
                if (tw != workW || th != workH) {
                    if (work) KAVREL(PicIO_DibFree)(work);
                    work = KAVREL(PicIO_DibCreate)(tw, th, 24);
                    workW = tw;
                    workH = th;
                    if (!work) break;
                }
                KAVREL(PicIO_DibBlt)(work, 0, 0, tw, th, Dib, static_cast<int32_t>(ox), static_cast<int32_t>(oy));
                WorkBox.SetPicture(QImage());
                WorkBox.Move(WorkBox.Left(), WorkBox.Top(), tw, th);
                WorkBox.SetPicture(DibToPicture(work));
                WorkBox.update();
                const QImage tile = WorkBox.Image();
                const QPointF at = ToDevice(X + sx * ox, Y + sy * oy);
                const QRectF target(at, QSizeF(sx * tw * ux, sy * th * uy));
                Paint([&](QPainter& p) { p.drawImage(target, tile); });
            }
            if (workW && !work) break;
        }
    } catch (...) {
        // A tile that cannot be drawn ends the picture.
    }
    WorkBox.SetPicture(QImage());
    if (work) KAVREL(PicIO_DibFree)(work);
}
