// The four file sets the batch dialogs work on, built from the picture list's shown and selected
// file IDs: only files present on the disk, and of them the pictures (stored picture
// information) apart. Set numbers: 0 shown files, 1 selected files, 2 shown pictures, 3
// selected pictures. The batch dialogs (rename, conversion, HTML album) open over them alike.
#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>
#include <vector>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QWidget;

struct BatchFileSets {
    std::vector<int32_t> selFiles, selPics, shownFiles, shownPics;

    void Build(const std::vector<int32_t>& pFFIDs, int32_t pnFFID, const std::vector<int32_t>& pSFIDs, int32_t pnSFID);
    // The set of its number; an unknown number gives the shown pictures.
    const std::vector<int32_t>& Of(int32_t set) const;
};

// A batch dialog over the four sets of the shown and selected files' IDs.
class BatchFileDialog : public QDialog {
public:
    using QDialog::QDialog;

    // Prepares the dialog and shows it modally: the dialog's result (0 when a run ended, -1 when
    // it was closed without one, as each dialog says).
    int32_t View(const std::vector<int32_t>& pFFIDs, int32_t pnFFID, const std::vector<int32_t>& pSFIDs, int32_t pnSFID);
    // View's steps before the dialog is shown: the result -1, the sets built, the form loaded
    // (its options from the settings); for tests.
    void Prepare(const std::vector<int32_t>& pFFIDs, int32_t pnFFID, const std::vector<int32_t>& pSFIDs, int32_t pnSFID);
    int32_t Result() const { return m_result; }

    // What every batch dialog has: the file set's row and the two command buttons.
    QLabel* lblSrcFile = nullptr;
    QComboBox* cboSrcFile = nullptr;
    QLabel* lblSrcFileNum = nullptr;
    QPushButton* cmdExit = nullptr;   // runs the tool; the default button
    QPushButton* cmdCancel = nullptr;

protected:
    virtual void Form_Load() = 0;

    // The file set's row, the first of each dialog: "対象ファイル(&S)：", the box of the sets and
    // the count of the chosen set's files, made on the parent.
    QHBoxLayout* SourceRow(QWidget* parent);
    // The command buttons: the run button with its caption and キャンセル.
    void MakeCommandButtons(const QString& run);
    // Lays the dialog out: the body (every control but the command buttons) scrolls where the
    // screen is too small for the dialog; the command buttons stand in a row below it, outside
    // the scrolled part and so always in view; the run button is disabled with the body.
    void LayOutBatchDialog(QWidget* body);

    BatchFileSets m_sets;
    int32_t m_result = -1;
};
