// The list of external programs ("ソフトウェアの設定"): the programs from ID 100 on in table
// order, with add, edit, delete and reordering. Changes go into the table at once; the fixed
// programs 0 and 1 are never shown.
#pragma once

#include <QDialog>

#include <cstdint>

class QListWidget;
class QPushButton;

class fomProgramList : public QDialog {
public:
    explicit fomProgramList(QWidget* parent = nullptr);

    // Shows the dialog modally over the table as it is now.
    void View();

    QListWidget* lstProgramList = nullptr;
    QPushButton* cmdAdd = nullptr;
    QPushButton* cmdEdit = nullptr;
    QPushButton* cmdDel = nullptr;
    QPushButton* cmdUp = nullptr;
    QPushButton* cmdDown = nullptr;
    QPushButton* cmdExit = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Load();
    void FillProgramList();
    void lstProgramList_Click();
    void cmdAdd_Click();
    void cmdEdit_Click();
    void cmdDel_Click();
    void cmdUp_Click();
    void cmdDown_Click();
    int32_t ItemID(int32_t index) const;
};
