// The four file sets the batch dialogs work on, built from the picture list's shown and selected
// file IDs: only files present on the disk, and of them the pictures (stored picture
// information) apart. Set numbers: 0 shown files, 1 selected files, 2 shown pictures, 3
// selected pictures.
#pragma once

#include <cstdint>
#include <vector>

struct BatchFileSets {
    std::vector<int32_t> selFiles, selPics, shownFiles, shownPics;

    void Build(const std::vector<int32_t>& pFFIDs, int32_t pnFFID, const std::vector<int32_t>& pSFIDs, int32_t pnSFID);
    // The set of its number; an unknown number gives the shown pictures.
    const std::vector<int32_t>& Of(int32_t set) const;
};
