#include "modKeySearch.h"

#include "CatalogueState.h"
#include "SearchCommon.h"
#include "modAlbumCtrl.h"
#include "modFileListCtrl.h"
#include "modFolderCtrl.h"

#include <algorithm>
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

// The walk over the file-info table of steps OR/AND and NOT with memo.
void WalkInfo(int32_t kind, const int32_t* kb, const int32_t* ke, std::string_view memo, std::vector<int32_t>& FIDs,
              QWidget* dialog, const std::string& prefix)
{
    const Table<FileInfoRec>& t = FileInfoDB.Data;
    const int64_t n = static_cast<int64_t>(std::min(static_cast<size_t>(std::max(t.Count, 0)), t.Recs.Size()));
    SearchProgress progress(dialog, prefix, kPhaseSearch);
    for (int64_t i = 0; i < n; ++i) {
        if (!progress.Step(i, n, static_cast<int64_t>(FIDs.size()))) break;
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

    bool Passes(int32_t FID)
    {
        if (loc_ == kLocShown) return shown_.count(FID) != 0;
        const int32_t DID = FL_GetDID(FID);
        auto it = byDir_.find(DID);
        if (it == byDir_.end()) it = byDir_.emplace(DID, Decide(DID)).first;
        return it->second;
    }

private:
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
            const std::unordered_set<int32_t> out(carrying.begin(), carrying.end());
            const Table<FileRec>& t = FileDB.Data;
            const int64_t n = static_cast<int64_t>(std::min(static_cast<size_t>(std::max(t.Count, 0)), t.Recs.Size()));
            SearchProgress progress(dialog, prefix, kPhaseNarrow);
            for (int64_t i = 0; i < n; ++i) {
                if (!progress.Step(i, n, static_cast<int64_t>(FIDs.size()))) break;
                const int32_t FID = t.Recs[static_cast<size_t>(i)].FID;
                if (FID >= 0 && !out.count(FID)) FIDs.push_back(FID);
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
