// The four file sets the batch dialogs work on, built from the picture list's shown and selected
// file IDs: only files present on the disk, and of them the pictures (stored picture
// information) apart. Set numbers: 0 shown files, 1 selected files, 2 shown pictures, 3
// selected pictures. The batch dialogs (rename, conversion, HTML album) open over them alike.
#pragma once

#include <QDialog>

#include <cstdint>
#include <vector>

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

protected:
    virtual void Form_Load() = 0;

    BatchFileSets m_sets;
    int32_t m_result = -1;
};
