// The options dialog "オプション設定": the user's settings of the picture list, the viewer, the
// catalogue's registration and some behaviours of the tree, deleting, the searches and volume
// recognition, on four pages chosen by the buttons at the top. It fills its controls from the
// settings when it opens and writes them all back only on OK. A stored value that none of the
// controls can show opens on that setting's default.
#pragma once

#include <QDialog>

#include <array>
#include <cstdint>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QWidget;
struct DialogEntryPoints;

class fomSetup : public QDialog {
public:
    explicit fomSetup(QWidget* owner = nullptr);

    // Modal: 0 when OK stored the settings, -1 when the dialog was closed otherwise.
    int32_t View();
    int32_t Result() const { return result_; }

    // Page buttons, the border behind the pages, and the four pages.
    std::array<QPushButton*, 4> optPage{};
    QPushButton* cmdPage = nullptr;
    std::array<QWidget*, 4> frmPage{};
    // Page 0: the picture list.
    QCheckBox* chkFileViewFlg = nullptr;
    QCheckBox* chkFileNameFlg = nullptr;
    QCheckBox* chkSortMark = nullptr;
    QGroupBox* fraFrameStyle = nullptr;
    std::array<QRadioButton*, 4> optFrameStyle{};
    QGroupBox* fraViewOfset = nullptr;
    std::array<QRadioButton*, 3> optViewOfset{};
    QGroupBox* fraNothingPar = nullptr;
    QScrollBar* hscNothingPar = nullptr;
    QLabel* lblNothingPar = nullptr;
    // Page 1: the viewer.
    QCheckBox* chkViewMode = nullptr;
    QCheckBox* chkResizeMode = nullptr;
    QCheckBox* chkCursolViewFlg = nullptr;
    QCheckBox* chkTopMost = nullptr;
    QGroupBox* fraViewerAnchor = nullptr;
    std::array<QRadioButton*, 9> optViewerAnchor{};
    QLabel* lblViewerAnchor = nullptr;
    QGroupBox* fraBackColor = nullptr;
    std::array<QRadioButton*, 4> optBackColor{};
    QLabel* lblBackColor = nullptr;
    // Page 2: registration.
    QCheckBox* chkSusieFlg = nullptr;
    QGroupBox* fraMemoType = nullptr;
    std::array<QRadioButton*, 3> optMemoType{};
    // Page 3: the rest.
    QCheckBox* chkVolumeMode = nullptr;
    QCheckBox* chkAutoSearchMode = nullptr;
    QCheckBox* chkAutoRenameFlg = nullptr;
    QGroupBox* fraFolderMode = nullptr;
    std::array<QRadioButton*, 2> optFolderMode{};
    QGroupBox* fraDelMode = nullptr;
    std::array<QRadioButton*, 2> optDelMode{};
    QGroupBox* fraDelPeriod = nullptr;
    QLineEdit* txtDelPeriod = nullptr;
    QLabel* lblDelPeriodUnit = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    void optPage_Click(int32_t Index);
    void chkViewMode_Click();
    void hscNothingPar_Change();
    void optViewerAnchor_Click(int32_t Index);
    void optBackColor_Click(int32_t Index);
    // Up adds one, Down takes one, while the text is a number and the result stays in 0..10000.
    void txtDelPeriod_KeyDown(int Key);
    void cmdOK_Click();
    void cmdCancel_Click();
    // The page shown now.
    int32_t CurrentPage() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Load();

    int32_t result_ = -1;
};

// Puts the options and version windows into the main window's entry points.
void FillOptionEntries(DialogEntryPoints& entries);
