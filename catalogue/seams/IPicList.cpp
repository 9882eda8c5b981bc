/*
 * Keeps the picture-list pointer, null until set and not owned, and implements the recorder's
 * list-copying methods.
 */
#include "IPicList.h"

#include <algorithm>

namespace {
IPicList* g_picList = nullptr;
}

void SetPicList(IPicList* list) { g_picList = list; }
IPicList* PicList() { return g_picList; }

void RecordingPicList::DeleteList(const std::vector<int32_t>& FIDs, int32_t nFID, int16_t TrashFlg)
{
    // A count past the array's end names only the FIDs the array holds.
    const size_t n = static_cast<size_t>(std::clamp<int64_t>(nFID, 0, static_cast<int64_t>(FIDs.size())));
    // With three FIDs, nFID 5 records all three and nFID -2 clamps to 0 and records none.
    calls_.push_back({"DeleteList", std::vector<int32_t>(FIDs.begin(), FIDs.begin() + static_cast<std::ptrdiff_t>(n)), TrashFlg});
}

std::vector<std::string> RecordingPicList::Names() const
{
    std::vector<std::string> names;
    for (const auto& c : calls_) names.push_back(c.name);
    return names;
}
