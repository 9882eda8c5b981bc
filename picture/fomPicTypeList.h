// The list of file types ("ファイルタイプの設定"): every type in priority order with a check box
// for its enabled flag; reordering and editing. Every change goes into the table at once, so
// the dialog has no cancel: "戻る" closes it (Enter and Esc too). Adding and deleting are
// hidden until a right press on the edit button with exactly Shift and Ctrl held; the Delete
// key deletes the selected type in any case.
#pragma once

#include <QDialog>

#include <cstdint>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

class fomPicTypeList : public QDialog {
public:
    explicit fomPicTypeList(QWidget* parent = nullptr);

    // Shows the dialog modally over the table as it is now.
    void View();

    QListWidget* lstPicTypeList = nullptr;
    QPushButton* cmdUp = nullptr;
    QPushButton* cmdDown = nullptr;
    QPushButton* cmdEdit = nullptr;
    QPushButton* cmdAdd = nullptr;
    QPushButton* cmdDel = nullptr;
    QPushButton* cmdExit = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Load();
    void FillPicTypeList();
    void SetButtons();
    void lstPicTypeList_ItemCheck(QListWidgetItem* item);
    void cmdUp_Click();
    void cmdDown_Click();
    void cmdEdit_Click();
    void cmdAdd_Click();
    void cmdDel_Click();
    int32_t SelectedIndex() const;
    int32_t ItemID(int32_t index) const;

    bool m_refill = false;
};
