// The keyword class and keyword tables as a loaded catalogue may hold them: any IDs (duplicates,
// negative ones), names that meet only after trimming, a count beyond the array or short of it;
// then any sequence of the tables' operations. Every operation must stay inside the tables, a
// negative ID must never find a slot, a sort or a swap must only move records between the slots
// they held, and what an addition answers must be found by its name.
#include "modDataBase.h"
#include "modKeyWordCtrl.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Check(bool ok)
{
    if (!ok) std::abort();
}

struct Bytes {
    const uint8_t* p;
    size_t n;
    uint8_t Next() { return n ? (--n, *p++) : 0; }
    int32_t Small() { return static_cast<int32_t>(Next() % 12) - 2; }
    std::string Name()
    {
        static const char* parts[] = {"a", "A", " ", "\xE3\x80\x80", "\xEF\xBD\xB1", "\xF0\xA0\xAE\xB7", "\xE5\x86\x99", ""};
        std::string name;
        for (int i = Next() % 4; i > 0; --i) name += parts[Next() % 8];
        return name;
    }
};

template <class T>
void Fill(Table<T>& t, Bytes& in, bool keyword)
{
    t = Table<T>{};
    const int slots = in.Next() % 10;
    t.Recs.ReDim(static_cast<size_t>(slots));
    t.Count = static_cast<int32_t>(in.Next() % 12) - 1;
    for (int s = 0; s < slots; ++s) {
        T& r = t.Recs[static_cast<size_t>(s)];
        r.ID = in.Small();
        r.Name = in.Name();
        if constexpr (requires { r.BunruiID; }) r.BunruiID = keyword ? in.Small() % 4 : 0;
    }
}

int32_t Slots(const Table<KeyWordRec>& t) { return std::clamp<int32_t>(t.Count, 0, static_cast<int32_t>(t.Recs.Size())); }

// The records of the slots (by slot), sorted, to compare what a reordering kept.
std::vector<std::string> RecordSet(const std::vector<int32_t>& slots)
{
    std::vector<std::string> out;
    for (int32_t s : slots) {
        const KeyWordRec& r = DataBase.KeyWords.Recs[static_cast<size_t>(s)];
        out.push_back(std::to_string(r.ID) + "/" + std::to_string(r.BunruiID) + "/" + r.Name);
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<int32_t> SlotsOfClass(int32_t bunrui)
{
    std::vector<int32_t> out;
    for (int32_t s = 0; s < Slots(DataBase.KeyWords); ++s) {
        const KeyWordRec& r = DataBase.KeyWords.Recs[static_cast<size_t>(s)];
        if (r.ID >= 0 && (bunrui < 0 || r.BunruiID == bunrui)) out.push_back(s);
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Bytes in{data, size};
    Fill(DataBase.Bunruis, in, false);
    Fill(DataBase.KeyWords, in, true);
    std::vector<int32_t> ids;
    while (in.n) {
        const int32_t id = in.Small(), other = in.Small();
        switch (in.Next() % 12) {
        case 0: {
            const std::string name = in.Name();
            const int32_t got = AddKeyWord(name, other);
            if (got >= 0) Check(FindKeyWord(name) == got && KeyWordIndex(got) >= 0);
            break;
        }
        case 1: {
            const std::string name = in.Name();
            const int32_t got = AddBunrui(name);
            if (got >= 0) Check(FindBunrui(name) == got && BunruiIndex(got) >= 0);
            break;
        }
        case 2: {
            const int32_t r = RenameKeyWord(id, in.Name());
            Check(r == 0 || r == -1 || r == -2);
            break;
        }
        case 3: RenameBunrui(id, in.Name()); break;
        case 4: DeleteKeyWord(id); break;
        case 5: DeleteBunrui(id); break;
        case 6: SetKeyWordBunrui(id, other); break;
        case 7: {
            const std::vector<int32_t> slots = SlotsOfClass(-1);
            const std::vector<std::string> before = RecordSet(slots);
            const int32_t r = SwapKeyWord(id, other);
            Check(r == 0 || r == -1);
            Check(RecordSet(slots) == before);
            break;
        }
        case 8: {
            const std::vector<int32_t> slots = SlotsOfClass(id);
            const std::vector<std::string> before = RecordSet(slots);
            Check(SortKeyWord(id, other) == 0);
            // The class's slots keep the class's records; no other slot changed hands.
            Check(SlotsOfClass(id) == slots && RecordSet(slots) == before);
            break;
        }
        case 9: {
            const int32_t n = ListKeyWord(id, ids);
            Check(n >= 0 && ids.size() == static_cast<size_t>(n) + 1);
            for (int32_t k = 0; k < n; ++k) Check(ids[static_cast<size_t>(k)] >= 0);
            break;
        }
        case 10: {
            const int32_t n = ListBunrui(ids);
            Check(n >= 0 && ids.size() == static_cast<size_t>(n) + 1);
            break;
        }
        case 11: (void)GetKeyWordName(id); (void)GetBunruiName(id); (void)FindKeyWord(in.Name()); break;
        }
        // A free slot is never an entry.
        Check(KeyWordIndex(-1) < 0 && BunruiIndex(-1) < 0 && KeyWordIndex(-2) < 0);
    }
    return 0;
}
