// The Tool menu's commands that need no setup dialog: quarter turns, mirrors and trimming, and
// the work area every pixel-changing command cuts out of the picture and puts back. Each command
// keeps the picture before it as the one level of undo, marks the picture modified and redraws
// the view once at its end.
#include "fomRetouch.h"

#include "Dib.h"
#include "DibBlt.h"
#include "Rotation.h"
#include "Strech.h"
#include "fomRetouchParts.h"

DibHandle fomRetouch::GetWorkArea()
{
    if (!CrntDib) return 0;
    if (!SelFlg) return KAVREL(PicIO_DibCopy)(CrntDib);
    const int32_t w = SelRight - SelLeft;
    const int32_t h = SelBottom - SelTop;
    const DibHandle area = KAVREL(PicIO_DibCreate)(w, h, 24);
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

void fomRetouch::ReversePicture(int32_t direction)
{
    if (!CrntDib) return;
    DibHandle area = GetWorkArea();
    if (!area) return;
    Hourglass busy(this);
    CopyDibTo(UndoDib, CrntDib);
    DibHandle out = KAVREL(PictureReverceDib)(area, direction);
    PutWorkArea(out);
    FreeDib(area);
    FreeDib(out);
    EditFlg = true;
    RefreshView();
}

void fomRetouch::RotatePicture(int32_t type)
{
    if (!CrntDib) return;
    Hourglass busy(this);
    CopyDibTo(UndoDib, CrntDib);
    if (SelFlg) {
        // The selection's content turns and is scaled back into the selection's own size.
        DibHandle area = GetWorkArea();
        if (!area) return;
        DibHandle rot = KAVREL(PictureRotationDib)(area, type);
        if (!rot) {
            FreeDib(area);
            return;
        }
        KAVREL(DibStrech)(area, rot);
        FreeDib(rot);
        PutWorkArea(area);
        FreeDib(area);
    } else {
        DibHandle rot = KAVREL(PictureRotationDib)(CrntDib, type);
        if (!rot) return;
        CopyDibTo(CrntDib, rot);
        FreeDib(rot);
    }
    EditFlg = true;
    RefreshView();
}

void fomRetouch::mnuToolTrim_Click()
{
    if (!CrntDib || !SelFlg) return;
    Hourglass busy(this);
    CopyDibTo(UndoDib, CrntDib);
    DibHandle trimmed = GetWorkArea();
    if (!trimmed) return;
    CopyDibTo(CrntDib, trimmed);
    FreeDib(trimmed);
    ClearSelection();
    EditFlg = true;
    RefreshView();
}
