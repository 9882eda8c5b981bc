// The picture search engine: the catalogued pictures that look like one or more reference
// pictures. Every reference is compared with every candidate of the chosen location through
// the picture comparator; the dialog's caption shows the progress, the message loop runs
// between comparisons, and the abort flag stops the run with the hits found so far. The
// catalogue is read, never changed.
#pragma once

#include "modPicCompare.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QWidget;

// The criteria the picture search dialog hands to the engine.
struct PicSearchCond {
    // -1 any picture; otherwise only candidates whose picture information holds this type.
    int32_t PicType = -1;
    // -1 the folders of all albums that may be searched now, -2 the files shown in the picture
    // list, 0 and up the album with this AID.
    int32_t Location = -1;
    // Also the registered folders below the location's folders (not for -2).
    int16_t SubFlg = 0;
    // Hue, saturation, value: -1 channel off, else the similarity percentage (50 to 100).
    PicTolerances HSV{-1, -1, -1};
    // Bit 0 also the reference mirrored left-right, bit 1 up-down.
    int32_t RevMode = 0;
    // The reference pictures in the caller's order, and their number.
    std::vector<int32_t> FIDs;
    int32_t nFID = 0;
    // Location -2: the files the picture list showed when the search started.
    std::vector<int32_t> ViewFIDs;
    int32_t nViewFID = 0;
    // The window whose caption carries the progress.
    QWidget* Dialog = nullptr;
};

// The number of similar pictures; FIDs holds them from index 0 in the order found (the first
// reference's hits in candidate order, then the new ones of the next reference, and so on).
// No reference is ever a hit and no picture is listed twice. A reference count of 0 returns 0
// and touches nothing; an aborted run returns what it found until then.
int32_t SearchPictures(const PicSearchCond& cond, std::vector<int32_t>& FIDs);

// The loop of references over nc candidates; the caption is prefix + "検索中(" ... .
int32_t SearchSimilar(const PicSearchCond& cond, const std::vector<int32_t>& candidates, int32_t nc,
                      std::vector<int32_t>& FIDs, const std::string& prefix);
