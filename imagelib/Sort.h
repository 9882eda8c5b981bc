// List and text sorts for the catalogue's index arrays.
#pragma once
#include "KavrelApi.h"

// 16-byte index record: the sort reads Key1 then Key2 and moves whole records.
struct SortIdxRec {
    int32_t Key1;
    int32_t Key2;
    int32_t Index;
    int32_t Reserved;
};
static_assert(sizeof(SortIdxRec) == 16, "SortIdxRec is 16 bytes");

// Sorts `count` records in place; direction 0 ascending, anything else descending.
// Returns the count, 0 when the count is 0 or below.
KAVREL_API int32_t QuickSortList(SortIdxRec* recs, int32_t count, int32_t direction);

// Sorts `count` indexes into `strings` (nStrings zero-terminated UTF-8 texts) so that the
// texts they select are in UTF-16 code-unit order. Returns the count; 0 when the count is 1
// or below (nothing examined); -1 when the string array is missing or an index is outside it.
KAVREL_API int32_t QuickSortText(const char* const* strings, int32_t nStrings, int32_t* indexes, int32_t count,
                                 int32_t direction);
