/*
 * Asks for a new picture size and three choices in a modal dialog. View stores the caller's
 * values, Form_Load shows them, and exec() waits while the user edits. With the aspect tick on, a
 * change in one size box recalculates the other from the original size, and updating_ keeps that
 * from echoing back. cmdExit_Click checks both sizes and stores the answers, which View then hands
 * to the caller.
 */
#include "fomResizeSetup.h"

#include "RetouchForms.h"
#include "SystemServices.h"
#include "modRetouchPicIO.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include <cmath>

QString StepSizeText(const QString& text, int32_t step)
{
    const auto n = rtform::TextWhole(text);
    if (!n) return text;
    // Widened before the addition so that a value at the 32-bit limit cannot overflow. A text of
    // 40000 stepped down gives 39999, still out of range, and stays 40000.
    const int64_t v = int64_t{*n} + step;
    if (v < 1 || v > 32767) return text;
    return QString::number(v);
}

fomResizeSetup::fomResizeSetup(QWidget* parent) : QDialog(parent)
{
    rtform::SetUpDialog(this, QStringLiteral("fomResizeSetup"), "サイズ変更の設定", 330, 214);
    Label5 = rtform::Caption(this, "元の大きさ：", 12, 10, 90);
    lblOrgSize = rtform::Caption(this, "", 100, 10, 220);
    txtWidth = new QLineEdit(this);
    txtWidth->setGeometry(100, 36, 70, 22);
    Label1 = rtform::Caption(this, "幅(&W)：", 12, 38, 88, txtWidth);
    Label3 = rtform::Caption(this, "Pixels", 176, 38, 60);
    txtHeight = new QLineEdit(this);
    txtHeight->setGeometry(100, 64, 70, 22);
    Label2 = rtform::Caption(this, "高さ(&H)：", 12, 66, 88, txtHeight);
    Label4 = rtform::Caption(this, "Pixels", 176, 66, 60);
    for (QLineEdit* box : {txtWidth, txtHeight}) {
        box->setAlignment(Qt::AlignRight);
        // Typing stops at five characters; a size set from the other box is shown whole.
        rtform::LimitText(box, 5);
        box->installEventFilter(this);
    }
    chkAspect = new QCheckBox(rtform::U("縦横比を変化させない(&A)"), this);
    chkAspect->setGeometry(12, 96, 300, 20);
    chkStretch = new QCheckBox(rtform::U("変更に合わせて画像を伸縮する(&S)"), this);
    chkStretch->setGeometry(12, 120, 300, 20);
    chkLine = new QCheckBox(rtform::U("拡大で線形補間する(&L)"), this);
    chkLine->setGeometry(32, 144, 280, 20);
    rtform::AddExitButtons(this, cmdExit, cmdCancel, [this] { cmdExit_Click(); });

    // textChanged also fires for setText, so a step by the arrow keys rescales the other box just
    // as typing does.
    connect(txtWidth, &QLineEdit::textChanged, this, [this] { Couple(txtWidth, txtHeight, refW_, refH_); });
    connect(txtHeight, &QLineEdit::textChanged, this, [this] { Couple(txtHeight, txtWidth, refH_, refW_); });
    rtform::OnClick(chkAspect, [this] { chkAspect_Click(); });
    rtform::OnClick(chkStretch, [this] { chkStretch_Click(); });
}

void fomResizeSetup::View(int32_t& Width, int32_t& Height, bool& AFlg, bool& SFlg, bool& LFlg, int32_t& res)
{
    refW_ = Width;
    refH_ = Height;
    aFlg_ = AFlg;
    sFlg_ = SFlg;
    lFlg_ = LFlg;
    // Stays −1 unless cmdExit_Click accepts the input, and clears the result of an earlier
    // showing.
    result_ = -1;
    Form_Load();
    exec();
    res = result_;
    if (res >= 0) {
        Width = width_;
        Height = height_;
        AFlg = aFlg_;
        SFlg = sFlg_;
        LFlg = lFlg_;
    }
}

void fomResizeSetup::Form_Load()
{
    // The design state: keep aspect clear, stretch ticked, linear clear and on.
    for (QCheckBox* c : {chkAspect, chkStretch, chkLine}) {
        const QSignalBlocker quiet(c);
        c->setChecked(c == chkStretch);
    }
    chkLine->setEnabled(true);
    updating_ = false;
    lblOrgSize->setText(rtform::U("幅：") + QString::number(refW_) + rtform::U("  高さ：") + QString::number(refH_));
    txtWidth->setText(QString::number(refW_));
    txtHeight->setText(QString::number(refH_));
    // If ticking recalculates the height here, it comes out unchanged, as refW_ × refH_ / refW_ is
    // refH_.
    rtform::SetCheck(chkAspect, aFlg_, [this] { chkAspect_Click(); });
    rtform::SetCheck(chkStretch, sFlg_, [this] { chkStretch_Click(); });
    rtform::SetCheck(chkLine, lFlg_, [] {});
    txtWidth->setFocus();
}

void fomResizeSetup::Couple(QLineEdit* from, QLineEdit* to, int32_t fromRef, int32_t toRef)
{
    // Without updating_ the rounded result would overwrite the number being typed: from 1000 × 10,
    // a width of 123 gives height 1, which would turn the width into 100.
    if (updating_ || !chkAspect->isChecked()) return;
    const auto n = rtform::TextWhole(from->text());
    if (!n || *n < 1 || fromRef <= 0) return;
    updating_ = true;
    // In floating point: the product can pass 32 bits.
    const double other = std::nearbyint(static_cast<double>(*n) * toRef / fromRef);
    // Halves round to the even number by default: from 640 × 480, width 642 gives 481.5 and so
    // 482. A result of 0 leaves the other box as it was.
    if (other > 0) to->setText(QString::number(static_cast<long long>(other)));
    updating_ = false;
}

void fomResizeSetup::chkAspect_Click()
{
    if (chkAspect->isChecked()) Couple(txtWidth, txtHeight, refW_, refH_);
}

void fomResizeSetup::chkStretch_Click() { chkLine->setEnabled(chkStretch->isChecked()); }

bool fomResizeSetup::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && (watched == txtWidth || watched == txtHeight)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            if (!updating_) {
                auto* box = static_cast<QLineEdit*>(watched);
                box->setText(StepSizeText(box->text(), key == Qt::Key_Up ? 1 : -1));
            }
            // Both arrow keys end here even when the text could not be stepped, so the box itself
            // does not get them.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void fomResizeSetup::cmdExit_Click()
{
    const auto w = rtform::TextWhole(txtWidth->text());
    // Checked only on OK, since a coupled size can pass the limit: from 100 × 1000, width 4000
    // makes the height 40000. A refusal leaves the dialog open and nothing stored.
    if (!w || *w < 1 || *w > 32767) {
        platform::MsgBox("幅の設定が不正です。", platform::vbExclamation, kRetouchTitle);
        return;
    }
    const auto h = rtform::TextWhole(txtHeight->text());
    if (!h || *h < 1 || *h > 32767) {
        platform::MsgBox("高さの設定が不正です。", platform::vbExclamation, kRetouchTitle);
        return;
    }
    width_ = *w;
    height_ = *h;
    // The linear tick counts even while its box is off.
    aFlg_ = chkAspect->isChecked();
    sFlg_ = chkStretch->isChecked();
    lFlg_ = chkLine->isChecked();
    // View tells OK from a cancel by this value alone; it ignores what exec() returns.
    result_ = 0;
    accept();
}
