// Noise removal: the median over a disc of a radius.
#pragma once

#include "FilterSetupForm.h"
#include "RetouchForms.h"

class QLabel;
class QScrollBar;

class fomNoiseSetup : public FilterSetupForm {
public:
    explicit fomNoiseSetup(QWidget* parent = nullptr);

    // noi: radius 1 … 10 (below 1 opens at 1); back only after OK (res 0).
    void View(DibHandle dib, int32_t& noi, int32_t& res);

    rtform::BarRow rowNoise;
    QScrollBar* hscBar = nullptr;
    QLabel* lblNoise = nullptr;

private:
    void Form_Load() override;
    void ctlPreView_SetPicture(DibHandle destDIB, DibHandle srcDIB) override;
    void TakeValues() override;

    int32_t noi_ = 1;
};
