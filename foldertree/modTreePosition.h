// The folder tree's position text in the catalogue's main record: the current row's RowID, the
// AID of its branch and its DID, each in decimal and followed by ":" ("12:3:45:", "0:-1:-1:").
// The text comes back from the catalogue file, so reading it takes anything.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

// The text of a row; always three numbers.
std::string MakeTreePosition(int32_t RowID, int32_t AID, int32_t DID);

// The three numbers in turn, each the text before the next ":"; a number whose ":" is missing
// stays -1, and a part that is no whole number in the 32-bit range names nothing
// (kNoTreePosition). False for an empty text.
inline constexpr int32_t kNoTreePosition = std::numeric_limits<int32_t>::min();
bool ReadTreePosition(std::string_view text, int32_t& RowID, int32_t& AID, int32_t& DID);
