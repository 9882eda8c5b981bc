#include "fomNoiseSetup.h"

#include "RetouchMode.h"
#include "ctlPreView.h"

#include <QLabel>
#include <QScrollBar>
#include <QSignalBlocker>

fomNoiseSetup::fomNoiseSetup(QWidget* parent) : FilterSetupForm(parent, "fomNoiseSetup", "ノイズ除去")
{
    rowNoise = rtform::MakeBarRow(this, kControlsX, 8, 150, "半径(&R)", "弱い", "強い", 1, 10, 1, 1, 1);
    hscBar = rowNoise.bar;
    lblNoise = rowNoise.value;
    rtform::OnBarChange(hscBar, [this] { ctlPreView1->RequestPicture(); });
}

void fomNoiseSetup::View(DibHandle dib, int32_t& noi, int32_t& res)
{
    res = ShowModal(dib, {{&noi, &noi_}});
}

void fomNoiseSetup::Form_Load()
{
    {
        const QSignalBlocker quiet(hscBar);
        hscBar->setValue(1);
    }
    ctlPreView1->Picture(dib_, 1);
    hscBar->setValue(noi_);
    ctlPreView1->RequestPicture();
}

void fomNoiseSetup::ctlPreView_SetPicture(DibHandle destDIB, DibHandle srcDIB)
{
    lblNoise->setText(QString::number(hscBar->value()));
    RetouchDib(destDIB, srcDIB, NoiseParam(hscBar->value()));
}

void fomNoiseSetup::TakeValues() { noi_ = hscBar->value(); }
