// The editor's options: how pictures are written when saved (the JPEG quality and progressive
// flag; full colour or a 256-colour palette for BMP, PNG and TIFF). Shown modally; OK writes the
// five settings in memory (they reach the store when the editor closes), Cancel, Esc and the close
// box leave them as they were.
#pragma once

#include <QDialog>

#include <array>
#include <cstdint>

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QScrollBar;

class fomSetup : public QDialog {
public:
    explicit fomSetup(QWidget* parent = nullptr);

    std::array<QRadioButton*, 3> optQualty{}; // 低画質 60, 標準 80, 高画質 95
    QScrollBar* hscJpegQualty = nullptr;
    QLabel* lblQualty = nullptr;
    QCheckBox* chkProFlg = nullptr;
    std::array<QRadioButton*, 2> optBmpQualty{};
    std::array<QRadioButton*, 2> optPngQualty{};
    std::array<QRadioButton*, 2> optTiffQualty{};
    QPushButton* cmdExit = nullptr;
    QPushButton* cmdCancel = nullptr;

    // The quality shown while the dialog is open.
    int32_t Qualty() const { return qualty_; }

private:
    void Form_Load();
    // Brings the presets, the bar and the label in line with q.
    void SetJpegQualty(int32_t q);
    void cmdExit_Click();

    int32_t qualty_ = 0;
};
