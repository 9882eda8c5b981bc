#include "modQsort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>
#include <vector>

namespace {

auto Tuple(const LongPairRec& r) { return std::make_tuple(r.Key1, r.Key2, r.Value); }

std::vector<LongPairRec> RandomLongPairs(size_t n, uint32_t seed, int32_t keyRange)
{
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int32_t> key(-keyRange, keyRange);
    std::vector<LongPairRec> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = {key(gen), key(gen), static_cast<int32_t>(i)};
    return v;
}

} // namespace

TEST(QSortLongPairs, RandomRecordsComeOutInKeyOrderWithTheirValues)
{
    // A narrow key range makes many equal first keys, so the second key has work to do.
    for (const int32_t range : {5, 1000, 2000000000}) {
        std::vector<LongPairRec> recs = RandomLongPairs(10000, 7u + range, range);
        std::vector<LongPairRec> want = recs;
        std::sort(want.begin(), want.end(), [](const auto& a, const auto& b) {
            return std::tie(a.Key1, a.Key2) < std::tie(b.Key1, b.Key2);
        });
        QSortLongPairs(recs, static_cast<int32_t>(recs.size()));
        for (size_t i = 0; i < recs.size(); ++i) {
            ASSERT_EQ(recs[i].Key1, want[i].Key1) << i;
            ASSERT_EQ(recs[i].Key2, want[i].Key2) << i;
        }
        // Every record is still there with its own value (the sort is not stable, so compare
        // the full records as sets).
        auto full = [](auto& v) {
            std::sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return Tuple(a) < Tuple(b); });
        };
        full(recs);
        full(want);
        for (size_t i = 0; i < recs.size(); ++i) ASSERT_EQ(Tuple(recs[i]), Tuple(want[i])) << i;
    }
}

TEST(QSortLongPairs, NegativeKeysComeFirst)
{
    std::vector<LongPairRec> recs = {{5, 0, 1}, {-1, 0, 2}, {0, 0, 3}, {INT32_MIN, 0, 4}, {INT32_MAX, -7, 5}};
    QSortLongPairs(recs, 5);
    const int32_t want[] = {4, 2, 3, 1, 5};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(recs[i].Value, want[i]) << i;
}

TEST(QSortLongPairs, CountLimitsTheSort)
{
    const std::vector<LongPairRec> orig = {{3, 0, 0}, {2, 0, 1}, {1, 0, 2}, {0, 0, 3}};
    struct Case { int32_t count; std::vector<int32_t> values; };
    const Case cases[] = {
        {-1, {0, 1, 2, 3}},
        {0, {0, 1, 2, 3}},
        {1, {0, 1, 2, 3}},
        {2, {1, 0, 2, 3}},
        {3, {2, 1, 0, 3}}, // the record beyond the count stays where it was
        {4, {3, 2, 1, 0}},
        {99, {3, 2, 1, 0}}, // a count beyond the array sorts what is there
    };
    for (const Case& c : cases) {
        std::vector<LongPairRec> recs = orig;
        QSortLongPairs(recs, c.count);
        for (size_t i = 0; i < recs.size(); ++i) EXPECT_EQ(recs[i].Value, c.values[i]) << c.count << " at " << i;
    }
}

TEST(QSortLongPairs, EqualKeysAndSortedInputsEnd)
{
    // All equal, already sorted, reversed and organ-pipe inputs of some size: the sort ends with
    // every key in place; the organ pipe, which defeats the middle pivot, still takes moments.
    const size_t n = 200000;
    std::vector<std::vector<LongPairRec>> inputs(4, std::vector<LongPairRec>(n));
    for (size_t i = 0; i < n; ++i) {
        const int32_t k = static_cast<int32_t>(i);
        inputs[0][i] = {7, 7, k};
        inputs[1][i] = {k, 0, k};
        inputs[2][i] = {static_cast<int32_t>(n) - k, 0, k};
        inputs[3][i] = {std::min<int32_t>(k, static_cast<int32_t>(n) - k), 0, k};
    }
    for (auto& recs : inputs) {
        QSortLongPairs(recs, static_cast<int32_t>(n));
        EXPECT_TRUE(std::is_sorted(recs.begin(), recs.end(), [](const auto& a, const auto& b) {
            return std::tie(a.Key1, a.Key2) < std::tie(b.Key1, b.Key2);
        }));
    }
}

TEST(QSortStrPairs, CaseWidthAndKanaAreOneKeyAndTheSecondKeyDecides)
{
    std::vector<StrPairRec> recs = {
        {"abc", "3", 0, 0}, {"ABC", "1", 1, 0}, {"ａｂｃ", "2", 2, 0},
        {"カナ", "b", 3, 0}, {"かな", "a", 4, 0}, {"ｶﾅ", "c", 5, 0},
        {"abd", "0", 6, 0},
    };
    QSortStrPairs(recs, static_cast<int32_t>(recs.size()));
    std::vector<int32_t> order;
    for (const auto& r : recs) order.push_back(r.Index);
    EXPECT_EQ(order, (std::vector<int32_t>{1, 2, 0, 6, 4, 3, 5}));
}

TEST(QSortStrPairs, RecordsBeyondTheCountAndTheCallersDataStay)
{
    std::vector<StrPairRec> recs = {{"c", "", 1, 11}, {"b", "", 2, 12}, {"a", "", 3, 13}, {"0", "", 4, 14}};
    QSortStrPairs(recs, 3);
    const std::pair<const char*, int32_t> want[] = {{"a", 3}, {"b", 2}, {"c", 1}, {"0", 4}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(recs[i].Key1, want[i].first) << i;
        EXPECT_EQ(recs[i].Index, want[i].second) << i;
        EXPECT_EQ(recs[i].Reserved, want[i].second + 10) << i;
    }
}
