// Monotone: the picture mapped onto a ramp from a darkest to a brightest colour, black and
// white or sepia as presets, or two colours of the user's choice.
#pragma once

#include "FilterSetupForm.h"

#include <array>

class QLabel;
class QLineEdit;
class QRadioButton;

class fomMonotoneSetup : public FilterSetupForm {
public:
    explicit fomMonotoneSetup(QWidget* parent = nullptr);

    // bc: the colour black becomes; wC: the colour white becomes (red in the low byte). Both
    // back only after OK (res 0); res −1 after キャンセル.
    void View(DibHandle dib, int32_t& bc, int32_t& wC, int32_t& res);

    std::array<QRadioButton*, 3> optBlackColor{}; // 白黒, セピア, カスタム
    QLabel* Label1 = nullptr; // もっとも暗い色
    QLineEdit* txtBlackColor = nullptr;
    QPushButton* cmdBlackColor = nullptr;
    QLabel* Label2 = nullptr; // もっとも明るい色
    QLineEdit* txtWhiteColor = nullptr;
    QPushButton* cmdWhiteColor = nullptr;

private:
    void Form_Load() override;
    void ctlPreView_SetPicture(DibHandle destDIB, DibHandle srcDIB) override;
    void optBlackColor_Click(int index);
    void txtBlackColor_Change();
    void txtWhiteColor_Change();
    // The colour chooser at `color`; the chosen colour goes into the box's text.
    void PickColor(int32_t color, QLineEdit* box);

    int32_t bc_ = 0, wC_ = 0xFFFFFF;
    bool loading_ = false;
};
