// Blur: the mean over a disc of a radius, of the whole colour (normal) or of chosen components
// of it in the hue-saturation-lightness model (extended).
#pragma once

#include "FilterSetupForm.h"
#include "RetouchForms.h"

#include <array>

class QCheckBox;
class QLabel;
class QRadioButton;
class QScrollBar;

class fomShadeSetup : public FilterSetupForm {
public:
    explicit fomShadeSetup(QWidget* parent = nullptr);

    // sha: radius (below 1 opens at 1); Flg: 0 the normal blur, else the extended blur's
    // components (1 hue, 2 saturation, 4 lightness). Both back only after OK (res 0).
    void View(DibHandle dib, int32_t& sha, int32_t& Flg, int32_t& res);

    rtform::BarRow rowShade;
    QScrollBar* hscBar = nullptr;
    QLabel* lblShade = nullptr;
    std::array<QRadioButton*, 2> optMode{}; // 通常, 拡張
    std::array<QCheckBox*, 3> chkFlg{};     // 色相, 彩度, 明度

private:
    void Form_Load() override;
    void ctlPreView_SetPicture(DibHandle destDIB, DibHandle srcDIB) override;
    void TakeValues() override;
    void optMode_Click(int index);
    // The Flg that OK gives for the controls as they are.
    int32_t FlagsOfControls() const;

    int32_t sha_ = 1, Flg_ = 0;
    bool loading_ = false;
};
