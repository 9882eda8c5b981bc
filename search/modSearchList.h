// The candidates of the file and picture searches: the registered files of a search location
// (every album that may be searched now, or one album), with or without the registered folders
// below the location's folders. Only files the catalogue has a record of are candidates; the
// tables are read, never changed.
#pragma once

#include <cstdint>
#include <vector>

// The location's folders: for a negative location the distinct folders of every album that may
// be searched now, else those of the album with this AID when it may be searched now (none
// otherwise); with SubFlg non-zero each of them followed, in turn, by every registered folder
// below it. A folder may occur more than once. DIDs holds the entries from index 0 (room for
// more may follow); the number of entries.
int32_t ListSearchDID(std::vector<int32_t>& DIDs, int32_t location, int16_t SubFlg);

// The registered files of those folders, each once, in ascending folder ID and within a folder
// in file table order. FIDs holds them from index 0 (room for more may follow); the number of FIDs. 0
// when the location has no folders, FIDs then left as it was.
int32_t ListSearchFID(std::vector<int32_t>& FIDs, int32_t location, int16_t SubFlg);

// ListSearchFID with, beside each FID, the file table slot that held it (same count), so that a
// caller walking the candidates at once need not look each record up again.
int32_t ListSearchFIDSlots(std::vector<int32_t>& FIDs, std::vector<int32_t>& positions, int32_t location, int16_t SubFlg);
