/*
 * Turns the start folder into a host path for the platform's folder picker, and the choice back
 * into a drive-letter path.
 */
#include "modFolderDlg3.h"

#include "DriveTable.h"
#include "HostServices.h"

#include <QDir>

std::string BrowseFolder(QWidget* owner, std::string_view title, std::string_view startFolder, int32_t)
{
    std::string startHost = startFolder.empty() ? QDir::currentPath().toStdString() : platform::HostPath(startFolder);
    const auto chosen = platform::PickFolder(owner, std::string(title), startHost);
    if (!chosen) return {};
    return platform::WinPath(*chosen);
}
