#include "fomEnbosSetup.h"

#include "RetouchMode.h"
#include "ctlPreView.h"

#include <QLabel>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>

fomEnbosSetup::fomEnbosSetup(QWidget* parent) : FilterSetupForm(parent, "fomEnbosSetup", "エンボス設定")
{
    rowEnbos = rtform::MakeBarRow(this, kControlsX, 8, 150, "強さ(&P)", "弱い", "強い", 1, 20, 1, 1, 1);
    hscBar = rowEnbos.bar;
    lblEnbos = rowEnbos.value;
    rtform::OnBarChange(hscBar, [this] { ctlPreView1->RequestPicture(); });
    const char* kinds[2] = {"エンボス(&E)", "エンゲイブ(&G)"};
    for (int i = 0; i < 2; ++i) {
        optFlg[i] = new QRadioButton(rtform::U(kinds[i]), this);
        optFlg[i]->setGeometry(kControlsX, 72 + 24 * i, kControlsW, 20);
        rtform::OnClick(optFlg[i], [this] { ctlPreView1->RequestPicture(); });
    }
}

void fomEnbosSetup::View(DibHandle dib, int32_t& enb, int32_t& Flg, int32_t& res)
{
    res = ShowModal(dib, {{&enb, &enb_}, {&Flg, &Flg_}});
}

void fomEnbosSetup::Form_Load()
{
    rtform::ClearOptions({optFlg[0], optFlg[1]});
    {
        const QSignalBlocker quiet(hscBar);
        hscBar->setValue(1);
    }
    ctlPreView1->Picture(dib_, 1);
    // The library engraves for any P2 but 0; an odd saved value shows as engrave.
    rtform::SelectOption(optFlg[Flg_ == 0 ? 0 : 1], [this] { ctlPreView1->RequestPicture(); });
    hscBar->setValue(enb_);
    ctlPreView1->RequestPicture();
}

void fomEnbosSetup::ctlPreView_SetPicture(DibHandle destDIB, DibHandle srcDIB)
{
    lblEnbos->setText(QString::number(hscBar->value()));
    RetouchDib(destDIB, srcDIB, EnbosParam(hscBar->value(), optFlg[0]->isChecked() ? 0 : 1));
}

void fomEnbosSetup::TakeValues()
{
    enb_ = hscBar->value();
    Flg_ = optFlg[0]->isChecked() ? 0 : 1;
}
