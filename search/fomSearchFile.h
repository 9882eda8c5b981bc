// The file search ("ファイル検索"): catalogued files by name pattern, by a text their contents
// hold and by one of six dates tested against a day range or a past period, within all
// searchable albums, one album or the picture list's shown files. Its hits become a search
// result in the folder tree; the criteria are kept in the settings record for the next opening.
#pragma once

#include "SearchCommon.h"
#include "modFileSearch.h"

#include <QDate>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class ISearchPanes;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class fomSearchFile : public SearchDialog {
public:
    fomSearchFile(QWidget* parent, ISearchPanes& panes);

    // Shows the dialog modally: 0 when a search made a result folder (the dialog then closed by
    // itself), -1 when it was closed without one.
    int32_t Search();

    // The result folder's title for the criteria the search used.
    static std::string FileSearchTitle(const FileSearchCond& cond);
    // The day of a typed text, in the forms people type in Japan: "2001/5/31", "2001-05-31",
    // "2001.5.31", "2001年5月31日"; "5/31" and "5月31日" in this year (the clock's); and by era,
    // with its letter (M, T, S, H, R) or its name (明治, 大正, 昭和, 平成, 令和) and "元" for its
    // first year: "H13/5/31", "平成13年5月31日", "R元/5/1". nullopt when it is no day of the
    // calendar, or no day of the era it names.
    static std::optional<QDate> ParseDay(std::string_view text);


    QWidget* picPanel = nullptr;
    QLabel* lblName = nullptr;
    QLineEdit* txtName = nullptr;
    QLabel* lblMemo = nullptr;
    QLineEdit* txtMemo = nullptr;
    QLabel* lblLocation = nullptr;
    QComboBox* cboLocation = nullptr;
    QCheckBox* chkSubDirFlg = nullptr;
    std::array<QRadioButton*, 2> optDateInfo{};
    QComboBox* cboDateInfo = nullptr;
    QWidget* picDatePanel = nullptr;
    std::array<QRadioButton*, 4> optDateType{};
    QLineEdit* txtStartDay = nullptr;
    QPushButton* cmdStartDay = nullptr;
    QLabel* lblFrom = nullptr;
    QLineEdit* txtEndDay = nullptr;
    QPushButton* cmdEndDay = nullptr;
    QLineEdit* txtMonth = nullptr;
    QLabel* lblMonth = nullptr;
    QLineEdit* txtDay = nullptr;
    QLabel* lblDay = nullptr;
    QLineEdit* txtHour = nullptr;
    QLabel* lblHour = nullptr;
    QPushButton* cmdSearch = nullptr;
    QPushButton* cmdCancel = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void Form_Load();
    void InitFileSearch();
    void cboLocation_Click();
    void optDateInfo_Click(int index);
    void optDateType_Click();
    void cmdDay_Click(QLineEdit* box);
    bool CountKeyDown(QLineEdit* box, int key);
    void cmdSearch_Click();
    int32_t RunFileSearch();
    int32_t DateTypeIndex() const;
    void Refuse(const char* message, QLineEdit* box);

    ISearchPanes& m_panes;
    QButtonGroup* m_infoGroup = nullptr;
    QButtonGroup* m_typeGroup = nullptr;
    FileSearchCond m_cond;
    int32_t m_result = -1;
};

// The file search over owner, acting on the panes its caller hands (the main window's file
// search command hands its tree and list). 0 when a result folder was made, -1 otherwise.
int32_t ShowFileSearchDialog(QWidget* owner, ISearchPanes& panes);
