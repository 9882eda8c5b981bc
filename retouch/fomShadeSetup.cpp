/*
 * Lets the user choose a blur radius and whether the blur works on the whole colour or on ticked
 * components, with a live preview. Form_Load copies the private values into the controls, each
 * change asks for a new preview, and TakeValues copies the controls back. Preview and result both
 * go through FlagsOfControls, so they cannot disagree.
 */
#include "fomShadeSetup.h"

#include "RetouchMode.h"
#include "ctlPreView.h"

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>

fomShadeSetup::fomShadeSetup(QWidget* parent) : FilterSetupForm(parent, "fomShadeSetup", "ぼかし設定")
{
    rowShade = rtform::MakeBarRow(this, kControlsX, 8, 150, "半径(&R)", "弱い", "強い", 1, 10, 1, 1, 1);
    hscBar = rowShade.bar;
    lblShade = rowShade.value;
    rtform::OnBarChange(hscBar, [this] { ctlPreView1->RequestPicture(); });
    const char* modes[2] = {"通常(&N)", "拡張(&E)"};
    for (int i = 0; i < 2; ++i) {
        optMode[i] = new QRadioButton(rtform::U(modes[i]), this);
        optMode[i]->setGeometry(kControlsX, 72 + 24 * i, kControlsW, 20);
        rtform::OnClick(optMode[i], [this, i] { optMode_Click(i); });
    }
    const char* parts[3] = {"色相(&H)", "彩度(&S)", "明度(&V)"};
    for (int i = 0; i < 3; ++i) {
        chkFlg[i] = new QCheckBox(rtform::U(parts[i]), this);
        chkFlg[i]->setGeometry(kControlsX + 20, 120 + 22 * i, kControlsW - 20, 20);
        rtform::OnClick(chkFlg[i], [this] {
            if (!loading_) ctlPreView1->RequestPicture();
        });
    }
}

void fomShadeSetup::View(DibHandle dib, int32_t& sha, int32_t& Flg, int32_t& res)
{
    res = ShowModal(dib, {{&sha, &sha_}, {&Flg, &Flg_}});
}

void fomShadeSetup::Form_Load()
{
    rtform::ClearOptions({optMode[0], optMode[1]});
    for (QCheckBox* c : chkFlg) {
        // Signals are blocked so that clearing the last state does not trigger handlers.
        const QSignalBlocker quiet(c);
        c->setChecked(false);
    }
    {
        const QSignalBlocker quiet(hscBar);
        hscBar->setValue(1);
    }
    ctlPreView1->Picture(dib_, 1);
    // The bar keeps a radius within its range: below 1 opens at 1, above 10 at 10.
    hscBar->setValue(sha_);
    // Keeps optMode_Click from requesting a preview while the options are half set; the single
    // request after loading covers them all.
    loading_ = true;
    if (Flg_ != 0) {
        rtform::SelectOption(optMode[1], [this] { optMode_Click(1); });
        // Bit i of Flg_ ticks box i, so 5 ticks hue and lightness but not saturation.
        for (int i = 0; i < 3; ++i) rtform::SetCheck(chkFlg[i], (Flg_ & (1 << i)) != 0, [] {});
    } else {
        rtform::SelectOption(optMode[0], [this] { optMode_Click(0); });
    }
    loading_ = false;
    ctlPreView1->RequestPicture();
}

void fomShadeSetup::optMode_Click(int index)
{
    // The ticks stay while the boxes are off.
    for (QCheckBox* c : chkFlg) c->setEnabled(index == 1);
    if (!loading_) ctlPreView1->RequestPicture();
}

int32_t fomShadeSetup::FlagsOfControls() const
{
    // Must come before the boxes are read, since they keep their ticks while disabled. In extended
    // mode, hue and lightness give 1 + 4 = 5.
    if (optMode[0]->isChecked()) return 0;
    return (chkFlg[0]->isChecked() ? 1 : 0) + (chkFlg[1]->isChecked() ? 2 : 0) + (chkFlg[2]->isChecked() ? 4 : 0);
}

void fomShadeSetup::ctlPreView_SetPicture(DibHandle destDIB, DibHandle srcDIB)
{
    lblShade->setText(QStringLiteral("%1 Pixels").arg(hscBar->value()));
    // The preview shows what OK applies: the extended blur with no component ticked is the
    // normal blur.
    RetouchDib(destDIB, srcDIB, ShadeParam(hscBar->value(), FlagsOfControls()));
}

void fomShadeSetup::TakeValues()
{
    // Takes the bar's value, not the one passed in: a radius of 15 opens at 10 and is stored as
    // 10.
    sha_ = hscBar->value();
    Flg_ = FlagsOfControls();
}
