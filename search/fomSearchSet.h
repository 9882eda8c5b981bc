// The keyword and memo search ("ｷｰﾜｰﾄﾞ検索"): where to search, which keywords with OR, AND
// or NOT, and which text the memo must contain. Its hits become a search result in the folder
// tree. The last criteria come back from the settings record at every opening.
#pragma once

#include "SearchCommon.h"
#include "modKeySearch.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class ISearchPanes;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRadioButton;

class fomSearchSet : public SearchDialog {
public:
    fomSearchSet(QWidget* parent, ISearchPanes& panes);

    // Shows the dialog modally: 0 when a search made a result folder (the dialog then closed by
    // itself), -1 when it was closed without one.
    int32_t Search();

    // The result folder's title for a working set, a kind and a memo text (trimmed).
    static std::string KeySearchTitle(const std::vector<int32_t>& keys, int32_t kind, const std::string& memo);

    // The keyword IDs ticked, in the order they were added.
    const std::vector<int32_t>& WorkingSet() const { return m_keys; }

    QWidget* picPanel = nullptr;
    QLabel* lblLocation = nullptr;
    QComboBox* cboLocation = nullptr;
    QCheckBox* chkSubDirFlg = nullptr;
    QLabel* lblBunrui = nullptr;
    QComboBox* cboBunrui = nullptr;
    QLabel* lblKeyWord = nullptr;
    QListWidget* lstKeyWord = nullptr;
    std::array<QRadioButton*, 3> optType{};
    std::array<QLabel*, 3> lblType{};
    QLabel* lblMemo = nullptr;
    QLineEdit* txtMemo = nullptr;
    QPushButton* cmdSearch = nullptr;
    QPushButton* cmdCancel = nullptr;

private:
    void Form_Load();
    void InitKeySearch();
    void cboLocation_Click();
    void cboBunrui_Click();
    void lstKeyWord_ItemCheck(QListWidgetItem* item);
    void cmdSearch_Click();
    int32_t RunKeySearch();
    int32_t TypeIndex() const;

    ISearchPanes& m_panes;
    std::vector<int32_t> m_keys;
    KeySearchCond m_cond;
    int32_t m_result = -1;
};

// The keyword search over owner, acting on the panes its caller hands (the main window's
// keyword search command hands its tree and list). 0 when a result folder was made, -1 otherwise.
int32_t ShowKeySearchDialog(QWidget* owner, ISearchPanes& panes);
