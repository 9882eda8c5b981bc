/*
 * Carries a search from its start to its result. An engine makes a SearchRun, which clears the
 * abort flag, and then calls SearchProgress::Step for its records; from time to time that handles
 * waiting events, in which the dialog's cancel or close sets SearchAbortFlg and so ends the walk.
 * MakeSearchResult then stores the hits as a virtual folder and shows it through ISearchPanes. The
 * flags, the budget and the current panes are plain globals without a lock, so runs must not
 * overlap and belong on the GUI thread.
 */
#include "SearchCommon.h"

#include "DialogFit.h"
#include "SystemServices.h"
#include "ctlFolderList.h"
#include "ctlPicList.h"
#include "modAlbumCtrl.h"
#include "modFileListCtrl.h"
#include "modSettings.h"
#include "modVirtualCtrl.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <cmath>

int16_t SearchAbortFlg = 0;
double SearchStartTime = 0;

namespace {

// Each SearchProgress copies it when made, so a change reaches only later walks.
int64_t g_budgetMs = 10;
// Not owned: whoever sets the panes must put others in place before they are destroyed.
ISearchPanes* g_panes = nullptr;

QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

} // namespace

// ---------------------------------------------------------------- progress

int32_t SearchPercent(int64_t i, int64_t n)
{
    if (n <= 0) return 0;
    // 3 of 8 is 37.5 and gives 38, the even neighbour.
    return static_cast<int32_t>(std::nearbyint(static_cast<double>(i) / static_cast<double>(n) * 100.0));
}

std::string SearchProgressText(std::string_view prefix, std::string_view phase, int32_t pct, int64_t hits)
{
    std::string s;
    // The 40 bytes cover the fixed texts (18 in UTF-8), three digits of percentage and up to 19
    // digits of hits.
    s.reserve(prefix.size() + phase.size() + 40);
    s.append(prefix).append(phase).append(std::to_string(pct)).append(" ％) ");
    if (hits > 0) s.append(" 該当 ").append(std::to_string(hits)).append(" 件");
    return s;
}

void SetSearchYieldBudget(int64_t ms) { g_budgetMs = ms < 0 ? 0 : ms; }
int64_t SearchYieldBudget() { return g_budgetMs; }

SearchRun::SearchRun(QWidget* progressWindow) : window_(progressWindow)
{
    if (window_) saved_ = window_->windowTitle();
    // Taken before any progress changes the caption. Without a window the prefix is just " - ".
    prefix_ = saved_.toStdString() + " - ";
    // A flag and not a count: the end of a run nested in another would clear it while the outer
    // one still works.
    BusyFlg = -1;
    SearchAbortFlg = 0;
    SearchStartTime = FL_Now();
}

SearchRun::~SearchRun()
{
    BusyFlg = 0;
    if (window_) window_->setWindowTitle(saved_);
}

void SearchRun::Show(std::string_view text)
{
    if (window_) window_->setWindowTitle(Q(prefix_ + std::string(text)));
}

// A recordsPerClock below 1 becomes 1, which reads the clock at every record.
SearchProgress::SearchProgress(QWidget* window, std::string prefix, std::string_view phase, int32_t recordsPerClock)
    : window_(window), prefix_(std::move(prefix)), phase_(phase), budget_(g_budgetMs),
      recordsPerClock_(recordsPerClock < 1 ? 1 : recordsPerClock)
{
}

void SearchProgress::Tick(int64_t i, int64_t n, int64_t hits)
{
    // The first record yields at once, so the caption appears without waiting for the budget, and
    // lastTick_ gets its first value.
    if (first_ || budget_ == 0) {
        first_ = false;
        Yield(i, n, hits);
    } else {
        // The clock is read every few records (16 unless the walk says otherwise): a plain walk
        // does a record in far less time than a clock read costs.
        sinceClock_ = 0;
        // With 16 records per clock read and a budget of 10 ms, a look that finds 4 ms gone only
        // starts the count again. A yield can thus come some records after the budget has run out.
        if (platform::TickCount() - lastTick_ >= budget_) Yield(i, n, hits);
    }
}

void SearchProgress::Yield(int64_t i, int64_t n, int64_t hits)
{
    const int32_t pct = SearchPercent(i, n);
    // Both shown values start at -1, so the first yield sets the caption even at 0 percent and no
    // hits.
    if (pct != shownPct_ || hits != shownHits_) {
        shownPct_ = pct;
        shownHits_ = hits;
        if (window_) window_->setWindowTitle(Q(SearchProgressText(prefix_, phase_, pct, hits)));
    }
    // Clicks and other events run inside this call, in the middle of the walk. Step reads
    // SearchAbortFlg after it, so a cancel handled here stops the walk before the coming record.
    QCoreApplication::processEvents();
    // Read after the events, so the time they took does not count against the next budget.
    lastTick_ = platform::TickCount();
}

// ---------------------------------------------------------------- the running look

SearchRunLook::SearchRunLook(QWidget* dialog, QWidget* picPanel, QWidget* cmdCancel)
    : dialog_(dialog), panel_(picPanel), cancel_(cmdCancel)
{
    if (dialog_) dialog_->setCursor(Qt::WaitCursor);
    // The button's own cursor overrides the one it would take from the dialog.
    if (cancel_) cancel_->setCursor(Qt::BusyCursor);
    if (panel_) panel_->setEnabled(false);
    // Drawn now, since the engine may work for a while before events are handled.
    if (dialog_) dialog_->repaint();
}

SearchRunLook::~SearchRunLook()
{
    if (panel_) panel_->setEnabled(true);
    if (cancel_) cancel_->unsetCursor();
    if (dialog_) dialog_->unsetCursor();
}

// ---------------------------------------------------------------- the dialog of a search

void SearchDialog::cmdCancel_Click()
{
    if (m_running) {
        SearchAbortFlg = -1;
        return;
    }
    // The base class's version on purpose: this class's reject() calls back into this method and
    // would recurse without end.
    QDialog::reject();
}

void SearchDialog::LayOutSearchDialog(QWidget* picPanel, QPushButton* cmdSearch, QPushButton* cmdCancel, int topSpace,
                                      bool atFoot)
{
    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    // The stretch takes up the spare height: before the buttons it pushes them to the foot, after
    // them it keeps them at the head.
    if (atFoot) column->addStretch(1);
    column->addSpacing(topSpace);
    column->addWidget(cmdSearch);
    column->addWidget(cmdCancel);
    if (!atFoot) column->addStretch(1);
    kvform::ScrollingBody(this, picPanel, column, kvform::ButtonsAt::Right);
    kvform::EnableWith(picPanel, {cmdSearch});
}

void SearchDialog::reject() { cmdCancel_Click(); }

void SearchDialog::closeEvent(QCloseEvent* e)
{
    if (m_running) {
        // The engine stops at its next record; the window goes once it has.
        SearchAbortFlg = -1;
        m_closeAsked = true;
        // Keeps the window open. m_closeAsked stays set, so the code that started the run can
        // close the dialog afterwards.
        e->ignore();
        return;
    }
    // For a visible dialog the base handler calls reject(), which comes through cmdCancel_Click
    // and, with no run going on, closes it.
    QDialog::closeEvent(e);
}

// ---------------------------------------------------------------- locations

void FillSearchLocations(QComboBox* cbo, int32_t nShown, bool withDataBase)
{
    // The earlier state is put back at the end, so a caller that had blocked the signals itself
    // keeps them blocked.
    const bool blocked = cbo->blockSignals(true);
    cbo->clear();
    cbo->addItem(QStringLiteral("（アルバム全体）"), kLocAllAlbums);
    if (nShown > 0) cbo->addItem(QStringLiteral("（表示中ファイルから絞込み）"), kLocShown);
    std::vector<int32_t> AIDs;
    const int32_t n = ListSearchAlbum(AIDs);
    for (int32_t i = 0; i < n; ++i) {
        const int32_t AID = AIDs[static_cast<size_t>(i)];
        cbo->addItem(Q(GetAlbumName(AID)), AID);
    }
    if (withDataBase) cbo->addItem(QStringLiteral("（データベース全体）"), kLocDataBase);
    cbo->blockSignals(blocked);
}

int32_t FindSearchLocation(const QComboBox* cbo, int32_t AID)
{
    for (int i = 0; i < cbo->count(); ++i)
        if (cbo->itemData(i).toInt() == AID) return i;
    // In a box filled by FillSearchLocations, entry 0 is the whole of the albums, so a location no
    // longer listed falls back to that.
    return 0;
}

int32_t SearchLocationOf(const QComboBox* cbo)
{
    const int i = cbo->currentIndex();
    // The -1 for no choice equals kLocAllAlbums, so it reads as a search through all albums.
    return i < 0 ? -1 : cbo->itemData(i).toInt();
}

// ---------------------------------------------------------------- panes

int32_t PaneSearchAdapter::ViewList(std::vector<int32_t>& FIDs)
{
    if (!list_) {
        // Emptied so that the caller does not go on with FIDs from before the call.
        FIDs.clear();
        return 0;
    }
    return list_->ViewList(FIDs);
}

void PaneSearchAdapter::CrntSelFID(int32_t FID)
{
    if (list_) list_->CrntSelFID(FID);
}

void PaneSearchAdapter::Sel(int32_t FID)
{
    if (list_) list_->SetSel(FID, true);
}

void PaneSearchAdapter::AllClose()
{
    if (tree_) tree_->AllClose();
}

void PaneSearchAdapter::VOpn(int32_t VFID)
{
    if (tree_) tree_->VOpn(VFID, true);
}

void PaneSearchAdapter::RefreshSearchList()
{
    if (tree_) tree_->RefreshSearchList();
}

int32_t RecordingSearchPanes::ViewList(std::vector<int32_t>& FIDs)
{
    ++ViewListCalls;
    FIDs = Shown;
    return static_cast<int32_t>(Shown.size());
}

ISearchPanes* SetSearchPanes(ISearchPanes* panes)
{
    ISearchPanes* old = g_panes;
    g_panes = panes;
    // Handing back the old panes lets a caller restore them when it is done.
    return old;
}

ISearchPanes& SearchPanes()
{
    if (g_panes) return *g_panes;
    // Made at the first call that needs it and kept until the program ends, so the reference stays
    // valid. Both its panes are null.
    static PaneSearchAdapter none;
    return none;
}

// ---------------------------------------------------------------- result and messages

int32_t MakeSearchResult(ISearchPanes& panes, const std::string& title, const std::vector<int32_t>& FIDs, int32_t n)
{
    // The folder must exist before the tree is told to open it or to rebuild its branch.
    const int32_t VFID = AddVFolder(title, FIDs, n);
    if (Settings.AutoSearchMode != 0) {
        // Closing comes first; the other way round it would close the new result as well.
        panes.AllClose();
        panes.VOpn(VFID);
    } else {
        panes.RefreshSearchList();
    }
    return VFID;
}

void ShowSearchNothing()
{
    platform::MsgBox(std::string(kSearchNothingText), platform::vbOKOnly | platform::vbInformation,
                     std::string(kSearchResultTitle));
}

void ShowSearchFound(int64_t n)
{
    // For n = 3 the text is "3 件のファイルが見つかりました".
    platform::MsgBox(std::to_string(n) + std::string(kSearchFoundText), platform::vbOKOnly | platform::vbInformation,
                     std::string(kSearchResultTitle));
}
