/*
 * Shows the log settings, changes them, and runs the checks and resets of the catalogue's indexes.
 * A change goes to FormSettings first and then through RestartLog, which reads it back from there
 * to set up the running log; the other order would restart the log with the old values. The index
 * buttons call CatalogueIndex and share no state with the log part.
 */
#include "fomDebug.h"

#include "CatalogueIndexLink.h"
#include "DriveTable.h"
#include "FormCommon.h"
#include "FormSettingsLink.h"
#include "HostServices.h"
#include "InputBox.h"
#include "SystemServices.h"
#include "clsLogCtrl.h"
#include "modShellEx.h"
#include "modStdLib.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

namespace {

// Has no backslash, so the log's SetUp puts it in the data folder; LogFilePath builds the same
// path by the same steps and must stay in line with it.
constexpr const char* kLogName = "Kavrel.log";

QPushButton* Button(QWidget* parent, const char* caption, int x, int y, int w = 80, int h = 24)
{
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setGeometry(x, y, w, h);
    b->setAutoDefault(false);
    return b;
}

QLabel* Label(QWidget* parent, const char* caption, int x, int y, int w, int h = 20)
{
    auto* l = new QLabel(QString::fromUtf8(caption), parent);
    l->setGeometry(x, y, w, h);
    return l;
}

// At mode 0 this switches the log off and writes no mark line.
void RestartLog()
{
    FormSettingsLink& s = FormSettings();
    RunLog().LogReStart(kLogName, s.LogOutMode(), s.LogMaxLines());
}

} // namespace

fomDebug::fomDebug(QWidget* owner) : QWidget(owner, Qt::Window)
{
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Kavrel Debug Window"));
    setFont(kvform::GothicFont(9));
    setFixedSize(320, 222);

    Frame1 = new QGroupBox(QStringLiteral("ErrorLog"), this);
    Frame1->setGeometry(8, 4, 304, 84);
    Label1 = Label(Frame1, "&Mode：", 10, 20, 52);
    const char* modes[4] = {"None", "Error", "Worning", "All"};
    const int xs[4] = {64, 124, 186, 258};
    const int ws[4] = {58, 60, 70, 42};
    for (int i = 0; i < 4; ++i) {
        // The four buttons share Frame1 as parent, which makes Qt keep at most one of them on.
        optErrorLog[i] = new QRadioButton(QString::fromUtf8(modes[i]), Frame1);
        optErrorLog[i]->setGeometry(xs[i], 20, ws[i], 20);
        connect(optErrorLog[i], &QRadioButton::clicked, this, [this, i] { optErrorLog_Click(i); });
    }
    Label1->setBuddy(optErrorLog[0]);
    Label2 = Label(Frame1, "LogLines：", 10, 52, 70);
    lblLogLines = Label(Frame1, "", 80, 52, 50);
    cmdLogLines = Button(Frame1, "&Edit", 146, 50, 72);
    cmddOpenLogFile = Button(Frame1, "&Open", 224, 50, 72);

    Frame2 = new QGroupBox(QStringLiteral("DataBase Check"), this);
    Frame2->setGeometry(8, 94, 304, 84);
    cmdDB_File = Button(Frame2, "&File", 10, 20, 136);
    cmdDB_FileRes = Button(Frame2, "restoration", 160, 20, 136);
    cmdDB_Folder = Button(Frame2, "Fol&der", 10, 50, 136);
    cmdDB_FolderRes = Button(Frame2, "restoration", 160, 50, 136);

    cmdExit = Button(this, "E&xit", 232, 188, 80, 26);

    // cmddOpenLogFile_Click opens the log through this member, so whatever is assigned to it
    // decides how the file is opened.
    OpenFile = [](std::string_view file, int32_t style) { return ShellExecOpen(file, style); };

    connect(cmdLogLines, &QPushButton::clicked, this, [this] { cmdLogLines_Click(); });
    connect(cmddOpenLogFile, &QPushButton::clicked, this, [this] { cmddOpenLogFile_Click(); });
    connect(cmdDB_File, &QPushButton::clicked, this, [this] { cmdDB_File_Click(); });
    connect(cmdDB_FileRes, &QPushButton::clicked, this, [] { CatalogueIndex().FL_ResetIndex(); });
    connect(cmdDB_Folder, &QPushButton::clicked, this, [this] { cmdDB_Folder_Click(); });
    connect(cmdDB_FolderRes, &QPushButton::clicked, this, [] { CatalogueIndex().ResetFolderIndex(); });
    connect(cmdExit, &QPushButton::clicked, this, &QWidget::close);

    Form_Load();
    if (const QScreen* s = QGuiApplication::primaryScreen())
        move(s->geometry().center() - QPoint(width() / 2, height() / 2));
}

std::string fomDebug::LogFilePath()
{
    std::string folder = platform::WinPath(platform::DataHome());
    if (folder.empty() || folder.back() != '\\') folder += '\\';
    return folder + kLogName;
}

void fomDebug::Form_Load()
{
    const int32_t mode = FormSettings().LogOutMode();
    // A mode outside 0 to 3 has no option: none is switched on. Setting the option raises no
    // click, so nothing reaches the log.
    if (mode >= 0 && mode <= 3) optErrorLog[mode]->setChecked(true);
    lblLogLines->setText(QString::number(FormSettings().LogMaxLines()));
}

// A click on the mode already in force ends here; restarting the log would add a needless mark
// line to it.
void fomDebug::optErrorLog_Click(int index)
{
    if (index == FormSettings().LogOutMode()) return;
    FormSettings().SetLogOutMode(index);
    RestartLog();
}

void fomDebug::cmdLogLines_Click()
{
    const std::string answer =
        InputBox("1 - 1000", "LogMaxLines", std::to_string(FormSettings().LogMaxLines()));
    const auto value = kvform::NumericValue(answer);
    if (!value) return;
    const auto lines = kvform::WholeNumber(*value);
    // An answer that yields no number from 1 to 1000, or the one already set, is dropped without a
    // message.
    if (!lines || *lines < 1 || *lines > 1000 || *lines == FormSettings().LogMaxLines()) return;
    FormSettings().SetLogMaxLines(*lines);
    // With the log on, the new limit cuts the file at once: for 100, the mark line is added to the
    // newest 99 old lines.
    RestartLog();
    lblLogLines->setText(QString::number(*lines));
}

// Builds the path itself rather than asking the log, so it works before the log has a file name;
// when no log has been written yet, nothing opens.
void fomDebug::cmddOpenLogFile_Click()
{
    const std::string path = LogFilePath();
    if (!IsFileExist(path)) return;
    OpenFile(GetShortPath(path), 1);
}

// A negative result is the failure here; 0 and above count as good.
void fomDebug::cmdDB_File_Click()
{
    if (CatalogueIndex().FL_CheckIndex() < 0)
        platform::MsgBox("Error!", platform::vbOKOnly | platform::vbExclamation, "Kavrel");
    else
        platform::MsgBox("OK", platform::vbOKOnly, "Kavrel");
}

// Here any result but 0 is a failure, and its number is shown: 3 gives "Error! (3)", where the
// file check would say OK.
void fomDebug::cmdDB_Folder_Click()
{
    const int32_t r = CatalogueIndex().CheckFolderIndex();
    if (r != 0)
        platform::MsgBox("Error! (" + std::to_string(r) + ")", platform::vbOKOnly | platform::vbExclamation, "Kavrel");
    else
        platform::MsgBox("OK", platform::vbOKOnly, "Kavrel");
}
