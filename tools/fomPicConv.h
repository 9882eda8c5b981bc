// The batch picture conversion dialog "画像の一括変換": writes the shown or selected pictures as
// BMP, JPEG, PNG or TIFF files beside them (full colour or 256 colours; JPEG quality and
// progressive output), with a policy for a target that exists already and a choice of what
// becomes of the sources. The run goes one file after another inside the dialog, its progress in
// the caption, and stops before the next file when cancelled. The catalogue is not changed here:
// the main window reloads the open folders after a run.
//
// Nothing the user did not ask to lose is lost: a target written earlier in the same run, and a
// folder at the target path, are never replaced; "ごみ箱へ移動する" recycles the old target and
// "上書きする" replaces it; a source that its own conversion replaced is never removed.
#pragma once

#include "BatchFileSets.h"
#include "KavrelApi.h"

#include <QDialog>

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;
class QWidget;

class fomPicConv : public BatchFileDialog {
public:
    // What a run works with, read from the controls when it starts.
    struct ConvOptions {
        int32_t format = 0;  // 0 BMP, 1 JPEG, 2 PNG, 3 TIFF
        int32_t value = 0;   // the colour index (0 full colour, 1 256 colours) or the JPEG quality
        int32_t policy = 0;  // existing target: 0 skip, 1 numbered name, 2 recycle the old, 3 replace it
        int32_t srcMode = 0; // sources: 0 kept, 1 recycled, 2 deleted
        bool progressive = false;
    };

    explicit fomPicConv(QWidget* parent = nullptr);

    // View (BatchFileDialog), as the batch rename dialog's: 0 when a run ended (also a cancelled
    // one), -1 when the dialog was closed without a run.

    void SetJpegQualty(int32_t q);
    int32_t JpegQualty() const { return m_quality; }
    void cmdExit_Click();
    void cmdCancel_Click();
    bool Busy() const { return m_busy; }

    // The number of files converted; the sources are handled at the end unless cancelled. The
    // files the disk refused (their picture could not be written or put in place) are named
    // with the disk's reason in one message at the end; their sources are never handled.
    int32_t ConvertFiles(const std::vector<int32_t>& files, int32_t n, const ConvOptions& options);
    // 1 converted, -1 not.
    int32_t ConvertFile(int32_t FID, const ConvOptions& options);

    // A file of the last run that the disk refused: its name as people read it and why.
    struct NotConverted {
        std::string name;
        std::string reason;
        bool operator==(const NotConverted&) const = default;
    };
    const std::vector<NotConverted>& NotConvertedFiles() const { return m_failed; }
    // The text of the message about them.
    static std::string NotConvertedMessage(const std::vector<NotConverted>& failed, int32_t srcMode);
    // What the disk's error number (errno) says to people; 0 for a failure without one.
    static std::string NotConvertedReason(int error);

    // The 256-colour reduction; tests put one that fails in its place.
    using Reducer = DibHandle (*)(DibHandle);
    void SetReducer(Reducer reduce) { m_reduce = reduce; }

    static constexpr std::array<const char*, 4> kExtensions{".bmp", ".jpg", ".png", ".tif"};

    QGroupBox* frmPicConv = nullptr;
    std::array<QRadioButton*, 4> optPicType{};
    std::array<QWidget*, 4> frmQualty{};
    std::array<QRadioButton*, 2> optBmpDepth{};
    std::array<QRadioButton*, 3> optQualty{};
    QSlider* hscQualty = nullptr;
    QLabel* lblQualty = nullptr;
    QCheckBox* chkProFlg = nullptr;
    std::array<QRadioButton*, 2> optPngDepth{};
    std::array<QRadioButton*, 2> optTiffDepth{};
    std::array<QRadioButton*, 4> optSameMode{};
    std::array<QRadioButton*, 3> optSrcMode{};

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Form_Load() override;
    void cboSrcFile_Click();
    void optPicType_Click(int32_t index);
    void SetConvBusy(bool on);
    int32_t SelectedSet() const;
    // Writes the picture to the path in the chosen format: 0 written; else -1 with the disk's
    // error number in `error` (0 when the failure was not the disk's).
    int32_t WritePicture(DibHandle dib, const std::string& path, const ConvOptions& options, int& error);
    // Notes the file as refused by the disk; -1.
    int32_t Refused(int32_t FID, std::string reason);
    // Shows the message about the refused files, when there are any.
    void ReportNotConverted(int32_t srcMode);

    int32_t m_quality = 80;
    bool m_busy = false;
    bool m_cancel = false;
    Reducer m_reduce = nullptr;
    // The files this run has written, by device and inode.
    std::set<std::pair<uint64_t, uint64_t>> m_written;
    std::vector<NotConverted> m_failed;
};

// The main window's conversion command: the dialog over the shown and the selected files.
int32_t ShowPicConvDialog(QWidget* owner, const std::vector<int32_t>& pFFIDs, int32_t pnFFID,
                          const std::vector<int32_t>& pSFIDs, int32_t pnSFID);
