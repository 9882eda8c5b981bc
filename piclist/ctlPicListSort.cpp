// The order of the picture list: the sort keys by text and by number, the groups of equal keys
// the sort marks show, and the members that set the key, the order and sorting itself. Reorders
// the items (the current item stays current) and shows them again.
#include "ctlPicList.h"

#include "ctlPicListInternal.h"
#include "LibraryBinding.h"
#include "Sort.h"
#include "modStdLib.h"
#include "modStrings.h"

#include <cmath>
#include <string>
#include <vector>

// ==================================================================== sorting

void ctlPicList::SortItems()
{
    try {
        if (!SortedFlg || ItemCount < 2) return;
        if (SortKeyNo == 0 || SortKeyNo == 1 || SortKeyNo == 3 || SortKeyNo == 4) SortItemsByText();
        else SortItemsByNumber();
    } catch (...) {
    }
}

void ctlPicList::PlaceSorted(const std::vector<int32_t>& order)
{
    bool same = true;
    for (int32_t i = 0; i < ItemCount && same; ++i) same = order[static_cast<size_t>(i)] == i;
    if (same) {
        // Already in order: every item stays where it is.
        ReindexItems();
        return;
    }
    const int32_t f = CrntValid() ? Items[static_cast<size_t>(CrntIdx)].FID : -1;
    std::vector<ListItemRec> sorted;
    sorted.reserve(Items.size());
    for (int32_t i = 0; i < ItemCount; ++i) {
        sorted.push_back(std::move(Items[static_cast<size_t>(order[static_cast<size_t>(i)])]));
        if (sorted.back().FID == f) CrntIdx = i;
    }
    Items = std::move(sorted);
    ReindexItems();
}

void ctlPicList::SortItemsByText()
{
    const auto n = static_cast<size_t>(ItemCount);
    std::vector<std::string> K(n), G(n);
    std::vector<const char*> texts(n);
    std::vector<int32_t> idx(n);
    for (size_t i = 0; i < n; ++i) {
        const ListItemRec& item = Items[i];
        switch (SortKeyNo) {
        // Names and folders by the characters people read of them (PeopleOrderText).
        case 0:
            G[i] = UCaseAscii(PeopleOrderText(item.ItemName));
            K[i] = G[i] + '\t' + UCaseAscii(PeopleOrderText(item.DirPath));
            break;
        case 1:
            G[i] = UCaseAscii(PeopleOrderText(item.DirPath));
            K[i] = G[i] + UCaseAscii(PeopleOrderText(item.ItemName));
            break;
        case 3:
            G[i] = K[i] = item.DateText;
            break;
        default:
            G[i] = K[i] = item.DateText2;
            break;
        }
        texts[i] = K[i].c_str();
        idx[i] = static_cast<int32_t>(i);
    }
    KAVREL(QuickSortText)(texts.data(), ItemCount, idx.data(), ItemCount, SortOrderNo != 0 ? 1 : 0);
    PlaceSorted(idx);
    Items[0].GroupIdx = 0;
    for (size_t i = 1; i < n; ++i)
        Items[i].GroupIdx = G[static_cast<size_t>(idx[i])] != G[static_cast<size_t>(idx[i - 1])] ? static_cast<int32_t>(i)
                                                                                                   : Items[i - 1].GroupIdx;
}

bool NumberSortKeys(const ListItemRec& item, int32_t key, int32_t& Key1, int32_t& Key2)
{
    Key1 = Key2 = 0;
    switch (key) {
    case 2: Key1 = item.FileSize; return true;
    case 5: Key1 = item.PicBits; return true;
    case 6:
        // The hue's distance from red weighed by the saturation: a saturated red 0, a grey 18000.
        Key1 = Near(18000.0 - (18000.0 - std::abs(static_cast<double>(item.HueVal))) * item.SatVal / 10000.0);
        Key2 = 10000 - item.BrightVal;
        return true;
    case 7:
        Key1 = 10000 - item.SatVal;
        Key2 = 10000 - item.BrightVal;
        return true;
    case 8:
        Key1 = 10000 - item.BrightVal;
        Key2 = 10000 - item.SatVal;
        return true;
    case 9: Key1 = item.PicType; return true;
    case 10: Key1 = item.PicWidth; return true;
    case 11: Key1 = item.PicHeight; return true;
    default: return false;
    }
}

void ctlPicList::SortItemsByNumber()
{
    const auto n = static_cast<size_t>(ItemCount);
    std::vector<SortIdxRec> recs(n);
    bool known = false;
    for (size_t i = 0; i < n; ++i) {
        int32_t k1 = 0, k2 = 0;
        known = NumberSortKeys(Items[i], SortKeyNo, k1, k2);
        recs[i] = SortIdxRec{k1, k2, static_cast<int32_t>(i), 0};
    }
    // Another key forms no keys: the order of adding stays, as one group.
    if (known) KAVREL(QuickSortList)(recs.data(), ItemCount, SortOrderNo != 0 ? 1 : 0);
    std::vector<int32_t> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = recs[i].Index;
    PlaceSorted(order);
    Items[0].GroupIdx = 0;
    for (size_t i = 1; i < n; ++i)
        Items[i].GroupIdx = recs[i].Key1 != recs[i - 1].Key1 ? static_cast<int32_t>(i) : Items[i - 1].GroupIdx;
}

void ctlPicList::SortRefresh()
{
    SortItems();
    ListView();
}

void ctlPicList::SetSortKey(int32_t vNewValue)
{
    SortKeyNo = vNewValue;
    SortItems();
    ListView();
}

void ctlPicList::SetSortOrder(int32_t vNewValue)
{
    SortOrderNo = vNewValue;
    if (!SortedFlg) return;
    SortItems();
    ListView();
}

void ctlPicList::SetSorted(bool vNewValue)
{
    SortedFlg = vNewValue;
    if (!vNewValue) return;
    SortItems();
    ListView();
}
