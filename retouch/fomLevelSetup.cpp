#include "fomLevelSetup.h"

#include "RetouchMode.h"
#include "ctlPreView.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>

namespace {
int32_t Channel(int32_t v, int c) { return (v >> (8 * c)) & 0xFF; }
int32_t WithChannel(int32_t v, int c, int32_t level) { return (v & ~(0xFF << (8 * c))) | ((level & 0xFF) << (8 * c)); }
} // namespace

int32_t fomLevelSetup::MaxLevel(int32_t v) { return std::max({Channel(v, 0), Channel(v, 1), Channel(v, 2)}); }
int32_t fomLevelSetup::MinLevel(int32_t v) { return std::min({Channel(v, 0), Channel(v, 1), Channel(v, 2)}); }

int32_t fomLevelSetup::ShiftLevels(int32_t v, int32_t d)
{
    int32_t out = 0;
    for (int c = 0; c < 3; ++c) out |= std::clamp(Channel(v, c) + d, 0, 255) << (8 * c);
    return out;
}

fomLevelSetup::fomLevelSetup(QWidget* parent) : FilterSetupForm(parent, "fomLevelSetup", "レベル調整")
{
    const char* captions[4] = {"RGB(&C)", "赤(&R)", "緑(&G)", "青(&B)"};
    for (int i = 0; i < 4; ++i) {
        optRGB[i] = new QRadioButton(rtform::U(captions[i]), this);
        optRGB[i]->setGeometry(kControlsX, 8 + 22 * i, 100, 20);
        rtform::OnClick(optRGB[i], [this, i] { optRGB_Click(i); });
        lblLevel[i] = new QLabel(this);
        lblLevel[i]->setGeometry(kControlsX + 110, 8 + 22 * i, 100, 20);
    }
    rowWhite = rtform::MakeBarRow(this, kControlsX, 98, 200, "上限(&U)", "", "", 0, 255, 255, 1, 16);
    rowBlack = rtform::MakeBarRow(this, kControlsX, 140, 200, "下限(&L)", "0", "255", 0, 255, 0, 1, 16);
    hscWhite = rowWhite.bar;
    hscBlack = rowBlack.bar;
    cmdReset = new QPushButton(rtform::U("リセット(&S)"), this);
    cmdReset->setGeometry(kControlsX, 204, 100, 26);
    cmdReset->setAutoDefault(false);
    connect(cmdReset, &QPushButton::clicked, this, [this] { cmdReset_Click(); });
    // While code moves the bars, the bars ask for no render.
    for (QScrollBar* bar : {hscWhite, hscBlack})
        rtform::OnBarChange(bar, [this] {
            if (!suppress_) ctlPreView1->RequestPicture();
        });
}

void fomLevelSetup::View(DibHandle dib, int32_t& bc, int32_t& wC, int32_t& res)
{
    res = ShowModal(dib, {{&bc, &bc_}, {&wC, &wC_}});
}

int fomLevelSetup::Chosen() const
{
    for (int i = 0; i < 4; ++i)
        if (optRGB[i]->isChecked()) return i;
    return -1;
}

void fomLevelSetup::Form_Load()
{
    rtform::ClearOptions({optRGB[0], optRGB[1], optRGB[2], optRGB[3]});
    for (QLabel* l : lblLevel) l->clear();
    {
        const QSignalBlocker a(hscWhite), b(hscBlack);
        hscWhite->setValue(255);
        hscBlack->setValue(0);
    }
    ctlPreView1->Picture(dib_, 0);
    rtform::SelectOption(optRGB[0], [this] { optRGB_Click(0); });
    ctlPreView1->RequestPicture();
}

void fomLevelSetup::optRGB_Click(int index)
{
    suppress_ = true;
    if (index == 0) {
        hscBlack->setValue(MinLevel(bc_));
        hscWhite->setValue(MaxLevel(wC_));
    } else {
        hscBlack->setValue(Channel(bc_, index - 1));
        hscWhite->setValue(Channel(wC_, index - 1));
    }
    suppress_ = false;
    ctlPreView1->RequestPicture();
}

void fomLevelSetup::cmdReset_Click()
{
    rtform::SelectOption(optRGB[0], [this] { optRGB_Click(0); });
    bc_ = 0;
    wC_ = 0xFFFFFF;
    suppress_ = true;
    hscBlack->setValue(0);
    hscWhite->setValue(255);
    suppress_ = false;
    ctlPreView1->RequestPicture();
}

void fomLevelSetup::ShowLevels()
{
    const auto row = [](int32_t low, int32_t high) { return QStringLiteral("%1-%2").arg(low).arg(high); };
    lblLevel[0]->setText(row(MinLevel(bc_), MaxLevel(wC_)));
    for (int c = 0; c < 3; ++c) lblLevel[c + 1]->setText(row(Channel(bc_, c), Channel(wC_, c)));
}

void fomLevelSetup::ctlPreView_SetPicture(DibHandle destDIB, DibHandle srcDIB)
{
    if (suppress_) return;
    const int chosen = Chosen();
    if (chosen == 0) {
        // The three channels move together and keep their differences until one reaches an end.
        wC_ = ShiftLevels(wC_, hscWhite->value() - MaxLevel(wC_));
        bc_ = ShiftLevels(bc_, hscBlack->value() - MinLevel(bc_));
    } else if (chosen > 0) {
        bc_ = WithChannel(bc_, chosen - 1, hscBlack->value());
        wC_ = WithChannel(wC_, chosen - 1, hscWhite->value());
    }
    ShowLevels();
    RetouchDib(destDIB, srcDIB, LevelParam(bc_, wC_));
}
