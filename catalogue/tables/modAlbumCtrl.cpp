/*
 * Manages the albums of the main record and the folder list each one holds. An album is looked up
 * by scanning the slots for its AID, because deleting and swapping move albums between slots.
 * SlotCount and FolderCount clamp the stored counts before these bound a loop, so a damaged count
 * cannot lead past an array. The listing functions go through two filter-driven helpers and return
 * a count that callers must use instead of the vector's size. The open folders of an album are
 * kept as text, written by MakeOpenDIDText and read back by ParseOpenDIDText.
 */
#include "modAlbumCtrl.h"

#include "CatalogueState.h"

#include <algorithm>
#include <unordered_set>
#include <climits>
#include <utility>

namespace {

Table<AlbumRec>& Albums()
{
    return DataBase.Albums;
}

// Slots 0 to count - 1 are albums; a count beyond the array (a damaged table) is read as the array.
int32_t SlotCount()
{
    const auto& t = Albums();
    // A negative count gives 0, and the size is capped before the cast, which could not hold a
    // larger one.
    return std::clamp<int32_t>(t.Count, 0, static_cast<int32_t>(std::min<size_t>(t.Recs.Size(), INT32_MAX)));
}

// Null when there is no such album. The pointer is for immediate use: CreateAlbum may move the
// array, and after a delete or swap the slot can hold another album.
AlbumRec* Album(int32_t AID)
{
    const int32_t i = GetAlbumIndex(AID);
    return i < 0 ? nullptr : &Albums().Recs[static_cast<size_t>(i)];
}

// The meaningful part of a folder list: a count beyond the array is read as the array.
int32_t FolderCount(const AlbumRec& a)
{
    return std::clamp<int32_t>(a.nDID, 0, static_cast<int32_t>(std::min<size_t>(a.DIDs.Size(), INT32_MAX)));
}

// Gives the first position of DID, or the last one when `last` is set, and -1 when it is absent.
// The two differ only in a list with duplicates: in 7, 4, 7 a search for 7 gives 0 or 2.
int32_t FindDID(const AlbumRec& a, int32_t DID, bool last)
{
    const int32_t n = FolderCount(a);
    int32_t at = -1;
    for (int32_t i = 0; i < n; ++i) {
        if (a.DIDs[static_cast<size_t>(i)] != DID) continue;
        at = i;
        if (!last) break;
    }
    return at;
}

// The filter gets a slot index, not an AID. One zero element follows the AIDs: albums 3 and 5 give
// the vector 3, 5, 0 and the result 2. As 0 can be an AID too, only the result tells where the
// list ends.
template <class Filter>
int32_t ListAlbumsIf(std::vector<int32_t>& AIDs, Filter pass)
{
    std::vector<int32_t> out;
    const int32_t slots = SlotCount();
    for (int32_t i = 0; i < slots; ++i)
        if (Albums().Recs[static_cast<size_t>(i)].AID >= 0 && pass(i)) out.push_back(Albums().Recs[static_cast<size_t>(i)].AID);
    const auto n = static_cast<int32_t>(out.size());
    out.resize(out.size() + 1);
    AIDs = std::move(out);
    return n;
}

template <class Filter>
int32_t ListDIDsIf(std::vector<int32_t>& DIDs, Filter pass)
{
    std::vector<int32_t> out;
    std::unordered_set<int32_t> seen; // each DID once, in the order first met
    int32_t entries = 0;
    bool any = false;
    const int32_t slots = SlotCount();
    for (int32_t i = 0; i < slots; ++i) {
        const AlbumRec& a = Albums().Recs[static_cast<size_t>(i)];
        if (a.AID < 0 || !pass(i)) continue;
        any = true;
        const int32_t n = FolderCount(a);
        // Room is made for the album's whole list before duplicates are dropped, so several zeros
        // may trail. Lists 1, 2 and 2, 3 give the vector 1, 2, 3, 0, 0 and the result 3.
        out.resize(static_cast<size_t>(entries) + static_cast<size_t>(n) + 1);
        for (int32_t k = 0; k < n; ++k) {
            const int32_t did = a.DIDs[static_cast<size_t>(k)];
            if (!seen.insert(did).second) continue;
            out[static_cast<size_t>(entries++)] = did;
        }
    }
    // When no album passes the filter the caller's vector keeps its old content.
    if (!any) return 0;
    DIDs = std::move(out);
    return entries;
}

// A decimal number of the whole field (an optional sign, then digits) that fits 32 bits.
bool ParseInt32(std::string_view field, int32_t& value)
{
    bool negative = false;
    if (!field.empty() && (field[0] == '-' || field[0] == '+')) {
        negative = field[0] == '-';
        field.remove_prefix(1);
    }
    if (field.empty()) return false;
    int64_t v = 0;
    for (char c : field) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
        // Testing at each digit keeps a long field from overflowing the 64-bit sum. 2147483648
        // must still pass here, because with a minus sign it is INT32_MIN; without one the range
        // test below refuses it.
        if (v > static_cast<int64_t>(INT32_MAX) + 1) return false;
    }
    if (negative) v = -v;
    if (v < INT32_MIN || v > INT32_MAX) return false;
    value = static_cast<int32_t>(v);
    return true;
}

} // namespace

void InitAlbumRec(AlbumRec& rec)
{
    rec = AlbumRec{};
    // A negative AID marks a free slot, so the record is no album until its caller sets one.
    rec.AID = -1;
    rec.DIDs.ReDim(1);
}

int32_t GetAlbumIndex(int32_t AID)
{
    // Free slots hold negative AIDs, so a negative argument would otherwise match one of them.
    if (AID < 0) return -1;
    const int32_t slots = SlotCount();
    for (int32_t i = 0; i < slots; ++i)
        if (Albums().Recs[static_cast<size_t>(i)].AID == AID) return i;
    return -1;
}

bool IsAlbumSearchIdx(int32_t index)
{
    if (index < 0 || index >= SlotCount()) return false;
    const AlbumRec& a = Albums().Recs[static_cast<size_t>(index)];
    return a.SearchMode == kAlbumSearchAlways || (a.SearchMode == kAlbumSearchWhileOpen && (a.Flags & 1) != 0);
}

// Takes the first free slot, or adds one at the end, and gives the album the highest AID in use
// plus one: 0 and 4 give 5, an empty table gives 0. The number of a deleted highest album is
// therefore handed out again. With INT32_MAX in use it returns -1 and changes nothing.
int32_t CreateAlbum(std::string_view name)
{
    auto& t = Albums();
    const int32_t slots = SlotCount();
    int32_t freeSlot = -1, maxAID = -1;
    for (int32_t i = 0; i < slots; ++i) {
        const int32_t aid = t.Recs[static_cast<size_t>(i)].AID;
        if (aid < 0) {
            if (freeSlot < 0) freeSlot = i;
        } else {
            maxAID = std::max(maxAID, aid);
        }
    }
    if (maxAID == INT32_MAX) return -1;
    if (freeSlot < 0) {
        t.Recs.Sized = true;
        // One element for the new album and one spare beyond it: 3 slots become a count of 4 in an
        // array of 5.
        t.Recs.Items.resize(static_cast<size_t>(slots) + 2);
        t.Count = slots + 1;
        freeSlot = slots;
    }
    NoteCatalogueChange();
    AlbumRec& a = t.Recs[static_cast<size_t>(freeSlot)];
    // The slot may still hold the data of a deleted album, so it is reset before it is filled.
    InitAlbumRec(a);
    a.Name = std::string(name);
    a.AID = maxAID + 1;
    return a.AID;
}

int32_t DeleteAlbum(int32_t AID)
{
    const int32_t index = GetAlbumIndex(AID);
    if (index < 0) return 0;
    auto& t = Albums();
    const int32_t slots = SlotCount();
    // Later albums move down one slot, which keeps their order. The last slot is left with a stale
    // copy, now beyond the count and so out of the scans' reach.
    for (int32_t i = index; i + 1 < slots; ++i) t.Recs[static_cast<size_t>(i)] = t.Recs[static_cast<size_t>(i) + 1];
    t.Count = slots - 1;
    NoteCatalogueChange();
    return 1;
}

int32_t SwapAlbum(int32_t AID1, int32_t AID2)
{
    const int32_t a = GetAlbumIndex(AID1), b = GetAlbumIndex(AID2);
    if (a < 0 || b < 0) return -1;
    // Whole records trade places, so each album keeps its AID and only the order of the list
    // changes.
    std::swap(Albums().Recs[static_cast<size_t>(a)], Albums().Recs[static_cast<size_t>(b)]);
    NoteCatalogueChange();
    return 0;
}

int32_t RenameAlbum(int32_t AID, std::string_view name)
{
    AlbumRec* a = Album(AID);
    if (!a) return -1;
    a->Name = std::string(name);
    NoteCatalogueChange();
    return 0;
}

std::string GetAlbumName(int32_t AID)
{
    const AlbumRec* a = Album(AID);
    return a ? a->Name : std::string();
}

int32_t GetAlbumColor(int32_t AID)
{
    const AlbumRec* a = Album(AID);
    return a ? a->Color : -1;
}

int32_t SetAlbumColor(int32_t AID, int32_t color)
{
    AlbumRec* a = Album(AID);
    if (!a) return -1;
    a->Color = color;
    NoteCatalogueChange();
    return 0;
}

int32_t GetAlbumSearchMode(int32_t AID)
{
    const AlbumRec* a = Album(AID);
    return a ? a->SearchMode : 0;
}

int32_t SetAlbumSearchMode(int32_t AID, int32_t mode)
{
    AlbumRec* a = Album(AID);
    if (!a) return -1;
    a->SearchMode = mode;
    NoteCatalogueChange();
    return 0;
}

bool GetAlbumOpen(int32_t AID)
{
    const AlbumRec* a = Album(AID);
    return a && (a->Flags & 1) != 0;
}

int32_t SetAlbumOpen(int32_t AID, bool open)
{
    AlbumRec* a = Album(AID);
    if (!a) return -1;
    const int32_t flags = open ? (a->Flags | 1) : (a->Flags & ~1);
    // Compared before the write, so setting the state an album already has does not count as a
    // change.
    if (flags != a->Flags) NoteCatalogueChange();
    a->Flags = flags;
    return 0;
}

bool IsAlbumSearch(int32_t AID)
{
    // An unknown AID arrives there as index -1 and gives false.
    return IsAlbumSearchIdx(GetAlbumIndex(AID));
}

// Returns 1 when the folder was added at the end, 0 when the album already had it, and -1 for an
// unknown album, a negative DID or a full list.
int32_t AddAlbumDID(int32_t AID, int32_t DID)
{
    AlbumRec* a = Album(AID);
    if (!a || DID < 0) return -1;
    if (FindDID(*a, DID, false) >= 0) return 0;
    const int32_t n = FolderCount(*a);
    if (n == INT32_MAX) return -1;
    a->DIDs.Sized = true;
    a->DIDs.Items.resize(static_cast<size_t>(n) + 2);
    a->DIDs[static_cast<size_t>(n)] = DID;
    a->nDID = n + 1;
    NoteCatalogueChange();
    return 1;
}

int32_t DelAlbumDID(int32_t AID, int32_t DID)
{
    AlbumRec* a = Album(AID);
    if (!a) return -1;
    const int32_t at = FindDID(*a, DID, false);
    if (at < 0) return 0;
    const int32_t n = FolderCount(*a);
    // Closes the gap and keeps the order; the ranges overlap, which std::copy allows when copying
    // towards the front. Taking 4 out of 7, 4, 9 leaves 7, 9, 9 with nDID 2, the last 9 no longer
    // part of the list.
    std::copy(a->DIDs.Items.begin() + at + 1, a->DIDs.Items.begin() + n, a->DIDs.Items.begin() + at);
    a->nDID = n - 1;
    NoteCatalogueChange();
    return 1;
}

// Returns the number of albums changed. The loop can rely on its slot count, as DelAlbumDID alters
// folder lists but never moves an album.
int32_t DelAlbumDIDAll(int32_t DID)
{
    int32_t changed = 0;
    const int32_t slots = SlotCount();
    for (int32_t i = 0; i < slots; ++i) {
        const int32_t aid = Albums().Recs[static_cast<size_t>(i)].AID;
        if (aid >= 0 && DelAlbumDID(aid, DID) == 1) ++changed;
    }
    return changed;
}

int32_t SwapAlbumDID(int32_t AID, int32_t DID1, int32_t DID2)
{
    AlbumRec* a = Album(AID);
    if (!a) return -1;
    // Both positions are found before anything moves, so a missing DID leaves the list as it was.
    const int32_t x = FindDID(*a, DID1, true), y = FindDID(*a, DID2, true);
    if (x < 0 || y < 0) return -1;
    std::swap(a->DIDs[static_cast<size_t>(x)], a->DIDs[static_cast<size_t>(y)]);
    NoteCatalogueChange();
    return 0;
}

int32_t GetAlbumDIDs(int32_t AID, std::vector<int32_t>& DIDs)
{
    const AlbumRec* a = Album(AID);
    if (!a) return -1;
    const int32_t n = FolderCount(*a);
    DIDs.assign(a->DIDs.Items.begin(), a->DIDs.Items.begin() + n);
    // One zero follows the list, so an empty album gives a vector of one element and the result 0.
    DIDs.resize(static_cast<size_t>(n) + 1);
    return n;
}

int32_t ListAlbum(std::vector<int32_t>& AIDs)
{
    return ListAlbumsIf(AIDs, [](int32_t) { return true; });
}

int32_t ListSearchAlbum(std::vector<int32_t>& AIDs)
{
    return ListAlbumsIf(AIDs, [](int32_t i) { return IsAlbumSearchIdx(i); });
}

int32_t ListAlbumDID(std::vector<int32_t>& DIDs)
{
    return ListDIDsIf(DIDs, [](int32_t) { return true; });
}

int32_t ListSearchAlbumDID(std::vector<int32_t>& DIDs)
{
    return ListDIDsIf(DIDs, [](int32_t i) { return IsAlbumSearchIdx(i); });
}

// A folder held by albums of both kinds appears here and in ListSearchAlbumDID as well.
int32_t ListNoSearchAlbumDID(std::vector<int32_t>& DIDs)
{
    return ListDIDsIf(DIDs, [](int32_t i) { return !IsAlbumSearchIdx(i); });
}

void ClearAlbumOpenDIDs()
{
    const int32_t slots = SlotCount();
    for (int32_t i = 0; i < slots; ++i) Albums().Recs[static_cast<size_t>(i)].OpenText.clear();
}

void SetAlbumOpenDIDs(int32_t AID, const std::vector<int32_t>& DIDs, int32_t n)
{
    AlbumRec* a = Album(AID);
    if (a) a->OpenText = MakeOpenDIDText(DIDs, n);
}

int32_t GetAlbumOpenDIDs(int32_t AID, std::vector<int32_t>& DIDs)
{
    const AlbumRec* a = Album(AID);
    if (!a) return 0;
    return ParseOpenDIDText(a->OpenText, DIDs);
}

// DIDs 12 and 7 with n = 2 give "OF0:2:12:7:". A larger n is cut to the vector's size, and n below
// 1 gives "", which ParseOpenDIDText reads as no folders.
std::string MakeOpenDIDText(const std::vector<int32_t>& DIDs, int32_t n)
{
    n = std::min<int32_t>(n, static_cast<int32_t>(std::min<size_t>(DIDs.size(), INT32_MAX)));
    if (n < 1) return {};
    std::string text = "OF0:" + std::to_string(n) + ":";
    for (int32_t i = 0; i < n; ++i) text += std::to_string(DIDs[static_cast<size_t>(i)]) + ":";
    return text;
}

// Returns how many DIDs were read, with no spare element behind them. A wrong head or count gives
// 0 and leaves DIDs alone; a list that breaks off keeps what came before, so "OF0:3:12:7:" gives
// 12, 7 and the result 2.
int32_t ParseOpenDIDText(std::string_view text, std::vector<int32_t>& DIDs)
{
    constexpr std::string_view head = "OF0:";
    if (text.substr(0, head.size()) != head) return 0;
    std::string_view rest = text.substr(head.size());
    const size_t colon = rest.find(':');
    int32_t n = 0;
    if (colon == std::string_view::npos || colon == 0 || !ParseInt32(rest.substr(0, colon), n) || n < 1) return 0;
    rest.remove_prefix(colon + 1);
    std::vector<int32_t> read;
    // Entries are added as they are read and nothing is reserved from n, so a huge count in a
    // damaged text takes no memory.
    while (static_cast<int32_t>(read.size()) < n) {
        const size_t end = rest.find(':');
        int32_t did = 0;
        if (end == std::string_view::npos || end == 0 || !ParseInt32(rest.substr(0, end), did)) break;
        read.push_back(did);
        rest.remove_prefix(end + 1);
    }
    const auto count = static_cast<int32_t>(read.size());
    DIDs = std::move(read);
    return count;
}
