#include "fomMonotoneSetup.h"

#include "RetouchForms.h"
#include "RetouchMode.h"
#include "ctlPreView.h"
#include "fomColorPalet.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

// The presets: black to white, and a dark brown to a pale yellow.
constexpr int32_t kPresetDark[2] = {0x000000, 0x002840};
constexpr int32_t kPresetLight[2] = {0xFFFFFF, 0xA0F0FF};

} // namespace

fomMonotoneSetup::fomMonotoneSetup(QWidget* parent) : FilterSetupForm(parent, "fomMonotoneSetup", "モノトーン設定")
{
    const char* captions[3] = {"白黒(&M)", "セピア(&S)", "カスタム(&C)"};
    for (int i = 0; i < 3; ++i) {
        optBlackColor[i] = new QRadioButton(rtform::U(captions[i]), this);
        optBlackColor[i]->setGeometry(kControlsX, 8 + 24 * i, kControlsW, 20);
        rtform::OnClick(optBlackColor[i], [this, i] { optBlackColor_Click(i); });
    }
    txtBlackColor = new QLineEdit(this);
    txtBlackColor->setGeometry(kControlsX + 8, 112, 90, 22);
    Label1 = rtform::Caption(this, "もっとも暗い色(&D)：", kControlsX, 92, kControlsW, txtBlackColor);
    cmdBlackColor = new QPushButton(QStringLiteral("..."), this);
    cmdBlackColor->setGeometry(kControlsX + 104, 112, 30, 22);
    txtWhiteColor = new QLineEdit(this);
    txtWhiteColor->setGeometry(kControlsX + 8, 164, 90, 22);
    Label2 = rtform::Caption(this, "もっとも明るい色(&L)：", kControlsX, 144, kControlsW, txtWhiteColor);
    cmdWhiteColor = new QPushButton(QStringLiteral("..."), this);
    cmdWhiteColor->setGeometry(kControlsX + 104, 164, 30, 22);
    for (QLineEdit* box : {txtBlackColor, txtWhiteColor}) rtform::LimitText(box, 7);
    for (QPushButton* b : {cmdBlackColor, cmdWhiteColor}) b->setAutoDefault(false);

    connect(txtBlackColor, &QLineEdit::textChanged, this, [this] { txtBlackColor_Change(); });
    connect(txtWhiteColor, &QLineEdit::textChanged, this, [this] { txtWhiteColor_Change(); });
    connect(cmdBlackColor, &QPushButton::clicked, this, [this] { PickColor(bc_, txtBlackColor); });
    connect(cmdWhiteColor, &QPushButton::clicked, this, [this] { PickColor(wC_, txtWhiteColor); });
}

void fomMonotoneSetup::View(DibHandle dib, int32_t& bc, int32_t& wC, int32_t& res)
{
    res = ShowModal(dib, {{&bc, &bc_}, {&wC, &wC_}});
}

void fomMonotoneSetup::Form_Load()
{
    rtform::ClearOptions({optBlackColor[0], optBlackColor[1], optBlackColor[2]});
    ctlPreView1->Picture(dib_, 0);
    loading_ = true;
    // The option follows the darkest colour alone: a custom pair that starts at a preset's
    // darkest colour opens as that preset.
    const int i = bc_ == kPresetDark[0] ? 0 : bc_ == kPresetDark[1] ? 1 : 2;
    rtform::SelectOption(optBlackColor[i], [this, i] { optBlackColor_Click(i); });
    loading_ = false;
    ctlPreView1->RequestPicture();
}

void fomMonotoneSetup::optBlackColor_Click(int index)
{
    const bool custom = index == 2;
    for (QWidget* w : std::initializer_list<QWidget*>{txtBlackColor, txtWhiteColor, cmdBlackColor, cmdWhiteColor})
        w->setEnabled(custom);
    rtform::SetBoxFace(txtBlackColor, !custom);
    rtform::SetBoxFace(txtWhiteColor, !custom);
    if (!custom) {
        bc_ = kPresetDark[index];
        wC_ = kPresetLight[index];
    }
    txtBlackColor->setText(rtform::ColorText(bc_));
    txtWhiteColor->setText(rtform::ColorText(wC_));
}

void fomMonotoneSetup::txtBlackColor_Change()
{
    const auto c = rtform::ParseColorText(txtBlackColor->text());
    if (!c) return;
    bc_ = *c;
    if (!loading_) ctlPreView1->RequestPicture();
}

void fomMonotoneSetup::txtWhiteColor_Change()
{
    const auto c = rtform::ParseColorText(txtWhiteColor->text());
    if (!c) return;
    wC_ = *c;
    if (!loading_) ctlPreView1->RequestPicture();
}

void fomMonotoneSetup::PickColor(int32_t color, QLineEdit* box)
{
    fomColorPalet palet(this);
    const int32_t c = palet.View(color);
    if (c < 0) return;
    box->setText(rtform::ColorText(c));
}

void fomMonotoneSetup::ctlPreView_SetPicture(DibHandle destDIB, DibHandle srcDIB)
{
    RetouchDib(destDIB, srcDIB, MonotoneParam(bc_, wC_));
}
