#include "modHelpCtrl.h"

#include "DriveTable.h"
#include "HostServices.h"
#include "SystemServices.h"
#include "modStdLib.h"

std::string AppHelpFile;

void ShowHelp(QWidget* owner, std::string_view helpFile)
{
    const std::string file = helpFile.empty() ? AppHelpFile : std::string(helpFile);
    const std::string host = file.empty() ? std::string() : platform::HostPath(file);
    if (host.empty() || !IsFileExist(file)) {
        platform::MsgBox("ﾍﾙﾌﾟを表示できません。 このﾌﾟﾛｸﾞﾗﾑに関連付けられたﾍﾙﾌﾟが存在しません。", platform::vbInformation);
        return;
    }
    std::string error;
    if (!platform::ShowHelpWindow(owner, host, &error)) platform::MsgBox(error, platform::vbOKOnly);
}
