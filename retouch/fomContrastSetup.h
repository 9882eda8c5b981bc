// Contrast: a strength about an anchor level that the change leaves in place.
#pragma once

#include "FilterSetupForm.h"
#include "RetouchForms.h"

class QLabel;
class QScrollBar;

class fomContrastSetup : public FilterSetupForm {
public:
    explicit fomContrastSetup(QWidget* parent = nullptr);

    // con: strength −128 … 127; cen: anchor 0 … 255. Both back only after OK (res 0); res −1
    // after キャンセル, Esc or the close box.
    void View(DibHandle dib, int32_t& con, int32_t& cen, int32_t& res);

    rtform::BarRow rowContrast, rowCenter;
    QScrollBar* hscBar = nullptr;    // strength
    QScrollBar* hscCenter = nullptr; // anchor
    QLabel* lblContrast = nullptr;
    QLabel* lblCenter = nullptr;

private:
    void Form_Load() override;
    void ctlPreView_SetPicture(DibHandle destDIB, DibHandle srcDIB) override;
    void TakeValues() override;

    int32_t con_ = 0, cen_ = 128;
};
