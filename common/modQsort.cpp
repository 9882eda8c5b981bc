#include "modQsort.h"

#include "modStdLib.h"

#include <algorithm>
#include <utility>

namespace {

int Compare(const StrPairRec& a, const StrPairRec& b)
{
    if (const int r = TextComp(a.Key1, b.Key1); r != 0) return r;
    return TextComp(a.Key2, b.Key2);
}

int Compare(const LongPairRec& a, const LongPairRec& b)
{
    if (a.Key1 != b.Key1) return a.Key1 < b.Key1 ? -1 : 1;
    if (a.Key2 != b.Key2) return a.Key2 < b.Key2 ? -1 : 1;
    return 0;
}

// The middle record is the pivot, kept at lo during the pass. The smaller part is sorted by
// recursion and the larger one by the loop, so that the stack stays shallow whatever the
// input; the parts are disjoint, so the order of sorting them does not change the result.
// Inputs that defeat the middle pivot (an ascending run followed by a descending one) would
// take quadratic time: past a depth of twice log2 of the count, a range is heap-sorted instead.
template <class Rec>
void SortRange(std::vector<Rec>& r, int64_t lo, int64_t hi, int depthLeft)
{
    while (lo < hi) {
        if (hi - lo == 1) {
            if (Compare(r[lo], r[hi]) > 0) std::swap(r[lo], r[hi]);
            return;
        }
        if (depthLeft-- <= 0) {
            const auto less = [](const Rec& a, const Rec& b) { return Compare(a, b) < 0; };
            std::make_heap(r.begin() + lo, r.begin() + hi + 1, less);
            std::sort_heap(r.begin() + lo, r.begin() + hi + 1, less);
            return;
        }
        std::swap(r[lo], r[(lo + hi) / 2]);
        int64_t i = lo + 1;
        int64_t j = hi;
        for (;;) {
            while (i <= j && Compare(r[i], r[lo]) <= 0) ++i;
            while (Compare(r[j], r[lo]) > 0) --j;
            if (j < i) break;
            std::swap(r[i], r[j]);
            ++i;
            --j;
        }
        std::swap(r[lo], r[j]);
        // Records equal to the pivot that ended just left of it are in their place already.
        --j;
        while (j > lo && Compare(r[j], r[j + 1]) == 0) --j;
        if (j - lo < hi - i) {
            if (lo < j) SortRange(r, lo, j, depthLeft);
            lo = i;
        } else {
            if (i < hi) SortRange(r, i, hi, depthLeft);
            hi = j;
        }
    }
}

template <class Rec>
void SortRecords(std::vector<Rec>& records, int32_t count)
{
    const int64_t n = std::min<int64_t>(count, static_cast<int64_t>(records.size()));
    if (n < 2) return;
    int depth = 0;
    for (int64_t m = n; m > 1; m >>= 1) depth += 2;
    SortRange(records, 0, n - 1, depth);
}

} // namespace

void QSortStrPairs(std::vector<StrPairRec>& records, int32_t count) { SortRecords(records, count); }

void QSortLongPairs(std::vector<LongPairRec>& records, int32_t count) { SortRecords(records, count); }
