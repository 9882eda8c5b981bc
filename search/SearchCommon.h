// What the three searches (keyword and memo, file, picture) share: the abort flag and start
// time beside the catalogue's busy flag, the percentage and caption of a running engine with its
// yields to the message loop, the look of a dialog while its search runs, the location list, the
// result folder with its two messages, and the panes a search acts on.
#pragma once

#include "modBackup.h" // BusyFlg: set while an engine runs, so that the thumbnail queue rests

#include <QDialog>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QComboBox;
class QPushButton;
class QWidget;
class ctlFolderList;
class ctlPicList;

// ---------------------------------------------------------------- flags

// -1 asks the running engine to stop at its next record; cleared by each engine when it starts,
// set by a search dialog's cancel button or by closing the dialog during a run.
extern int16_t SearchAbortFlg;
// The local date and time (days since 1899-12-30, as the catalogue's dates) at which the last
// engine started; the file search measures its past periods from it.
extern double SearchStartTime;

// ---------------------------------------------------------------- progress of an engine

// i of n as a whole percentage, halves to even (1 of 8 is 12); 0 when n is not positive.
int32_t SearchPercent(int64_t i, int64_t n);
// prefix + phase + pct + " ％) ", then " 該当 " + hits + " 件" once hits is positive.
std::string SearchProgressText(std::string_view prefix, std::string_view phase, int32_t pct, int64_t hits);

inline constexpr std::string_view kPhaseSearch = "検索中(";
inline constexpr std::string_view kPhaseNarrow = "絞り込み中(";

// The milliseconds an engine works between two yields to the message loop (10 unless changed).
// 0 yields after every record: tests use it to act between any two records.
void SetSearchYieldBudget(int64_t ms);
int64_t SearchYieldBudget();

// One run of an engine over its progress window: remembers the window's caption (the prefix is
// that caption and " - "), sets BusyFlg, clears SearchAbortFlg and stamps SearchStartTime; the
// end clears BusyFlg and puts the caption back, also when the run was aborted.
class SearchRun {
public:
    explicit SearchRun(QWidget* progressWindow);
    ~SearchRun();
    SearchRun(const SearchRun&) = delete;
    SearchRun& operator=(const SearchRun&) = delete;

    const std::string& Prefix() const { return prefix_; }
    QWidget* Window() const { return window_; }
    // Sets the caption to the prefix followed by text (such as "検索候補抽出").
    void Show(std::string_view text);

private:
    QWidget* window_;
    QString saved_;
    std::string prefix_;
};

// The progress of one walk: call Step before each record. The first record and then each
// record after the time budget has run out yield to the message loop; at those yields the
// caption shows the figures of that moment when they differ from the ones shown last. Step
// answers false when the abort flag is set (tested at every record): the walk stops there.
// The clock is read every recordsPerClock records: a walk whose records take nanoseconds
// reads it more rarely than one whose records may take long.
class SearchProgress {
public:
    SearchProgress(QWidget* window, std::string prefix, std::string_view phase, int32_t recordsPerClock = 16);
    // Inline: a walk calls it for every record, and most calls only count.
    bool Step(int64_t i, int64_t n, int64_t hits)
    {
        if (first_ || budget_ == 0 || ++sinceClock_ >= recordsPerClock_) Tick(i, n, hits);
        return SearchAbortFlg == 0;
    }

private:
    void Tick(int64_t i, int64_t n, int64_t hits);
    void Yield(int64_t i, int64_t n, int64_t hits);

    QWidget* window_;
    std::string prefix_;
    std::string phase_;
    int64_t budget_;
    int32_t recordsPerClock_;
    int64_t lastTick_ = 0;
    int32_t shownPct_ = -1;
    int64_t shownHits_ = -1;
    int32_t sinceClock_ = 0;
    bool first_ = true;
};

// ---------------------------------------------------------------- the running look

// While it lives: the dialog's pointer is the hourglass, the cancel button's the arrow with
// hourglass, the criteria panel is disabled, and the dialog is redrawn at once. Its end undoes
// all three.
class SearchRunLook {
public:
    SearchRunLook(QWidget* dialog, QWidget* picPanel, QWidget* cmdCancel);
    ~SearchRunLook();
    SearchRunLook(const SearchRunLook&) = delete;
    SearchRunLook& operator=(const SearchRunLook&) = delete;

private:
    QWidget* dialog_;
    QWidget* panel_;
    QWidget* cancel_;
};

// ---------------------------------------------------------------- the dialog of a search

// What the three search dialogs share while their search runs: the cancel button and Esc ask
// the engine to stop and leave the dialog open; the close box does the same and asks the dialog
// to go once the run has ended (the run shows its progress on it until then). When no search
// runs, each closes the dialog.
class SearchDialog : public QDialog {
public:
    using QDialog::QDialog;
    bool Running() const { return m_running; }

protected:
    // Lays the dialog out: the criteria panel scrolls where the screen is too small for the
    // dialog; the search button and, below it, the cancel button stand in a column at its
    // right, outside the scrolled part and so always in view. The search button is disabled
    // with the panel while a search runs; the cancel button never is. topSpace: the room above
    // the search button; atFoot: the two at the column's foot instead of its head.
    void LayOutSearchDialog(QWidget* picPanel, QPushButton* cmdSearch, QPushButton* cmdCancel, int topSpace = 0,
                            bool atFoot = false);
    void closeEvent(QCloseEvent* e) override; // Form_QueryUnload
    void reject() override;                   // Esc: as cmdCancel
    void cmdCancel_Click();

    bool m_running = false;
    bool m_closeAsked = false; // the close box was pressed during the run
};

// ---------------------------------------------------------------- the location list

inline constexpr int32_t kLocAllAlbums = -1; // "（アルバム全体）"
inline constexpr int32_t kLocShown = -2;     // "（表示中ファイルから絞込み）"
inline constexpr int32_t kLocDataBase = -3;  // "（データベース全体）", the keyword search only

// Empties the box and fills it: "（アルバム全体）", "（表示中ファイルから絞込み）" when the list
// shows files (nShown > 0), each album searchable now under its name in album table order, and
// "（データベース全体）" last when withDataBase; each entry's item data is its location. Signals
// are blocked while filling.
void FillSearchLocations(QComboBox* cboLocation, int32_t nShown, bool withDataBase);
// The index of the first entry whose location is AID, else 0.
int32_t FindSearchLocation(const QComboBox* cboLocation, int32_t AID);
// The location of the chosen entry (-1 when none is chosen).
int32_t SearchLocationOf(const QComboBox* cboLocation);

// ---------------------------------------------------------------- the panes

// What the searches ask of the folder tree and the picture list.
class ISearchPanes {
public:
    virtual ~ISearchPanes() = default;
    // Picture list: the number of files it shows now, their FIDs in list order.
    virtual int32_t ViewList(std::vector<int32_t>& FIDs) = 0;
    // Picture list: makes the file current and its only selection.
    virtual void CrntSelFID(int32_t FID) = 0;
    // Picture list: selects the listed file.
    virtual void Sel(int32_t FID) = 0;
    // Folder tree: closes every open folder, album and search result.
    virtual void AllClose() = 0;
    // Folder tree: opens the album or search result, which lists its files.
    virtual void VOpn(int32_t VFID) = 0;
    // Folder tree: rebuilds its search-results branch.
    virtual void RefreshSearchList() = 0;
};

// The real panes; either may be missing (its calls then do nothing, and no file is shown).
class PaneSearchAdapter : public ISearchPanes {
public:
    PaneSearchAdapter(ctlFolderList* tree = nullptr, ctlPicList* list = nullptr) : tree_(tree), list_(list) {}
    int32_t ViewList(std::vector<int32_t>& FIDs) override;
    void CrntSelFID(int32_t FID) override;
    void Sel(int32_t FID) override;
    void AllClose() override;
    void VOpn(int32_t VFID) override;
    void RefreshSearchList() override;

private:
    ctlFolderList* tree_;
    ctlPicList* list_;
};

// A stand-in for tests: shows the files it is given and records every call but ViewList.
class RecordingSearchPanes : public ISearchPanes {
public:
    struct Call {
        std::string name; // "CrntSelFID", "Sel", "AllClose", "VOpn", "RefreshSearchList"
        int32_t id = -1;  // the FID or VFID given, -1 for none
        bool operator==(const Call&) const = default;
    };
    std::vector<int32_t> Shown; // what ViewList answers
    int32_t ViewListCalls = 0;

    int32_t ViewList(std::vector<int32_t>& FIDs) override;
    void CrntSelFID(int32_t FID) override { calls_.push_back({"CrntSelFID", FID}); }
    void Sel(int32_t FID) override { calls_.push_back({"Sel", FID}); }
    void AllClose() override { calls_.push_back({"AllClose", -1}); }
    void VOpn(int32_t VFID) override { calls_.push_back({"VOpn", VFID}); }
    void RefreshSearchList() override { calls_.push_back({"RefreshSearchList", -1}); }
    const std::vector<Call>& Calls() const { return calls_; }
    void Clear() { calls_.clear(); }

private:
    std::vector<Call> calls_;
};

// The panes of a search dialog whose opener hands it none (the picture search's own
// constructor, tests): SetSearchPanes puts them in place (nullptr: none again) and answers the
// ones replaced; SearchPanes answers them, else panes that show nothing. The program hands each
// search the main window's tree and list itself.
ISearchPanes* SetSearchPanes(ISearchPanes* panes);
ISearchPanes& SearchPanes();

// ---------------------------------------------------------------- result and messages

// The search result: a virtual folder of the first n FIDs under the title; with AutoSearchMode
// set the tree closes everything and opens it, else the tree only rebuilds its search-results
// branch. Its VFID.
int32_t MakeSearchResult(ISearchPanes& panes, const std::string& title, const std::vector<int32_t>& FIDs, int32_t n);
// "該当するファイルはありませんでした" and n + " 件のファイルが見つかりました", information
// icon, title "検索結果".
void ShowSearchNothing();
void ShowSearchFound(int64_t n);

inline constexpr std::string_view kSearchResultTitle = "検索結果";
inline constexpr std::string_view kSearchNothingText = "該当するファイルはありませんでした";
inline constexpr std::string_view kSearchFoundText = " 件のファイルが見つかりました";
