// The HTML album dialog "HTML作成": the file set, the layout (frames, table, list), rows and
// columns, page colours, the output folder and the names of everything written, copies or
// links, the thumbnails' type, quality and frame, and whether the browser opens the album
// afterwards. Its start button checks the input, runs the page generator inside the dialog
// (the cancel button and the close box then only ask it to stop) and stores the options after a
// completed run.
#pragma once

#include "BatchFileSets.h"
#include "modHtmlThumb.h"

#include <QDialog>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QToolButton;
class QWidget;

class fomHtmlMake : public BatchFileDialog {
public:
    explicit fomHtmlMake(QWidget* parent = nullptr);

    // View (BatchFileDialog) over the shown and selected files: 0 when the album was made, -1
    // when the dialog was closed without a completed run.
    bool Running() const { return m_running; }

    void SetJpegQualty(int32_t q);
    int32_t JpegQualty() const { return m_quality; }
    void cmdExit_Click();
    void cmdCancel_Click();
    int32_t Cols() const { return m_cols; }
    int32_t Rows() const { return m_rows; }
    int32_t Color(int32_t i) const { return m_colors[static_cast<size_t>(i)]; }
    // The work area of the generator (its box, frame strips and cancel request).
    HtmlWorkArea& Work() { return m_work; }

    // The colour chooser (the chosen colour, -1 when cancelled) and the opening of the top
    // page; tests put recorders in their place.
    std::function<int32_t(int32_t)> ChooseColor;
    std::function<int32_t(std::string_view, int32_t)> OpenFile;

    QWidget* picPanel = nullptr;
    std::array<QToolButton*, 3> optStyle{};
    QLineEdit* txtLowNums = nullptr;
    QLineEdit* txtLineNums = nullptr;
    std::array<QLabel*, 5> lblCName{};
    std::array<QLineEdit*, 5> txtColor{};
    std::array<QPushButton*, 5> cmdColor{};
    std::array<QPushButton*, 5> cmdClear{};
    QCheckBox* chkFileName = nullptr;
    QCheckBox* chkMemo = nullptr;
    QLineEdit* txtFolderName = nullptr;
    QPushButton* cmdFolderName = nullptr;
    QLineEdit* txtFileName = nullptr;
    std::array<QRadioButton*, 2> optSfx{};
    QLineEdit* txtSubName = nullptr;
    QLabel* lblSubName = nullptr;
    std::array<QRadioButton*, 2> optPicFile{};
    QLineEdit* txtSrcName = nullptr;
    QLabel* lblSrcName = nullptr;
    QLineEdit* txtSumName = nullptr;
    QLabel* lblSumName = nullptr;
    std::array<QRadioButton*, 2> optThumbType{};
    std::array<QWidget*, 2> frmSumQualtyPanel{};
    std::array<QRadioButton*, 3> optSumQualty{};
    QScrollBar* hscQualty = nullptr;
    QLabel* lblQualty = nullptr;
    std::array<QRadioButton*, 2> optPngQualty{};
    std::array<QRadioButton*, 4> optFrameStyle{};
    QCheckBox* chkExecExplorer = nullptr;

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Load() override;
    void cboSrcFile_Click();
    void optStyle_Click(int32_t index);
    void optPicFile_Click(int32_t index);
    void optThumbType_Click(int32_t index);
    void txtColor_Change(int32_t index);
    void cmdColor_Click(int32_t index);
    void cmdFolderName_Click();
    void ShowHtmlNames();
    void RefreshColorLabels();
    int32_t Style() const;
    // Focus into the box, its text selected, the message shown (exclamation).
    void Refuse(QLineEdit* box, const std::string& message);
    // The sound checks of the names: false after a message.
    bool NamesUsable();

    int32_t m_setCount = 0;
    int32_t m_cols = 1;
    int32_t m_rows = 5;
    std::array<int32_t, 5> m_colors{-1, -1, -1, -1, -1};
    int32_t m_quality = 80;
    bool m_running = false;
    bool m_closeAfterRun = false;
    HtmlWorkArea m_work;
};

// The main window's HTML album command: the dialog over the shown and the selected files.
int32_t ShowHtmlMakeDialog(QWidget* owner, const std::vector<int32_t>& pFFIDs, int32_t pnFFID,
                           const std::vector<int32_t>& pSFIDs, int32_t pnSFID);
