/*
 * Lets the user set a sharpening strength of 1 to 20 and a radius of 1 to 10 with a live preview.
 * Moving either bar requests a picture, and the preview reads the same two bars that TakeValues
 * later stores.
 */
#include "fomSharpSetup.h"

#include "RetouchMode.h"
#include "ctlPreView.h"

#include <QLabel>
#include <QScrollBar>
#include <QSignalBlocker>

fomSharpSetup::fomSharpSetup(QWidget* parent) : FilterSetupForm(parent, "fomSharpSetup", "シャープ設定")
{
    rowSharp = rtform::MakeBarRow(this, kControlsX, 8, 150, "強さ(&P)", "弱い", "強い", 1, 20, 1, 1, 1);
    rowRect = rtform::MakeBarRow(this, kControlsX, 72, 150, "半径(&R)", "", "", 1, 10, 1, 1, 1);
    hscBar = rowSharp.bar;
    hscRect = rowRect.bar;
    lblSharp = rowSharp.value;
    lblRect = rowRect.value;
    rtform::OnBarChange(hscBar, [this] { ctlPreView1->RequestPicture(); });
    rtform::OnBarChange(hscRect, [this] { ctlPreView1->RequestPicture(); });
}

void fomSharpSetup::View(DibHandle dib, int32_t& sha, int32_t& RECT, int32_t& res)
{
    res = ShowModal(dib, {{&sha, &sha_}, {&RECT, &RECT_}});
}

void fomSharpSetup::Form_Load()
{
    {
        // Both bars go to 1 silently, so no preview is requested before the picture has been
        // handed over.
        const QSignalBlocker a(hscBar), b(hscRect);
        hscBar->setValue(1);
        hscRect->setValue(1);
    }
    ctlPreView1->Picture(dib_, 1);
    hscBar->setValue(sha_);
    hscRect->setValue(RECT_);
    // Setting a bar to the value it already has emits no change signal, so opening with 1 and 1
    // depends on this request.
    ctlPreView1->RequestPicture();
}

void fomSharpSetup::ctlPreView_SetPicture(DibHandle destDIB, DibHandle srcDIB)
{
    lblSharp->setText(QString::number(hscBar->value()));
    lblRect->setText(QString::number(hscRect->value()));
    RetouchDib(destDIB, srcDIB, SharpParam(hscBar->value(), hscRect->value()));
}

void fomSharpSetup::TakeValues()
{
    sha_ = hscBar->value();
    RECT_ = hscRect->value();
}
