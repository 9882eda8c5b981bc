// The keyword setup ("キーワードの設定"): classes added, renamed and deleted, keywords added,
// renamed, deleted, moved to another class and ordered by hand or by name. Every change goes into
// the tables at once; deleted keywords leave every file that carried them. There is no cancel.
#pragma once

#include <QDialog>

#include <cstdint>
#include <vector>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

class fomKeyWordSetup : public QDialog {
public:
    explicit fomKeyWordSetup(QWidget* parent = nullptr);

    // Shows the dialog modally; the number of keywords deleted meanwhile, delkeys holding exactly
    // their IDs in the order of deletion, each once (an ID handed out again and deleted again
    // too). However the dialog is closed.
    int32_t Edit(std::vector<int32_t>& delkeys);

    QLabel* lblBunrui = nullptr;
    QComboBox* cboBunrui = nullptr;
    QLabel* lblKeyWord = nullptr;
    QListWidget* lstKeyWord = nullptr;
    QPushButton* cmdBunruiAdd = nullptr;
    QPushButton* cmdBunruiEdit = nullptr;
    QPushButton* cmdBunruiDel = nullptr;
    QPushButton* cmdKeyWordAdd = nullptr;
    QPushButton* cmdKeyWordEdit = nullptr;
    QPushButton* cmdKeyWordDel = nullptr;
    QPushButton* cmdKeyWordBunrui = nullptr;
    QPushButton* cmdUp = nullptr;
    QPushButton* cmdDown = nullptr;
    QPushButton* cmdAsc = nullptr;
    QPushButton* cmdDec = nullptr;
    QPushButton* cmdOK = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Load();
    void cboBunrui_Click();
    void cmdBunruiAdd_Click();
    void cmdBunruiEdit_Click();
    void cmdBunruiDel_Click();
    void cmdKeyWordAdd_Click();
    void cmdKeyWordEdit_Click();
    void cmdKeyWordDel_Click();
    void cmdKeyWordBunrui_Click();
    void cmdUp_Click();
    void cmdDown_Click();
    void cmdSort_Click(int32_t order);
    void AddDelKey(int32_t ID);
    // Both lists anew from the tables; the class and the keyword of these IDs chosen when they
    // are there (a negative ID, or one not shown: the first).
    void FillBunruiList();
    void FillKeyWordList(int32_t BunruiID, int32_t KeyWordID);
    // The keyword deleted from every file and from the table, and remembered.
    void DeleteOneKeyWord(int32_t ID);
    // The chosen class's ID and the current keyword's; -1 for none.
    int32_t CrntBunrui() const;
    int32_t CrntKeyWord() const;

    std::vector<int32_t> m_delKeys;
};
