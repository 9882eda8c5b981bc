// The picture search engine (see the header).
#include "modPicSearch.h"

#include "CatalogueState.h"
#include "SearchCommon.h"
#include "modFileListCtrl.h"
#include "modSearchList.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <unordered_set>

namespace {

void SetCaption(QWidget* w, const std::string& text)
{
    if (w) w->setWindowTitle(QString::fromStdString(text));
}

// What a candidate is to the loop, worked out at its first visit and kept for the later
// references (the catalogue does not change during a search).
struct CandidateState {
    enum : uint8_t { Unknown, Skip, Usable } state = Unknown;
    int32_t fileIndex = -1;
    int32_t picIndex = -1;
};

CandidateState Examine(int32_t FID, int32_t picType)
{
    CandidateState s;
    s.state = CandidateState::Skip;
    s.fileIndex = FL_FileIndex(FID);
    if (s.fileIndex < 0) return s; // not registered: passed over
    const FileRec& f = FileDB.Data.Recs[static_cast<size_t>(s.fileIndex)];
    if (f.FID < 0 || f.Pmd < 1) return s;
    s.picIndex = FL_PicIndex(FID);
    if (s.picIndex < 0) return s;
    if (picType >= 0 && PicInfoDB.Data.Recs[static_cast<size_t>(s.picIndex)].PicTypeNo != picType) return s;
    s.state = CandidateState::Usable;
    return s;
}

// Yields to the message loop at the first pair and then whenever the yield budget has run
// out; the clock is read only every few pairs, since a pair the average colour rejects costs
// less than reading it.
class Yielder {
public:
    Yielder() : budget_(SearchYieldBudget()) { clock_.start(); }
    void Step()
    {
        if (!first_ && budget_ > 0) {
            if (++sinceClock_ < 64) return;
            sinceClock_ = 0;
            if (clock_.elapsed() < budget_) return;
        }
        first_ = false;
        QCoreApplication::processEvents();
        clock_.restart();
    }

private:
    QElapsedTimer clock_;
    int64_t budget_;
    int32_t sinceClock_ = 0;
    bool first_ = true;
};

// (pair × 100) / pairs to the nearest whole number, halves to the even one, in integers so that
// an exact half is seen as one (1 of 200 pairs is 0 ％, 3 of 200 is 2 ％).
int32_t PairPercent(int64_t pair, int64_t pairs)
{
    if (pairs <= 0) return 0;
    const int64_t num = pair * 100;
    int64_t q = num / pairs;
    const int64_t r = num % pairs;
    if (2 * r > pairs || (2 * r == pairs && (q & 1))) ++q;
    return static_cast<int32_t>(q);
}

} // namespace

int32_t SearchSimilar(const PicSearchCond& cond, const std::vector<int32_t>& candidates, int32_t nc,
                      std::vector<int32_t>& FIDs, const std::string& prefix)
{
    FIDs.clear();
    FIDs.reserve(101);
    nc = std::max(0, std::min(nc, static_cast<int32_t>(candidates.size())));
    const int32_t nr = std::max(0, std::min(cond.nFID, static_cast<int32_t>(cond.FIDs.size())));
    SetCaption(cond.Dialog, prefix + std::string(kPhaseSearch) + "0 ％)");

    const std::unordered_set<int32_t> references(cond.FIDs.begin(), cond.FIDs.begin() + nr);
    std::unordered_set<int32_t> earlierHits; // the hits of the references before this one
    std::vector<CandidateState> seen(static_cast<size_t>(nc));
    int64_t h = 0, h0 = 0;
    int32_t shownPct = 0;
    int64_t shownHits = 0;
    const int64_t total = int64_t{nc} * nr;
    Yielder yielder;
    bool aborted = false;

    for (int32_t i = 0; i < nr && !aborted; ++i) {
        const int32_t ref = cond.FIDs[static_cast<size_t>(i)];
        const int32_t fi = FL_FileIndex(ref);
        const int32_t pi = FL_PicIndex(ref);
        if (fi < 0 || pi < 0 || FileDB.Data.Recs[static_cast<size_t>(fi)].Pmd < 1) continue;
        const PicInfoRec refInfo = PicInfoDB.Data.Recs[static_cast<size_t>(pi)];
        for (int32_t l = 0; l < nc; ++l) {
            const int32_t pct = PairPercent(int64_t{i} * nc + l, total);
            if (pct != shownPct || h != shownHits) {
                SetCaption(cond.Dialog, SearchProgressText(prefix, kPhaseSearch, pct, h));
                shownPct = pct;
                shownHits = h;
            }
            yielder.Step();
            if (SearchAbortFlg) {
                aborted = true;
                break;
            }
            const int32_t cand = candidates[static_cast<size_t>(l)];
            CandidateState& s = seen[static_cast<size_t>(l)];
            if (s.state == CandidateState::Unknown) s = Examine(cand, cond.PicType);
            if (s.state != CandidateState::Usable || s.fileIndex == fi) continue;
            const PicInfoRec& candInfo = PicInfoDB.Data.Recs[static_cast<size_t>(s.picIndex)];
            if (ComparePicture(refInfo, candInfo, cond.HSV, cond.RevMode) != 0) continue;
            if (references.count(cand) || earlierHits.count(cand)) continue;
            FIDs.push_back(cand);
            ++h;
        }
        earlierHits.insert(FIDs.begin() + static_cast<std::ptrdiff_t>(h0), FIDs.end());
        h0 = h;
    }
    FIDs.resize(static_cast<size_t>(h));
    return static_cast<int32_t>(h);
}

int32_t SearchPictures(const PicSearchCond& cond, std::vector<int32_t>& FIDs)
{
    if (cond.nFID <= 0) return 0;
    SearchRun run(cond.Dialog);
    run.Show("検索候補抽出");
    // A thumbnail ID may belong to another picture by now: the reference is prepared afresh.
    ClearRefPicCache();
    std::vector<int32_t> candidates;
    int32_t nc = 0;
    if (cond.Location == kLocShown) {
        nc = std::max(0, std::min(cond.nViewFID, static_cast<int32_t>(cond.ViewFIDs.size())));
        candidates.assign(cond.ViewFIDs.begin(), cond.ViewFIDs.begin() + nc);
    } else {
        nc = ListSearchFID(candidates, cond.Location, cond.SubFlg);
    }
    return SearchSimilar(cond, candidates, nc, FIDs, run.Prefix());
}
