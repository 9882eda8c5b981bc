// A frame for the whole picture: outside on an enlarged canvas, or inside over the picture's
// edge in one of four styles; its width and colour. The dialog draws its own preview of the
// picture's top-left corner with the frame.
#pragma once

#include "KavrelApi.h"

#include <QDialog>

#include <array>
#include <cstdint>

class PictureBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

class fomFrameSetup : public QDialog {
public:
    explicit fomFrameSetup(QWidget* parent = nullptr);

    // fm: −1 outside, 0 … 3 inside with the style fill, soft, bevel, double bevel; fw: width in
    // pixels; fc: colour (red in the low byte). All three back only after OK (res 0); res −1
    // after キャンセル, Esc or the close box.
    void View(DibHandle dib, int32_t& fm, int32_t& fw, int32_t& fc, int32_t& res);

    QLabel* Label3 = nullptr; // 描画位置
    std::array<QRadioButton*, 2> optMode{}; // 外側, 内側
    QLabel* Label4 = nullptr; // スタイル
    QWidget* Picture1 = nullptr; // holds the style buttons
    std::array<QRadioButton*, 4> optType{}; // 塗り潰し, ぼかし, 立体1, 立体2
    QLabel* Label2 = nullptr; // 太さ
    QLineEdit* txtFrameWidth = nullptr;
    QLabel* Label1 = nullptr; // 縁の色
    QLineEdit* txtFrameColor = nullptr;
    QPushButton* cmdFrameColor = nullptr;
    QFrame* fraPanel = nullptr;     // the panel's sunken border
    PictureBox* picPanel = nullptr; // the preview panel (its inside)
    PictureBox* picPicture = nullptr;
    QPushButton* cmdExit = nullptr;
    QPushButton* cmdCancel = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Load();
    void optMode_Click(int index);
    void optType_Click(int index);
    void txtFrameWidth_Change();
    void txtFrameColor_Change();
    void cmdFrameColor_Click();
    void cmdExit_Click();
    void DrawFramePreview();
    void StepFrameWidthText(int32_t step);

    DibHandle dib_ = 0;
    int32_t picW_ = 0, picH_ = 0;
    int32_t fm_ = -1, fw_ = 16, fc_ = 0xFFFFFF;
    int32_t result_ = -1;
    bool loading_ = false;
};
