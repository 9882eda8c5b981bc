/*
 * Shows a help file in a window and unpacks the help pages built into the program as Qt resources.
 * DefaultHelpFiles lists the pages by walking the resource tree, DefaultHelpFile reads one by such
 * a name, and InstallDefaultHelp uses both to write the missing pages into a folder. ShowHelp
 * looks for its file on the disk, not among the resources.
 */
#include "modHelpCtrl.h"

#include "DiskAccess.h"
#include "DriveTable.h"
#include "HostServices.h"
#include "SystemServices.h"
#include "modStdLib.h"

#include <QDirIterator>
#include <QResource>

#include <algorithm>

namespace {

// Where the built-in help sits among the programs' resources.
const QString kHelpRoot = QStringLiteral(":/help/");

} // namespace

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

std::vector<std::string> DefaultHelpFiles()
{
    std::vector<std::string> names;
    // The iterator gives full resource paths: ":/help/Help/a.htm" loses the 7 characters of the
    // root and becomes "Help/a.htm", the form DefaultHelpFile takes.
    QDirIterator it(kHelpRoot, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) names.push_back(it.next().mid(kHelpRoot.size()).toStdString());
    std::sort(names.begin(), names.end());
    return names;
}

std::string DefaultHelpFile(std::string_view name)
{
    if (name.empty()) return {};
    // Inside the program: a resource, not a host file.
    const QResource page(kHelpRoot + QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    if (!page.isValid()) return {};
    // Qt may store a resource compressed, so its raw data need not be the page's own bytes.
    return page.uncompressedData().toStdString();
}

int32_t InstallDefaultHelp(const std::string& folder)
{
    try {
        const std::string dir = AddBackSlash(folder);
        if (folder.empty() || MakeDirPath(dir) != 0) return -1;
        int32_t written = 0;
        for (const std::string& name : DefaultHelpFiles()) {
            std::string target = dir + name;
            std::replace(target.begin(), target.end(), '/', '\\');
            if (IsPathExist(target)) continue;
            if (MakeDirPath(PathDirName(target)) != 0) return -1;
            // The pages are copied byte for byte: they name their own code (UTF-8).
            const std::string host = kvdisk::Host(target);
            if (host.empty() || kvdisk::VolumeReadOnly(target) ||
                platform::host::WriteFileAtomic(host, DefaultHelpFile(name)) != 0)
                return -1;
            ++written;
        }
        // Pages already there are not counted, so a second run on a complete folder returns 0.
        return written;
    } catch (...) {
        return -1;
    }
}
