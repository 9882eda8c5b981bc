/*
 * Composes pages for printing, preview and template samples around one shared job state, g_job. A
 * start function reads the template, StartJob opens the device and marks the job open, PrintPhoto
 * then takes the pictures one by one, and PrintJobEnd sends and releases everything. PrintPhoto
 * turns a running slot counter into page and slot, draws the page header when a page begins and
 * leaves the frames to PlaceFrames. PrintOutFiles drives that same sequence over catalogue files,
 * and the sample drawing opens a short preview job of its own. The rest words the print service's
 * failures and formats numbers and dates for the template's fields.
 */
#include "modPrintPage.h"
#include "DriveTable.h"

#include "Dib.h"
#include "LibraryBinding.h"
#include "PictureBox.h"
#include "PrnPreviewBox.h"
#include "fomCalendarSelect.h"
#include "modFileListCtrl.h"
#include "modFolderCtrl.h"
#include "modPicIO.h"
#include "modDirList.h"
#include "modPicLoad.h"
#include "modPrinterLib.h"
#include "modSettings.h"
#include "SystemServices.h"

#include <QCoreApplication>
#include <QDate>
#include <QLocale>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

// Open is the gate: the start functions refuse while it is set, and PrintPhoto and PrintJobEnd
// refuse while it is not. The template is shared and const, so a job keeps its own hold on it
// whatever the caller does with theirs.
PTempJobState g_job;
// The box pictures pass through when the caller hands none; it lives from a job's start to its
// end.
std::unique_ptr<PictureBox> g_ownWorkBox;

enum class FieldKind { Number, Date, Text };

// The caller's box wins. The fallback is made on first need and hidden, so a job that draws no
// picture never creates one.
PictureBox& WorkBox()
{
    if (g_job.Job.WorkBox) return *g_job.Job.WorkBox;
    if (!g_ownWorkBox) {
        g_ownWorkBox = std::make_unique<PictureBox>();
        g_ownWorkBox->hide();
    }
    return *g_ownWorkBox;
}

void Free(DibHandle dib)
{
    if (dib) KAVREL(PicIO_DibFree)(dib);
}

void PictureSize(DibHandle dib, int32_t& w, int32_t& h)
{
    int32_t bits = 0;
    GetDibInfo(dib, w, h, bits);
}

// The printable area in the current unit.
struct Printable {
    // Left and top with extents, not corners: the right edge is L + W and the bottom edge T + H.
    double L, T, W, H;
};
Printable ReadPrintable()
{
    return {PrnGetPrintLeft(), PrnGetPrintTop(), PrnGetPrintWidth(), PrnGetPrintHeight()};
}

// An empty font name leaves the device's current font in force. The anchor packs two values from 0
// to 2 into one number: 5 gives 5 % 3 = 2 and 5 / 3 = 1.
void ApplyPTempWord(const PTempWordRec& w)
{
    if (!w.FontName.empty()) PrnSetFontName(w.FontName);
    PrnSetTextAnchor(static_cast<int16_t>(w.Anchor % 3), static_cast<int16_t>(w.Anchor / 3));
    PrnSetFontSize(static_cast<float>(w.Size));
    PrnSetColor(w.Color);
}

// A width or height of 0 means "as far as the printable edge". With L = 5, W = 200 and X = 25 the
// text gets 5 + 200 - 25 = 180 units of width. An area the template does not define draws nothing
// and leaves the font and colour alone.
void DrawPTempFieldText(const PTempFieldRec& f, const std::string& text)
{
    if (!f.Area.Defined) return;
    ApplyPTempWord(f.Word);
    const Printable p = ReadPrintable();
    const double w = f.Area.Width != 0 ? f.Area.Width : p.L + p.W - f.Area.X;
    const double h = f.Area.Height != 0 ? f.Area.Height : p.T + p.H - f.Area.Y;
    PrnDrawText(static_cast<float>(f.Area.X), static_cast<float>(f.Area.Y), static_cast<float>(w), static_cast<float>(h),
                text, -1, -1);
}

void DrawPTempField(const PTempFieldRec& f, int64_t value)
{
    if (f.Area.Defined) DrawPTempFieldText(f, FormatPTempNumber(value, f.Format));
}

void DrawPTempDateField(const PTempFieldRec& f, double date)
{
    if (f.Area.Defined) DrawPTempFieldText(f, FormatPTempDate(date, f.Format));
}

// Items carry lists of varying length, so a value that is absent reads as 0, or as an empty text,
// instead of reaching past the end.
double Num(const PrintItemRec& item, size_t i) { return i < item.Numbers.size() ? item.Numbers[i] : 0.0; }
int32_t Long(const PrintItemRec& item) { return item.Longs.empty() ? 0 : item.Longs[0]; }
const std::string& Text(const PrintItemRec& item)
{
    static const std::string none;
    return item.Texts.empty() ? none : item.Texts[0];
}
float F(double v) { return static_cast<float>(v); }

// Runs the items in template order as a small drawing program: types below 100 change the font,
// anchor, line or colour for what follows, and types from 100 up draw. Reordering the items would
// therefore change the look of later ones.
void DrawPrintItems(const PTempRec& t)
{
    const PrnDrawingRun run;
    const Printable p = ReadPrintable();
    ApplyPTempWord(t.Word);
    // Text and shapes keep separate colours while the device has one. deviceColor remembers what
    // the device was last given, and it starts as the template's colour because ApplyPTempWord has
    // just set that.
    int32_t textColor = t.Word.Color, drawColor = 0, deviceColor = t.Word.Color;
    auto use = [&](int32_t color) {
        if (color != deviceColor) {
            PrnSetColor(color);
            deviceColor = color;
        }
    };
    // The loop is bounded by the declared count and by the list itself, so a template whose count
    // exceeds its items does not read past the end.
    for (int32_t i = 0; i < t.ItemCount && i < static_cast<int32_t>(t.Items.size()); ++i) {
        const PrintItemRec& it = t.Items[static_cast<size_t>(i)];
        const double x = Num(it, 0), y = Num(it, 1), w = Num(it, 2), h = Num(it, 3);
        switch (it.ItemType) {
        case 0: PrnSetFontSize(F(x)); break;
        case 1: textColor = Long(it); break;
        case 2: PrnSetFontName(Text(it)); break;
        case 3: PrnSetTextAnchor(static_cast<int16_t>(Long(it) % 3), static_cast<int16_t>(Long(it) / 3)); break;
        case 4: break; // the direction is kept with the template only
        case 10: PrnSetLineWidth(F(x)); break;
        case 11: drawColor = Long(it); break;
        case 12: PrnSetLineStyle(Long(it)); break;
        case 100:
            use(textColor);
            PrnDrawText(F(x), F(y), F(w != 0 ? w : p.W - x), F(h != 0 ? h : p.H - y), Text(it), -1, -1);
            break;
        case 101:
            use(drawColor);
            PrnDrawLine(F(x), F(y), F(w), F(h));
            break;
        case 102:
        case 103: {
            use(drawColor);
            // The box calls take corners while the item stores sizes: x = 10 and w = 30 give a
            // right edge of 40.
            const double right = w != 0 ? x + w : p.W, bottom = h != 0 ? y + h : p.H;
            if (it.ItemType == 102) PrnDrawBox(F(x), F(y), F(right), F(bottom));
            else PrnFillBox(F(x), F(y), F(right), F(bottom));
            break;
        }
        case 104:
        case 105:
            use(drawColor);
            if (it.ItemType == 104) PrnDrawCircle(F(x), F(y), F(w));
            else PrnFillCircle(F(x), F(y), F(w));
            break;
        case 106: {
            const double bw = w != 0 ? w : p.L + p.W - x, bh = h != 0 ? h : p.T + p.H - y;
            // The loaded picture belongs to this item and is freed once drawn. An item whose
            // picture does not load is skipped and the rest of the page still follows.
            DibHandle pic = LoadPTempPicture(Text(it), t.Path);
            if (pic) {
                PrnDrawPicture(pic, WorkBox(), F(x), F(y), F(bw), F(bh));
                Free(pic);
            }
            break;
        }
        default: break;
        }
    }
}

// Millimetres of the paper in the template's unit (the preview's own scale for pixels and
// characters).
double PaperUnitsPerMm(int32_t unit)
{
    // Twips in one unit, with 56.7 twips to the millimetre. Unit 5 has 1440, so a millimetre is
    // 56.7 / 1440 = about 0.039 units; unit 8 has 0.567, so a millimetre is 100 units.
    double twips;
    switch (unit) {
    case 1: twips = 1; break;
    case 2: twips = 20; break;
    // A pixel's size comes from the device; 15 twips stands in when the device reports none, which
    // also keeps the division below from meeting a zero.
    case 3: twips = PrnState().TppX > 0 ? PrnState().TppX : 15; break;
    case 4: twips = 120; break;
    case 5: twips = 1440; break;
    case 6: twips = 56.7; break;
    case 7: twips = 567; break;
    case 8: twips = 0.567; break;
    default: return 1;
    }
    return 56.7 / twips;
}

// Paints from back to front: a shadow shifted by 2 units, the white sheet over it, then the
// outline of the printable area. It must run before anything else on the page, because the filled
// sheet would cover what was drawn earlier.
void DrawPreviewPaper()
{
    const Printable p = ReadPrintable();
    const PTempRec& t = *g_job.Template;
    // The sheet itself must not move with the user's offset, so the offset is cleared here and put
    // back at the end for the page's contents.
    PrnSetOffset(0, 0, 0);
    double pw = t.PaperWidth * PaperUnitsPerMm(t.Unit), ph = t.PaperHeight * PaperUnitsPerMm(t.Unit);
    if (!(pw > 0 && ph > 0)) {
        // A template that names no paper is drawn on the paper the device shows.
        pw = PrnState().PageWidth * PrnState().PreviewFactor;
        ph = PrnState().PageHeight * PrnState().PreviewFactor;
    }
    PrnSetColor(0x7F7F7F);
    PrnFillBox(2, 2, F(pw + 2), F(ph + 2));
    PrnSetColor(0xFFFFFF);
    PrnFillBox(0, 0, F(pw), F(ph));
    // The call hands back a style that is set again after the outline, so the template's items do
    // not inherit this one.
    const int32_t style = PrnSetLineStyle(2);
    PrnSetColor(0xFF);
    PrnDrawBox(F(p.L), F(p.T), F(p.L + p.W), F(p.T + p.H));
    PrnSetLineStyle(style);
    // The offsets are kept in millimetres, which is what unit 6 says, whatever unit the template
    // uses.
    PrnSetOffset(g_job.Job.XOffset, g_job.Job.YOffset, 6);
}

// The paper goes first in a preview, then the page fields, then the template's items, so an item
// may lie over a field. PrintPhoto calls this before placing the page's first picture, which puts
// the photos on top.
void DrawPageHeader()
{
    const PTempRec& t = *g_job.Template;
    if (g_job.Preview) DrawPreviewPaper();
    // Widened to 64 bits before adding 1, so the largest page index does not overflow.
    DrawPTempField(t.Page, int64_t{g_job.PageIndex} + 1);
    DrawPTempField(t.TotalPage, g_job.TotalPages);
    DrawPTempDateField(t.TimeStamp, g_job.PrintDate);
    DrawPrintItems(t);
}

// Opens the job on the device that `startDevice` starts, with the template at job.TemplatePath
// read already (null: -1).
template <class Open>
int32_t StartJob(PrintJobRec& job, bool preview, std::shared_ptr<const PTempRec> t, Open startDevice)
{
    // Tested before any state is written, so a refused start leaves a running job untouched.
    if (g_job.Open || !t) return -1;
    g_job.Overlay.Clear();
    g_job.Template = std::move(t);
    g_job.Job = job;
    // Kept one below the number shown, since the header adds 1: FirstPage 1 is stored as 0 and
    // printed as 1.
    g_job.PageIndex = job.FirstPage - 1;
    g_job.TotalPages = job.TotalPages;
    g_job.PrintDate = job.PrintDate;
    // StartSlot counts from 1 and the counter from 0: a start at slot 3 stores 2, leaving the
    // first two slots of the first page empty. Zero and negative starts count as the first slot.
    g_job.SlotCounter = std::max(0, job.StartSlot - 1);
    g_job.PageBegun = false;
    g_job.Preview = preview;
    g_job.Overlay.TemplatePath = job.TemplatePath;
    if (startDevice() != 0) return -1;
    const PTempRec& tp = *g_job.Template;
    // Clamped before narrowing, since 40000 copies would otherwise wrap to a negative 16-bit
    // number.
    PrnSetCopies(static_cast<int16_t>(std::clamp(job.Copies, 0, 32767)));
    PrnSetQuality(static_cast<int16_t>(std::clamp(job.Quality, -32768, 32767)));
    if (tp.Orientation > 0) PrnSetOrientation(tp.Orientation);
    PrnSetScaleMode(static_cast<int16_t>(tp.Unit));
    SelectPTempPaper(job.PaperCode, tp.PaperWidth, tp.PaperHeight);
    // The template's page keeps its orientation on a paper the printer lists the other way round.
    if (tp.Orientation > 0) PrnKeepPageOrientation(tp.Orientation);
    // The name is known only after the paper is selected, and g_job.Job was copied before that, so
    // it is written to both the caller's record and the copy.
    job.PaperName = PrnGetPaperName();
    g_job.Job.PaperName = job.PaperName;
    PrnSetOriginMode(1);
    PrnSetOffset(job.XOffset, job.YOffset, 6);
    if (!preview) {
        PrnSetDocName(job.DocName.empty() ? std::string("Kavrel") : job.DocName);
        PrnBeginDocument();
    }
    // Set last: a start that fails or throws earlier leaves the job closed, and the next start
    // overwrites the half-filled state.
    g_job.Open = true;
    return 0;
}

// Places the picture into the frames of its slot; -1 when an overlay cannot be made.
int32_t PlaceFrames(const PrintPhotoRec& photo, int32_t slot, DibHandle& dib)
{
    // The handle comes in by reference because the steps below work on the picture itself, and
    // PrintPhoto frees whatever handle is left. Several frames may carry the same slot number, so
    // the loop goes on after a match.
    const PTempRec& t = *g_job.Template;
    for (int32_t i = 0; i < t.FrameCount && i < static_cast<int32_t>(t.Frames.size()); ++i) {
        const PhotoFrameRec& f = t.Frames[static_cast<size_t>(i)];
        if (f.No != slot) continue;
        if (f.Area.Defined && dib) {
            const Printable p = ReadPrintable();
            const double fw = f.Area.Width != 0 ? f.Area.Width : p.L + p.W - f.Area.X;
            const double fh = f.Area.Height != 0 ? f.Area.Height : p.T + p.H - f.Area.Y;
            // A turn is due only when a rotation is asked for and one of frame and picture is
            // upright while the other lies flat. A frame of 150 by 100 with a picture of 600 by
            // 800 turns; a square on either side never does.
            auto turnNeeded = [&] {
                int32_t w = 0, h = 0;
                PictureSize(dib, w, h);
                return photo.Rotation != 0 && ((fw > fh && w < h) || (fw < fh && w > h));
            };
            const bool turn = turnNeeded();
            // Fitting comes before the turn, so the frame's sides are swapped for a picture that
            // will be turned: for a frame of 150 by 100 it is fitted to 100 by 150 and then lies
            // flat.
            if (photo.Fit != 0) FitPhoto(dib, photo.Fit, turn ? fh : fw, turn ? fw : fh);
            const bool overlay = !f.Overlay.Picture.empty();
            // A mode 0 overlay is laid on before the turn and so turns with the picture. Mode 1 is
            // laid on after it, against the frame's own sides.
            if (overlay && f.Overlay.Mode == 0 && OverlayPhoto(dib, f.Overlay, photo.SizeCap, g_job.Overlay) != 0)
                return -1;
            // Measured again rather than reusing the earlier answer, because fitting or the
            // overlay may have changed the picture's shape.
            if (turnNeeded()) RotatePhoto(dib, photo.Rotation, photo.SizeCap);
            if (overlay && f.Overlay.Mode == 1 &&
                OverlayPhotoFrame(dib, f.Overlay, photo.SizeCap, fw, fh, g_job.Overlay) != 0)
                return -1;
            PrnSetPictureAlign(static_cast<int16_t>(f.Anchor % 3), static_cast<int16_t>(f.Anchor / 3));
            PrnDrawPictureFit(dib, WorkBox(), F(f.Area.X), F(f.Area.Y), F(fw), F(fh));
        }
        // Captions are drawn without a picture too, so a file that failed to load still shows its
        // name and facts. An overlay failure returns before reaching them.
        DrawPTempFieldText(f.Name, photo.FileName);
        DrawPTempFieldText(f.Memo, photo.Memo);
        DrawPTempField(f.FileSize, photo.FileSize);
        DrawPTempField(f.Width, photo.Width);
        DrawPTempField(f.Height, photo.Height);
        DrawPTempDateField(f.CDate, photo.Created);
        DrawPTempDateField(f.UDate, photo.Updated);
    }
    return 0;
}

enum class SampleKind { Photo, Field };

// Resolves zero sizes to the printable edge as the real drawing does, so the sample shows the
// space a field or photo will get. A label is set at half the shorter side: a box of 60 by 40 gets
// size 20.
void DrawSampleBox(const PTempAreaRec& a, SampleKind kind, const std::string& label)
{
    if (!a.Defined) return;
    const Printable p = ReadPrintable();
    const double right = a.Width != 0 ? a.X + a.Width : p.L + p.W;
    const double bottom = a.Height != 0 ? a.Y + a.Height : p.T + p.H;
    PrnSetColor(kind == SampleKind::Photo ? 0xFFBFBF : 0xBFFFBF);
    PrnFillBox(F(a.X), F(a.Y), F(right), F(bottom));
    PrnSetColor(0xFF0000);
    PrnDrawBox(F(a.X), F(a.Y), F(right), F(bottom));
    if (label.empty()) return;
    // The label fills the box as drawn, also when the area reaches an edge.
    const double w = right - a.X, h = bottom - a.Y;
    PrnSetColor(0);
    PrnSetFontSize(F(std::min(w, h) / 2));
    PrnDrawText(F(a.X), F(a.Y), F(w), F(h), label, 1, 1);
}

void SampleField(const PTempFieldRec& f)
{
    if (!f.Area.Defined) return;
    ApplyPTempWord(f.Word);
    DrawSampleBox(f.Area, SampleKind::Field, "");
}

// The width counts digits only and the sign goes in front: -5 at width 3 gives "-005". A longer
// number is not cut.
std::string Pad(int64_t v, int32_t width)
{
    std::string s = std::to_string(v < 0 ? -v : v);
    while (static_cast<int32_t>(s.size()) < width) s.insert(s.begin(), '0');
    return v < 0 ? "-" + s : s;
}

// The template of a job, read.
std::shared_ptr<const PTempRec> ReadTemplate(const std::string& path)
{
    auto t = std::make_shared<PTempRec>();
    if (LoadPTemp(*t, path) != 0) return nullptr;
    return t;
}

int32_t StartPrintJob(PrintJobRec& job, std::shared_ptr<const PTempRec> t)
{
    return StartJob(job, false, std::move(t), [&] { return PrnStartJob(job.DeviceName); });
}

int32_t StartPreViewJob(PrnPreviewBox& box, int16_t fitMode, PrintJobRec& job, std::shared_ptr<const PTempRec> t)
{
    // An exception is turned into -1 here; since the job is marked open last, a failed preview
    // leaves none open.
    try {
        return StartJob(job, true, std::move(t), [&] { return PrnStartPreview(box, fitMode, job.DeviceName); });
    } catch (...) {
        return -1;
    }
}

} // namespace

const PTempJobState& PrintJobState() { return g_job; }

// Tested before the template is read, so a refused call costs no file access.
int32_t PrintJobStart(PrintJobRec& job)
{
    if (g_job.Open) return -1;
    return StartPrintJob(job, ReadTemplate(job.TemplatePath));
}

int32_t PreViewJobStart(PrnPreviewBox& box, int16_t fitMode, PrintJobRec& job)
{
    if (g_job.Open) return -1;
    try {
        return StartPreViewJob(box, fitMode, job, ReadTemplate(job.TemplatePath));
    } catch (...) {
        return -1;
    }
}

// The slot is the counter modulo the slots per page. With 4 slots and a start at slot 3 the
// counter runs 2, 3, 4: the first two pictures take slots 2 and 3, and the third gets 4 % 4 = 0
// and begins a new page.
int32_t PrintPhoto(const PrintPhotoRec& photo)
{
    if (!g_job.Open) return -1;
    const int32_t n = g_job.Template ? g_job.Template->PhotoNumbers : 0;
    if (n <= 0) return -1;
    // Fitting, overlays and turns change the picture, so they work on a copy and the caller's
    // picture stays as it was. Without a picture the slot and captions are still handled.
    DibHandle dib = photo.Dib ? KAVREL(PicIO_DibCopy)(photo.Dib) : 0;
    int32_t result = -1;
    try {
        if (dib) LimitPhotoSize(dib, photo.SizeCap);
        const int32_t slot = g_job.SlotCounter % n;
        // The second test begins the first page when the job starts in the middle of it, where the
        // slot is not 0.
        if (slot == 0 || !g_job.PageBegun) {
            // The opened device already stands on its first page, so a page break is asked for
            // only once a page has been begun. The index moves before the header is drawn, because
            // the header prints it.
            if (g_job.SlotCounter > 0 && g_job.PageBegun) {
                PrnNewPage();
                ++g_job.PageIndex;
            }
            // Marked before the header is drawn: if drawing throws, the next picture in a later
            // slot does not begin the page again.
            g_job.PageBegun = true;
            DrawPageHeader();
        }
        result = PlaceFrames(photo, slot, dib);
    } catch (...) {
        result = -1;
    }
    Free(dib);
    // The slot is used whatever happened, as by a picture that failed to load: the next picture
    // takes the next slot and no page is begun twice for one slot.
    if (g_job.SlotCounter < INT32_MAX) ++g_job.SlotCounter;
    return result;
}

// The job is closed and its template, overlay cache and own box are released whether or not the
// document arrived, so a failed send does not block the next job.
int32_t PrintJobEnd()
{
    if (!g_job.Open) return -1;
    const int32_t sent = PrnEndJob();
    g_job.Open = false;
    g_job.Template.reset();
    g_job.Overlay.Clear();
    g_ownWorkBox.reset();
    return sent == 0 ? 0 : -2;
}

void DrawPTempSample(PrnPreviewBox& box, PrintJobRec& job)
{
    if (g_job.Open) return;
    std::shared_ptr<const PTempRec> t;
    try {
        t = ReadTemplate(job.TemplatePath);
    } catch (...) {
        return;
    }
    DrawPTempSample(box, job, t);
}

void DrawPTempSample(PrnPreviewBox& box, PrintJobRec& job, const std::shared_ptr<const PTempRec>& t)
{
    if (g_job.Open || !t) return;
    // A negative colour means the template names none, and the box keeps its own.
    if (t->BackColor >= 0) box.SetBackColor(t->BackColor);
    // The fixed one-page values go into a copy, so the caller's copies, quality and page settings
    // survive; the paper name is the one thing handed back.
    PrintJobRec copy = job;
    copy.Copies = 1;
    copy.Quality = -1;
    copy.FirstPage = 1;
    copy.TotalPages = 1;
    copy.StartSlot = 1;
    copy.PrintDate = FL_Now();
    if (StartPreViewJob(box, 2, copy, t) != 0) return;
    job.PaperName = copy.PaperName;
    try {
        const PTempRec& tp = *g_job.Template;
        // The paper is drawn directly instead of through DrawPageHeader, since the page fields
        // appear here as boxes and not as values.
        DrawPreviewPaper();
        SampleField(tp.Page);
        SampleField(tp.TotalPage);
        SampleField(tp.TimeStamp);
        DrawPrintItems(tp);
        for (int32_t i = 0; i < tp.FrameCount && i < static_cast<int32_t>(tp.Frames.size()); ++i) {
            const PhotoFrameRec& f = tp.Frames[static_cast<size_t>(i)];
            // Slots are numbered from 0 in the template and from 1 for people, so slot 0 is
            // labelled "1".
            DrawSampleBox(f.Area, SampleKind::Photo, std::to_string(int64_t{f.No} + 1));
            for (const PTempFieldRec* c : {&f.Name, &f.Memo, &f.FileSize, &f.Width, &f.Height, &f.CDate, &f.UDate})
                SampleField(*c);
        }
    } catch (...) {
        // What was drawn stays; the sample ends with its device.
    }
    // Reached after an exception as well, so the sample does not leave its job open and block a
    // print. The device is closed rather than ended as a job, because there is no document to
    // send.
    PrnCloseDevice();
    g_job.Open = false;
    g_job.Template.reset();
    g_job.Overlay.Clear();
    g_ownWorkBox.reset();
}

// ---- Jobs over files ----

bool ReadPrintPhotoFile(int32_t FID, PrintPhotoRec& photo, std::string& path)
{
    FileRec file;
    if (FL_GetRec(file, FID) != 0) return false;
    // The path needs the name exactly as stored; the form for people goes into the caption only.
    path = GetFolderPath(file.DID) + file.FileName;
    // The printed name field is read by a person.
    photo.FileName = platform::NameForPeople(file.FileName);
    // Cleared first, so a record that is used again does not show the previous file's dates and
    // size when this file cannot be read.
    photo.Created = photo.Updated = 0;
    photo.FileSize = 0;
    FileStatRec stat;
    if (GetFileStat(path, stat) == 0) {
        photo.Created = stat.Created;
        photo.Updated = stat.Written;
        photo.FileSize = stat.Size;
    }
    FileInfoRec info;
    photo.Memo = FL_GetInfo(info, FID) == 1 ? info.FileMemo : std::string();
    return true;
}

// Rounds up over the slots used, including those skipped at the start: start 3 with 10 files uses
// 12 slots, and at 4 to a page (12 + 3) / 4 = 3 pages. The sums run in 64 bits so that large
// counts do not overflow.
int32_t PrintPageCount(int32_t start, int32_t count, int32_t photoNumbers)
{
    if (photoNumbers <= 0) return 0;
    const int64_t used = int64_t{start} + count - 1;
    if (used <= 0) return 0;
    return static_cast<int32_t>(std::min<int64_t>(INT32_MAX, (used + photoNumbers - 1) / photoNumbers));
}

std::string PrintDocName(const std::string& templateName, const std::string& templatePath, int32_t firstFID)
{
    std::string name = "Kavrel";
    std::string templ = templateName;
    if (templ.empty()) {
        templ = platform::NameForPeople(PathFileName(templatePath));
        // Cuts the extension at the last dot, but a name whose only dot is its first character is
        // kept whole.
        if (const size_t dot = templ.rfind('.'); dot != std::string::npos && dot > 0) templ.resize(dot);
    }
    if (!templ.empty()) name += " - " + templ;
    FileRec file;
    if (firstFID >= 0 && FL_GetRec(file, firstFID) == 0 && !file.FileName.empty())
        name += " - " + platform::NameForPeople(file.FileName);
    return name;
}

namespace {

const char kCheckPrinter[] = "プリンタが正しく設定されているか確かめて下さい。";
const char kNotAnswering[] = "印刷サービス (CUPS) が応答しません。";
// The user gave up the wait: on a question, on a document taken back, on one the service had whole.
const char kQuestionGivenUp[] = "印刷サービス (CUPS) の応答を待つのを取り消しました。";
const char kWithdrawn[] = "印刷を取り消しました。印刷サービス (CUPS) に送りかけた文書は取り消してあり、印刷されません。";
const char kGivenUpMayPrint[] =
    "印刷を取り消しましたが、文書はすでに印刷サービス (CUPS) に渡っていて取り消せませんでした。印刷されることがあります。";
const char kSentMayPrint[] = "文書はすでに送ってあり、取り消せませんでした。印刷されることがあります。";
const char kJobUnclear[] = "作りかけの印刷ジョブがほかのジョブと見分けられず、取り消せませんでした。印刷されることがあります。";

// The queue a message names: the printer of the last job, else the one of the settings.
std::string QueueOfMessage()
{
    const PrinterDevice* printer = PrnCurrentPrinter();
    return printer ? printer->Name() : Settings.Printer.DeviceName;
}

// Joins with a colon only when both parts exist, so no message starts or ends with a stray one.
std::string QueueSaid(const std::string& queue, const std::string& said)
{
    return queue.empty() ? said : said.empty() ? queue : queue + ": " + said;
}

} // namespace

// How the wait was given up decides first. A print the user took back is told without the line
// about checking the printer, while the two unanswered cases keep it and add what may still happen
// to the document. The other cases are worded from the service's last answer.
std::string PrintFailureText()
{
    switch (PrnGivenUp()) {
    case PrintGiveUp::Withdrawn: return kWithdrawn;
    case PrintGiveUp::MayPrint: return kGivenUpMayPrint;
    case PrintGiveUp::SentUnanswered: return std::string(kCheckPrinter) + "\n\n" + kNotAnswering + "\n" + kSentMayPrint;
    case PrintGiveUp::JobUnclear: return std::string(kCheckPrinter) + "\n\n" + kNotAnswering + "\n" + kJobUnclear;
    case PrintGiveUp::Question:
    case PrintGiveUp::None: break;
    }
    return PrintFailureText(PrnServiceAnswer());
}

std::string NoPrinterText()
{
    platform::PrintQueueState s;
    if (PrintServiceSilent()) s.Fault = platform::PrintServiceFault::NotAnswering;
    return PrintFailureText(s);
}

// A fault of the service is worded here and takes precedence over its message; the message is used
// only when there is no fault, and an empty one leaves the plain printer line.
std::string PrintFailureText(const platform::PrintQueueState& s)
{
    std::string text = kCheckPrinter;
    switch (s.Fault) {
    case platform::PrintServiceFault::NotAnswering:
        // The user's own キャンセル of the wait is said as theirs, not as a silent service.
        if (PrintServiceGivenUp() == PrintGiveUp::Question) return kQuestionGivenUp;
        return text + "\n\n" + kNotAnswering;
    case platform::PrintServiceFault::NoSuchQueue:
        return text + "\n\n" + QueueSaid(QueueOfMessage(), "このプリンタは印刷サービスに登録されていません。");
    case platform::PrintServiceFault::None: break;
    }
    if (s.Message.empty()) return text;
    return text + "\n\n" + QueueSaid(QueueOfMessage(), s.Message);
}

std::string HeldPrintQuestion(const std::string& queue, const platform::PrintQueueState& state)
{
    return std::string(kCheckPrinter) + "\n\n" + QueueSaid(queue, state.Message) + "\n\n" +
           "プリンタは停止中です。印刷はプリンタが再開されるまでキューで待機します。このまま印刷しますか？";
}

// Gives true without asking while a job is open. Otherwise it holds back in two cases: a silent
// service, and a queue that accepts jobs while in state 5, which is "stopped" in IPP, the protocol
// CUPS speaks.
bool ConfirmPrintQueue(const std::string& DeviceName)
{
    if (g_job.Open) return true;
    const platform::PrintQueueState s = PrnQueueState(DeviceName);
    // A service that does not answer is told at once: a job would only wait on it again.
    if (s.Fault == platform::PrintServiceFault::NotAnswering || (!s.Listed && PrintServiceSilent())) {
        // Built afresh because the queue's own state may carry no fault when it is merely
        // unlisted, and the text is chosen by the fault.
        platform::PrintQueueState silent;
        silent.Fault = platform::PrintServiceFault::NotAnswering;
        platform::MsgBox(PrintFailureText(silent), platform::vbOKOnly);
        return false;
    }
    // Only a stopped queue that still takes jobs holds them; a queue that refuses them is told
    // when the job fails.
    if (!s.Listed || !s.Accepting || s.State != 5) return true;
    const std::string queue = PrnCurrentPrinterName();
    // The second button, No, is the default, so pressing Enter by habit does not send a print that
    // would only wait.
    return platform::MsgBox(HeldPrintQuestion(queue.empty() ? DeviceName : queue, s),
                            platform::vbYesNo | platform::vbExclamation | platform::vbDefaultButton2) == platform::vbYes;
}

// Reads the template once and uses it for the page count, the document name and the job. The count
// and name are worked out before the start because the first header prints the total and the
// document is named when it begins.
int32_t PrintOutFiles(const std::string& path, int32_t rotation, int32_t fit, int32_t quality, int32_t start,
                      int32_t copies, int16_t paper, const std::vector<int32_t>& FIDs, int32_t count,
                      PictureBox* workBox, const std::function<bool()>& cancelled)
{
    if (g_job.Open) return -1;
    std::shared_ptr<const PTempRec> t;
    try {
        t = ReadTemplate(path);
    } catch (...) {
        return -1;
    }
    if (!t) return -1;
    const PTempInfoRec info = PTempInfoOf(*t);
    PrintJobRec job;
    job.TemplatePath = path;
    job.DeviceName = Settings.Printer.DeviceName;
    job.FirstPage = 1;
    job.TotalPages = PrintPageCount(start, count, info.PhotoNumbers);
    job.FileCount = count;
    job.PrintDate = FL_Now();
    job.Quality = quality;
    job.StartSlot = start;
    job.Copies = copies;
    job.PaperCode = paper;
    job.XOffset = Settings.Printer.XOfset;
    job.YOffset = Settings.Printer.YOfset;
    job.WorkBox = workBox;
    job.DocName = PrintDocName(info.Name, path, count > 0 && !FIDs.empty() ? FIDs.front() : -1);
    // The turns of the event loop between the pictures are the print's own: what it learnt of
    // the service holds to its end.
    const PrintServiceCommand command;
    // No printer to open because the service does not answer or lost the queue: nothing reached it.
    if (StartPrintJob(job, std::move(t)) != 0) return PrnServiceAnswer().Fault != platform::PrintServiceFault::None ? -2 : -1;
    // Limited to the list's length, so a count larger than the list does not read past its end; a
    // negative count prints no files.
    const int32_t n = std::clamp<int32_t>(count, 0, static_cast<int32_t>(FIDs.size()));
    for (int32_t i = 0; i < n; ++i) {
        // Lets the window repaint and a cancel click arrive before the question below is asked.
        // Another print begun from such an event is refused, since this job is open.
        QCoreApplication::processEvents();
        if (cancelled && cancelled()) break;
        PrintPhotoRec photo;
        photo.Rotation = rotation;
        photo.Fit = fit;
        photo.SizeCap = kCapNone;
        std::string file;
        // Skipped before PrintPhoto is called, so an unregistered file uses up no slot.
        if (!ReadPrintPhotoFile(FIDs[static_cast<size_t>(i)], photo, file)) continue;
        PicInfoRec rec;
        photo.Dib = LoadPicFile(file, rec, static_cast<int32_t>(0x8000000Fu));
        if (photo.Dib) {
            // The size captions come from the picture as read; without a picture they stay 0.
            photo.Width = rec.PicWidth;
            photo.Height = rec.PicHeight;
        }
        // The result is not looked at: one picture that cannot be placed uses its slot and the job
        // goes on.
        PrintPhoto(photo);
        Free(photo.Dib);
    }
    return PrintJobEnd() == -2 ? -2 : 0;
}

// ---- Field texts ----

std::string FormatPTempNumber(int64_t value, const std::string& pattern)
{
    if (pattern.empty()) return std::to_string(value);
    // One pass splits the pattern into literal text before the digits, the digit placeholders, and
    // literal text after them. "#,##0.00" gives one required digit, grouping and two decimals, so
    // 1234567 becomes "1,234,567.00".
    std::string prefix, suffix;
    int32_t minDigits = 0, decimals = 0;
    bool group = false, seen = false, done = false, inDecimals = false;
    auto literal = [&](std::string_view s) { (seen ? suffix : prefix) += s; };
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '"') {
            // Quoted text is copied without being read as placeholders; when the closing quote is
            // absent, the rest of the pattern counts as quoted.
            const size_t end = pattern.find('"', i + 1);
            if (seen) done = true;
            literal(std::string_view(pattern).substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1));
            if (end == std::string::npos) break;
            i = end;
            continue;
        }
        if (c == '\\' && i + 1 < pattern.size()) {
            if (seen) done = true;
            literal(std::string_view(&pattern[i + 1], 1));
            ++i;
            continue;
        }
        // A comma or point counts as part of the number only after a first 0 or #; before that it
        // is plain text.
        if (!done && (c == '0' || c == '#' || (seen && (c == ',' || c == '.')))) {
            seen = true;
            if (c == '.') inDecimals = true;
            else if (c == ',') group = !inDecimals || group;
            else if (inDecimals) decimals += c == '0';
            else minDigits += c == '0';
            continue;
        }
        // Literal text after the digits ends the number for good, so later zeros are text too: "0
        // of 10" with 7 gives "7 of 10".
        if (seen) done = true;
        literal(std::string_view(&pattern[i], 1));
    }
    // A pattern without a placeholder is a fixed text, and the value does not appear.
    if (!seen) return prefix + suffix;
    // Negated as an unsigned number, because the smallest 64-bit value has no positive counterpart
    // in the signed type.
    const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    // Zero shows no digit unless the pattern requires one: "#" gives an empty text and "0" gives
    // "0".
    std::string digits = magnitude == 0 && minDigits == 0 ? std::string() : std::to_string(magnitude);
    while (static_cast<int32_t>(digits.size()) < minDigits) digits.insert(digits.begin(), '0');
    // Works from the right so that the positions still to come stay valid: "1234567" gets a comma
    // at 4 and then at 1.
    if (group)
        for (int64_t at = static_cast<int64_t>(digits.size()) - 3; at > 0; at -= 3)
            digits.insert(static_cast<size_t>(at), ",");
    // The value is whole, so the decimals are zeros by definition.
    if (decimals > 0) digits += "." + std::string(static_cast<size_t>(decimals), '0');
    return prefix + (value < 0 ? "-" : "") + digits + suffix;
}

// Walks the pattern by runs of one letter: the letter picks the part of the date and the run's
// length its form. Quoted and escaped text and other characters are copied as they stand.
std::string FormatPTempDate(double date, const std::string& pattern)
{
    QDate day;
    int32_t seconds = 0;
    kvdate::OleDateParts(date, day, seconds);
    // Splits the seconds of the day: 45296 gives 12 hours, 754 % 60 = 34 minutes and 56 seconds.
    const int32_t hour = seconds / 3600, minute = seconds / 60 % 60, second = seconds % 60;
    const std::string dayText = Pad(day.year(), 4) + "/" + Pad(day.month(), 2) + "/" + Pad(day.day(), 2);
    const std::string timeText = Pad(hour, 2) + ":" + Pad(minute, 2) + ":" + Pad(second, 2);
    if (pattern.empty()) return seconds == 0 ? dayText : dayText + " " + timeText;
    const QLocale ja(QLocale::Japanese, QLocale::Japan);
    std::string out;
    // Remembers that the last token was an hour. Separators do not reset it, so the colon in
    // "hh:mm" does not hide the hour from the minutes.
    bool afterHour = false;
    for (size_t i = 0; i < pattern.size();) {
        const char c = pattern[i];
        if (c == '"') {
            const size_t end = pattern.find('"', i + 1);
            out += pattern.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
            i = end == std::string::npos ? pattern.size() : end + 1;
            continue;
        }
        if (c == '\\' && i + 1 < pattern.size()) {
            out += pattern[i + 1];
            i += 2;
            continue;
        }
        // Folds only the ASCII capitals; the bytes of Japanese text fall through and are copied
        // unchanged.
        const char lower = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (lower != 'y' && lower != 'm' && lower != 'd' && lower != 'h' && lower != 'n' && lower != 's') {
            out += c;
            ++i;
            continue;
        }
        size_t run = 1;
        while (i + run < pattern.size() && (pattern[i + run] | 0x20) == lower) ++run;
        i += run;
        // "m" right after an hour, or right before seconds, counts minutes.
        size_t next = i;
        while (next < pattern.size() && !std::isalpha(static_cast<unsigned char>(pattern[next]))) ++next;
        // Looks past separators to the next letter, so "mm" in "mm:ss" means minutes even without
        // an hour before it, while in "yyyy/mm/dd" it stays the month.
        const bool beforeSeconds = next < pattern.size() && (pattern[next] | 0x20) == 's';
        switch (lower) {
        case 'y':
            // Three or more letters give the full year, two its last two digits, and a single y
            // the day of the year: 1 February gives 32.
            out += run >= 3 ? Pad(day.year(), 4) : run == 2 ? Pad(day.year() % 100, 2) : std::to_string(day.dayOfYear());
            break;
        case 'm':
            if (run <= 2 && (afterHour || beforeSeconds)) out += Pad(minute, static_cast<int32_t>(run));
            else if (run <= 2) out += Pad(day.month(), static_cast<int32_t>(run));
            else out += ja.monthName(day.month(), run == 3 ? QLocale::ShortFormat : QLocale::LongFormat).toStdString();
            break;
        case 'd':
            // One or two letters give the day's number, three and four its short and long Japanese
            // weekday name, and a longer run the whole plain date.
            if (run <= 2) out += Pad(day.day(), static_cast<int32_t>(run));
            else if (run <= 4)
                out += ja.dayName(day.dayOfWeek(), run == 3 ? QLocale::ShortFormat : QLocale::LongFormat).toStdString();
            else out += dayText;
            break;
        // The width stops at 2, so a longer run adds no further zeros; the minutes and seconds
        // below do the same.
        case 'h': out += Pad(hour, std::min<int32_t>(2, static_cast<int32_t>(run))); break;
        case 'n': out += Pad(minute, std::min<int32_t>(2, static_cast<int32_t>(run))); break;
        case 's': out += Pad(second, std::min<int32_t>(2, static_cast<int32_t>(run))); break;
        default: break;
        }
        // Set anew after each token, so in "hh:mm yyyy/mm" the first "mm" is minutes and the
        // second the month.
        afterHour = lower == 'h';
    }
    return out;
}
