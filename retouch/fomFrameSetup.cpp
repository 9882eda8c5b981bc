#include "fomFrameSetup.h"

#include "Dib.h"
#include "DibBlt.h"
#include "LibraryBinding.h"
#include "PictureBox.h"
#include "RetouchForms.h"
#include "RetouchMode.h"
#include "SystemServices.h"
#include "modRetouchPicIO.h"
#include "fomColorPalet.h"
#include "modPicIO.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <cmath>

namespace {

// The preview panel: 2055 twips square with a sunken border of 2 pixels.
constexpr int kPanelOuter = 137;

} // namespace

fomFrameSetup::fomFrameSetup(QWidget* parent) : QDialog(parent)
{
    rtform::SetUpDialog(this, QStringLiteral("fomFrameSetup"), "縁取りの設定", 448, 196);
    Label3 = rtform::Caption(this, "描画位置：", 12, 10, 80);
    const char* modes[2] = {"外側(&O)", "内側(&I)"};
    for (int i = 0; i < 2; ++i) {
        optMode[i] = new QRadioButton(rtform::U(modes[i]), this);
        optMode[i]->setGeometry(92 + 102 * i, 9, 100, 20);
        rtform::OnClick(optMode[i], [this, i] { optMode_Click(i); });
    }
    Label4 = rtform::Caption(this, "スタイル：", 12, 38, 80);
    Picture1 = new QWidget(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setGeometry(92, 36, 204, 46);
    const char* types[4] = {"塗り潰し(&P)", "ぼかし(&S)", "立体1(&B)", "立体2(&F)"};
    for (int i = 0; i < 4; ++i) {
        optType[i] = new QRadioButton(rtform::U(types[i]), Picture1);
        optType[i]->setGeometry(102 * (i % 2), 2 + 22 * (i / 2), 100, 20);
        rtform::OnClick(optType[i], [this, i] { optType_Click(i); });
    }
    txtFrameWidth = new QLineEdit(this);
    txtFrameWidth->setGeometry(92, 90, 50, 22);
    txtFrameWidth->setAlignment(Qt::AlignRight);
    rtform::LimitText(txtFrameWidth, 3);
    txtFrameWidth->installEventFilter(this);
    Label2 = rtform::Caption(this, "太さ(&W)：", 12, 92, 80, txtFrameWidth);
    txtFrameColor = new QLineEdit(this);
    txtFrameColor->setGeometry(92, 120, 80, 22);
    rtform::LimitText(txtFrameColor, 7);
    Label1 = rtform::Caption(this, "縁の色(&C)：", 12, 122, 80, txtFrameColor);
    cmdFrameColor = new QPushButton(QStringLiteral("..."), this);
    cmdFrameColor->setObjectName(QStringLiteral("cmdFrameColor"));
    cmdFrameColor->setGeometry(178, 120, 30, 22);
    cmdFrameColor->setAutoDefault(false);

    fraPanel = new QFrame(this);
    fraPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    fraPanel->setLineWidth(2);
    fraPanel->setGeometry(width() - 8 - kPanelOuter, 8, kPanelOuter, kPanelOuter);
    picPanel = new PictureBox(fraPanel);
    picPanel->setObjectName(QStringLiteral("picPanel"));
    picPanel->setGeometry(fraPanel->contentsRect());
    picPicture = new PictureBox(picPanel);
    picPicture->setObjectName(QStringLiteral("picPicture"));

    rtform::AddExitButtons(this, cmdExit, cmdCancel, [this] { cmdExit_Click(); });
    connect(txtFrameWidth, &QLineEdit::textChanged, this, [this] { txtFrameWidth_Change(); });
    connect(txtFrameColor, &QLineEdit::textChanged, this, [this] { txtFrameColor_Change(); });
    connect(cmdFrameColor, &QPushButton::clicked, this, [this] { cmdFrameColor_Click(); });
}

void fomFrameSetup::View(DibHandle dib, int32_t& fm, int32_t& fw, int32_t& fc, int32_t& res)
{
    dib_ = dib;
    picW_ = picH_ = 0;
    if (dib) {
        int32_t bits = 0;
        GetDibInfo(dib, picW_, picH_, bits);
    }
    fm_ = fm;
    fw_ = fw;
    fc_ = fc;
    result_ = -1;
    Form_Load();
    exec();
    res = result_;
    if (res >= 0) {
        fm = fm_;
        fw = fw_;
        fc = fc_;
    }
}

void fomFrameSetup::Form_Load()
{
    loading_ = true;
    rtform::ClearOptions({optMode[0], optMode[1], optType[0], optType[1], optType[2], optType[3]});
    const int mode = fm_ < 0 ? 0 : 1;
    rtform::SelectOption(optMode[mode], [this, mode] { optMode_Click(mode); });
    const int type = fm_ >= 0 && fm_ <= 3 ? fm_ : 0;
    rtform::SelectOption(optType[type], [this, type] { optType_Click(type); });
    txtFrameWidth->setText(QString::number(fw_));
    txtFrameColor->setText(rtform::ColorText(fc_));
    picPanel->SetBackColor(fc_);
    loading_ = false;
    DrawFramePreview();
}

void fomFrameSetup::optMode_Click(int index)
{
    for (QRadioButton* t : optType) t->setEnabled(index == 1);
    if (loading_) return;
    if (index == 0) {
        fm_ = -1;
    } else {
        fm_ = 0;
        for (int i = 0; i < 4; ++i)
            if (optType[i]->isChecked()) fm_ = i;
    }
    DrawFramePreview();
}

void fomFrameSetup::optType_Click(int index)
{
    // The bevels take no colour.
    const bool colour = index < 2;
    txtFrameColor->setEnabled(colour);
    cmdFrameColor->setEnabled(colour);
    rtform::SetBoxFace(txtFrameColor, !colour);
    if (loading_) return;
    fm_ = index;
    DrawFramePreview();
}

void fomFrameSetup::txtFrameWidth_Change()
{
    if (loading_) return;
    const auto n = rtform::TextWhole(txtFrameWidth->text());
    if (!n) return;
    fw_ = *n;
    DrawFramePreview();
}

void fomFrameSetup::StepFrameWidthText(int32_t step)
{
    const auto n = rtform::TextWhole(txtFrameWidth->text());
    if (!n) return;
    // A frame of twice the width must fit a side of 32767 pixels.
    const int64_t v = int64_t{*n} + step;
    if (v < 0 || v > 16383) return;
    txtFrameWidth->setText(QString::number(v));
}

bool fomFrameSetup::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == txtFrameWidth && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            if (!loading_) StepFrameWidthText(key == Qt::Key_Up ? 1 : -1);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void fomFrameSetup::txtFrameColor_Change()
{
    if (loading_) return;
    const auto c = rtform::ParseColorText(txtFrameColor->text());
    if (!c) return;
    fc_ = *c;
    DrawFramePreview();
}

void fomFrameSetup::cmdFrameColor_Click()
{
    if (loading_) return;
    fomColorPalet palet(this);
    const int32_t c = palet.View(fc_);
    if (c < 0) return;
    fc_ = c;
    txtFrameColor->setText(rtform::ColorText(c));
}

void fomFrameSetup::DrawFramePreview()
{
    const int32_t SW = picPanel->width(), SH = picPanel->height();
    try {
        if (fm_ >= 0 && fm_ <= 3) {
            // An excerpt larger than the panel by the frame's width wherever the picture allows:
            // its right and bottom bands fall outside the panel, which shows the corner.
            const auto w = static_cast<int32_t>(std::min<double>(std::nearbyint(static_cast<double>(SW) + fw_), picW_));
            const auto h = static_cast<int32_t>(std::min<double>(std::nearbyint(static_cast<double>(SH) + fw_), picH_));
            OwnedDib excerpt(w > 0 && h > 0 ? KAVREL(PicIO_DibCreate)(w, h, 24) : 0);
            if (excerpt.h) KAVREL(PicIO_DibBlt)(excerpt.h, 0, 0, w, h, dib_, 0, 0);
            picPicture->Move(0, 0, std::max(w, 0), std::max(h, 0));
            if (fw_ > 0 && excerpt.h) {
                // A framed excerpt the library does not deliver is not drawn.
                OwnedDib framed(RetouchDib(0, excerpt.h, FrameParam(fm_, fw_, fc_)));
                if (framed.h) DrawDibToPicBox(*picPicture, framed.h);
            }
        } else {
            picPanel->SetBackColor(fc_);
            const int32_t w = std::min(picW_, SW), h = std::min(picH_, SH);
            picPicture->SetPicture(QImage());
            picPicture->Move(picPicture->Left(), picPicture->Top(), w, h);
            {
                QPainter dc(&picPicture->Canvas());
                BltDibToDC(dc, 0, 0, w, h, dib_, 0, 0);
            }
            if (SW > fw_ && SH > fw_) picPicture->Move(fw_, fw_, w, h);
            else picPicture->Move(SW, SH, w, h); // out of sight: only the frame's colour shows
        }
    } catch (...) {
    }
    picPicture->update();
    update();
}

void fomFrameSetup::cmdExit_Click()
{
    if (fm_ < 0) {
        // The enlarged canvas must keep both sides within 32767 pixels.
        const int64_t grow = 2 * int64_t{fw_};
        if (fw_ < 0 || grow + picW_ > 32767 || grow + picH_ > 32767) {
            platform::MsgBox("太さの値が不正です。", platform::vbExclamation, kRetouchTitle);
            return;
        }
    }
    result_ = 0;
    accept();
}
