#include "Sort.h"

#include <algorithm>
#include <cstring>

namespace {

// Code point at p (lenient: a byte that starts no valid sequence stands for itself).
uint32_t DecodeAt(const unsigned char* p, int* len)
{
    const unsigned c = p[0];
    auto cont = [&](int i) { return (p[i] & 0xC0) == 0x80; };
    if (c >= 0xC2 && c <= 0xDF && cont(1)) { *len = 2; return ((c & 0x1F) << 6) | (p[1] & 0x3F); }
    if (c >= 0xE0 && c <= 0xEF && cont(1) && cont(2)) {
        *len = 3;
        return ((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
    }
    if (c >= 0xF0 && c <= 0xF4 && cont(1) && cont(2) && cont(3)) {
        *len = 4;
        return ((c & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
    }
    *len = 1;
    return c;
}

// A key whose order is the UTF-16 code-unit order: surrogate pairs (supplementary planes)
// sort below U+E000..U+FFFF.
uint32_t Utf16Rank(uint32_t cp)
{
    if (cp >= 0xE000 && cp <= 0xFFFF) return 0x110000 + cp;
    if (cp >= 0x10000) return 0xD800 + (cp - 0x10000);
    return cp;
}

int CompareUtf16(const char* a, const char* b)
{
    auto pa = reinterpret_cast<const unsigned char*>(a);
    auto pb = reinterpret_cast<const unsigned char*>(b);
    while (*pa && *pa == *pb) { ++pa; ++pb; }
    if (*pa == *pb) return 0;
    if (!*pa) return -1;
    if (!*pb) return 1;
    // Back up to the start of the characters that differ.
    while (pa > reinterpret_cast<const unsigned char*>(a) && (pa[0] & 0xC0) == 0x80) { --pa; --pb; }
    int la, lb;
    const uint32_t ra = Utf16Rank(DecodeAt(pa, &la)), rb = Utf16Rank(DecodeAt(pb, &lb));
    if (ra != rb) return ra < rb ? -1 : 1;
    return std::strcmp(reinterpret_cast<const char*>(pa), reinterpret_cast<const char*>(pb)) < 0 ? -1 : 1;
}

} // namespace

KAVREL_API int32_t QuickSortList(SortIdxRec* recs, int32_t count, int32_t direction)
{
    if (count <= 0 || !recs) return 0;
    auto less = [](const SortIdxRec& x, const SortIdxRec& y) {
        return x.Key1 != y.Key1 ? x.Key1 < y.Key1 : x.Key2 < y.Key2;
    };
    if (direction == 0) std::sort(recs, recs + count, less);
    else std::sort(recs, recs + count, [&](const SortIdxRec& x, const SortIdxRec& y) { return less(y, x); });
    return count;
}

KAVREL_API int32_t QuickSortText(const char* const* strings, int32_t nStrings, int32_t* indexes, int32_t count,
                                 int32_t direction)
{
    if (count <= 1) return 0;
    if (!strings || !indexes || nStrings <= 0) return -1;
    for (int32_t i = 0; i < count; ++i)
        if (indexes[i] < 0 || indexes[i] >= nStrings || !strings[indexes[i]]) return -1;
    auto cmp = [&](int32_t x, int32_t y) { return CompareUtf16(strings[x], strings[y]); };
    // Lists often come in order already (a sorted listing, a list sorted before): keys that
    // strictly rise (or fall) in the direction asked have one sorted order, the one they have.
    bool inOrder = true;
    for (int32_t i = 1; i < count && inOrder; ++i) {
        const int c = cmp(indexes[i - 1], indexes[i]);
        inOrder = direction == 0 ? c < 0 : c > 0;
    }
    if (inOrder) return count;
    if (direction == 0) std::sort(indexes, indexes + count, [&](int32_t x, int32_t y) { return cmp(x, y) < 0; });
    else std::sort(indexes, indexes + count, [&](int32_t x, int32_t y) { return cmp(y, x) < 0; });
    return count;
}
