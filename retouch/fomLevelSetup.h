// Levels: per channel, the levels at or below the low level become 0, those at or above the
// high level 255, and the range between is stretched. The bars move all three channels together
// (RGB) or one channel.
#pragma once

#include "FilterSetupForm.h"
#include "RetouchForms.h"

#include <array>

class QLabel;
class QRadioButton;
class QScrollBar;

class fomLevelSetup : public FilterSetupForm {
public:
    explicit fomLevelSetup(QWidget* parent = nullptr);

    // bc: low levels, wC: high levels, each packed red + green × 256 + blue × 65536. Both back
    // only after OK (res 0), as the last render left them; res −1 after キャンセル.
    void View(DibHandle dib, int32_t& bc, int32_t& wC, int32_t& res);

    std::array<QRadioButton*, 4> optRGB{}; // RGB, 赤, 緑, 青
    std::array<QLabel*, 4> lblLevel{};     // "low-high" of each row
    rtform::BarRow rowWhite, rowBlack;
    QScrollBar* hscWhite = nullptr;
    QScrollBar* hscBlack = nullptr;
    QPushButton* cmdReset = nullptr;

    // The largest and the smallest of the three channel bytes of a packed value.
    static int32_t MaxLevel(int32_t v);
    static int32_t MinLevel(int32_t v);
    // d added to each channel byte, each limited to 0 … 255, packed again.
    static int32_t ShiftLevels(int32_t v, int32_t d);

private:
    void Form_Load() override;
    void ctlPreView_SetPicture(DibHandle destDIB, DibHandle srcDIB) override;
    void optRGB_Click(int index);
    void cmdReset_Click();
    void ShowLevels();
    // The option chosen, −1 for none.
    int Chosen() const;

    int32_t bc_ = 0, wC_ = 0xFFFFFF;
    bool suppress_ = false;
};
