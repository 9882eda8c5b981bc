#include "modKeySearch.h"

#include "CatalogueState.h"
#include "SearchCommon.h"
#include "modAlbumCtrl.h"
#include "modFileListCtrl.h"
#include "modFolderCtrl.h"
#include "modStdLib.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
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

// Whether a memo contains the text, byte for byte (UTF-8 is self-synchronising: a byte match is
// a match of whole characters). The text's first and last bytes are taken once per search;
// a place where the first byte is found is compared in full only when the last byte agrees.
class MemoText {
public:
    explicit MemoText(std::string_view text) : text_(text)
    {
        if (!text_.empty()) {
            first_ = text_.front();
            last_ = text_.back();
        }
    }
    bool Empty() const { return text_.empty(); }
    bool In(std::string_view memo) const
    {
        const size_t n = text_.size();
        if (n == 0) return true;
        if (memo.size() < n) return false;
        const char* p = memo.data();
        const char* const lastStart = memo.data() + (memo.size() - n);
        for (;;) {
            p = static_cast<const char*>(std::memchr(p, first_, static_cast<size_t>(lastStart - p) + 1));
            if (!p) return false;
            if (p[n - 1] == last_ && Rest(p + 1, n - 1)) return true;
            if (p == lastStart) return false;
            ++p;
        }
    }

private:
    // The bytes after the first: a short text byte by byte, a long one through memcmp.
    bool Rest(const char* p, size_t m) const
    {
        const char* t = text_.data() + 1;
        if (m > 16) return std::memcmp(p, t, m) == 0;
        for (size_t i = 0; i < m; ++i)
            if (p[i] != t[i]) return false;
        return true;
    }

    std::string_view text_;
    char first_ = 0;
    char last_ = 0;
};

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

// A set of FIDs: a table indexed by FID for the IDs up to four times the file table's slots
// (they are handed out as the largest plus one, so in use they are dense), a hash set beyond,
// so that a catalogue with a stray huge FID does not make a huge table. No walk over the file
// table is needed to size it.
class FidMarks {
public:
    FidMarks()
    {
        const size_t n = FileSlots();
        limit_ = 4 * n + 1024;
        dense_.assign(n + 1, 0);
    }
    void Mark(int32_t FID)
    {
        const auto f = static_cast<size_t>(FID);
        if (FID >= 0 && f < dense_.size()) dense_[f] = 1;
        else MarkBeyond(FID);
    }
    bool Has(int32_t FID) const
    {
        if (FID < 0) return false;
        const auto f = static_cast<size_t>(FID);
        if (f < dense_.size()) return dense_[f] != 0;
        return f > limit_ && set_.count(FID) != 0;
    }

private:
    void MarkBeyond(int32_t FID)
    {
        if (FID < 0) return;
        const auto f = static_cast<size_t>(FID);
        if (f > limit_) {
            set_.insert(FID);
            return;
        }
        if (f >= dense_.size()) dense_.resize(std::min(limit_ + 1, std::max(f + 1, 2 * dense_.size())), 0);
        dense_[f] = 1;
    }

    size_t limit_ = 0;
    std::vector<uint8_t> dense_;
    std::unordered_set<int32_t> set_;
};

constexpr int64_t kAhead = 16;

// A record of these walks takes some nanoseconds, a clock read some tens: the clock is read
// every 256 records, which still yields within microseconds of the budget's end.
constexpr int32_t kRecordsPerClock = 256;

// The walk over the file-info table of steps OR/AND and NOT with memo, for a memo text without
// keywords. It goes through much memory for little work per record; as the walks below, it is
// kept out of its caller, so that the few values it needs stay in registers.
[[gnu::noinline]] void WalkMemo(const MemoText& memo, std::vector<int32_t>& FIDs, QWidget* dialog,
                                const std::string& prefix)
{
    const Table<FileInfoRec>& t = FileInfoDB.Data;
    const int64_t n = static_cast<int64_t>(std::min(static_cast<size_t>(std::max(t.Count, 0)), t.Recs.Size()));
    const FileInfoRec* const recs = t.Recs.Items.data();
    SearchProgress progress(dialog, prefix, kPhaseSearch, kRecordsPerClock);
    for (int64_t i = 0; i < n; ++i) {
        if (!progress.Step(i, n, static_cast<int64_t>(FIDs.size()))) break;
        // The records are read far apart: the one two strides ahead is fetched while this one
        // is tested.
        if (i + 2 * kAhead < n) {
            __builtin_prefetch(&recs[i + 2 * kAhead].FID);
            __builtin_prefetch(&recs[i + 2 * kAhead].FileMemo);
        }
        // The memo first: the record's ID is read only for the few that contain the text.
        const FileInfoRec& r = recs[i];
        if (memo.In(r.FileMemo) && r.FID >= 0) FIDs.push_back(r.FID);
    }
}

// The same with keywords.
[[gnu::noinline]] void WalkInfo(int32_t kind, const int32_t* kb, const int32_t* ke, const MemoText& memo, std::vector<int32_t>& FIDs,
              QWidget* dialog, const std::string& prefix)
{
    if (kb == ke) {
        WalkMemo(memo, FIDs, dialog, prefix);
        return;
    }
    const Table<FileInfoRec>& t = FileInfoDB.Data;
    const int64_t n = static_cast<int64_t>(std::min(static_cast<size_t>(std::max(t.Count, 0)), t.Recs.Size()));
    SearchProgress progress(dialog, prefix, kPhaseSearch, kRecordsPerClock);
    for (int64_t i = 0; i < n; ++i) {
        if (!progress.Step(i, n, static_cast<int64_t>(FIDs.size()))) break;
        // Each record's keyword list lies elsewhere on the heap: the record two strides ahead
        // is fetched, and the keyword list of the one a stride ahead, while this one is tested.
        if (i + 2 * kAhead < n) {
            const FileInfoRec& ahead = t.Recs[static_cast<size_t>(i + 2 * kAhead)];
            __builtin_prefetch(&ahead.FID);
            __builtin_prefetch(&ahead.KeyIDs);
        }
        if (i + kAhead < n) __builtin_prefetch(t.Recs[static_cast<size_t>(i + kAhead)].KeyIDs.Items.data());
        const FileInfoRec& r = t.Recs[static_cast<size_t>(i)];
        if (r.FID < 0 || !PassesKeys(r, kind, kb, ke)) continue;
        if (memo.In(r.FileMemo)) FIDs.push_back(r.FID);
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

    // The location's marks, made by a walk over the whole file table that the candidates come
    // from: MarkAll first, then Mark for every record of the table.
    void MarkAll()
    {
        if (loc_ == kLocShown) return;
        passing_.emplace();
    }
    void Mark(const FileRec& r)
    {
        if (passing_ && r.FID >= 0 && r.DID >= 0 && InFolder(r.DID)) passing_->Mark(r.FID);
    }

    // Before the walk over n candidates. When they are many beside the file table, one pass
    // over the table (each record's folder at hand, read in a stream) places them sooner than
    // a look at the record of each; so does the pass the candidates came from, if any.
    void Prepare(size_t n)
    {
        if (loc_ == kLocShown || passing_) return;
        const size_t nSlots = FileSlots();
        if (n * 8 < nSlots) return;
        passing_.emplace();
        const Table<FileRec>& t = FileDB.Data;
        for (size_t i = 0; i < nSlots; ++i) Mark(t.Recs[i]);
    }

    bool Passes(int32_t FID)
    {
        if (loc_ == kLocShown) return shown_.count(FID) != 0;
        if (!passing_) {
            // A file-info record whose file is not registered is no file to show.
            const int32_t slot = SlotOf(FID);
            if (!passing_) return slot >= 0 && Placed(FileDB.Data.Recs[static_cast<size_t>(slot)]);
        }
        return passing_->Has(FID);
    }

    // Fetches ahead the file record a later candidate is expected in (see SlotOf), so that a
    // walk over candidates spread through a large table does not wait for each in turn.
    void Ahead(int32_t FID) const
    {
        if (passing_ || lastSlot_ < 0 || loc_ == kLocShown) return;
        const int64_t guess = static_cast<int64_t>(lastSlot_) + (static_cast<int64_t>(FID) - lastFID_);
        if (guess >= 0 && guess < static_cast<int64_t>(FileSlots()))
            __builtin_prefetch(&FileDB.Data.Recs[static_cast<size_t>(guess)]);
    }

private:
    bool Placed(const FileRec& r) { return r.DID >= 0 && InFolder(r.DID); }

    // The file-table slot of a candidate, -1 when it is not registered. The candidates mostly
    // come in the order of the file table with FIDs that grow as its slots do: the slot as far
    // from the last one found as the FID is from the last FID is tried first, the file index
    // asked only when it does not hold the FID. When the index is asked often, one walk over
    // the file table marks every file in place instead (the marks then answer).
    int32_t SlotOf(int32_t FID)
    {
        if (FID < 0) return -1;
        const Table<FileRec>& t = FileDB.Data;
        const int64_t nSlots = static_cast<int64_t>(FileSlots());
        const int64_t guess = static_cast<int64_t>(lastSlot_) + (static_cast<int64_t>(FID) - lastFID_);
        if (lastSlot_ >= 0 && guess >= 0 && guess < nSlots && t.Recs[static_cast<size_t>(guess)].FID == FID) {
            lastSlot_ = static_cast<int32_t>(guess);
            lastFID_ = FID;
            return lastSlot_;
        }
        if (++asked_ > std::max<int64_t>(64, nSlots / 512)) {
            Prepare(FileSlots());
            return -1;
        }
        const int32_t slot = FL_FileIndex(FID);
        if (slot >= 0) {
            lastSlot_ = slot;
            lastFID_ = FID;
        }
        return slot;
    }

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
                listed = ListedUp(DID);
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

    // Whether the folder or one above it up to its volume's root is listed, the folders above
    // registered on the way, as ListParentFolder walks and registers them. The walk stops at a
    // folder above whose answer this run has already found: the folders of one parent share
    // their way up. Their parent's answer is kept by the parent's stored path too, so that a
    // folder whose parent was met before needs no path made at all.
    bool ListedUp(int32_t DID)
    {
        const bool listed = dirs_.count(DID) != 0;
        const FolderRec* rec = FindFolderRec(DID);
        if (!rec) return listed;
        const int32_t vid = rec->VID;
        const std::string_view parentStored = DriveRooted(vid) ? StoredParent(rec->Path) : std::string_view();
        if (!parentStored.empty()) {
            const auto known = aboveParent_.find(PathView{vid, parentStored});
            if (known != aboveParent_.end()) return listed || known->second;
        }
        const std::string root = GetVolumeRoot(vid);
        std::string key(parentStored);
        std::string firstParent;
        // The walk may register folders: the record is not used past this point.
        const bool above = Above(DID, vid, root + rec->Path, firstParent);
        // Kept only when the walk's parent is the volume's root and that stored path, as the
        // path functions make it for every such folder.
        if (!key.empty() && firstParent.size() == root.size() + key.size() && firstParent.starts_with(root) &&
            firstParent.ends_with(key))
            aboveParent_.emplace(PathKey{vid, std::move(key)}, above);
        return listed || above;
    }

    // Whether a folder above the one at `previous` is listed (see ListedUp); `firstParent` is
    // the path of the first folder above, "" when there is none.
    bool Above(int32_t DID, int32_t vid, std::string previous, std::string& firstParent)
    {
        if (previous.empty()) return false;
        std::vector<int32_t>& walked = chain_;
        walked.clear();
        bool above = false;
        for (int32_t back = DID;;) {
            // GetParentPath, from the path at hand for the folder itself.
            std::string parent = back == DID ? AddBackSlash(PathDirName(CutBackSlash(previous))) : GetParentPath(back);
            if (back == DID) firstParent = parent;
            if (parent.empty() || parent == previous) break;
            int32_t p;
            const auto known = parentOf_.find(PathView{vid, parent});
            if (known != parentOf_.end()) {
                p = known->second;
            } else {
                p = AddFolder(parent, vid);
                parentOf_.emplace(PathKey{vid, parent}, p);
            }
            if (p < 0) break;
            if (const auto up = up_.find({p, vid}); up != up_.end()) {
                above = up->second;
                break;
            }
            walked.push_back(p);
            previous = std::move(parent);
            back = p;
        }
        for (auto it = walked.rbegin(); it != walked.rend(); ++it) {
            above = above || dirs_.count(*it) != 0;
            up_.emplace(std::pair{*it, vid}, above);
        }
        return above;
    }

    // Whether the volume's root is a drive ("C:"), asked once per volume: below such a root the
    // parent of "\a\b\" is "\a\" whatever the last name, when that name holds no ':'.
    bool DriveRooted(int32_t vid)
    {
        const auto known = driveRoot_.find(vid);
        if (known != driveRoot_.end()) return known->second;
        const std::string root = GetVolumeRoot(vid);
        const bool drive = root.size() == 2 && root[1] == ':' &&
                           ((root[0] >= 'A' && root[0] <= 'Z') || (root[0] >= 'a' && root[0] <= 'z'));
        driveRoot_.emplace(vid, drive);
        return drive;
    }

    // The stored path of the parent, up to and with its last "\"; "" when the path has no
    // parent of that form or its last name is empty or holds a ':'.
    static std::string_view StoredParent(std::string_view path)
    {
        if (path.size() < 3 || path.back() != '\\') return {};
        const size_t slash = path.rfind('\\', path.size() - 2);
        if (slash == std::string_view::npos || slash + 2 >= path.size()) return {};
        const std::string_view last = path.substr(slash + 1, path.size() - slash - 2);
        if (last.find(':') != std::string_view::npos) return {};
        return path.substr(0, slash + 1);
    }

    // A path on a volume, looked up without making a string.
    struct PathKey {
        int32_t vid;
        std::string path;
    };
    struct PathView {
        int32_t vid;
        std::string_view path;
    };
    struct PathHash {
        using is_transparent = void;
        size_t operator()(const PathView& k) const
        {
            return std::hash<std::string_view>()(k.path) ^ (std::hash<int32_t>()(k.vid) * 0x9E3779B97F4A7C15ull);
        }
        size_t operator()(const PathKey& k) const { return (*this)(PathView{k.vid, k.path}); }
    };
    struct PathEqual {
        using is_transparent = void;
        static PathView View(const PathKey& k) { return {k.vid, k.path}; }
        static PathView View(const PathView& k) { return k; }
        template <class A, class B>
        bool operator()(const A& a, const B& b) const
        {
            const PathView x = View(a), y = View(b);
            return x.vid == y.vid && x.path == y.path;
        }
    };

    struct PairHash {
        size_t operator()(const std::pair<int32_t, int32_t>& k) const
        {
            return std::hash<uint64_t>()((uint64_t(uint32_t(k.first)) << 32) | uint32_t(k.second));
        }
    };

    int32_t loc_;
    bool sub_;
    // The folders above met this run: a parent path's folder, and a folder's answer upwards.
    std::unordered_map<PathKey, int32_t, PathHash, PathEqual> parentOf_;
    std::unordered_map<std::pair<int32_t, int32_t>, bool, PairHash> up_;
    // A parent's answer upwards by its volume and stored path (see ListedUp).
    std::unordered_map<PathKey, bool, PathHash, PathEqual> aboveParent_;
    std::unordered_map<int32_t, bool> driveRoot_;
    std::unordered_set<int32_t> dirs_;
    std::unordered_set<int32_t> shown_;
    std::unordered_map<int32_t, bool> byDir_;
    std::vector<int32_t> chain_;
    int32_t lastDID_ = -2;
    bool lastPass_ = false;
    std::optional<FidMarks> passing_;
    int32_t lastSlot_ = -1;
    int32_t lastFID_ = -1;
    int64_t asked_ = 0;
};

} // namespace

namespace {

// NOT without memo: the files of the file table that are not among those marked, in slot order;
// the walk makes the location's marks on the way.
[[gnu::noinline]] void WalkFilesWithout(const FidMarks& out, std::vector<int32_t>& FIDs, QWidget* dialog,
                                        const std::string& prefix, LocationTest* location)
{
    const FileRec* recs = FileDB.Data.Recs.Items.data();
    const int64_t n = static_cast<int64_t>(FileSlots());
    // Room for every file at once; the count of those kept is the size at the end.
    FIDs.resize(static_cast<size_t>(n));
    int32_t* const kept = FIDs.data();
    int64_t m = 0;
    if (location) location->MarkAll();
    SearchProgress progress(dialog, prefix, kPhaseNarrow, kRecordsPerClock);
    for (int64_t i = 0; i < n; ++i) {
        if (!progress.Step(i, n, m)) break;
        if (i + 2 * kAhead < n) __builtin_prefetch(&recs[i + 2 * kAhead]);
        const FileRec& r = recs[i];
        if (location) location->Mark(r);
        if (r.FID >= 0 && !out.Has(r.FID)) kept[m++] = r.FID;
    }
    FIDs.resize(static_cast<size_t>(m));
}

// KeyWordCandidates; where the candidates come from a walk over the whole file table, that
// walk also makes the location's marks (LocationTest::MarkAll).
int32_t Candidates(int32_t kind, const std::vector<int32_t>& keys, int32_t nKey, std::string_view memo,
                   std::vector<int32_t>& FIDs, QWidget* dialog, const std::string& prefix, LocationTest* location)
{
    FIDs.clear();
    FIDs.reserve(100);
    const size_t nk = std::min(static_cast<size_t>(std::max(nKey, 0)), keys.size());
    const int32_t* kb = keys.data();
    const int32_t* ke = kb + nk;
    const bool orAnd = kind == kKeyOr || kind == kKeyAnd;
    if (orAnd && nk == 0 && memo.empty()) {
        if (location) {
            // AllFiles, making the location's marks on the way.
            location->MarkAll();
            const Table<FileRec>& t = FileDB.Data;
            const size_t n = FileSlots();
            for (size_t i = 0; i < n; ++i) {
                location->Mark(t.Recs[i]);
                if (t.Recs[i].FID >= 0) FIDs.push_back(t.Recs[i].FID);
            }
        } else {
            AllFiles(FIDs);
        }
    } else if (orAnd || !memo.empty()) {
        WalkInfo(kind, kb, ke, MemoText(memo), FIDs, dialog, prefix);
    } else {
        // NOT without memo: every registered file that carries none of the keywords, files
        // without a file-info record included.
        std::vector<int32_t> carrying;
        Candidates(kKeyOr, keys, nKey, "", carrying, dialog, prefix, nullptr);
        if (SearchAbortFlg == 0) {
            FidMarks out;
            for (int32_t FID : carrying) out.Mark(FID);
            WalkFilesWithout(out, FIDs, dialog, prefix, location);
        }
    }
    return static_cast<int32_t>(FIDs.size());
}

} // namespace

int32_t KeyWordCandidates(int32_t kind, const std::vector<int32_t>& keys, int32_t nKey, std::string_view memo,
                          std::vector<int32_t>& FIDs, QWidget* dialog, const std::string& prefix)
{
    Candidates(kind, keys, nKey, memo, FIDs, dialog, prefix, nullptr);
    FIDs.shrink_to_fit();
    return static_cast<int32_t>(FIDs.size());
}

int32_t SearchKeyWord(const KeySearchCond& cond, std::vector<int32_t>& FIDs)
{
    FIDs.clear();
    SearchRun run(cond.Dialog);
    std::vector<int32_t> cands;
    LocationTest location(cond);
    Candidates(cond.Kind, cond.Keys, cond.nKey, cond.Memo, cands, cond.Dialog, run.Prefix(), &location);
    if (SearchAbortFlg == 0) {
        location.Prepare(cands.size());
        const int64_t n = static_cast<int64_t>(cands.size());
        FIDs.resize(cands.size());
        int32_t* const kept = FIDs.data();
        int64_t m = 0;
        SearchProgress progress(cond.Dialog, run.Prefix(), kPhaseNarrow, kRecordsPerClock);
        for (int64_t i = 0; i < n; ++i) {
            if (!progress.Step(i, n, m)) break;
            if (i + kAhead < n) location.Ahead(cands[static_cast<size_t>(i + kAhead)]);
            const int32_t FID = cands[static_cast<size_t>(i)];
            if (location.Passes(FID)) kept[m++] = FID;
        }
        FIDs.resize(static_cast<size_t>(m));
    }
    if (SearchAbortFlg != 0) FIDs.clear();
    FIDs.shrink_to_fit();
    return static_cast<int32_t>(FIDs.size());
}
