// The Edit menu's clipboard commands and the intake of a scanned picture. Copy and cut hand the
// selection, or the whole picture, to the clipboard; paste and scanning take a picture in, as
// the new picture or resampled into the selection.
#include "fomRetouch.h"

#include "Bmp.h"
#include "ClipboardTransfer.h"
#include "Dib.h"
#include "DibBlt.h"
#include "Strech.h"
#include "SystemServices.h"
#include "fomRetouchParts.h"
#include "modRetouchPicIO.h"

#include <exception>
#include <string>

namespace {

constexpr const char* kNewBitmapName = "新規ビットマップ.bmp";

// A failure of a clipboard or intake command: its line, a line break and the error's
// description (empty when a result value told of the failure).
void Failure(const char* what, const std::string& description)
{
    platform::MsgBox(std::string(what) + "\n" + description, platform::vbCritical, kRetouchTitle);
}

} // namespace

bool fomRetouch::CopyArea(const char* failure)
{
    if (!CrntDib) return false;
    DibHandle d = 0;
    std::string description;
    try {
        Hourglass busy(this);
        const int32_t left = SelFlg ? SelLeft : 0;
        const int32_t top = SelFlg ? SelTop : 0;
        const int32_t w = SelFlg ? SelRight - SelLeft : DibInfo.biWidth;
        const int32_t h = SelFlg ? SelBottom - SelTop : DibInfo.biHeight;
        d = KAVREL(PicIO_DibCreate)(w, h, 24);
        if (d) {
            KAVREL(PicIO_DibBlt)(d, 0, 0, w, h, CrntDib, left, top);
            if ((ClipboardPut ? ClipboardPut(d) : ClipboardPutDib(d)) != 0) {
                FreeDib(d);
                return true;
            }
        }
    } catch (const std::exception& e) {
        description = e.what();
    }
    FreeDib(d);
    Failure(failure, description);
    return false;
}

void fomRetouch::mnuEditCopy_Click() { CopyArea("クリップボードへのコピーに失敗しました。"); }

void fomRetouch::mnuEditCut_Click()
{
    if (!CopyArea("クリップボードへの切り取りに失敗しました。")) return;
    Hourglass busy(this);
    CopyDibTo(UndoDib, CrntDib);
    if (SelFlg) {
        // The selection turns white and stays.
        KAVREL(PicIO_DibBox)(CrntDib, SelLeft, SelTop, SelRight - SelLeft, SelBottom - SelTop, 0xFFFFFF);
    } else {
        // The window becomes empty; the name stays.
        CopyDibTo(CrntDib, 0);
    }
    EditFlg = true;
    RefreshView();
}

bool fomRetouch::TakeIn(DibHandle& t)
{
    if (CrntFileName.empty()) CrntFileName = kNewBitmapName;
    CopyDibTo(UndoDib, CrntDib);
    if (SelFlg) {
        // The whole picture is squeezed into the selection, its aspect ratio not kept.
        DibHandle w = GetWorkArea();
        if (!w) return false;
        KAVREL(DibStrech)(w, t);
        PutWorkArea(w);
        FreeDib(w);
    } else {
        CopyDibTo(CrntDib, t);
    }
    FreeDib(t);
    EditFlg = true;
    RefreshView();
    return true;
}

void fomRetouch::mnuEditPaste_Click()
{
    DibHandle d = 0, t = 0;
    std::string description;
    try {
        d = ClipboardGet ? ClipboardGet() : ClipboardGetDib();
        if (d) {
            Hourglass busy(this);
            t = KAVREL(PicIO_Bmp24)(d);
            FreeDib(d);
            if (t && TakeIn(t)) return;
        }
    } catch (const std::exception& e) {
        description = e.what();
    }
    FreeDib(d);
    FreeDib(t);
    Failure("クリップボードからの貼り付けに失敗しました。", description);
}

void fomRetouch::ctlTwain_ScanSuccess(int32_t res, DibHandle dib)
{
    if (res == 0) {
        TakePicture(dib);
    } else if (res == -1) {
        platform::MsgBox("スキャナーからの読み込みができませんでした。", platform::vbExclamation, kRetouchTitle);
    }
    // The hourglass of the scan command ends with its event.
    if (scanWaiting_) {
        scanWaiting_ = false;
        QApplication::restoreOverrideCursor();
    }
}

void fomRetouch::TakePicture(DibHandle dib)
{
    DibHandle t = 0;
    std::string description;
    try {
        Hourglass busy(this);
        // The scanner's picture stays the scanner's: only the 24-bit copy is taken in.
        t = dib ? KAVREL(PicIO_Bmp24)(dib) : 0;
        if (t && TakeIn(t)) return;
    } catch (const std::exception& e) {
        description = e.what();
    }
    FreeDib(t);
    Failure("スキャナーからの読み込みに失敗しました。", description);
}
