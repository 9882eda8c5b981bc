// Histogram equalisation: of the brightness only, or of every colour channel.
#pragma once

#include "FilterSetupForm.h"

#include <array>

class QRadioButton;

class fomHistSetup : public FilterSetupForm {
public:
    explicit fomHistSetup(QWidget* parent = nullptr);

    // Flg: 0 brightness only, 1 colour channels too (any other value than 0 opens as 1); back
    // only after OK (res 0).
    void View(DibHandle dib, int32_t& Flg, int32_t& res);

    std::array<QRadioButton*, 2> optHist{}; // 明度のみ, 色も平坦化

private:
    void Form_Load() override;
    void ctlPreView_SetPicture(DibHandle destDIB, DibHandle srcDIB) override;
    void TakeValues() override;

    int32_t Flg_ = 0;
};
