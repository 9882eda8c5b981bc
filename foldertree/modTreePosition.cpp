// Writes and reads the folder tree's saved position text ("RowID:AID:DID:"); reading takes any
// text, a part that is no number reads as no position.
#include "modTreePosition.h"

#include <charconv>

std::string MakeTreePosition(int32_t RowID, int32_t AID, int32_t DID)
{
    return std::to_string(RowID) + ":" + std::to_string(AID) + ":" + std::to_string(DID) + ":";
}

bool ReadTreePosition(std::string_view text, int32_t& RowID, int32_t& AID, int32_t& DID)
{
    RowID = AID = DID = -1;
    if (text.empty()) return false;
    int32_t* nums[3] = {&RowID, &AID, &DID};
    for (int32_t* n : nums) {
        const size_t colon = text.find(':');
        if (colon == std::string_view::npos) break;
        const std::string_view part = text.substr(0, colon);
        int32_t v = 0;
        const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), v);
        *n = ec == std::errc() && end == part.data() + part.size() && !part.empty() ? v : kNoTreePosition;
        text.remove_prefix(colon + 1);
    }
    return true;
}
