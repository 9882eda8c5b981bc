/*
 * Runs a modal brightness dialog in which moving the bar requests a preview, drawn by
 * ctlPreView_SetPicture with the bar's current value.
 */
#include "fomValueSetup.h"

#include "RetouchMode.h"
#include "ctlPreView.h"

#include <QLabel>
#include <QScrollBar>
#include <QSignalBlocker>

fomValueSetup::fomValueSetup(QWidget* parent) : FilterSetupForm(parent, "fomValueSetup", "明るさ調整")
{
    rowValue = rtform::MakeBarRow(this, kControlsX, 8, 160, "明るさ(&V)", "暗い", "明るい", -255, 255, 0, 1, 10);
    hscBar = rowValue.bar;
    lblValue = rowValue.value;
    rtform::OnBarChange(hscBar, [this] { ctlPreView1->RequestPicture(); });
}

void fomValueSetup::View(DibHandle dib, int32_t& valu, int32_t& res)
{
    res = ShowModal(dib, {{&valu, &valu_}});
}

void fomValueSetup::Form_Load()
{
    {
        // Signals are blocked so that this reset requests no picture before the preview is given
        // dib_.
        const QSignalBlocker quiet(hscBar);
        hscBar->setValue(0);
    }
    ctlPreView1->Picture(dib_, 0);
    hscBar->setValue(valu_);
    // When valu_ is 0 the bar doesn't move and sends no change, so the first picture is requested
    // here.
    ctlPreView1->RequestPicture();
}

void fomValueSetup::ctlPreView_SetPicture(DibHandle destDIB, DibHandle srcDIB)
{
    lblValue->setText(rtform::SignedText(hscBar->value()));
    if (hscBar->value() != 0) RetouchDib(destDIB, srcDIB, BrightnessParam(hscBar->value()));
}

void fomValueSetup::TakeValues() { valu_ = hscBar->value(); }
