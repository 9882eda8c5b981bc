/*
 * Exercises two sorts that share a direction argument, 0 for ascending and 1 for descending.
 * QuickSortList moves whole records by Key1 and then Key2, while QuickSortText leaves the strings
 * where they are and permutes an array of positions into them. The tests pin the return values as
 * well as the order: the count on success, 0 when there is nothing to do, and -1 when the position
 * array does not fit the strings.
 */
#include "Sort.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(QuickSortList, OrdersByKey1ThenKey2BothWays)
{
    // Key1 ties at 2, so Key2 has to put {2, 3} before {2, 5}. The third field numbers the records
    // in their starting order.
    std::vector<SortIdxRec> r = {{2, 5, 0, 0}, {1, 9, 1, 0}, {2, 3, 2, 0}, {-1, 0, 3, 0}, {0, 0, 4, 0}};
    EXPECT_EQ(QuickSortList(r.data(), 5, 0), 5);
    const int asc[][2] = {{-1, 0}, {0, 0}, {1, 9}, {2, 3}, {2, 5}};
    for (int i = 0; i < 5; ++i) EXPECT_EQ((std::pair{r[i].Key1, r[i].Key2}), (std::pair{asc[i][0], asc[i][1]})) << i;
    // This pass starts from the ascending result, so its input is exactly reversed.
    EXPECT_EQ(QuickSortList(r.data(), 5, 1), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ((std::pair{r[i].Key1, r[i].Key2}), (std::pair{asc[4 - i][0], asc[4 - i][1]})) << i;
    // Index travels with its record.
    EXPECT_EQ(r[0].Index, 0);
}

TEST(QuickSortList, CountZeroAndOneChangeNothing)
{
    SortIdxRec one{7, 8, 9, 10};
    EXPECT_EQ(QuickSortList(&one, 0, 0), 0);
    EXPECT_EQ(QuickSortList(&one, -3, 0), 0);
    EXPECT_EQ(QuickSortList(&one, 1, 0), 1);
    EXPECT_EQ(one.Key1, 7);
    EXPECT_EQ(one.Reserved, 10);
}

TEST(QuickSortText, OrdersByUtf16CodeUnits)
{
    struct Case { std::vector<std::string> strs; int dir; std::vector<int> want; };
    const Case cases[] = {
        {{"b", "B", "a"}, 0, {1, 2, 0}},          // upper case before lower case
        {{"ab", "a"}, 0, {1, 0}},                 // a string that ends first is smaller
        {{"b", "B", "a"}, 1, {0, 2, 1}},
        // U+FF5E (a single unit 0xFF5E) sorts after U+20BB7 (surrogates 0xD842 0xDFB7).
        {{"\xEF\xBD\x9E", "\xF0\xA0\xAE\xB7", "z"}, 0, {2, 1, 0}},
        {{"写真", "写", "Ａ"}, 0, {1, 0, 2}},
    };
    for (const auto& c : cases) {
        std::vector<const char*> p;
        for (const auto& s : c.strs) p.push_back(s.c_str());
        std::vector<int32_t> idx(c.strs.size());
        // Positions start as 0, 1, 2 and the sort rearranges them. For "b", "B", "a" the units are
        // 0x62, 0x42 and 0x61, which gives 1, 2, 0.
        for (size_t i = 0; i < idx.size(); ++i) idx[i] = static_cast<int32_t>(i);
        EXPECT_EQ(QuickSortText(p.data(), static_cast<int32_t>(p.size()), idx.data(), static_cast<int32_t>(idx.size()), c.dir),
                  static_cast<int32_t>(idx.size()));
        EXPECT_EQ(std::vector<int>(idx.begin(), idx.end()), c.want) << c.strs[0];
    }
}

TEST(QuickSortText, CountOneExaminesNothingAndBadArraysFail)
{
    int32_t idx[2] = {0, 1};
    // One position returns 0 here, unlike QuickSortList, which returns 1. With two positions the
    // strings are needed, and position 0 is already outside an empty list.
    EXPECT_EQ(QuickSortText(nullptr, 0, idx, 1, 0), 0);
    EXPECT_EQ(QuickSortText(nullptr, 0, idx, 2, 0), -1);
    const char* s[] = {"a", "b"};
    int32_t bad[2] = {0, 5};
    EXPECT_EQ(QuickSortText(s, 2, bad, 2, 0), -1);
    EXPECT_EQ(bad[1], 5);
}

// Input already in order comes back as it is; input that is nearly in order (one pair out of
// place, or equal keys side by side) is sorted whole, equal keys kept together.
TEST(QuickSortText, InputInOrderOrNearlySo)
{
    struct Case { std::vector<std::string> strs; std::vector<int> start; int dir; std::vector<std::string> want; };
    const Case cases[] = {
        {{"a", "b", "c", "d"}, {0, 1, 2, 3}, 0, {"a", "b", "c", "d"}},
        {{"a", "b", "c", "d"}, {3, 2, 1, 0}, 1, {"d", "c", "b", "a"}},
        {{"a", "b", "c", "d"}, {0, 2, 1, 3}, 0, {"a", "b", "c", "d"}},
        {{"a", "b", "c", "d"}, {0, 1, 2, 3}, 1, {"d", "c", "b", "a"}},
        {{"a", "b", "b", "c"}, {0, 1, 2, 3}, 0, {"a", "b", "b", "c"}},
        {{"c", "b", "b", "a"}, {0, 1, 2, 3}, 1, {"c", "b", "b", "a"}},
        {{"x", "\xF0\xA0\xAE\xB7", "\xEF\xBD\x9E"}, {0, 1, 2}, 0, {"x", "\xF0\xA0\xAE\xB7", "\xEF\xBD\x9E"}},
        {{"x", "\xEF\xBD\x9E", "\xF0\xA0\xAE\xB7"}, {0, 1, 2}, 0, {"x", "\xF0\xA0\xAE\xB7", "\xEF\xBD\x9E"}},
    };
    for (const auto& c : cases) {
        std::vector<const char*> p;
        for (const auto& s : c.strs) p.push_back(s.c_str());
        std::vector<int32_t> idx(c.start.begin(), c.start.end());
        ASSERT_EQ(QuickSortText(p.data(), static_cast<int32_t>(p.size()), idx.data(), static_cast<int32_t>(idx.size()), c.dir),
                  static_cast<int32_t>(idx.size()));
        std::vector<std::string> got;
        // Comparing strings instead of positions leaves the order of equal keys open.
        for (int32_t i : idx) got.push_back(c.strs[static_cast<size_t>(i)]);
        EXPECT_EQ(got, c.want) << c.strs[0] << " " << c.dir;
        // Input already in the wanted order must also keep its positions, so the two equal "b"
        // strings at 1 and 2 may not trade places.
        if (c.start == std::vector<int>{0, 1, 2, 3} && c.want == c.strs) {
            EXPECT_EQ(idx, (std::vector<int32_t>{0, 1, 2, 3}));
        }
    }
}
