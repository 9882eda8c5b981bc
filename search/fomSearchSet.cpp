/*
 * Runs a modal search of the catalogue by keywords and memo text, and turns its hits into a result
 * folder in the tree. Opening restores the last criteria from the settings record, and a click on
 * the search button copies the controls into a condition record, stores them back and runs the
 * search. The ticked keywords live in a working set of IDs apart from the list widget, which shows
 * one class at a time and is refilled from that set. A running flag and a close request shared
 * with the base dialog decide what may happen during and after a run. The dialog closes by itself
 * only when something was found; otherwise it stays open for other criteria.
 */
#include "fomSearchSet.h"

#include "FormCommon.h"
#include "KeyWordForms.h"
#include "SearchCommon.h"
#include "SystemServices.h"
#include "modKeyWordCtrl.h"
#include "modSettings.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr const char* kCaption = "ｷｰﾜｰﾄﾞ検索";
constexpr const char* kTitleHead = "ｷｰﾜｰﾄﾞ該当 ";
constexpr const char* kNotOverAll = "データベース全体は NOT による検索はできません。";

QString Q(const char* s) { return QString::fromUtf8(s); }

} // namespace

fomSearchSet::fomSearchSet(QWidget* parent, ISearchPanes& panes) : SearchDialog(parent), m_panes(panes)
{
    kvform::SetUpSmallDialog(this, QStringLiteral("fomSearchSet"));
    setWindowTitle(Q(kCaption));

    picPanel = new QWidget(this);
    picPanel->setObjectName(QStringLiteral("picPanel"));

    cboLocation = new QComboBox(picPanel);
    cboLocation->setObjectName(QStringLiteral("cboLocation"));
    cboLocation->setMinimumWidth(260);
    lblLocation = new QLabel(Q("探す場所(&L)："), picPanel);
    lblLocation->setBuddy(cboLocation);
    chkSubDirFlg = new QCheckBox(Q("サブフォルダも探す(&S)"), picPanel);
    chkSubDirFlg->setObjectName(QStringLiteral("chkSubDirFlg"));

    kwform::MakeLists(picPanel, lblBunrui, cboBunrui, lblKeyWord, lstKeyWord);
    // This dialog names its list in full-width letters.
    lblKeyWord->setText(Q("キーワード(&K)："));

    // The order of these captions is the kind's number: the button's index is what TypeIndex
    // returns, what the condition carries and what the settings record stores. Moving one would
    // change the meaning of stored searches.
    const char* const types[3] = {"OR(&O)", "AND(&A)", "NOT(&N)"};
    const char* const notes[3] = {"いずれかを含む", "すべてを含む", "すべて含まない"};
    for (int i = 0; i < 3; ++i) {
        optType[static_cast<size_t>(i)] = new QRadioButton(Q(types[i]), picPanel);
        optType[static_cast<size_t>(i)]->setObjectName(QStringLiteral("optType%1").arg(i));
        lblType[static_cast<size_t>(i)] = new QLabel(Q(notes[i]), picPanel);
        lblType[static_cast<size_t>(i)]->setObjectName(QStringLiteral("lblType%1").arg(i));
    }
    optType[0]->setChecked(true);

    txtMemo = new QLineEdit(picPanel);
    txtMemo->setObjectName(QStringLiteral("txtMemo"));
    txtMemo->setMaxLength(1024);
    lblMemo = new QLabel(Q("メモに含まれる文字列(&M)："), picPanel);
    lblMemo->setBuddy(txtMemo);

    cmdSearch = kvform::DialogButton(Q("検索"), QStringLiteral("cmdSearch"), this);
    cmdSearch->setDefault(true);
    cmdCancel = kvform::DialogButton(Q("キャンセル"), QStringLiteral("cmdCancel"), this);

    // From here on a change of index or of a list row runs its handler, by program as well as by
    // hand; the filling code below therefore blocks signals where a handler must not run yet.
    connect(cboLocation, &QComboBox::currentIndexChanged, this, [this] { cboLocation_Click(); });
    connect(cboBunrui, &QComboBox::currentIndexChanged, this, [this] { cboBunrui_Click(); });
    connect(lstKeyWord, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) { lstKeyWord_ItemCheck(item); });
    connect(cmdSearch, &QPushButton::clicked, this, [this] { cmdSearch_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });

    // The panel: location on top, classes and keywords at the left, the kinds at the right, the
    // memo below, the search button at the bottom right beside the cancel button (outside).
    auto* where = new QGridLayout;
    where->setHorizontalSpacing(8);
    where->addWidget(lblLocation, 0, 0);
    where->addWidget(cboLocation, 0, 1);
    where->addWidget(chkSubDirFlg, 1, 1);

    auto* kinds = new QVBoxLayout;
    kinds->setSpacing(2);
    // Pushes the first kind down past the height of the three widgets that stand above the keyword
    // list in the other column, so that the kinds begin about level with the list.
    kinds->addSpacing(lblBunrui->sizeHint().height() + cboBunrui->sizeHint().height() + lblKeyWord->sizeHint().height() + 16);
    for (size_t i = 0; i < 3; ++i) {
        kinds->addWidget(optType[i]);
        auto* note = new QHBoxLayout;
        note->addSpacing(20);
        note->addWidget(lblType[i]);
        kinds->addLayout(note);
        kinds->addSpacing(8);
    }
    kinds->addStretch(1);

    auto* keysCol = new QVBoxLayout;
    keysCol->setSpacing(4);
    keysCol->addWidget(lblBunrui);
    keysCol->addWidget(cboBunrui);
    keysCol->addSpacing(8);
    keysCol->addWidget(lblKeyWord);
    keysCol->addWidget(lstKeyWord);

    auto* middle = new QHBoxLayout;
    middle->setSpacing(16);
    middle->addLayout(keysCol);
    middle->addLayout(kinds);
    middle->addStretch(1);

    auto* content = new QVBoxLayout;
    content->setSpacing(6);
    content->addLayout(where);
    content->addSpacing(6);
    content->addLayout(middle);
    content->addSpacing(6);
    content->addWidget(lblMemo);
    content->addWidget(txtMemo);

    auto* panel = new QHBoxLayout(picPanel);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->addLayout(content);
    // The search button level with the location box.
    LayOutSearchDialog(picPanel, cmdSearch, cmdCancel, lblLocation->sizeHint().height());
}

// The answer comes from m_result, not from exec: only a run with hits sets it to 0, so every other
// way of closing leaves -1. Both flags are reset before the form is loaded, so an earlier showing
// leaves no trace.
int32_t fomSearchSet::Search()
{
    m_result = -1;
    m_closeAsked = false;
    Form_Load();
    exec();
    return m_result;
}

void fomSearchSet::Form_Load()
{
    m_running = false;
    InitKeySearch();
}

void fomSearchSet::InitKeySearch()
{
    const SearchSettingsRec& s = Settings.Search;
    chkSubDirFlg->setChecked(true);
    std::vector<int32_t> shown;
    const int32_t nShown = m_panes.ViewList(shown);

    FillSearchLocations(cboLocation, nShown, true);
    {
        // Blocked so that the handler does not depend on whether the index really changes; the
        // direct call below then brings the dependent controls in line in either case.
        const QSignalBlocker block(cboLocation);
        cboLocation->setCurrentIndex(FindSearchLocation(cboLocation, s.AID));
    }
    cboLocation_Click();
    chkSubDirFlg->setChecked(s.SubFlg);

    {
        // Clearing and adding change the current index, and each change would refill the keyword
        // list from a working set that is not rebuilt yet.
        const QSignalBlocker block(cboBunrui);
        cboBunrui->clear();
        cboBunrui->addItem(Q("（全て）"), -1);
        kwform::AddClasses(cboBunrui);
        // Row 0, the entry for all classes, stays chosen when the stored class is no longer in the
        // list.
        int index = 0;
        for (int i = 0; i < cboBunrui->count(); ++i)
            if (cboBunrui->itemData(i).toInt() == s.BNo) {
                index = i;
                break;
            }
        cboBunrui->setCurrentIndex(index);
    }

    // A stored kind outside the three means OR.
    const int32_t kind = s.S_KeyType >= 0 && s.S_KeyType <= 2 ? s.S_KeyType : 0;
    optType[static_cast<size_t>(kind)]->setChecked(true);

    // The working set as stored, without the IDs no keyword bears any more: no row could show
    // or untick them, and an AND search would then find nothing.
    m_keys.clear();
    // The stored count is held between 0 and the number of IDs really there: a count of 5 with 3
    // IDs reads 3, a count of -1 reads none.
    const size_t n = std::min(static_cast<size_t>(std::max(s.S_nKey, 0)), s.S_Key.size());
    for (size_t i = 0; i < n; ++i)
        if (KeyWordIndex(s.S_Key[i]) >= 0) m_keys.push_back(s.S_Key[i]);

    // Must follow the rebuilding of m_keys, since the rows get their ticks from it.
    cboBunrui_Click();
    txtMemo->setText(kwform::Q(s.S_Memo));
}

// Subfolders can be chosen only for all albums or for a single album (a location from 0 up).
// Disabling the NOT button does not uncheck it, so cmdSearch_Click tests that pair again.
void fomSearchSet::cboLocation_Click()
{
    const int32_t loc = SearchLocationOf(cboLocation);
    chkSubDirFlg->setEnabled(loc == kLocAllAlbums || loc >= 0);
    optType[2]->setEnabled(loc != kLocDataBase);
}

void fomSearchSet::cboBunrui_Click()
{
    // Filling the list sets ticks, and without the block each could come back through
    // lstKeyWord_ItemCheck as if the user had made it.
    const QSignalBlocker block(lstKeyWord);
    const int32_t bunrui = cboBunrui->currentIndex() < 0 ? -1 : cboBunrui->currentData().toInt();
    kwform::FillKeyWords(lstKeyWord, bunrui, &m_keys);
}

// Carries one row's tick into the working set. The signal comes for any change of an item, so an
// ID is added only if it is absent and removed only if present. New IDs go to the end, which sets
// the order in the title: ticking 7, 3, then unticking and ticking 7 again gives 3, 7.
void fomSearchSet::lstKeyWord_ItemCheck(QListWidgetItem* item)
{
    const int32_t id = item->data(Qt::UserRole).toInt();
    const auto it = std::find(m_keys.begin(), m_keys.end(), id);
    if (item->checkState() == Qt::Checked) {
        if (it == m_keys.end()) m_keys.push_back(id);
    } else if (it != m_keys.end()) {
        m_keys.erase(it);
    }
}

int32_t fomSearchSet::TypeIndex() const
{
    for (size_t i = 0; i < optType.size(); ++i)
        if (optType[i]->isChecked()) return static_cast<int32_t>(i);
    return 0;
}

void fomSearchSet::cmdSearch_Click()
{
    // A second click that arrives while a search is still running is dropped.
    if (m_running) return;
    const int32_t loc = SearchLocationOf(cboLocation);
    const int32_t kind = TypeIndex();
    if (kind == kKeyNot && loc == kLocDataBase) {
        platform::MsgBox(kNotOverAll, platform::vbOKOnly | platform::vbExclamation, "Kavrel");
        return;
    }
    m_running = true;
    // Starts from an empty record, so that the shown files of an earlier run do not linger when
    // the location is now another one.
    m_cond = KeySearchCond{};
    m_cond.Location = loc;
    m_cond.SubFlg = chkSubDirFlg->isChecked();
    m_cond.Memo = TrimSpaces(txtMemo->text().toStdString());
    m_cond.Kind = kind;
    // The whole working set goes in, including keywords ticked under a class that is not on
    // display now.
    m_cond.Keys = m_keys;
    m_cond.nKey = static_cast<int32_t>(m_keys.size());
    if (loc == kLocShown) m_cond.nViewFID = m_panes.ViewList(m_cond.ViewFIDs);
    m_cond.Dialog = this;

    // The criteria are kept whatever the search then finds.
    SearchSettingsRec& s = Settings.Search;
    s.AID = loc;
    s.SubFlg = m_cond.SubFlg;
    s.BNo = cboBunrui->currentIndex() < 0 ? -1 : cboBunrui->currentData().toInt();
    s.S_Memo = m_cond.Memo;
    s.S_KeyType = kind;
    s.S_Key = m_keys;
    s.S_nKey = m_cond.nKey;

    int32_t hits = 0;
    {
        // The inner block ends the run's look before the dialog is closed or handed back to the
        // user.
        SearchRunLook look(this, picPanel, cmdCancel);
        hits = RunKeySearch();
    }
    m_running = false;
    if (m_closeAsked) {
        // The window was closed during the run: it goes now, without a result.
        done(QDialog::Rejected);
        return;
    }
    if (hits > 0) {
        m_result = 0;
        accept();
    }
}

// Searches with m_cond and returns the number of hits, or 0 when nothing is to be kept. The close
// request is tested right after the search, before any message or folder is made, so a dialog
// closed during the run leaves neither. The title is built from the condition record, hence from
// the criteria actually used.
int32_t fomSearchSet::RunKeySearch()
{
    std::vector<int32_t> FIDs;
    const int32_t n = SearchKeyWord(m_cond, FIDs);
    if (m_closeAsked) return 0;
    if (n <= 0) {
        ShowSearchNothing();
        return 0;
    }
    MakeSearchResult(m_panes, KeySearchTitle(m_cond.Keys, m_cond.Kind, m_cond.Memo), FIDs, n);
    ShowSearchFound(n);
    return n;
}

// Up to three keywords are named in full; beyond that the first stands with the total, itself
// included: five keys under AND give "A" 他、5個(AND) 検索 after the head. A single key gets a space
// instead of a kind. With neither keys nor memo the head stands alone.
std::string fomSearchSet::KeySearchTitle(const std::vector<int32_t>& keys, int32_t kind, const std::string& memo)
{
    std::string t = kTitleHead;
    const size_t n = keys.size();
    if (n > 0) {
        auto quoted = [](int32_t id) { return "\"" + GetKeyWordName(id) + "\""; };
        if (n <= 3) {
            for (size_t i = 0; i < n; ++i) {
                if (i > 0) t += ", ";
                t += quoted(keys[i]);
            }
        } else {
            t += quoted(keys[0]) + " 他、" + std::to_string(n) + "個";
        }
        if (n == 1) t += " ";
        else if (kind == kKeyOr) t += "(OR) ";
        else if (kind == kKeyAnd) t += "(AND) ";
        else t += "(NOT) ";
    }
    if (!memo.empty()) t += "「" + memo + "」";
    if (n > 0 || !memo.empty()) t += "検索";
    return t;
}

// The dialog lives only for this call, while panes is held by reference and must outlast it.
int32_t ShowKeySearchDialog(QWidget* owner, ISearchPanes& panes)
{
    fomSearchSet dialog(owner, panes);
    return dialog.Search();
}
