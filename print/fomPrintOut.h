// The print dialog ("画像の印刷"): which of the shown or selected files to print, the template
// with its sample and facts, the printer's paper, the quality, copies, the slot of the first page
// the first picture goes into, how pictures fit their frames and whether they turn. It checks the
// values, then prints every chosen file through the page composer (cancel between files) or opens
// the preview. The template, quality, paper, fit and turn are stored only after a print has run.
#pragma once

#include "modPTemp.h"

#include <QDialog>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class PictureBox;
class PrnPreviewBox;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QScrollArea;

// Up/Down in a number box: the whole-number value plus step, kept within low and high; a text
// that is not a number comes back unchanged.
std::string StepNumText(const std::string& text, int32_t step, int32_t low, int32_t high);

// What the checks produce for a print or a preview.
struct PrintParam {
    std::string Path;   // the template file
    int32_t Rotation = 0; // 0 none, 1 left, 3 right
    int32_t Fit = 0;
    int32_t Quality = -4;
    int32_t Start = 1;
    int32_t Copies = 1;
    int16_t Paper = -1;
    std::vector<int32_t> FIDs;
    int32_t Count = 0;
};

class fomPrintOut : public QDialog {
public:
    explicit fomPrintOut(QWidget* owner = nullptr);

    // Shows the dialog modally over the shown files (pFFIDs) and the selected ones (pSFIDs): 0
    // when a print ran (also when it was cancelled part way), -1 otherwise.
    int32_t View(const std::vector<int32_t>& pFFIDs, int32_t pnFFID, const std::vector<int32_t>& pSFIDs,
                 int32_t pnSFID);
    // View without the modal loop (the lists built, the window loaded and shown), for tests.
    void Open(const std::vector<int32_t>& pFFIDs, int32_t pnFFID, const std::vector<int32_t>& pSFIDs,
              int32_t pnSFID);
    int32_t Result() const { return result_; }
    bool Printing() const { return printing_; }

    // ---- Events
    void cboSrcFile_Click();
    void lstPTemp_Click();
    void lstPTemp_DblClick();
    void cboPaperSize_Click();
    void chkAutoRotation_Click();
    void cmdExit_Click();
    void cmdCancel_Click();
    void cmdPreView_Click();
    void cmdPrintSetup_Click();
    void ShowTempInfo();
    // The values checked: 0 with p filled, or -1 (with the check's message where it has one).
    int32_t GetPrintParam(PrintParam& p);

    // Places the dialog centred over its owner inside the area (the screen's free area): at its
    // laid-out size, or, where the area is too small for it, as large as the area with the
    // controls scrolling and the command buttons below them in view.
    void PlaceInArea(const QRect& area);

    // ---- Controls
    QScrollArea* scrPanel = nullptr; // holds picPanel; scrolls only on a screen too small for it
    QFrame* picPanel = nullptr;
    QComboBox* cboSrcFile = nullptr;
    QLabel* lblSrcFileNum = nullptr;
    QListWidget* lstPTemp = nullptr;
    QComboBox* cboPaperSize = nullptr;
    QComboBox* cboPrintQualty = nullptr;
    QLineEdit* txtCopies = nullptr;
    QLineEdit* txtTempOfs = nullptr;
    QCheckBox* chkAutoRotation = nullptr;
    std::array<QRadioButton*, 2> optRotation{};
    std::array<QRadioButton*, 3> optFitt{};
    QPushButton* cmdExit = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdPreView = nullptr;
    QPushButton* cmdPrintSetup = nullptr;
    QFrame* picPTemp = nullptr;
    PrnPreviewBox* picPaper = nullptr;
    PictureBox* picTmp = nullptr;
    QLabel* lblFileName = nullptr;
    QLabel* lblDescription = nullptr;
    QLabel* lblPaperSize = nullptr;
    QLabel* lblPaperOrientation = nullptr;
    QLabel* lblPhotoNumber = nullptr;
    QLabel* lblPaperNum = nullptr;
    QLabel* lblTempOfs = nullptr;
    QLabel* lblPaperName = nullptr;

    // State the tests look at.
    int32_t SlotsPerPage() const { return photoNumbers_; }
    int32_t SourceCount() const { return srcCount_; }
    const std::vector<int32_t>& SourceList(int32_t value) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    void done(int r) override;

private:
    void InitPrintOut();
    void SetPTempList(const std::string& wanted);
    void SetQualityList(int32_t wanted);
    void SetPaperList(int32_t wanted);
    int32_t PrintOutFiles(const PrintParam& p);
    std::string TemplatePathOfRow(int row) const;

    std::vector<int32_t> shownFiles_, selFiles_, shownPics_, selPics_;
    std::vector<std::string> tempNames_, tempFiles_;
    // The chosen template as read for its sample: its summary is shown from the same reading.
    PTempReading chosen_;
    int32_t photoNumbers_ = 0;
    int32_t srcCount_ = 0;
    int32_t result_ = -1;
    bool printing_ = false;
    bool cancelRequest_ = false;
};

// The main window's print command: the dialog's one instance over the shown and the selected files.
int32_t ShowPrintOutDialog(QWidget* owner, const std::vector<int32_t>& pFFIDs, int32_t pnFFID,
                           const std::vector<int32_t>& pSFIDs, int32_t pnSFID);
