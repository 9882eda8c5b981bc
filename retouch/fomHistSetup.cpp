#include "fomHistSetup.h"

#include "RetouchForms.h"
#include "RetouchMode.h"
#include "ctlPreView.h"

#include <QRadioButton>

fomHistSetup::fomHistSetup(QWidget* parent) : FilterSetupForm(parent, "fomHistSetup", "ヒストグラム平坦化")
{
    const char* captions[2] = {"明度のみ(&V)", "色も平坦化(&C)"};
    for (int i = 0; i < 2; ++i) {
        optHist[i] = new QRadioButton(rtform::U(captions[i]), this);
        optHist[i]->setGeometry(kControlsX, 8 + 24 * i, kControlsW, 20);
        rtform::OnClick(optHist[i], [this] { ctlPreView1->RequestPicture(); });
    }
}

void fomHistSetup::View(DibHandle dib, int32_t& Flg, int32_t& res)
{
    res = ShowModal(dib, {{&Flg, &Flg_}});
}

void fomHistSetup::Form_Load()
{
    rtform::ClearOptions({optHist[0], optHist[1]});
    ctlPreView1->Picture(dib_, 0);
    QRadioButton* start = optHist[Flg_ == 0 ? 0 : 1];
    rtform::SelectOption(start, [this] { ctlPreView1->RequestPicture(); });
    ctlPreView1->RequestPicture();
}

void fomHistSetup::ctlPreView_SetPicture(DibHandle destDIB, DibHandle srcDIB)
{
    RetouchDib(destDIB, srcDIB, HistParam(optHist[0]->isChecked() ? 0 : 1));
}

void fomHistSetup::TakeValues() { Flg_ = optHist[0]->isChecked() ? 0 : 1; }
