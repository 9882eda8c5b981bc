// In-place quicksorts of small records that carry a second key and a value of the caller's:
// text pairs in the order people read them, number pairs numerically. Not stable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Ordered by Key1, then Key2, each in people's text order (case, width and kana type ignored).
// Index and Reserved belong to the caller and travel with their record.
struct StrPairRec {
    std::string Key1;
    std::string Key2;
    int32_t Index = 0;
    int32_t Reserved = 0;
};

// Ordered by Key1, then Key2, numerically; Value travels with its record.
struct LongPairRec {
    int32_t Key1 = 0;
    int32_t Key2 = 0;
    int32_t Value = 0;
};

// Sorts records 0 to count-1 ascending; records from count on are never touched. A count below
// 2 does nothing; a count beyond the array sorts the whole array.
void QSortStrPairs(std::vector<StrPairRec>& records, int32_t count);
void QSortLongPairs(std::vector<LongPairRec>& records, int32_t count);
