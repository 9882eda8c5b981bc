// Hue, saturation and brightness: a hue shift and two percentages in the
// hue-saturation-lightness model.
#pragma once

#include "FilterSetupForm.h"
#include "RetouchForms.h"

#include <array>

class QLabel;
class QScrollBar;

class fomHSVSetup : public FilterSetupForm {
public:
    explicit fomHSVSetup(QWidget* parent = nullptr);

    // hsv: hue −180 … 180, saturation and brightness −100 … 100; back only after OK (res 0).
    void View(DibHandle dib, std::array<int32_t, 3>& hsv, int32_t& res);

    std::array<rtform::BarRow, 3> rowHSV;
    std::array<QScrollBar*, 3> hscBar{};
    std::array<QLabel*, 3> lblHSV{};
    QLabel* lblLeft = nullptr;  // 弱い, shared by the three bars
    QLabel* lblRight = nullptr; // 強い

private:
    void Form_Load() override;
    void ctlPreView_SetPicture(DibHandle destDIB, DibHandle srcDIB) override;
    void TakeValues() override;

    std::array<int32_t, 3> hsv_{};
};
