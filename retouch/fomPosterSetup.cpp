/*
 * Builds the settings form for posterising and colour reduction and turns its controls into a
 * level or colour count and a mode number. View ties the caller's variables to the form's own,
 * Form_Load puts the opening values into the controls, and later changes to the bar, options or
 * tick ask the preview for a new picture. ctlPreView_SetPicture runs the filter with what the
 * controls show, and TakeValues reads the same controls for the result.
 */
#include "fomPosterSetup.h"

#include "RetouchMode.h"
#include "ctlPreView.h"

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>

namespace {
// The bar's title and end labels: for colour reduction (the design) and for posterising.
struct BarTexts {
    const char* title;
    const char* left;
    const char* right;
};
constexpr BarTexts kReduce{"色数(&C)", "少ない", "多い"};
constexpr BarTexts kPosterize{"強度(&C)", "強い", "弱い"};
} // namespace

fomPosterSetup::fomPosterSetup(QWidget* parent) : FilterSetupForm(parent, "fomPosterSetup", "ポスタライズ／減色")
{
    const rtform::BarRow row =
        rtform::MakeBarRow(this, kControlsX, 8, 150, kReduce.title, kReduce.left, kReduce.right, 2, 256, 2, 1, 16);
    hscBar = row.bar;
    lblTitle = row.title;
    lblLeft = row.left;
    lblRight = row.right;
    lblPoster = row.value;
    rtform::OnBarChange(hscBar, [this] { ctlPreView1->RequestPicture(); });
    const char* kinds[2] = {"ポスタライズ", "減色"};
    for (int i = 0; i < 2; ++i) {
        optQFlg[i] = new QRadioButton(rtform::U(kinds[i]), this);
        optQFlg[i]->setGeometry(kControlsX, 72 + 24 * i, kControlsW, 20);
        rtform::OnClick(optQFlg[i], [this, i] { optQFlg_Click(i); });
    }
    chkGosa = new QCheckBox(rtform::U("誤差拡散"), this);
    chkGosa->setGeometry(kControlsX + 20, 120, kControlsW - 20, 20);
    rtform::OnClick(chkGosa, [this] { ctlPreView1->RequestPicture(); });
}

void fomPosterSetup::View(DibHandle dib, int32_t& nPal, int32_t& QFlg, int32_t& res)
{
    res = ShowModal(dib, {{&nPal, &nPal_}, {&QFlg, &QFlg_}});
}

void fomPosterSetup::Form_Load()
{
    loading_ = true;
    rtform::ClearOptions({optQFlg[0], optQFlg[1]});
    // A mode other than 6, 7 or 8 selects no option below, so without this reset the labels and
    // the tick box would stay as an earlier showing left them.
    lblTitle->setText(rtform::U(kReduce.title));
    lblLeft->setText(rtform::U(kReduce.left));
    lblRight->setText(rtform::U(kReduce.right));
    chkGosa->setEnabled(true);
    {
        const QSignalBlocker a(hscBar), b(chkGosa);
        hscBar->setValue(2);
        chkGosa->setChecked(false);
    }
    ctlPreView1->Picture(dib_, 0);
    hscBar->setValue(nPal_);
    const auto request = [this] { ctlPreView1->RequestPicture(); };
    if (QFlg_ == rmReduce || QFlg_ == rmReduceDiffuse) {
        rtform::SelectOption(optQFlg[1], [this] { optQFlg_Click(1); });
        rtform::SetCheck(chkGosa, QFlg_ == rmReduceDiffuse, request);
    } else if (QFlg_ == rmPosterize) {
        rtform::SelectOption(optQFlg[0], [this] { optQFlg_Click(0); });
    }
    loading_ = false;
    // Setting the bar to 2, where it already stands, signals no change, so the filtered picture is
    // asked for here, after loading_ is cleared.
    ctlPreView1->RequestPicture();
}

void fomPosterSetup::optQFlg_Click(int index)
{
    // Few levels posterise the most, so the strong end is on the left.
    const BarTexts& t = index == 0 ? kPosterize : kReduce;
    lblTitle->setText(rtform::U(t.title));
    lblLeft->setText(rtform::U(t.left));
    lblRight->setText(rtform::U(t.right));
    // Greying the box keeps its tick, so going to posterise and back gives mode 8 again if it was
    // ticked.
    chkGosa->setEnabled(index == 1);
    ctlPreView1->RequestPicture();
}

int32_t fomPosterSetup::ModeOfControls() const
{
    // With neither option chosen the result is a reduction: opened with mode 0 and left untouched,
    // the form yields 6.
    if (optQFlg[0]->isChecked()) return rmPosterize;
    return chkGosa->isChecked() ? rmReduceDiffuse : rmReduce;
}

void fomPosterSetup::ctlPreView_SetPicture(DibHandle destDIB, DibHandle srcDIB)
{
    // While loading the preview keeps the unfiltered copy: a reduction of a large picture
    // runs once, for the values the form opens with.
    if (loading_) return;
    lblPoster->setText(QString::number(hscBar->value()));
    QFlg_ = ModeOfControls();
    RetouchDib(destDIB, srcDIB, PosterParam(QFlg_, hscBar->value()));
}

void fomPosterSetup::TakeValues()
{
    nPal_ = hscBar->value();
    QFlg_ = ModeOfControls();
}
