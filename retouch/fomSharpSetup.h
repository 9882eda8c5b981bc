// Sharpen: each channel pushed away from the mean over a disc, by a strength.
#pragma once

#include "FilterSetupForm.h"
#include "RetouchForms.h"

class QLabel;
class QScrollBar;

class fomSharpSetup : public FilterSetupForm {
public:
    explicit fomSharpSetup(QWidget* parent = nullptr);

    // sha: strength 1 … 20; RECT: radius 1 … 10 (below 1 opens at 1). Back only after OK.
    void View(DibHandle dib, int32_t& sha, int32_t& RECT, int32_t& res);

    rtform::BarRow rowSharp, rowRect;
    QScrollBar* hscBar = nullptr;
    QScrollBar* hscRect = nullptr;
    QLabel* lblSharp = nullptr;
    QLabel* lblRect = nullptr;

private:
    void Form_Load() override;
    void ctlPreView_SetPicture(DibHandle destDIB, DibHandle srcDIB) override;
    void TakeValues() override;

    int32_t sha_ = 1, RECT_ = 1;
};
