// The one output device of printing: the chosen printer, or a preview box that shows that
// printer's page. A job or a preview is started on it, copies, quality, orientation, unit and
// paper are applied, and the page's coordinates (printable area, origin, user offset) are kept;
// the drawing operations (text, lines, boxes, circles, pictures in tiles) act on it in the
// current unit. Everything runs on the user-interface thread.
//
// Units: 0 the device's user scale, 1 twips, 2 points, 3 device pixels, 4 characters,
// 5 inches, 6 millimetres, 7 centimetres, 8 hundredths of a millimetre. Orientation: 1 portrait,
// 2 landscape. Paper codes: the Windows paper codes (9 A4 ...), 256 a paper chosen by size.
// Quality: -1 150 dpi, -2 300 dpi, -3 600 dpi, -4 the printer's highest, above 0 in dpi.
#pragma once

#include "KavrelApi.h"
#include "PrinterBackend.h"

#include <cstdint>
#include <string>
#include <vector>

class PictureBox;
class PrnPreviewBox;
class QPainter;

// The device and its page. Printer pixels throughout, except where said.
struct PrnDeviceState {
    int32_t Device = 0;               // 0 none, 1 the printer, 2 a preview box
    PrnPreviewBox* Box = nullptr;      // the preview box (not owned)
    int32_t PageWidth = 0, PageHeight = 0;             // preview: the emulated paper
    int32_t PageOffsetX = 0, PageOffsetY = 0;          // preview: printable area from the paper's edges
    int32_t PagePrintWidth = 0, PagePrintHeight = 0;   // preview: printable area
    int32_t PageRightMargin = 0, PageBottomMargin = 0; // preview
    int16_t PreviewUnit = 3;
    double PreviewFactor = 1.0; // preview units per printer pixel
    float TppX = 0, TppY = 0;   // preview: the printer's twips per pixel
    int16_t PreviewOrientation = 0;
    int16_t PreviewPaperCode = 0;
    std::vector<PaperInfoRec> Papers;
    int32_t PaperCount = 0;
    int16_t TextAnchorH = 0, TextAnchorV = 0;
    int16_t PictureAlignH = 0, PictureAlignV = 0;
    int32_t PrintOffsetX = 0, PrintOffsetY = 0; // printer: device pixels
    int32_t PrintWidth = 0, PrintHeight = 0;
    int32_t RightMargin = 0, BottomMargin = 0;
    float OriginX = 0, OriginY = 0;         // current units
    float UserOffsetX = 0, UserOffsetY = 0; // current units
    int32_t OriginMode = 0; // 0 from the printable area's corner, 1 from the paper's corner
    int32_t FitMode = 0;    // preview: 0 keep width, 1 keep height, 2 whole page, other: no resize
    float BoxWidth = 0, BoxHeight = 0; // preview: the box's size at the start, pixels
};

// What the device draws with.
struct PrnDrawProps {
    std::string FontName;
    int32_t FontPoints = 10;
    bool Bold = false, Italic = false, Strikethrough = false, Underline = false;
    int32_t Color = 0;     // 0x00BBGGRR: text, lines, outlines and fills
    int32_t FillColor = 0; // 0x00BBGGRR
    int32_t FillStyle = 1; // 0 solid, 1 transparent
    int32_t LineWidth = 1; // device pixels
    int32_t LineStyle = 0; // 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot, 5 none, 6 inside frame
    double CurrentX = 0, CurrentY = 0; // current units
};

const PrnDeviceState& PrnState();
const PrnDrawProps& PrnProps();
// The printer's unit (the unit of a printer job).
int16_t PrnPrinterUnit();
// The printer that printer jobs and previews stand for ("" when none).
std::string PrnCurrentPrinterName();
// The printer object itself (settings as set), null when none is open.
PrinterDevice* PrnCurrentPrinter();
// The pen style a line style draws with (a Qt::PenStyle value).
int32_t PrnPenStyle(int32_t lineStyle);

// ---- Device and page ----

// Selects the printer, makes it the device, reads its printable area and papers, resets the
// drawing state: 0, or -1 when no printer can be opened (the device is then none).
int32_t PrnStartJob(const std::string& DeviceName);
// Starts a preview of that printer's page on the box (see the fit modes above): 0, or -1 when
// no printer can be opened.
int32_t PrnStartPreview(PrnPreviewBox& PreviewBox, int16_t FitMode, const std::string& DeviceName);
// Printer: the name the print service gives the job of the document about to begin (set
// before PrnBeginDocument); nothing on a preview.
void PrnSetDocName(const std::string& Name);
// Printer: begins the document; nothing on a preview.
void PrnBeginDocument();
void PrnNewPage();
// Printer: ends the document and sends it; the device stays. Nothing on a preview. 0, or -1
// when the document did not reach the printer (it could not be begun, a page was refused, the
// printer's queue or the print service is gone, or ending it failed).
int32_t PrnEndJob();
// What the print service said of the queue when the last printer document did not reach it, or
// of the queue asked for when the last printer job found no printer to open:
// its own word (its state message, e.g. the reason it was told to refuse jobs with), or why it
// said nothing (not answering, no such queue); empty when it said nothing or the last document
// went through.
platform::PrintQueueState PrnServiceAnswer();
// How the last printer document was given up (the user's キャンセル of the wait, or a service that
// stopped answering once it had the whole document); None when it was not.
PrintGiveUp PrnGivenUp();
// What the print service says now of the queue a printer job on DeviceName would go to (the
// printer chosen as PrnStartJob chooses it); Listed false without a fault when no printer can
// be opened.
platform::PrintQueueState PrnQueueState(const std::string& DeviceName);
// Printer: ends the document; preview: lets go of the box. The device becomes none.
void PrnCloseDevice();
void PrnSelectPrinter(const std::string& DeviceName);
int32_t PrnLoadPaperList(std::vector<PaperInfoRec>& papers);
void PrnResetDrawing();
int16_t PrnSetScaleMode(int16_t Unit);
int16_t PrnSetCopies(int16_t Copies);
int16_t PrnSetQuality(int16_t Quality);
int16_t PrnSetOrientation(int16_t Orientation);
// Makes the page the shape that orientation stands for (1 higher than wide, 2 wider than high)
// on the paper put in, whichever way the printer lists that paper: on a paper listed wider than
// high a landscape page lies unturned (the device portrait) and a portrait page turned. A square
// paper, or another orientation, changes nothing.
void PrnKeepPageOrientation(int16_t Orientation);
void PrnSetPaper(int16_t PaperCode, float Width, float Height);
std::string PrnGetPaperName();
void PrnSetOriginMode(int16_t Mode);
void PrnSetOffset(float X, float Y, int16_t Unit);
float PrnGetPrintLeft();
float PrnGetPrintTop();
float PrnGetPrintWidth();
float PrnGetPrintHeight();

// ---- Drawing (current units; the origin is added) ----

// For the life of the object the drawing operations on a preview box share one painter (a
// template's many items), where each would otherwise begin and end its own; the box is
// repainted once at the end. The device and the box's size must not change meanwhile.
class PrnDrawingRun {
public:
    PrnDrawingRun();
    ~PrnDrawingRun();
    PrnDrawingRun(const PrnDrawingRun&) = delete;
    PrnDrawingRun& operator=(const PrnDrawingRun&) = delete;
};

std::string PrnSetFontName(const std::string& Name);
float PrnSetFontSize(float Size);
void PrnSetTextAnchor(int16_t H, int16_t V);
void PrnSetPictureAlign(int16_t H, int16_t V);
int32_t PrnSetColor(int32_t Color);
float PrnSetLineWidth(float Width);
int32_t PrnSetLineStyle(int32_t Style);
// A negative X or Y counts from the printable area's far edge; negative anchors take the
// defaults of PrnSetTextAnchor.
void PrnDrawText(float X, float Y, float Width, float Height, const std::string& Text, int16_t HAnchor, int16_t VAnchor);
void PrnDrawLine(float X1, float Y1, float X2, float Y2);
void PrnDrawBox(float X1, float Y1, float X2, float Y2);
void PrnFillBox(float X1, float Y1, float X2, float Y2);
void PrnDrawCircle(float X, float Y, float Radius);
void PrnFillCircle(float X, float Y, float Radius);
// The picture stretched to the rectangle; fitted into it with its proportions, placed by the
// picture alignment. Pictures reach the device in tiles of at most 481 × 481 pixels through the
// work box.
void PrnDrawPicture(DibHandle Dib, PictureBox& WorkBox, float X, float Y, float Width, float Height);
void PrnDrawPictureFit(DibHandle Dib, PictureBox& WorkBox, float X, float Y, float Width, float Height);
void PrnPaintDibTiles(DibHandle Dib, PictureBox& WorkBox, float X, float Y, float Width, float Height);
