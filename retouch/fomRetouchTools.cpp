// The Tool menu's commands that need no setup dialog: quarter turns, mirrors and trimming, and
// the work area every pixel-changing command cuts out of the picture and puts back. Each command
// keeps the picture before it as the one level of undo, marks the picture modified and redraws
// the view once at its end. A command that cannot make its result (memory) changes nothing, not
// even the undo picture, and says so.
#include "fomRetouch.h"

#include "Dib.h"
#include "DibBlt.h"
#include "Rotation.h"
#include "Strech.h"
#include "SystemServices.h"
#include "fomRetouchParts.h"
#include "modRetouchPicIO.h"

#include <cstring>

DibHandle fomRetouch::NewPicture24(int32_t width, int32_t height)
{
    if (NewPicture) return NewPicture(width, height);
    return KAVREL(PicIO_DibCreate)(width, height, 24);
}

DibHandle fomRetouch::GetWorkArea()
{
    if (!CrntDib) return 0;
    if (!SelFlg) return KAVREL(PicIO_DibCopy)(CrntDib);
    const int32_t w = SelRight - SelLeft;
    const int32_t h = SelBottom - SelTop;
    const DibHandle area = NewPicture24(w, h);
    if (area) KAVREL(PicIO_DibBlt)(area, 0, 0, w, h, CrntDib, SelLeft, SelTop);
    return area;
}

void fomRetouch::PutWorkArea(DibHandle area)
{
    if (!area) return;
    if (SelFlg) {
        const auto* h = reinterpret_cast<const BitmapInfoHeader*>(area);
        KAVREL(PicIO_DibBlt)(CrntDib, SelLeft, SelTop, h->biWidth, h->biHeight, area, 0, 0);
    } else {
        CopyDibTo(CrntDib, area);
    }
}

bool fomRetouch::TakeEdit(DibHandle& area)
{
    if (!area) return false;
    if (!SelFlg) return TakeNewPicture(area);
    // The area goes into the selection's place; the picture before it is kept aside first.
    DibHandle before = KAVREL(PicIO_DibCopy)(CrntDib);
    if (!before) {
        FreeDib(area);
        return false;
    }
    const auto* h = reinterpret_cast<const BitmapInfoHeader*>(area);
    KAVREL(PicIO_DibBlt)(CrntDib, SelLeft, SelTop, h->biWidth, h->biHeight, area, 0, 0);
    FreeDib(area);
    ReleasePicture(UndoDib);
    UndoDib = before;
    EditFlg = true;
    RefreshView();
    return true;
}

bool fomRetouch::TakeNewPicture(DibHandle& picture)
{
    if (!picture) return false;
    // The picture before becomes the one to undo to as it is: no copy that could fail.
    ReleasePicture(UndoDib);
    UndoDib = CrntDib;
    CrntDib = picture;
    picture = 0;
    DibInfo = BitmapInfoHeader{};
    std::memcpy(&DibInfo, reinterpret_cast<const void*>(CrntDib), sizeof DibInfo);
    EditFlg = true;
    RefreshView();
    return true;
}

void fomRetouch::ToolFailed(const char* command)
{
    platform::MsgBox(std::string(command) + "に失敗しました。", platform::vbCritical, kRetouchTitle);
}

void fomRetouch::ReversePicture(int32_t direction)
{
    if (!CrntDib) return;
    const char* command = direction == 0 ? "左右反転" : "上下反転";
    bool done = false;
    {
        Hourglass busy(this);
        DibHandle area = GetWorkArea();
        DibHandle out = area ? KAVREL(PictureReverceDib)(area, direction) : 0;
        FreeDib(area);
        done = TakeEdit(out);
    }
    if (!done) ToolFailed(command);
}

void fomRetouch::RotatePicture(int32_t type)
{
    if (!CrntDib) return;
    const char* command = type == 1 ? "左90°回転" : "右90°回転";
    bool done = false;
    {
        Hourglass busy(this);
        if (SelFlg) {
            // The selection's content turns and is scaled back into the selection's own size.
            DibHandle area = GetWorkArea();
            DibHandle rot = area ? KAVREL(PictureRotationDib)(area, type) : 0;
            if (!rot || KAVREL(DibStrech)(area, rot) != 0) FreeDib(area);
            FreeDib(rot);
            done = TakeEdit(area);
        } else {
            DibHandle rot = KAVREL(PictureRotationDib)(CrntDib, type);
            done = TakeNewPicture(rot);
        }
    }
    if (!done) ToolFailed(command);
}

void fomRetouch::mnuToolTrim_Click()
{
    if (!CrntDib || !SelFlg) return;
    bool done = false;
    {
        Hourglass busy(this);
        DibHandle trimmed = GetWorkArea();
        if (trimmed) {
            ClearSelection();
            done = TakeNewPicture(trimmed);
        }
    }
    if (!done) ToolFailed("トリミング");
}
