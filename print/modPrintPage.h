// The page composer: turns a print template and a stream of pictures into pages on the one
// output device (the printer or a preview box). A caller opens a job, hands over one picture
// after another, and closes the job; for every picture the composer finds its photo slot,
// begins a new page when the slots wrap (page number, total pages, print date and the
// template's drawing items), prepares the picture for each frame of the slot and draws it with
// its captions. It also draws the sample of a template (frames and fields as coloured boxes).
//
// One job is open at a time in the whole program (print, preview or sample). Everything runs
// on the user-interface thread and draws only through the device layer (modPrinterLib).
// Positions are in the template's unit from the paper's top-left corner, shifted by the user
// offset.
#pragma once

#include "KavrelApi.h"
#include "Printers.h"
#include "modPTemp.h"
#include "modPTempPhoto.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class PictureBox;
class PrnPreviewBox;

// What a caller hands over to open a job.
struct PrintJobRec {
    std::string TemplatePath;   // full path of the template file
    std::string DeviceName;     // the printer to use
    int32_t FirstPage = 1;      // page number of the job's first page
    int32_t TotalPages = 1;     // value of the total-page field
    int32_t FileCount = 0;      // pictures of the job (for the caller)
    double PrintDate = 0;       // value of the time-stamp field, a local OLE date
    int32_t Quality = -4;       // printer quality code (modPrinterLib)
    int32_t StartSlot = 1;      // the photo slot of the first page that takes the first picture, 1-based
    int32_t Copies = 1;
    int16_t PaperCode = -1;     // above 0 a printer paper, 0 the printer's paper, below 0 by the template's size
    std::string PaperName;      // out: the paper the job uses
    float XOffset = 0, YOffset = 0; // millimetres, right and down positive
    PictureBox* WorkBox = nullptr;  // hidden box the pictures pass through; null: the composer's own
    std::string DocName;            // the name the print service gives the job (PrintDocName); "" the program's
};

// One picture of a job.
struct PrintPhotoRec {
    DibHandle Dib = 0;   // 24-bit picture, 0 when it failed to load; never freed by the composer
    double Updated = 0;  // last-write date (caption "udate.")
    double Created = 0;  // creation date (caption "cdate.")
    std::string FileName;
    std::string Memo;
    int32_t FileSize = 0;
    int32_t Width = 0, Height = 0; // the picture's size as the catalogue knows it
    int32_t Rotation = 0;          // 0 none, 1 a quarter turn counter-clockwise, 3 clockwise
    int32_t Fit = kFitInside;      // FitMode
    int32_t SizeCap = kCapNone;    // SizeCap
};

// The job state, one for the program (open for tests to look at).
struct PTempJobState {
    bool Open = false;
    bool Preview = false;
    std::shared_ptr<const PTempRec> Template; // the job's template (null when none is open)
    PrintJobRec Job;
    int32_t PageIndex = 0;   // the page number drawn is PageIndex + 1
    int32_t TotalPages = 0;
    double PrintDate = 0;
    int32_t SlotCounter = 0; // slots used so far, counted from the first page's slot 0
    bool PageBegun = false;
    PTempOverlayCache Overlay;
};
const PTempJobState& PrintJobState();

// Opens a job on the printer: 0, or -1 when a job is open, the template cannot be read or the
// printer cannot be opened. job.PaperName is written back.
int32_t PrintJobStart(PrintJobRec& job);
// Opens a job on a preview box (fitMode: the device layer's preview fit mode): 0, or -1 as
// above. job.PaperName is written back.
int32_t PreViewJobStart(PrnPreviewBox& box, int16_t fitMode, PrintJobRec& job);
// Places the next picture: 0, or -1 when no job is open, the template has no photo slots or the
// placement failed (an overlay picture that cannot be made). A failed placement still uses
// its slot, as a picture that failed to load does; what was drawn stays.
int32_t PrintPhoto(const PrintPhotoRec& photo);
// Closes the job (the printer's document is sent): 0, -1 when no job is open, -2 when the
// printer's document did not reach the printer (the job is closed all the same).
int32_t PrintJobEnd();
// Draws the sample of job.TemplatePath into the box (the whole page fitted into it): the
// drawing items for real, the fields and photo frames as coloured boxes, each frame labelled
// with its slot number. Uses TemplatePath, DeviceName, PaperCode, the offsets and WorkBox;
// writes PaperName back. Nothing is drawn when the template cannot be read or a job is open.
void DrawPTempSample(PrnPreviewBox& box, PrintJobRec& job);
// The same with the template at job.TemplatePath read already (null: nothing is drawn).
void DrawPTempSample(PrnPreviewBox& box, PrintJobRec& job, const std::shared_ptr<const PTempRec>& t);

// The file's facts for its captions: its name, memo (from the catalogue), creation and
// last-write dates and size (from the disk; left 0 when it cannot be read), and its path. False
// (the record untouched) when the FID is not registered.
bool ReadPrintPhotoFile(int32_t FID, PrintPhotoRec& photo, std::string& path);

// Prints files through a template on the printer of the settings (DeviceName, offsets): one
// job from page 1 (total pages from the start slot, the file count and the template's slots),
// each file read at full size (LoadPicFile) and placed; a file that no picture type reads is
// placed without a picture, so its slot and captions are used; unregistered FIDs are skipped.
// Before each file pending events are handled and cancelled() is asked (null: never); a cancel
// ends the job with the pages so far. 0, -1 when the template cannot be read or the job cannot
// be started, -2 when the pages did not reach the printer (also when no printer could be opened
// because the print service does not answer or no longer has the queue).
// The name a print job is listed by (and a PDF printer names its file after): the program,
// the template (its own name, else its file's name without the extension) and the first
// printed file's name as people read them, "Kavrel - <template> - <file>"; parts that are
// empty or unknown are left out.
std::string PrintDocName(const std::string& templateName, const std::string& templatePath, int32_t firstFID);
// What the person is told when pages did not reach the printer: the message the print dialog
// gives, followed by the print service's own word on the queue when it said something, or by
// which of "the service does not answer" and "the service has no such queue" it was.
std::string PrintFailureText();
// The same for what the service said (or why it said nothing).
std::string PrintFailureText(const platform::PrintQueueState& said);
// What the print command says when it finds no printer: the print dialog's printer message,
// with "the service does not answer" when the print service was just found not answering.
std::string NoPrinterText();
// Asked before a print is sent to the printer of DeviceName (no job open): whether to send it.
// A queue whose printer is stopped (cupsdisable) still takes jobs but holds them until the
// printer is resumed: the user is told so with the service's reason, and answers whether to
// send it all the same. A service that does not answer is said (false). Any other queue: true
// (one that refuses the job is told when the job fails).
bool ConfirmPrintQueue(const std::string& DeviceName);
// The question asked of a stopped queue: the print dialog's printer message, the queue's name
// with the service's reason, and that the print waits until the printer is resumed.
std::string HeldPrintQuestion(const std::string& queue, const platform::PrintQueueState& state);

int32_t PrintOutFiles(const std::string& path, int32_t rotation, int32_t fit, int32_t quality, int32_t start,
                      int32_t copies, int16_t paper, const std::vector<int32_t>& FIDs, int32_t count,
                      PictureBox* workBox, const std::function<bool()>& cancelled);
// The page count of a job: start slot + files - 1 slots, photoNumbers to a page (0 when the
// template has no slots); 32-bit, cut at its largest value.
int32_t PrintPageCount(int32_t start, int32_t count, int32_t photoNumbers);

// A field's text: an integer by its pattern ("0" plain decimal digits, "#", "," grouping and
// "." decimals), a date by its pattern ("YYYY/MM/DD": year, month and day; y, m, d, h, n, s
// tokens in either case); an empty pattern gives the plain form ("2002/10/10 12:34:56" for a
// date, its date alone at midnight). Texts are written as they are.
std::string FormatPTempNumber(int64_t value, const std::string& pattern);
std::string FormatPTempDate(double date, const std::string& pattern);
