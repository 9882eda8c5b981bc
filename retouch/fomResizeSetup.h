// The new size of the whole picture, with three choices: keep the aspect ratio while typing,
// stretch the picture to the new size (else the canvas is cut or extended), and interpolate
// linearly when enlarging.
#pragma once

#include <QDialog>

#include <cstdint>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class fomResizeSetup : public QDialog {
public:
    explicit fomResizeSetup(QWidget* parent = nullptr);

    // Width and Height: in the picture's size (the reference for the ratio), out the new size;
    // AFlg, SFlg, LFlg: keep aspect, stretch, linear interpolation. All five back only after
    // OK (res 0); res −1 after キャンセル, Esc or the close box.
    void View(int32_t& Width, int32_t& Height, bool& AFlg, bool& SFlg, bool& LFlg, int32_t& res);

    QLabel* Label5 = nullptr; // 元の大きさ
    QLabel* lblOrgSize = nullptr;
    QLabel* Label1 = nullptr; // 幅
    QLineEdit* txtWidth = nullptr;
    QLabel* Label3 = nullptr; // Pixels
    QLabel* Label2 = nullptr; // 高さ
    QLineEdit* txtHeight = nullptr;
    QLabel* Label4 = nullptr; // Pixels
    QCheckBox* chkAspect = nullptr;
    QCheckBox* chkStretch = nullptr;
    QCheckBox* chkLine = nullptr;
    QPushButton* cmdExit = nullptr;
    QPushButton* cmdCancel = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Load();
    void cmdExit_Click();
    // Sets the other box from this one in the reference ratio (keep aspect only).
    void Couple(QLineEdit* from, QLineEdit* to, int32_t fromRef, int32_t toRef);
    void chkAspect_Click();
    void chkStretch_Click();

    int32_t refW_ = 0, refH_ = 0;
    int32_t width_ = 0, height_ = 0;
    bool aFlg_ = true, sFlg_ = true, lFlg_ = true;
    int32_t result_ = -1;
    bool updating_ = false;
};

// The text of a size box stepped by the arrow keys: its whole value plus step when the text
// reads as a number and the result lies from 1 to 32767; else the text as it is.
QString StepSizeText(const QString& text, int32_t step);
