// One external program's edit dialog ("ｿﾌﾄｳｪｱの設定"): title, program path (typed or chosen with
// the file dialog), maximised start and long file names. It works on a copy of
// EditProgramRec and writes the copy back only on OK.
#pragma once

#include "DataBaseRec.h"

#include <QDialog>

#include <cstdint>
#include <string>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The row going into and out of the edit dialog; the list dialog fills it.
extern ProgramRec EditProgramRec;

class fomProgramEdit : public QDialog {
public:
    explicit fomProgramEdit(QWidget* parent = nullptr);

    // Edits EditProgramRec: 0 after OK (EditProgramRec holds the edited row), -1 when
    // cancelled or closed (EditProgramRec as it was).
    int32_t Edit();
    // Asks for a program file with the program's file dialog, starting at path: the chosen
    // path, "" when cancelled. The first filter lists the files this user may execute.
    static std::string ExeSelect(QWidget* owner, const std::string& path);

    QGroupBox* frmProgram = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* txtCaption = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* txtPath = nullptr;
    QPushButton* cmdProgramSelect = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label3 = nullptr;
    QCheckBox* chkMaxWindow = nullptr;
    QCheckBox* chkLongName = nullptr;
    QPushButton* cmdExit = nullptr;
    QPushButton* cmdCancel = nullptr;

private:
    void Form_Load();
    void cmdExit_Click();
    void cmdProgramSelect_Click();

    ProgramRec m_rec;
    int32_t m_result = -1;
};
