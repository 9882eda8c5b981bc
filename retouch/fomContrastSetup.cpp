/*
 * Lets the user set contrast strength and anchor on two bars beside a live preview. A bar change
 * requests a render, during which ctlPreView_SetPicture() filters the display buffer; con_ and
 * cen_ carry the values between View(), Form_Load() and TakeValues().
 */
#include "fomContrastSetup.h"

#include "RetouchMode.h"
#include "ctlPreView.h"

#include <QLabel>
#include <QScrollBar>
#include <QSignalBlocker>

fomContrastSetup::fomContrastSetup(QWidget* parent) : FilterSetupForm(parent, "fomContrastSetup", "コントラスト調整")
{
    rowContrast = rtform::MakeBarRow(this, kControlsX, 8, 160, "強度(&C)", "弱い", "強い", -128, 127, 0, 1, 10);
    rowCenter = rtform::MakeBarRow(this, kControlsX, 72, 160, "アンカー(&A)", "0", "255", 0, 255, 128, 1, 10);
    hscBar = rowContrast.bar;
    hscCenter = rowCenter.bar;
    lblContrast = rowContrast.value;
    lblCenter = rowCenter.value;
    rtform::OnBarChange(hscBar, [this] { ctlPreView1->RequestPicture(); });
    rtform::OnBarChange(hscCenter, [this] { ctlPreView1->RequestPicture(); });
}

void fomContrastSetup::View(DibHandle dib, int32_t& con, int32_t& cen, int32_t& res)
{
    res = ShowModal(dib, {{&con, &con_}, {&cen, &cen_}});
}

void fomContrastSetup::Form_Load()
{
    {
        // Signals are held back so that Picture() renders once, at strength 0.
        const QSignalBlocker a(hscBar), b(hscCenter);
        hscBar->setValue(0);
        hscCenter->setValue(128);
    }
    ctlPreView1->Picture(dib_, 0);
    hscBar->setValue(con_);
    hscCenter->setValue(cen_);
    // If con_ is 0 and cen_ is 128, neither setValue() changes a bar; this renders regardless.
    ctlPreView1->RequestPicture();
}

void fomContrastSetup::ctlPreView_SetPicture(DibHandle destDIB, DibHandle srcDIB)
{
    // The labels follow each render, even at strength 0, where destDIB already equals srcDIB.
    lblContrast->setText(rtform::SignedText(hscBar->value()));
    lblCenter->setText(QString::number(hscCenter->value()));
    // Strength 0 leaves the picture as it is.
    if (hscBar->value() != 0) RetouchDib(destDIB, srcDIB, ContrastParam(hscBar->value(), hscCenter->value()));
}

void fomContrastSetup::TakeValues()
{
    con_ = hscBar->value();
    cen_ = hscCenter->value();
}
