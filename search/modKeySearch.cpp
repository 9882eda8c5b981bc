#include "modKeySearch.h"

#include "CatalogueState.h"
#include "SearchCommon.h"
#include "modAlbumCtrl.h"
#include "modFileListCtrl.h"
#include "modFolderCtrl.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace {

// The record's keyword IDs that are really there (the count never trusted beyond the array).
std::pair<const int32_t*, const int32_t*> RecordKeys(const FileInfoRec& r)
{
    const size_t n = std::min(static_cast<size_t>(std::max(r.KeyCount, 0)), r.KeyIDs.Size());
    const int32_t* b = r.KeyIDs.Items.data();
    return {b, b + n};
}

bool Carries(const FileInfoRec& r, int32_t id)
{
    const auto [b, e] = RecordKeys(r);
    return std::find(b, e, id) != e;
}

bool PassesKeys(const FileInfoRec& r, int32_t kind, const int32_t* kb, const int32_t* ke)
{
    if (kb == ke) return true;
    if (kind == kKeyOr) return std::any_of(kb, ke, [&](int32_t id) { return Carries(r, id); });
    if (kind == kKeyAnd) return std::all_of(kb, ke, [&](int32_t id) { return Carries(r, id); });
    return std::none_of(kb, ke, [&](int32_t id) { return Carries(r, id); });
}

bool PassesMemo(const FileInfoRec& r, std::string_view memo)
{
    // UTF-8 is self-synchronising: a byte match is a match of whole characters.
    return memo.empty() || std::string_view(r.FileMemo).find(memo) != std::string_view::npos;
}

// Every file in use of the file table, in slot order.
void AllFiles(std::vector<int32_t>& FIDs)
{
    const Table<FileRec>& t = FileDB.Data;
    const size_t n = std::min(static_cast<size_t>(std::max(t.Count, 0)), t.Recs.Size());
    for (size_t i = 0; i < n; ++i)
        if (t.Recs[i].FID >= 0) FIDs.push_back(t.Recs[i].FID);
}

size_t FileSlots()
{
    const Table<FileRec>& t = FileDB.Data;
    return std::min(static_cast<size_t>(std::max(t.Count, 0)), t.Recs.Size());
}

// The largest FID in use in the file table, -1 when none; once per run.
int32_t TopFID()
{
    int32_t top = -1;
    const Table<FileRec>& t = FileDB.Data;
    const size_t n = FileSlots();
    for (size_t i = 0; i < n; ++i) top = std::max(top, t.Recs[i].FID);
    return top;
}

// A set of FIDs: a table indexed by FID while the IDs in use are dense (they are handed out as
// the largest plus one), else a hash set, so that a catalogue with a stray huge FID does not
// make a huge table.
class FidMarks {
public:
    // top: the largest FID of the file table (TopFID).
    explicit FidMarks(int32_t top)
    {
        const size_t n = FileSlots();
        if (top >= 0 && static_cast<size_t>(top) <= 4 * n + 1024) dense_.assign(static_cast<size_t>(top) + 1, 0);
        else sparse_ = true;
    }
    void Mark(int32_t FID)
    {
        if (FID < 0) return;
        if (sparse_) set_.insert(FID);
        else if (static_cast<size_t>(FID) < dense_.size()) dense_[static_cast<size_t>(FID)] = 1;
    }
    bool Has(int32_t FID) const
    {
        if (FID < 0) return false;
        if (sparse_) return set_.count(FID) != 0;
        return static_cast<size_t>(FID) < dense_.size() && dense_[static_cast<size_t>(FID)] != 0;
    }

private:
    bool sparse_ = false;
    std::vector<uint8_t> dense_;
    std::unordered_set<int32_t> set_;
};

constexpr int64_t kAhead = 8;

// The walk over the file-info table of steps OR/AND and NOT with memo.
void WalkInfo(int32_t kind, const int32_t* kb, const int32_t* ke, std::string_view memo, std::vector<int32_t>& FIDs,
              QWidget* dialog, const std::string& prefix)
{
    const Table<FileInfoRec>& t = FileInfoDB.Data;
    const int64_t n = static_cast<int64_t>(std::min(static_cast<size_t>(std::max(t.Count, 0)), t.Recs.Size()));
    SearchProgress progress(dialog, prefix, kPhaseSearch);
    const bool keysAsked = kb != ke;
    for (int64_t i = 0; i < n; ++i) {
        if (!progress.Step(i, n, static_cast<int64_t>(FIDs.size()))) break;
        // Each record's keyword list lies elsewhere on the heap: fetch the one of a record a
        // few ahead while this one is tested. (The memo search gains nothing from it.)
        if (i + kAhead < n) {
            const FileInfoRec& next = t.Recs[static_cast<size_t>(i + kAhead)];
            if (keysAsked) __builtin_prefetch(next.KeyIDs.Items.data());
        }
        const FileInfoRec& r = t.Recs[static_cast<size_t>(i)];
        if (r.FID < 0) continue;
        if (PassesKeys(r, kind, kb, ke) && PassesMemo(r, memo)) FIDs.push_back(r.FID);
    }
}

// Where the hits may lie: decided once per folder.
class LocationTest {
public:
    explicit LocationTest(const KeySearchCond& cond) : loc_(cond.Location), sub_(cond.SubFlg)
    {
        std::vector<int32_t> dids;
        int32_t n = 0;
        if (loc_ == kLocShown) {
            const size_t m = std::min(static_cast<size_t>(std::max(cond.nViewFID, 0)), cond.ViewFIDs.size());
            shown_.insert(cond.ViewFIDs.begin(), cond.ViewFIDs.begin() + static_cast<std::ptrdiff_t>(m));
            return;
        }
        if (loc_ == kLocDataBase) {
            n = ListNoSearchAlbumDID(dids);
            sub_ = true; // a file below a never-searched album's folder is left out at any depth
        } else if (loc_ == kLocAllAlbums) {
            n = ListSearchAlbumDID(dids);
        } else if (loc_ >= 0 && IsAlbumSearch(loc_)) {
            n = GetAlbumDIDs(loc_, dids);
        }
        n = std::min(static_cast<size_t>(std::max(n, 0)), dids.size());
        dirs_.insert(dids.begin(), dids.begin() + n);
    }

    // Before the walk over n candidates: many are decided through one pass over the file
    // table (each record's folder at hand), a few through a lookup each.
    void Prepare(size_t n)
    {
        if (loc_ == kLocShown || n < 256) return;
        passing_.emplace(TopFID());
        const Table<FileRec>& t = FileDB.Data;
        const size_t nSlots = FileSlots();
        for (size_t i = 0; i < nSlots; ++i) {
            const FileRec& r = t.Recs[i];
            if (r.FID >= 0 && r.DID >= 0 && InFolder(r.DID)) passing_->Mark(r.FID);
        }
    }

    bool Passes(int32_t FID)
    {
        if (loc_ == kLocShown) return shown_.count(FID) != 0;
        if (passing_) return passing_->Has(FID);
        // A file-info record whose file is not registered is no file to show.
        const int32_t DID = FL_GetDID(FID);
        return DID >= 0 && InFolder(DID);
    }

private:
    bool InFolder(int32_t DID)
    {
        // Files of one folder lie together in the table: the last answer is asked again first.
        if (DID == lastDID_) return lastPass_;
        auto it = byDir_.find(DID);
        if (it == byDir_.end()) it = byDir_.emplace(DID, Decide(DID)).first;
        lastDID_ = DID;
        lastPass_ = it->second;
        return lastPass_;
    }

    bool Decide(int32_t DID)
    {
        bool listed = false;
        if (DID >= 0) {
            if (sub_) {
                // The folder and every folder above it up to its volume's root.
                chain_.clear();
                ListParentFolder(chain_, DID);
                listed = std::any_of(chain_.begin(), chain_.end(), [&](int32_t d) { return dirs_.count(d) != 0; });
            } else {
                listed = dirs_.count(DID) != 0;
            }
        }
        // The whole catalogue keeps what lies outside the unsearchable albums; the others keep
        // what lies inside their folders. Any other negative location keeps nothing.
        if (loc_ == kLocDataBase) return !listed;
        if (loc_ < 0 && loc_ != kLocAllAlbums) return false;
        return listed;
    }

    int32_t loc_;
    bool sub_;
    std::unordered_set<int32_t> dirs_;
    std::unordered_set<int32_t> shown_;
    std::unordered_map<int32_t, bool> byDir_;
    std::vector<int32_t> chain_;
    int32_t lastDID_ = -2;
    bool lastPass_ = false;
    std::optional<FidMarks> passing_;
};

} // namespace

int32_t KeyWordCandidates(int32_t kind, const std::vector<int32_t>& keys, int32_t nKey, std::string_view memo,
                          std::vector<int32_t>& FIDs, QWidget* dialog, const std::string& prefix)
{
    FIDs.clear();
    FIDs.reserve(100);
    const size_t nk = std::min(static_cast<size_t>(std::max(nKey, 0)), keys.size());
    const int32_t* kb = keys.data();
    const int32_t* ke = kb + nk;
    const bool orAnd = kind == kKeyOr || kind == kKeyAnd;
    if (orAnd && nk == 0 && memo.empty()) {
        AllFiles(FIDs);
    } else if (orAnd || !memo.empty()) {
        WalkInfo(kind, kb, ke, memo, FIDs, dialog, prefix);
    } else {
        // NOT without memo: every registered file that carries none of the keywords, files
        // without a file-info record included.
        std::vector<int32_t> carrying;
        KeyWordCandidates(kKeyOr, keys, nKey, "", carrying, dialog, prefix);
        if (SearchAbortFlg == 0) {
            FidMarks out(TopFID());
            for (int32_t FID : carrying) out.Mark(FID);
            const Table<FileRec>& t = FileDB.Data;
            const int64_t n = static_cast<int64_t>(FileSlots());
            FIDs.reserve(static_cast<size_t>(n));
            SearchProgress progress(dialog, prefix, kPhaseNarrow);
            for (int64_t i = 0; i < n; ++i) {
                if (!progress.Step(i, n, static_cast<int64_t>(FIDs.size()))) break;
                const int32_t FID = t.Recs[static_cast<size_t>(i)].FID;
                if (FID >= 0 && !out.Has(FID)) FIDs.push_back(FID);
            }
        }
    }
    FIDs.shrink_to_fit();
    return static_cast<int32_t>(FIDs.size());
}

int32_t SearchKeyWord(const KeySearchCond& cond, std::vector<int32_t>& FIDs)
{
    FIDs.clear();
    SearchRun run(cond.Dialog);
    std::vector<int32_t> cands;
    KeyWordCandidates(cond.Kind, cond.Keys, cond.nKey, cond.Memo, cands, cond.Dialog, run.Prefix());
    if (SearchAbortFlg == 0) {
        LocationTest location(cond);
        location.Prepare(cands.size());
        FIDs.reserve(cands.size());
        const int64_t n = static_cast<int64_t>(cands.size());
        SearchProgress progress(cond.Dialog, run.Prefix(), kPhaseNarrow);
        for (int64_t i = 0; i < n; ++i) {
            if (!progress.Step(i, n, static_cast<int64_t>(FIDs.size()))) break;
            const int32_t FID = cands[static_cast<size_t>(i)];
            if (location.Passes(FID)) FIDs.push_back(FID);
        }
    }
    if (SearchAbortFlg != 0) FIDs.clear();
    FIDs.shrink_to_fit();
    return static_cast<int32_t>(FIDs.size());
}
