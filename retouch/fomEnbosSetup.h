// Emboss and engrave: the difference of the diagonal neighbours times a strength, around grey.
#pragma once

#include "FilterSetupForm.h"
#include "RetouchForms.h"

#include <array>

class QLabel;
class QRadioButton;
class QScrollBar;

class fomEnbosSetup : public FilterSetupForm {
public:
    explicit fomEnbosSetup(QWidget* parent = nullptr);

    // enb: strength 1 … 20 (below 1 opens at 1); Flg: 0 emboss, 1 engrave (any other value
    // than 0 opens as engrave). Back only after OK (res 0).
    void View(DibHandle dib, int32_t& enb, int32_t& Flg, int32_t& res);

    rtform::BarRow rowEnbos;
    QScrollBar* hscBar = nullptr;
    QLabel* lblEnbos = nullptr;
    std::array<QRadioButton*, 2> optFlg{}; // エンボス, エンゲイブ

private:
    void Form_Load() override;
    void ctlPreView_SetPicture(DibHandle destDIB, DibHandle srcDIB) override;
    void TakeValues() override;

    int32_t enb_ = 1, Flg_ = 0;
};
