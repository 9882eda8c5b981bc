// One file type's edit dialog ("ファイルタイプの設定"): its name, its standard program, the
// programs offered for it and its file-name patterns. It works on a copy of EditPicType and
// writes the copy back only on OK.
#pragma once

#include "DataBaseRec.h"

#include <QDialog>

#include <cstdint>
#include <string>
#include <string_view>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

// The row going into and out of the edit dialog; the list dialog fills it.
extern PicTypeRec EditPicType;

// An entered pattern tidied: half-width blanks cut from both ends, then every blank and full
// stop, in any mix, from its start. Letter case and everything else stay as typed.
std::string TidyPicTypeSfx(std::string_view text);

class fomPicTypeEdit : public QDialog {
public:
    explicit fomPicTypeEdit(QWidget* parent = nullptr);

    // Edits EditPicType: 0 after OK (EditPicType holds the edited row), -1 when cancelled or
    // closed (EditPicType as it was).
    int32_t Edit();

    QLabel* Label1 = nullptr;
    QLineEdit* txtCaption = nullptr;
    QLabel* Label2 = nullptr;
    QComboBox* cboProgram = nullptr;
    QLabel* Label3 = nullptr;
    QListWidget* lstProgram = nullptr;
    QLabel* Label4 = nullptr;
    QListWidget* lstSfx = nullptr;
    QPushButton* cmdSfxAdd = nullptr;
    QPushButton* cmdSfxEdit = nullptr;
    QPushButton* cmdSfxDel = nullptr;
    QPushButton* cmdExit = nullptr;
    QPushButton* cmdCancel = nullptr;

private:
    void Form_Load();
    void cboProgram_Click();
    void lstProgram_ItemCheck(QListWidgetItem* item);
    void cmdSfxAdd_Click();
    void cmdSfxEdit_Click();
    void cmdSfxDel_Click();
    void cmdExit_Click();
    // Asks for a pattern with the text preset; the tidied answer, "" when cancelled.
    std::string AskSfx(const std::string& text);
    // The entry other than `except` holding the pattern in any letter case; -1 when none.
    int32_t FindSfx(const QString& sfx, int32_t except) const;

    PicTypeRec m_rec;
    int32_t m_result = -1;
};
