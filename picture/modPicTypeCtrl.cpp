/*
 * Keeps the rows of the file-type table and picks a file's type by testing its name against each
 * row's patterns in slot order. Lookups by ID go through PicTypeIndex, whose slot number then
 * serves to read, replace, swap or free the row. A free slot is a row with a negative ID; it stays
 * within Count until FreeSlot hands it out again. Storing a row lower-cases its patterns, and a
 * change to the table calls NoteCatalogueChange, which a failed lookup skips.
 */
#include "modPicTypeCtrl.h"

#include "CatalogueState.h"
#include "NamePattern.h"
#include "modSettings.h"
#include "modStdLib.h"
#include "modStrings.h"

#include <algorithm>
#include <utility>

namespace {

Table<PicTypeRec>& Types() { return DataBase.PicTypes; }

// Keeps the array one element longer than the count, as the table's readers expect.
void EnsureSpare()
{
    auto& t = Types();
    if (t.Count < 0) t.Count = 0;
    // Only grows the array: with Count 3, fewer than four elements become four, and a longer array
    // stays as it is.
    if (t.Recs.Size() < static_cast<size_t>(t.Count) + 1) {
        t.Recs.Sized = true;
        t.Recs.Items.resize(static_cast<size_t>(t.Count) + 1);
    }
}

bool IsUsed(const PicTypeRec& r) { return r.ID >= 0; }

// The first free slot, or a new one at the end (the table grows by one).
size_t FreeSlot()
{
    EnsureSpare();
    auto& t = Types();
    for (int32_t i = 0; i < t.Count; ++i)
        if (!IsUsed(t.Recs[i])) return static_cast<size_t>(i);
    // No free slot: with Count 3 and all three used, Count becomes 4, the array gets five elements
    // and slot 3 is returned.
    ++t.Count;
    t.Recs.Sized = true;
    t.Recs.Items.resize(static_cast<size_t>(t.Count) + 1);
    return static_cast<size_t>(t.Count - 1);
}

bool RowMatches(const PicTypeRec& r, const std::string& name)
{
    // Stops at nSfx, so the spare element at the end of SfxList is not tried as a pattern.
    for (int32_t k = 0; k < r.nSfx && static_cast<size_t>(k) < r.SfxList.Size(); ++k)
        if (LikeMatch(name, r.SfxList[static_cast<size_t>(k)])) return true;
    return false;
}

bool SameAsciiName(std::string_view a, std::string_view b) { return UCaseAscii(a) == UCaseAscii(b); }

} // namespace

void InitPicTypeRec(PicTypeRec& rec)
{
    rec.ID = -1;
    rec.EnableFlg = 1;
    rec.StdProg = -1;
    rec.SpiFile.clear();
    rec.TypeName.clear();
    rec.Rsv1.clear();
    rec.Rsv2.clear();
    rec.Rsv3.clear();
    rec.nNoProg = 0;
    rec.nSfx = 0;
    rec.RsvI1 = rec.RsvI2 = rec.RsvI3 = 0;
    rec.RsvL1 = rec.RsvL2 = rec.RsvL3 = 0;
    rec.NoProgs.ReDim(1);
    rec.SfxList.ReDim(1);
}

// Runs over the whole array, spare element included, and not just the first nSfx entries.
void NormPicTypeSfx(PicTypeRec& rec)
{
    for (auto& s : rec.SfxList.Items) s = LCaseAscii(s);
}

int32_t PicTypeIndex(int32_t id)
{
    // Free slots carry ID -1, so without this test a search for -1 would return a free slot as if
    // it were a row.
    if (id < 0) return -1;
    auto& t = Types();
    for (int32_t i = 0; i < t.Count && static_cast<size_t>(i) < t.Recs.Size(); ++i)
        if (t.Recs[i].ID == id) return i;
    return -1;
}

int32_t AddPicType(const PicTypeRec& rec)
{
    EnsureSpare();
    auto& t = Types();
    int32_t id = 100;
    // Used IDs 0, 1, 100 and 104 give 105; with only 0 and 1 the result stays 100.
    for (int32_t i = 0; i < t.Count; ++i)
        if (IsUsed(t.Recs[i]) && t.Recs[i].ID >= id) id = t.Recs[i].ID + 1;
    // FreeSlot may resize the array, so rec must not refer to a row of the table itself.
    const size_t slot = FreeSlot();
    NoteCatalogueChange();
    t.Recs[slot] = rec;
    t.Recs[slot].ID = id;
    NormPicTypeSfx(t.Recs[slot]);
    return id;
}

void PutPicType(const PicTypeRec& rec)
{
    if (rec.ID < 0) return; // a free slot is never stored as a row
    int32_t i = PicTypeIndex(rec.ID);
    const size_t slot = i >= 0 ? static_cast<size_t>(i) : FreeSlot();
    NoteCatalogueChange();
    Types().Recs[slot] = rec;
    NormPicTypeSfx(Types().Recs[slot]);
}

int32_t UpdatePicType(const PicTypeRec& rec)
{
    const int32_t i = PicTypeIndex(rec.ID);
    // A negative ID is also absent, so such a row is added and the ID returned differs from
    // rec.ID.
    if (i < 0) return AddPicType(rec);
    NoteCatalogueChange();
    Types().Recs[static_cast<size_t>(i)] = rec;
    NormPicTypeSfx(Types().Recs[static_cast<size_t>(i)]);
    return rec.ID;
}

int32_t DeletePicType(int32_t id)
{
    const int32_t i = PicTypeIndex(id);
    if (i < 0) return -1;
    // Later rows keep their slots and so their priority. The next added type takes the first free
    // slot, and with it that slot's place in the order.
    InitPicTypeRec(Types().Recs[static_cast<size_t>(i)]);
    NoteCatalogueChange();
    return 0;
}

int32_t SwapPicType(int32_t id1, int32_t id2)
{
    const int32_t a = PicTypeIndex(id1);
    const int32_t b = PicTypeIndex(id2);
    if (a < 0 || b < 0 || a == b) return -1;
    // The IDs travel with their rows, so an ID still names the same type; only which of the two is
    // tried first changes.
    std::swap(Types().Recs[static_cast<size_t>(a)], Types().Recs[static_cast<size_t>(b)]);
    NoteCatalogueChange();
    return 0;
}

int32_t GetPicType(PicTypeRec& rec, int32_t id)
{
    const int32_t i = PicTypeIndex(id);
    if (i < 0) return -1;
    rec = Types().Recs[static_cast<size_t>(i)];
    return 0;
}

int32_t ListPicType(std::vector<int32_t>& ids)
{
    std::vector<int32_t> out;
    auto& t = Types();
    for (int32_t i = 0; i < t.Count && static_cast<size_t>(i) < t.Recs.Size(); ++i)
        if (IsUsed(t.Recs[i])) out.push_back(t.Recs[i].ID);
    const auto n = static_cast<int32_t>(out.size());
    // The closing 0 is not counted: IDs 100 and 101 give {100, 101, 0} and the result 2. As 0 also
    // passes for a used ID, callers should go by the count.
    out.push_back(0);
    ids = std::move(out);
    return n;
}

std::string GetPicTypeName(int32_t id)
{
    const int32_t i = PicTypeIndex(id);
    return i < 0 ? std::string() : Types().Recs[static_cast<size_t>(i)].TypeName;
}

int32_t GetPicTypeEnabled(int32_t id)
{
    const int32_t i = PicTypeIndex(id);
    return i < 0 ? -1 : Types().Recs[static_cast<size_t>(i)].EnableFlg;
}

int32_t SetPicTypeEnabled(int32_t id, int32_t flag)
{
    const int32_t i = PicTypeIndex(id);
    if (i < 0) return -1;
    // The flag is stored as given, but ListPicTypesOfFile takes only the value 1 as enabled.
    Types().Recs[static_cast<size_t>(i)].EnableFlg = flag;
    NoteCatalogueChange();
    return 0;
}

int32_t GetPicTypeProgram(int32_t id)
{
    const int32_t i = PicTypeIndex(id);
    return i < 0 ? 0 : Types().Recs[static_cast<size_t>(i)].StdProg;
}

std::string GetPicTypePlugin(int32_t id)
{
    const int32_t i = PicTypeIndex(id);
    if (i < 0) return {};
    const PicTypeRec& r = Types().Recs[static_cast<size_t>(i)];
    return r.SpiFlg == 1 ? r.SpiFile : std::string();
}

int32_t FindPluginPicType(std::string_view pluginFile)
{
    auto& t = Types();
    for (int32_t i = 0; i < t.Count && static_cast<size_t>(i) < t.Recs.Size(); ++i) {
        const PicTypeRec& r = t.Recs[i];
        if (IsUsed(r) && r.SpiFlg == 1 && SameAsciiName(r.SpiFile, pluginFile)) return r.ID;
    }
    return -1;
}

int32_t FindPicTypeOfFile(std::string_view path)
{
    const std::string name = PicTypeMatchName(path);
    auto& t = Types();
    // The first match wins, so when two rows share a pattern the one in the lower slot decides.
    for (int32_t i = 0; i < t.Count && static_cast<size_t>(i) < t.Recs.Size(); ++i)
        if (IsUsed(t.Recs[i]) && RowMatches(t.Recs[i], name)) return t.Recs[i].ID;
    return -1;
}

int32_t MatchPicType(std::string_view path)
{
    const int32_t id = FindPicTypeOfFile(path);
    return id < 0 ? 0 : id;
}

int32_t ListPicTypesOfFile(std::vector<int32_t>& ids, std::string_view path)
{
    const std::string name = PicTypeMatchName(path);
    std::vector<int32_t> out;
    auto& t = Types();
    for (int32_t i = 0; i < t.Count && static_cast<size_t>(i) < t.Recs.Size(); ++i) {
        const PicTypeRec& r = t.Recs[i];
        if (IsUsed(r) && r.EnableFlg == 1 && RowMatches(r, name)) out.push_back(r.ID);
    }
    if (out.empty()) return 0;
    ids = std::move(out);
    return static_cast<int32_t>(ids.size());
}

void MakeSusiePicTypes(const std::vector<SusiePluginPatterns>& plugins)
{
    if (!Settings.SusieFlg) return;
    for (const SusiePluginPatterns& plugin : plugins) {
        const std::string& file = plugin.SpiFile;
        // The search also sees rows added earlier in this loop, so a plug-in listed twice gets one
        // row. A row already there is left unchanged, even when disabled.
        if (FindPluginPicType(file) >= 0) continue;
        PicTypeRec rec;
        InitPicTypeRec(rec);
        rec.TypeName = "Susie Plugin - " + UCaseAscii(file);
        rec.StdProg = 1;
        // InitPicTypeRec does not set SpiFlg, and without 1 here FindPluginPicType would miss the
        // row and the next call would add it again.
        rec.SpiFlg = 1;
        rec.SpiFile = file;
        std::vector<std::string> patterns = plugin.SfxList;
        // A text holding ";" keeps what precedes it in place; the rest goes to the end and is
        // split in its turn.
        for (size_t k = 0; k < patterns.size(); ++k) {
            // {"*.a;*.b;*.c", "*.d"} becomes {"*.a", "*.d", "*.b;*.c"} and then {"*.a", "*.d",
            // "*.b", "*.c"}. The loop ends because each rest holds one ";" fewer.
            const size_t semi = patterns[k].find(';');
            if (semi == std::string::npos) continue;
            // The rest is copied out before the resize cuts it off.
            std::string rest = patterns[k].substr(semi + 1);
            patterns[k].resize(semi);
            patterns.push_back(std::move(rest));
        }
        rec.nSfx = static_cast<int32_t>(patterns.size());
        // One element more than nSfx, the same spare that InitPicTypeRec leaves in an empty row.
        rec.SfxList.ReDim(patterns.size() + 1);
        for (size_t k = 0; k < patterns.size(); ++k) rec.SfxList[k] = patterns[k];
        AddPicType(rec);
    }
}
