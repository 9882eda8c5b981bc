#include "modKeyWordCtrl.h"

#include "CatalogueState.h"
#include "LibraryBinding.h"
#include "modStrings.h"

#include "Sort.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace {

// Slots 0 to count - 1 are the table; a count beyond the array (a damaged table) is read as the array.
template <class T>
int32_t SlotCount(const Table<T>& t)
{
    return std::clamp<int32_t>(t.Count, 0, static_cast<int32_t>(std::min<size_t>(t.Recs.Size(), INT32_MAX)));
}

template <class T>
T& Slot(Table<T>& t, int32_t i)
{
    return t.Recs[static_cast<size_t>(i)];
}

// The slot of the entry bearing the ID. A free slot bears a negative ID, so a negative ID is
// never registered: it would otherwise find the first free slot and rename or move it.
template <class T>
int32_t IndexOf(const Table<T>& t, int32_t ID)
{
    if (ID < 0) return -1;
    const int32_t n = SlotCount(t);
    for (int32_t i = 0; i < n; ++i)
        if (t.Recs[static_cast<size_t>(i)].ID == ID) return i;
    return -1;
}

template <class T>
int32_t IndexOfName(const Table<T>& t, const std::string& trimmed)
{
    const int32_t n = SlotCount(t);
    for (int32_t i = 0; i < n; ++i) {
        const T& r = t.Recs[static_cast<size_t>(i)];
        if (r.ID >= 0 && r.Name == trimmed) return i;
    }
    return -1;
}

// A used keyword of the class; a negative class takes every class.
bool InClass(const KeyWordRec& r, int32_t BunruiID) { return r.ID >= 0 && (BunruiID < 0 || r.BunruiID == BunruiID); }

void InitRec(BunruiRec& rec) { InitBunruiRec(rec); }
void InitRec(KeyWordRec& rec) { InitKeyWordRec(rec); }

// The entry of that name, or a new one in the first free slot (else one slot more at the end)
// with the next ID; `fill` gives the new record what else it carries.
template <class T, class Fill>
int32_t AddEntry(Table<T>& t, std::string_view name, Fill fill)
{
    const std::string trimmed = TrimSpaces(name);
    const int32_t n = SlotCount(t);
    int32_t freeSlot = -1, highest = -1;
    for (int32_t i = 0; i < n; ++i) {
        const T& r = Slot(t, i);
        if (r.ID < 0) {
            if (freeSlot < 0) freeSlot = i;
        } else if (r.Name == trimmed) {
            return r.ID;
        } else {
            highest = std::max(highest, r.ID);
        }
    }
    if (highest == INT32_MAX) return -1;
    if (freeSlot < 0) {
        // One spare element stays beyond the count, as every table of the record keeps it.
        t.Recs.Sized = true;
        if (t.Recs.Size() < static_cast<size_t>(n) + 2) t.Recs.Items.resize(static_cast<size_t>(n) + 2);
        t.Count = n + 1;
        freeSlot = n;
    }
    NoteCatalogueChange();
    T& r = Slot(t, freeSlot);
    InitRec(r);
    r.ID = highest + 1;
    r.Name = trimmed;
    fill(r);
    return r.ID;
}

template <class T>
int32_t RenameEntry(Table<T>& t, int32_t ID, std::string_view name)
{
    const std::string trimmed = TrimSpaces(name);
    // The entry's own unchanged name counts as in use too.
    if (IndexOfName(t, trimmed) >= 0) return -2;
    const int32_t i = IndexOf(t, ID);
    if (i < 0) return -1;
    Slot(t, i).Name = trimmed;
    NoteCatalogueChange();
    return 0;
}

template <class T, class Pass>
int32_t ListIf(const Table<T>& t, std::vector<int32_t>& IDs, Pass pass)
{
    std::vector<int32_t> out;
    const int32_t n = SlotCount(t);
    for (int32_t i = 0; i < n; ++i) {
        const T& r = t.Recs[static_cast<size_t>(i)];
        if (r.ID >= 0 && pass(r)) out.push_back(r.ID);
    }
    const auto count = static_cast<int32_t>(out.size());
    out.resize(out.size() + 1);
    IDs = std::move(out);
    return count;
}

template <class T>
std::string NameOf(const Table<T>& t, int32_t ID)
{
    const int32_t i = IndexOf(t, ID);
    return i < 0 ? std::string() : t.Recs[static_cast<size_t>(i)].Name;
}

} // namespace

std::string TrimSpaces(std::string_view text) { return TrimChars(text, " \u3000"); }

void InitBunruiRec(BunruiRec& rec)
{
    rec = BunruiRec{};
    rec.ID = -1;
}

void InitKeyWordRec(KeyWordRec& rec)
{
    rec = KeyWordRec{};
    rec.ID = -1;
    rec.BunruiID = -1;
}

// ---------------------------------------------------------------- classes

int32_t AddBunrui(std::string_view name)
{
    return AddEntry(DataBase.Bunruis, name, [](BunruiRec&) {});
}

int32_t RenameBunrui(int32_t ID, std::string_view name) { return RenameEntry(DataBase.Bunruis, ID, name); }

void DeleteBunrui(int32_t ID)
{
    const int32_t i = IndexOf(DataBase.Bunruis, ID);
    if (i < 0) return;
    InitBunruiRec(Slot(DataBase.Bunruis, i));
    NoteCatalogueChange();
}

int32_t FindBunrui(std::string_view name)
{
    const int32_t i = IndexOfName(DataBase.Bunruis, TrimSpaces(name));
    return i < 0 ? -1 : Slot(DataBase.Bunruis, i).ID;
}

std::string GetBunruiName(int32_t ID) { return NameOf(DataBase.Bunruis, ID); }

int32_t BunruiIndex(int32_t ID) { return IndexOf(DataBase.Bunruis, ID); }

int32_t ListBunrui(std::vector<int32_t>& IDs)
{
    return ListIf(DataBase.Bunruis, IDs, [](const BunruiRec&) { return true; });
}

// ---------------------------------------------------------------- keywords

int32_t AddKeyWord(std::string_view name, int32_t BunruiID)
{
    return AddEntry(DataBase.KeyWords, name, [BunruiID](KeyWordRec& r) { r.BunruiID = BunruiID; });
}

int32_t RenameKeyWord(int32_t ID, std::string_view name) { return RenameEntry(DataBase.KeyWords, ID, name); }

int32_t SetKeyWordBunrui(int32_t ID, int32_t BunruiID)
{
    if (BunruiIndex(BunruiID) < 0) return -1;
    const int32_t i = KeyWordIndex(ID);
    if (i < 0) return -1;
    Slot(DataBase.KeyWords, i).BunruiID = BunruiID;
    NoteCatalogueChange();
    return 0;
}

void DeleteKeyWord(int32_t ID)
{
    const int32_t i = KeyWordIndex(ID);
    if (i < 0) return;
    InitKeyWordRec(Slot(DataBase.KeyWords, i));
    NoteCatalogueChange();
}

int32_t FindKeyWord(std::string_view name)
{
    const int32_t i = IndexOfName(DataBase.KeyWords, TrimSpaces(name));
    return i < 0 ? -1 : Slot(DataBase.KeyWords, i).ID;
}

std::string GetKeyWordName(int32_t ID) { return NameOf(DataBase.KeyWords, ID); }

int32_t KeyWordIndex(int32_t ID) { return IndexOf(DataBase.KeyWords, ID); }

int32_t ListKeyWord(int32_t BunruiID, std::vector<int32_t>& IDs)
{
    return ListIf(DataBase.KeyWords, IDs, [BunruiID](const KeyWordRec& r) { return InClass(r, BunruiID); });
}

int32_t SwapKeyWord(int32_t ID1, int32_t ID2)
{
    const int32_t a = KeyWordIndex(ID1), b = KeyWordIndex(ID2);
    if (a < 0 || b < 0 || a == b) return -1;
    std::swap(Slot(DataBase.KeyWords, a), Slot(DataBase.KeyWords, b));
    NoteCatalogueChange();
    return 0;
}

int32_t SortKeyWord(int32_t BunruiID, int32_t order)
{
    // The class's slots in slot order, with copies of their records; the sorted records go back
    // into the same slots, so slots of other classes and free slots never move. The slots are
    // taken by the walk itself, not looked up by ID: a damaged table's duplicate IDs would
    // otherwise name one slot twice and lose a record.
    Table<KeyWordRec>& t = DataBase.KeyWords;
    std::vector<int32_t> slots;
    const int32_t count = SlotCount(t);
    for (int32_t i = 0; i < count; ++i) {
        if (InClass(Slot(t, i), BunruiID)) slots.push_back(i);
    }
    const auto n = static_cast<int32_t>(slots.size());
    if (n < 2) return 0;
    std::vector<KeyWordRec> recs(slots.size());
    std::vector<const char*> names(slots.size());
    std::vector<int32_t> positions(slots.size());
    for (size_t k = 0; k < slots.size(); ++k) {
        recs[k] = Slot(t, slots[k]);
        positions[k] = static_cast<int32_t>(k);
    }
    for (size_t k = 0; k < recs.size(); ++k) names[k] = recs[k].Name.c_str();
    if (KAVREL(QuickSortText)(names.data(), n, positions.data(), n, order) < 0) return 0;
    for (size_t k = 0; k < slots.size(); ++k) Slot(t, slots[k]) = std::move(recs[static_cast<size_t>(positions[k])]);
    NoteCatalogueChange();
    return 0;
}
