// The batch rename dialog "名前の一括変更": renames the shown or selected files (or only their
// pictures) at once. It either adds a header with a running number, or a fixed text, before or
// after the names, in their place or in place of their extensions; or renumbers: pads the
// numbers at the names' ends to one digit count, or takes away the " (n)" of numbered
// duplicates. A three-line preview follows every change of the options.
//
// Files are renamed on the disk one by one in list order, never onto an existing entry; the
// catalogue learns the new names of exactly the renamed files in one step after the loop.
#pragma once

#include "BatchFileSets.h"

#include <QDialog>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class FolderRenamer;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QWidget;

// Number of ASCII digits "0" to "9" at the end of the text (full-width digits end the count).
int32_t CountTailDigits(std::string_view text);

class fomRename : public BatchFileDialog {
public:
    explicit fomRename(QWidget* parent = nullptr);

    // View (BatchFileDialog) over the shown files' IDs in list order and the selected ones: 0
    // when a run completed (the options are then stored), -1 when it was closed without one.

    // The three operations on FIDs[0..n-1], reading the options at the moment they start: the
    // number of files renamed, or -1 for an invalid input (reported, the focus on its box,
    // nothing renamed).
    int32_t RenameFiles(const std::vector<int32_t>& FIDs, int32_t n);
    int32_t ArrangeKeta(const std::vector<int32_t>& FIDs, int32_t n);
    int32_t ArrangeDupNo(const std::vector<int32_t>& FIDs, int32_t n);
    // The name with its bracketed duplicate number taken away when that name is free (or is
    // the name itself); under policy 1 else the lowest free "stem (t).ext"; under policy 0 the
    // name unchanged; "" when no free name was found.
    static std::string GetFreeName(const std::string& folderPath, const std::string& name, int32_t policy);

    // The run button's handler.
    void cmdExit_Click();
    // Up (+1) and Down (-1) in txtStart or txtKetaCount.
    std::string SpinNumberText(const std::string& text, int32_t step) const;
    // The digit count of the numbers now.
    int32_t DigitCount() const { return m_keta; }

    // Entries of cboSrcFile, in order: the set each carries.
    static constexpr std::array<int32_t, 4> kSrcSets{2, 0, 3, 1};

    QLabel* lblRenameMode = nullptr;
    std::array<QRadioButton*, 2> optRenameMode{};
    std::array<QWidget*, 2> frmModePage{};
    QLabel* lblRenameType = nullptr;
    std::array<QRadioButton*, 2> optRenameType{};
    std::array<QWidget*, 2> frmRenameType{};
    QLabel* lblRenamePos = nullptr;
    std::array<QRadioButton*, 4> optRenamePos{};
    QLineEdit* txtHead = nullptr;
    QLineEdit* txtStart = nullptr;
    QLineEdit* txtEnd = nullptr;
    QCheckBox* chkKetaSoroe = nullptr;
    QLineEdit* txtText = nullptr;
    QLabel* lblRenameNoMode = nullptr;
    std::array<QRadioButton*, 2> optRenameNoMode{};
    QLineEdit* txtKetaCount = nullptr;
    QLabel* lblSameMode = nullptr;
    std::array<QRadioButton*, 2> optSameMode{};
    QPlainTextEdit* txtConvList = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Load() override;
    void cboSrcFile_Click();
    void optRenameMode_Click(int32_t index);
    void optRenameType_Click(int32_t index);
    void optRenameNoMode_Click(int32_t index);
    void txtStart_Change();
    void RefreshConvList();
    void MakeRenameSample();
    void MakeKetaSample();
    void MakeDupNoSample();
    void SetPreview(const std::array<std::string, 3>& oldNames, const std::array<std::string, 3>& newNames);
    // The number written for the running count: at least D digits when padding is on.
    std::string NumberText(int64_t currency) const;
    // The new name of RenameFiles for base and ext; the part between is the header and number
    // of position `i` or the text, already trimmed.
    std::string ComposeName(const std::string& part, const std::string& base, const std::string& ext, int32_t pos) const;
    // Focus into the box, its text selected, the message shown; -1.
    int32_t Refuse(QLineEdit* box, const char* message);
    // The collision check of RenameFiles and ArrangeKeta: false when the file is skipped.
    static bool ClearTarget(FolderRenamer& renamer, const std::string& folder, std::string& newName, int32_t policy);
    // 0 when renamed, kNameTooLong (nothing shown) when the disk takes no name that long, else -1.
    static int32_t RenameOneFile(FolderRenamer& renamer, const std::string& folder, const std::string& name,
                                 const std::string& newName);
    static int32_t UpdateRenameRecords(const std::vector<int32_t>& FIDs, const std::vector<std::string>& names, int32_t k);
    // Which name a planned file (in folder, under name) takes when its turn comes: newName holds
    // its planned name and is set to the one it takes; false when the file is skipped.
    using TargetChoice = std::function<bool(FolderRenamer& renamer, const std::string& folder, const std::string& name,
                                            std::string& newName)>;
    // Journals the plan, renames each planned file to the name the choice gives, then updates
    // the records of those renamed: how many were. A name too long for the disk is told once,
    // the first, whatever number of files it stops.
    static int32_t RenamePlanned(const std::vector<int32_t>& planned, const std::vector<std::string>& plannedNames,
                                 const TargetChoice& target);
    // The choice that clears each planned name's target by the policy (ClearTarget).
    static TargetChoice ClearedBy(int32_t policy);
    // The new name of the i-th of the files, FID; none when the file keeps its name.
    using NamePlan = std::function<std::optional<std::string>(int32_t i, int32_t FID)>;
    // One batch command over the first n of FIDs: plans each file's name, then renames those
    // planned (RenamePlanned), the catalogue saved as soon as it ends.
    static int32_t PlanAndRename(const std::vector<int32_t>& FIDs, int32_t n, const NamePlan& plan,
                                 const TargetChoice& target);
    int32_t SelectedSet() const;

    int32_t m_n = 0;
    int64_t m_start = 0;   // the start number in ten-thousandths
    int32_t m_leastKeta = 0;
    int32_t m_keta = 0;
};

// The main window's batch rename command: the dialog over the shown and the selected files.
int32_t ShowRenameDialog(QWidget* owner, const std::vector<int32_t>& pFFIDs, int32_t pnFFID,
                         const std::vector<int32_t>& pSFIDs, int32_t pnSFID);
