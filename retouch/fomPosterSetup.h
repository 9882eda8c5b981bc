// Posterise or colour reduction: levels per channel, or a palette of so many colours with or
// without error diffusion. The bar's title and end labels follow the choice.
#pragma once

#include "FilterSetupForm.h"
#include "RetouchForms.h"

#include <array>

class QCheckBox;
class QLabel;
class QRadioButton;
class QScrollBar;

class fomPosterSetup : public FilterSetupForm {
public:
    explicit fomPosterSetup(QWidget* parent = nullptr);

    // nPal: levels or colours 2 … 256 (outside opens at the nearer end); QFlg: the mode, 6
    // colour reduction, 7 posterise, 8 reduction with error diffusion (any other selects no
    // option). Both back only after OK (res 0).
    void View(DibHandle dib, int32_t& nPal, int32_t& QFlg, int32_t& res);

    QScrollBar* hscBar = nullptr;
    QLabel* lblTitle = nullptr;
    QLabel* lblLeft = nullptr;
    QLabel* lblRight = nullptr;
    QLabel* lblPoster = nullptr;
    std::array<QRadioButton*, 2> optQFlg{}; // ポスタライズ, 減色
    QCheckBox* chkGosa = nullptr;            // 誤差拡散

private:
    void Form_Load() override;
    void ctlPreView_SetPicture(DibHandle destDIB, DibHandle srcDIB) override;
    void TakeValues() override;
    void optQFlg_Click(int index);
    // The mode the controls choose: 7 posterise, else 8 with error diffusion, else 6.
    int32_t ModeOfControls() const;

    int32_t nPal_ = 2, QFlg_ = 6;
    bool loading_ = false;
};
