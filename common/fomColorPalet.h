// The colour chooser both programs share: a hue × saturation field and a value strip, hue,
// saturation and value or red, green and blue typed in, and a sample of the colour. The colour
// lives in its three bytes; hue, saturation and value are always derived from them.
#pragma once

#include <QDialog>
#include <QFrame>
#include <QImage>

#include <array>
#include <cstdint>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

// A picture box with a sunken border that keeps what is drawn on it in a backing picture (the
// old "AutoRedraw" image) and reports the mouse in the pixels of its inside.
class PaletPicture : public QFrame {
public:
    explicit PaletPicture(QWidget* parent);
    // The backing picture, the size of the inside, in QImage::Format_BGR888.
    QImage& Image();
    // (button held, x, y) for presses, moves and releases.
    std::function<void(bool, int, int)> MouseDown, MouseMove, MouseUp;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    void Fit();
    QImage image_;
};

class fomColorPalet : public QDialog {
public:
    explicit fomColorPalet(QWidget* owner = nullptr);

    // Shows the chooser at colour c (red + green × 256 + blue × 65536): the chosen colour in
    // the same form after OK, -1 after キャンセル or the close box.
    int32_t View(int32_t c);

    PaletPicture* picColorPalet;
    PaletPicture* picTonePalet;
    PaletPicture* picSample;
    QLabel* Label1; // 赤
    QLabel* Label2; // 緑
    QLabel* Label3; // 青
    QLabel* Label4; // 色相
    QLabel* Label5; // 彩度
    QLabel* Label6; // 明度
    QLabel* Label7; // 選択色
    QLabel* Label8; // °
    QLabel* Label9; // ％
    QLabel* Label10; // ％
    std::array<QLineEdit*, 3> txtHSV{};
    std::array<QLineEdit*, 3> txtRGB{};
    QPushButton* cmdOK;
    QPushButton* cmdCancel;

private:
    void Form_Load();
    void RepaintPalet(int mode);
    void PickHsvPos(int x, int y);
    void PickTonePos(int y);
    void RefreshPalet();
    void txtHSV_Change();
    void txtRGB_Change();

    int32_t result_ = -1;
    int32_t red_ = 0, green_ = 0, blue_ = 0;
    double hue_ = 0, saturation_ = 0, value_ = 0;
    int16_t updating_ = 0;
};
