/*
 * Lets the user edit one program entry: its title, its path and two options. Edit() copies the
 * global EditProgramRec into m_rec, Form_Load() shows it, and cmdExit_Click() checks the input and
 * writes it to m_rec, which goes back to the global after OK. The path has two forms, one
 * displayed in the text box and one stored in the record, and it is converted each time it crosses
 * between them. A title of "-" marks a separator line, for which the path may stay empty.
 */
#include "fomProgramEdit.h"

#include "DriveTable.h"
#include "FormCommon.h"
#include "SystemServices.h"
#include "clsComDlg.h"
#include "modStdLib.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Both input and output of Edit(): a caller fills it beforehand and finds the edited entry in it
// after a result of 0.
ProgramRec EditProgramRec;

namespace {

QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

QLabel* Label(const char* text, const char* name, QWidget* parent)
{
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setTextFormat(Qt::PlainText);
    return l;
}

QCheckBox* Check(const char* text, const char* name, QWidget* parent)
{
    auto* c = new QCheckBox(QString::fromUtf8(text), parent);
    c->setObjectName(QString::fromLatin1(name));
    return c;
}

} // namespace

fomProgramEdit::fomProgramEdit(QWidget* parent) : QDialog(parent)
{
    kvform::SetUpSmallDialog(this, QStringLiteral("fomProgramEdit"));
    setWindowTitle(QString::fromUtf8("ｿﾌﾄｳｪｱの設定"));

    frmProgram = new QGroupBox(this);
    frmProgram->setObjectName(QStringLiteral("frmProgram"));
    // The label's caption is kept as stored, the ampersand after the T included.
    Label1 = Label("タイトル(T&)：", "Label1", frmProgram);
    txtCaption = new QLineEdit(frmProgram);
    txtCaption->setObjectName(QStringLiteral("txtCaption"));
    Label1->setBuddy(txtCaption);
    Label2 = new QLabel(QString::fromUtf8("プログラム(&P)："), frmProgram);
    Label2->setObjectName(QStringLiteral("Label2"));
    txtPath = new QLineEdit(frmProgram);
    txtPath->setObjectName(QStringLiteral("txtPath"));
    Label2->setBuddy(txtPath);
    cmdProgramSelect = new QPushButton(QStringLiteral("..."), frmProgram);
    cmdProgramSelect->setObjectName(QStringLiteral("cmdProgramSelect"));
    // Keeps this button from becoming the default when it has the focus, so Enter still means OK.
    cmdProgramSelect->setAutoDefault(false);
    cmdProgramSelect->setFixedSize(26, 24);
    Label4 = Label("ハイフン \"-\" のみを記入すると区分線を作成できます", "Label4", frmProgram);
    Label3 = Label("形式：", "Label3", frmProgram);
    chkMaxWindow = Check("最大化(&M)", "chkMaxWindow", frmProgram);
    chkLongName = Check("長いファイル名(&L)", "chkLongName", frmProgram);

    cmdExit = kvform::DialogButton(QStringLiteral("OK"), QStringLiteral("cmdExit"), this);
    cmdCancel = kvform::DialogButton(QString::fromUtf8("キャンセル"), QStringLiteral("cmdCancel"), this);
    cmdExit->setDefault(true);
    connect(cmdExit, &QPushButton::clicked, this, [this] { cmdExit_Click(); });
    // Esc and the close box cancel as this button does.
    connect(cmdCancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(cmdProgramSelect, &QPushButton::clicked, this, [this] { cmdProgramSelect_Click(); });

    txtCaption->setFixedWidth(300);
    txtPath->setFixedWidth(300);

    auto* grid = new QGridLayout(frmProgram);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    grid->addWidget(Label1, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(txtCaption, 0, 1);
    grid->addWidget(Label4, 1, 1);
    grid->addWidget(Label2, 2, 0, Qt::AlignRight | Qt::AlignVCenter);
    auto* pathRow = new QHBoxLayout;
    pathRow->setSpacing(4);
    pathRow->addWidget(txtPath);
    pathRow->addWidget(cmdProgramSelect);
    grid->addLayout(pathRow, 2, 1);
    grid->addWidget(Label3, 3, 0, Qt::AlignRight | Qt::AlignVCenter);
    auto* checks = new QHBoxLayout;
    checks->setSpacing(16);
    checks->addWidget(chkMaxWindow);
    checks->addWidget(chkLongName);
    checks->addStretch(1);
    grid->addLayout(checks, 3, 1);

    auto* all = new QVBoxLayout(this);
    all->setContentsMargins(12, 12, 12, 12);
    all->setSpacing(10);
    all->addWidget(frmProgram);
    all->addLayout(kvform::ButtonRow({cmdExit, cmdCancel}));
    all->setSizeConstraint(QLayout::SetFixedSize);
}

// The result starts at -1, and only cmdExit_Click() sets it to 0. Any other way of closing drops
// m_rec and leaves EditProgramRec as it was.
int32_t fomProgramEdit::Edit()
{
    m_rec = EditProgramRec;
    m_result = -1;
    Form_Load();
    exec();
    if (m_result >= 0) EditProgramRec = m_rec;
    return m_result;
}

void fomProgramEdit::Form_Load()
{
    txtCaption->setText(Q(m_rec.ProgTitle));
    // The box shows and takes host paths; the program table keeps the programs' form.
    txtPath->setText(Q(platform::PathForPeople(m_rec.ProgPath)));
    // With the cursor at the end, a path wider than the box shows its last part, the file name.
    txtPath->setCursorPosition(static_cast<int>(txtPath->text().size()));
    // The box tells only 3 from everything else, and OK writes back 3 or 4. A record that came in
    // with another value, say 1, shows unticked and leaves as 4.
    chkMaxWindow->setChecked(m_rec.WinStyle == 3);
    chkLongName->setChecked(m_rec.LongFlg == 1);
    txtCaption->setFocus();
}

// Converts the typed path to the stored form for the file dialog and converts the choice back for
// display. An empty answer leaves both text boxes as they are.
void fomProgramEdit::cmdProgramSelect_Click()
{
    const std::string p = ExeSelect(this, platform::PathFromPeople(txtPath->text().toStdString()));
    if (p.empty()) return;
    txtPath->setText(Q(platform::PathForPeople(p)));
    txtPath->setCursorPosition(static_cast<int>(txtPath->text().size()));
    // The title is suggested from the chosen file only while the box is empty, so a title already
    // typed, "-" included, is not overwritten.
    if (txtCaption->text().isEmpty()) txtCaption->setText(Q(PathNoExt(PathFileName(p))));
}

// ComDlg() hands out a reference to a dialog object that is not created here, so the settings this
// selection relies on are made anew before Action() opens it.
std::string fomProgramEdit::ExeSelect(QWidget* owner, const std::string& path)
{
    clsComDlg& dlg = ComDlg();
    dlg.Flags(OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_EXPLORER | OFN_LONGNAMES);
    dlg.DialogTitle("ﾌﾟﾛｸﾞﾗﾑﾌｧｲﾙの選択");
    dlg.OwnerhWnd(owner);
    dlg.Filter("実行ﾌｧｲﾙ(*.EXE)|*.exe|全てのﾌｧｲﾙ(*.*)|*.*");
    // Filter entries come in pairs of caption and pattern and are counted from 1, so this presets
    // the *.exe pair.
    dlg.FilterIndex(1);
    // The same property serves both ways: set before Action() it presets the current path, and
    // read afterwards it gives the answer.
    dlg.FileName(path);
    dlg.Action(1);
    std::string name = dlg.FileName();
    if (name.empty()) return {};
    // No "exe" is added under the program filter: programs here have no extension, and a
    // name that must exist could only be made missing by one.
    const size_t nul = name.find('\0');
    // A std::string can carry characters beyond a NUL; only the part before the first one is kept
    // as the path.
    if (nul != std::string::npos) name.resize(nul);
    return name;
}

// Checks run from the title to the path, and a refusal returns with the dialog still open. Nothing
// is written to m_rec until they have all passed.
void fomProgramEdit::cmdExit_Click()
{
    const std::string t = txtCaption->text().toStdString();
    // Converted before the checks, so the emptiness tests below look at the form that will be
    // stored.
    const std::string p = platform::PathFromPeople(txtPath->text().toStdString());
    const int32_t refused = platform::vbExclamation | platform::vbOKOnly;
    if (t.empty()) {
        platform::MsgBox("タイトルが入力されていません", refused);
        return;
    }
    // A separator needs no program, so a missing path is refused only for other titles.
    if (t != "-" && p.empty()) {
        platform::MsgBox("プログラムが指定されていません", refused);
        return;
    }
    // A separator with a path is allowed after a notice: Cancel returns to the dialog, while OK
    // goes on and stores the path together with the title "-".
    if (t == "-" && !p.empty() &&
        platform::MsgBox("タイトルが区分線 \"-\" の場合は指定したプログラムは選択できません", platform::vbOKCancel) ==
            platform::vbCancel)
        return;
    m_rec.ProgTitle = t;
    m_rec.ProgPath = p;
    // Writes the values Form_Load() tests for, 3 for a ticked window box and 1 for a ticked
    // long-name box, so a saved entry shows the same ticks when reopened.
    m_rec.WinStyle = chkMaxWindow->isChecked() ? 3 : 4;
    m_rec.LongFlg = chkLongName->isChecked() ? 1 : 0;
    // Set before control returns to Edit(), which copies m_rec out only for a result of 0 or more.
    m_result = 0;
    accept();
}
