// The keyword assignment ("キーワードの編集"): the keywords for the pictures selected in the
// picture list, ticked in a list that one class (or all) fills, to replace the pictures' keywords
// or to be added to them. The keyword setup opens from here.
#pragma once

#include <QDialog>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRadioButton;

class fomKeyWordEdit : public QDialog {
public:
    explicit fomKeyWordEdit(QWidget* parent = nullptr);

    // Shows the dialog modally over the set Keys[0..n-1] (the keywords the pictures carry now)
    // under "キーワードの編集", followed by " - " and Title unless Title is "". 0 confirmed with
    // "変更" (the pictures' keywords become the set), 1 with "追加" (the set is added): Keys then
    // holds exactly the set, in the order kept (newly ticked keywords appended) and n its count.
    // -1 cancelled: Keys and n as they were. InitFlg tells whether the keyword setup was opened
    // from here, also after a cancel.
    int32_t Edit(std::vector<int32_t>& Keys, int32_t& n, bool& InitFlg, std::string_view Title);

    QLabel* lblBunrui = nullptr;
    QComboBox* cboBunrui = nullptr;
    QLabel* lblKeyWord = nullptr;
    QListWidget* lstKeyWord = nullptr;
    QLabel* lblEditType = nullptr;
    std::array<QRadioButton*, 2> optEditType{};
    QPushButton* cmdKeyWordSetup = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

private:
    void Form_Load();
    void FillEditBunrui();
    void cboBunrui_Click();
    void lstKeyWord_ItemCheck(QListWidgetItem* item);
    void cmdKeyWordSetup_Click();
    void cmdOK_Click();

    std::vector<int32_t> m_keys;
    int32_t m_result = -1;
    bool m_setupFlg = false;
    std::string m_caption;
};
