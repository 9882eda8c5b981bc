// The picture list's selection and what the host reads and sets through it: selecting, the
// status texts, the lists of selected and shown files, the current file, and deleting the
// selected files. Touches the selection flags and count and the current index.
#include "ctlPicList.h"

#include "MainWindowSeams.h"
#include "modMoveDelSub.h"
#include "modSettings.h"
#include "DriveTable.h"
#include "modStdLib.h"
#include "modStrings.h"

#include <charconv>
#include <string>
#include <vector>

namespace {

// The shortest decimal form of a number (210.5, 45.12, 80).
std::string Shortest(double v)
{
    // to_chars writes no terminating zero, so the string's end is taken from the returned pointer.
    // Its output doesn't depend on the locale, so the decimal sign is a point.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

} // namespace

// ==================================================================== selection and status

bool ctlPicList::SetItemSel(int32_t Idx, bool SelFlg)
{
    // An index outside the list changes nothing and returns false, the same answer as for an item
    // that wasn't selected.
    if (Idx < 0 || Idx >= ItemCount) return false;
    ListItemRec& item = Items[static_cast<size_t>(Idx)];
    const bool old = item.SelFlg != 0;
    // The count moves only when the flag really changes, so selecting an item twice still counts
    // it once. SelCount must equal the number of set flags, because SetAllSel takes shortcuts
    // based on it.
    if (old != SelFlg) {
        item.SelFlg = SelFlg ? -1 : 0;
        SelCount += SelFlg ? 1 : -1;
    }
    return old;
}

bool ctlPicList::ToggleItemSel(int32_t Idx)
{
    if (Idx < 0 || Idx >= ItemCount) return false;
    ListItemRec& item = Items[static_cast<size_t>(Idx)];
    const bool old = item.SelFlg != 0;
    item.SelFlg = old ? 0 : -1;
    SelCount += old ? -1 : 1;
    return old;
}

void ctlPicList::SetAllSel(bool SelFlg)
{
    if (SelFlg) {
        SelCount = ItemCount;
        for (int32_t i = 0; i < ItemCount; ++i) Items[static_cast<size_t>(i)].SelFlg = -1;
        return;
    }
    if (SelCount == 0) return;
    // When the single selected item is the current one, clearing it is enough and the walk through
    // the list is saved. This relies on SelCount being exact.
    if (SelCount == 1 && CrntValid() && Items[static_cast<size_t>(CrntIdx)].SelFlg) {
        Items[static_cast<size_t>(CrntIdx)].SelFlg = 0;
    } else {
        for (int32_t i = 0; i < ItemCount; ++i) Items[static_cast<size_t>(i)].SelFlg = 0;
    }
    SelCount = 0;
}

void ctlPicList::InvertSel()
{
    // The count is rebuilt from the new flags instead of being derived from the old one.
    SelCount = 0;
    for (int32_t i = 0; i < ItemCount; ++i) {
        ListItemRec& item = Items[static_cast<size_t>(i)];
        item.SelFlg = item.SelFlg ? 0 : -1;
        if (item.SelFlg) ++SelCount;
    }
}

void ctlPicList::SendStatus()
{
    const std::string st1 = GroupedInt(ItemCount) + " 個のﾌｧｲﾙ";
    std::string st2, st3, st4;
    // Without a valid current item the other three texts stay empty, yet the signal is still sent
    // with the number of files and the selection count.
    if (CrntValid()) {
        if (SelCount > 1) {
            // The sum is kept in 64 bits because the sizes of many files together can pass the
            // 32-bit range.
            int64_t total = 0;
            const std::string* common = nullptr;
            bool same = true;
            for (int32_t i = 0; i < ItemCount; ++i) {
                const ListItemRec& item = Items[static_cast<size_t>(i)];
                if (!item.SelFlg) continue;
                total += item.FileSize;
                // The first selected item's folder is the one the others are compared with. The
                // pointer stays valid because the loop doesn't change Items. One differing folder
                // is enough to leave the folder text empty.
                if (!common) common = &item.DirPath;
                else if (*common != item.DirPath) same = false;
            }
            st2 = GroupedInt(SelCount) + " 個のﾌｧｲﾙを選択";
            st3 = GroupedInt(total) + " Byte";
            st4 = same && common ? CutBackSlash(*common) : std::string();
        } else {
            // With no more than one item selected, the texts describe the current item, even if
            // the selected one is another.
            const ListItemRec& item = Items[static_cast<size_t>(CrntIdx)];
            st2 = AnsiShorten(platform::NameForPeople(item.ItemName), 30);
            st4 = CutBackSlash(item.DirPath);
            st3 = GroupedInt(item.FileSize) + " Byte";
            if (item.PicWidth >= 0) {
                st3 += "  " + GroupedInt(item.PicWidth) + "x" + GroupedInt(item.PicHeight);
                // The limit keeps the shift within a signed 64-bit number; 24 bits give 16777216
                // colours.
                if (item.PicBits >= 0 && item.PicBits < 63) {
                    st3 += " (" + GroupedInt(int64_t(1) << item.PicBits) + ")";
                    // Hue is held in hundredths of a degree and may be negative, so a full turn is
                    // added: -1500 is shown as 345.
                    const double hue = item.HueVal >= 0 ? item.HueVal / 100.0 : (item.HueVal + 36000) / 100.0;
                    st3 += "  H:" + Shortest(hue) + " S:" + Shortest(item.SatVal / 100.0) + " V:" +
                           Shortest(item.BrightVal / 100.0);
                }
            }
        }
    }
    emit Status(st1, st2, st3, st4, SelCount);
}

int32_t ctlPicList::SelList(std::vector<int32_t>& FIDs)
{
    FIDs.clear();
    for (int32_t i = 0; i < ItemCount; ++i)
        if (Items[static_cast<size_t>(i)].SelFlg) FIDs.push_back(Items[static_cast<size_t>(i)].FID);
    return static_cast<int32_t>(FIDs.size());
}

int32_t ctlPicList::SelNameList(std::vector<std::string>& fnms)
{
    fnms.clear();
    for (int32_t i = 0; i < ItemCount; ++i) {
        const ListItemRec& item = Items[static_cast<size_t>(i)];
        // Folder and name are joined with nothing between them, so DirPath must already end in its
        // separator.
        if (item.SelFlg) fnms.push_back(item.DirPath + item.ItemName);
    }
    return static_cast<int32_t>(fnms.size());
}

int32_t ctlPicList::ViewList(std::vector<int32_t>& FIDs)
{
    FIDs.clear();
    for (int32_t i = 0; i < ItemCount; ++i) FIDs.push_back(Items[static_cast<size_t>(i)].FID);
    return ItemCount;
}

bool ctlPicList::Sel(int32_t FID) const
{
    const int32_t i = FindItem(FID);
    return i >= 0 && Items[static_cast<size_t>(i)].SelFlg != 0;
}

void ctlPicList::SetSel(int32_t FID, bool vNewValue)
{
    const int32_t i = FindItem(FID);
    // This changes the flag and the count alone; it neither repaints nor sends the status. An
    // unknown FID is ignored.
    if (i >= 0) SetItemSel(i, vNewValue);
}

int32_t ctlPicList::CrntFID() const { return CrntValid() ? Items[static_cast<size_t>(CrntIdx)].FID : -1; }

void ctlPicList::SetCrntFID(int32_t FID)
{
    const int32_t i = FindItem(FID);
    // Setting the item that is already current does nothing. A Click handler that sets the same
    // item again therefore ends here instead of looping, since CrntIdx is changed before the
    // signal goes out.
    if (i < 0 || i == CrntIdx) return;
    CrntIdx = i;
    ListReView(true);
    emit Click(FID);
}

int32_t ctlPicList::CrntSelFID(int32_t FID)
{
    // The selection is cleared before the lookup, so an unknown FID still leaves nothing selected,
    // and the list is shown again before -1 is returned.
    SetAllSel(false);
    const int32_t i = FindItem(FID);
    if (i < 0) {
        ListView();
        return -1;
    }
    CrntIdx = i;
    SetItemSel(i, true);
    ListView();
    // Unlike SetCrntFID, this sends Click even when the item was already current.
    emit Click(FID);
    return 0;
}

void ctlPicList::FileNameChange() { editing_->FileNameChange(*this); }

void ctlPicList::AllSelect(bool vNewValue)
{
    SetAllSel(vNewValue);
    ListReView(true);
}

void ctlPicList::ReverceSelect()
{
    InvertSel();
    ListReView(true);
}

void ctlPicList::DeleteSelect(int32_t Shift) { SelDelete(Shift); }

int32_t ctlPicList::DeleteSelFiles(int32_t Shift)
{
    std::vector<std::string> paths;
    // The paths are copied out first, so the deletion doesn't depend on the items staying in place
    // while it runs.
    const int32_t n = SelNameList(paths);
    if (n == 0) return 0;
    bool forGood = Settings.DelMode == 1;
    // The lowest bit of Shift reverses the setting: with DelMode 1 it sends the files to the
    // trash, and with another mode it deletes them for good.
    if (Shift & 1) forGood = !forGood;
    return forGood ? DeletePathsAsk(paths, n) : TrashPathsAsk(paths, n);
}

void ctlPicList::SelDelete(int32_t Shift)
{
    try {
        MainWindowStatus().SetMousePointer(vbHourglass);
        // The list is shown again only when the deletion reports a result above zero.
        if (DeleteSelFiles(Shift) > 0) ListView();
        MainWindowStatus().SetMousePointer(vbDefault);
    } catch (...) {
    }
}

void ctlPicList::DeleteList(const std::vector<int32_t>& FIDs, int32_t nFID, int16_t TrashFlg)
{
    // The slice taken next needs n to lie between 0 and the size of FIDs, so the caller's count
    // and the real size both go into it.
    const int32_t n = Counted(nFID, FIDs.size());
    const std::vector<int32_t> list(FIDs.begin(), FIDs.begin() + n);
    // The items are released before the signal, so its receivers run after the list has dealt with
    // these files. Both steps use the same copied list, whatever happens to the caller's vector.
    ReleaseItems(list, true);
    emit KillFiles(list, n, TrashFlg);
}
