// The picture search ("画像検索"): catalogued pictures that look like the reference pictures
// the main window hands over. The user chooses where to search, the file type, a kind of
// search (presets of the three channel tolerances and the mirror boxes, or custom ones) and
// whether mirrored pictures count; the hits and the references become a search result folder.
#pragma once

#include "SearchCommon.h"
#include "modPicSearch.h"

#include <array>
#include <cstdint>
#include <vector>

class ISearchPanes;
class PictureBox;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QWidget;

class fomPicSearchSet : public SearchDialog {
public:
    // The search acts on the panes given, else on SearchPanes().
    explicit fomPicSearchSet(QWidget* parent = nullptr, ISearchPanes* panes = nullptr);

    // The first nFID IDs are the references. -1 at once, nothing shown, when nFID is 0 or less.
    // Otherwise shows the dialog modally: 0 when a search made a result folder (the dialog then
    // closed by itself), -1 when it was closed without one.
    int32_t Search(const std::vector<int32_t>& FIDs, int32_t nFID);

    // Every control but cmdCancel lies on picPanel, which a running search disables.
    QWidget* picPanel = nullptr;
    QLabel* Label3 = nullptr;
    QComboBox* cboLocation = nullptr;
    QCheckBox* chkSubDirFlg = nullptr;
    QLabel* Label5 = nullptr;
    QComboBox* cboPicType = nullptr;
    std::array<QRadioButton*, 5> optType{};
    std::array<QCheckBox*, 3> chkHSV{};
    std::array<QScrollBar*, 3> hscHSV{};
    std::array<QLabel*, 3> lblHSV{};
    QLabel* lblRev = nullptr;
    QCheckBox* chkRevH = nullptr;
    QCheckBox* chkRevV = nullptr;
    PictureBox* picIcon = nullptr;
    PictureBox* picSum = nullptr; // hidden: the first reference's picture at full size
    QLabel* lblFileName = nullptr;
    QPushButton* cmdSearch = nullptr;
    QPushButton* cmdCancel = nullptr;

    // The criteria of the last search started here (what the engine received).
    const PicSearchCond& LastCond() const { return m_cond; }

private:
    void Form_Load();
    void InitPicSearch();
    void cboLocation_Click();
    void chkHSV_Click(int Index);
    void hscHSV_Change(int Index);
    void optType_Click(int Index);
    void ApplyEnables(int kind);
    void ShowRefPicture();
    void DrawRefThumb();
    void cmdSearch_Click();
    int32_t RunPicSearch();
    int CheckedType() const;

    ISearchPanes* m_given;
    ISearchPanes* m_panes = nullptr;
    QWidget* m_iconFrame = nullptr;
    std::vector<int32_t> m_refs;
    PicSearchCond m_cond;
    int32_t m_result = -1;
};

// The entry the main window's picture search command calls: the dialog over owner for the
// references, acting on the panes its caller hands.
int32_t ShowPicSearchDialog(QWidget* owner, ISearchPanes& panes, const std::vector<int32_t>& FIDs, int32_t nFID);
