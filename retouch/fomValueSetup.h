// Brightness: a shift added to every channel.
#pragma once

#include "FilterSetupForm.h"
#include "RetouchForms.h"

class QLabel;
class QScrollBar;

class fomValueSetup : public FilterSetupForm {
public:
    explicit fomValueSetup(QWidget* parent = nullptr);

    // valu: −255 … 255, back only after OK (res 0); res −1 after キャンセル.
    void View(DibHandle dib, int32_t& valu, int32_t& res);

    rtform::BarRow rowValue;
    QScrollBar* hscBar = nullptr;
    QLabel* lblValue = nullptr;

private:
    void Form_Load() override;
    void ctlPreView_SetPicture(DibHandle destDIB, DibHandle srcDIB) override;
    void TakeValues() override;

    int32_t valu_ = 0;
};
