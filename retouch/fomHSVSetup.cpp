#include "fomHSVSetup.h"

#include "RetouchMode.h"
#include "ctlPreView.h"

#include <QLabel>
#include <QScrollBar>
#include <QSignalBlocker>

fomHSVSetup::fomHSVSetup(QWidget* parent) : FilterSetupForm(parent, "fomHSVSetup", "HSB調整")
{
    const char* titles[3] = {"色相(&H)", "彩度(&S)", "明度(&B)"};
    const int limits[3] = {180, 100, 100};
    for (int i = 0; i < 3; ++i) {
        rowHSV[i] = rtform::MakeBarRow(this, kControlsX, 8 + 44 * i, 160, titles[i], "", "", -limits[i], limits[i], 0, 1, 10);
        hscBar[i] = rowHSV[i].bar;
        lblHSV[i] = rowHSV[i].value;
        rtform::OnBarChange(hscBar[i], [this] { ctlPreView1->RequestPicture(); });
    }
    lblLeft = rtform::Caption(this, "弱い", kControlsX, 8 + 44 * 2 + 35, 80);
    lblRight = rtform::Caption(this, "強い", kControlsX + 80, 8 + 44 * 2 + 35, 80);
    lblRight->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void fomHSVSetup::View(DibHandle dib, std::array<int32_t, 3>& hsv, int32_t& res)
{
    res = ShowModal(dib, {{&hsv[0], &hsv_[0]}, {&hsv[1], &hsv_[1]}, {&hsv[2], &hsv_[2]}});
}

void fomHSVSetup::Form_Load()
{
    for (QScrollBar* bar : hscBar) {
        const QSignalBlocker quiet(bar);
        bar->setValue(0);
    }
    ctlPreView1->Picture(dib_, 0);
    for (int i = 0; i < 3; ++i) hscBar[i]->setValue(hsv_[i]);
    ctlPreView1->RequestPicture();
}

void fomHSVSetup::ctlPreView_SetPicture(DibHandle destDIB, DibHandle srcDIB)
{
    for (int i = 0; i < 3; ++i) lblHSV[i]->setText(rtform::SignedText(hscBar[i]->value()));
    if (hscBar[0]->value() != 0 || hscBar[1]->value() != 0 || hscBar[2]->value() != 0)
        RetouchDib(destDIB, srcDIB, HueSatParam(hscBar[0]->value(), hscBar[1]->value(), hscBar[2]->value()));
}

void fomHSVSetup::TakeValues()
{
    for (int i = 0; i < 3; ++i) hsv_[i] = hscBar[i]->value();
}
