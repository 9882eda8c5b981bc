/*
 * Runs the database menu's backup and restore. Both stop early when CheckFreeSpace reports a
 * negative value or the question is not answered with yes, then take a path from BkupSelect, where
 * an empty one ends the command. The database call sits between setting the hourglass and putting
 * the default pointer back. After a restore that succeeds, tree and list are initialised again.
 */
#include "BackupCommands.h"

#include "IFolderList.h"
#include "IPicList.h"
#include "MainWindowSeams.h"
#include "SystemServices.h"
#include "clsComDlg.h"
#include "modBackup.h"
#include "modStdLib.h"

#include <algorithm>

namespace {

constexpr const char* kBackupFilter = "Kavrelﾊﾞｯｸｱｯﾌﾟﾌｧｲﾙ(*.kbk)|*.kbk|全てのﾌｧｲﾙ(*.*)|*.*";
constexpr const char* kBackupTitle = "ﾊﾞｯｸｱｯﾌﾟﾌｧｲﾙの選択";

// The name the dialogs offer: today's date.
std::string OfferedBackupName() { return platform::Now().date().toString("yyyyMMdd").toStdString() + ".kbk"; }

} // namespace

std::string BkupSelect(QWidget* hWnd, const std::string& fnm, int32_t Flg)
{
    clsComDlg& dlg = ComDlg();
    int32_t flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_EXPLORER | OFN_LONGNAMES;
    if (Flg == 0) flags |= OFN_FILEMUSTEXIST;
    dlg.Flags(flags);
    dlg.DialogTitle(kBackupTitle);
    dlg.OwnerhWnd(hWnd);
    dlg.Filter(kBackupFilter);
    dlg.FilterIndex(1);
    dlg.FileName(fnm);
    // Flg 0 becomes action 1, open, and Flg 1 becomes action 2, save.
    dlg.Action(static_cast<int16_t>(Flg + 1));
    // An empty name is the only sign of a cancel looked for, so the dialog has to clear the name
    // offered above.
    if (dlg.FileName().empty()) return {};
    std::string name = dlg.FileName();
    // Only the first filter forces the extension: "a.KBK" stays, "a.txt" becomes "a.txt.kbk" and
    // "a." becomes "a.kbk".
    if (dlg.FilterIndex() == 1) {
        std::string ext = PathExt(name);
        std::transform(ext.begin(), ext.end(), ext.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
        if (ext != "kbk") {
            if (name.back() != '.') name += '.';
            name += "kbk";
        }
    }
    const size_t nul = name.find('\0');
    if (nul != std::string::npos) name.resize(nul);
    return name;
}

void mnuDBBackup_Click()
{
    IMainWindowStatus& win = MainWindowStatus();
    int32_t ret = 0;
    win.CheckFreeSpace(1, ret);
    if (ret < 0) return;
    if (platform::MsgBox("現在のデータベースをバックアップファイルに書き出します。宜しいですか？",
                         platform::vbYesNo | platform::vbDefaultButton1, "") != platform::vbYes)
        return;
    const std::string path = BkupSelect(win.Owner(), OfferedBackupName(), 1);
    if (path.empty()) return;
    win.SetMousePointer(vbHourglass);
    win.Refresh();
    BackupDataBase(path);
    win.SetMousePointer(vbDefault);
}

void mnuDBRollback_Click()
{
    IMainWindowStatus& win = MainWindowStatus();
    int32_t ret = 0;
    win.CheckFreeSpace(1, ret);
    if (ret < 0) return;
    if (platform::MsgBox("データベースにバックアップファイルを読み込みます。宜しいですか？",
                         platform::vbYesNo | platform::vbDefaultButton1, "") != platform::vbYes)
        return;
    const std::string path = BkupSelect(win.Owner(), OfferedBackupName(), 0);
    if (path.empty()) return;
    win.SetMousePointer(vbHourglass);
    win.Refresh();
    if (IPicList* list = PicList()) list->YoyakuClear();
    // A negative result skips both Init calls, but YoyakuClear has already run by then.
    if (RestoreDataBase(path) >= 0) {
        if (IFolderList* tree = FolderList()) tree->Init();
        if (IPicList* list = PicList()) list->Init();
    }
    win.SetMousePointer(vbDefault);
}
