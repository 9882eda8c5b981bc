#include "modSendToCtrl.h"

#include "DriveTable.h"
#include "SendToEntry.h"
#include "modDirList.h"
#include "modSpecialFilder.h"
#include "modStdLib.h"

namespace {

constexpr std::string_view kEntryExt = ".desktop";

// The caller's argument text: paths in double quotes (or bare words), separated by blanks.
std::vector<std::string> SplitQuotedPaths(std::string_view text)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ' || text[i] == '\t') {
            ++i;
            continue;
        }
        size_t end;
        if (text[i] == '"') {
            end = text.find('"', i + 1);
            if (end == std::string_view::npos) end = text.size();
            out.emplace_back(text.substr(i + 1, end - i - 1));
            i = end + 1;
        } else {
            end = text.find_first_of(" \t", i);
            if (end == std::string_view::npos) end = text.size();
            out.emplace_back(text.substr(i, end - i));
            i = end;
        }
    }
    return out;
}

} // namespace

int32_t ListSendTo(std::vector<std::string>& names)
{
    const std::string folder = GetSpecialDir(9);
    if (folder.empty()) return 0;
    std::vector<std::string> files;
    const int32_t n = ListDirFiles(folder, files);
    std::vector<std::string> found;
    for (int32_t i = 0; i < n; ++i) {
        const std::string& f = files[static_cast<size_t>(i)];
        if (f.size() <= kEntryExt.size() || f.front() == '.') continue;
        if (f.compare(f.size() - kEntryExt.size(), kEntryExt.size(), kEntryExt) != 0) continue;
        found.push_back(f.substr(0, f.size() - kEntryExt.size()));
    }
    names = std::move(found);
    names.emplace_back();
    return static_cast<int32_t>(names.size() - 1);
}

int32_t SendToFile(std::string_view name, std::string_view arguments)
{
    const std::string folder = GetSpecialDir(9);
    // An entry name is one name in the send-to folder, never a way out of it.
    if (folder.empty() || name.empty() || name.find_first_of("\\/") != std::string_view::npos || name == "..") return -1;
    const std::string entry = AddBackSlash(folder) + std::string(name) + std::string(kEntryExt);
    if (!IsFileExist(entry)) return -1;
    const std::string hostEntry = platform::HostPath(entry);
    if (hostEntry.empty()) return -1;
    std::vector<std::string> hostFiles;
    for (const std::string& path : SplitQuotedPaths(arguments)) {
        std::string host = platform::HostPath(path);
        // A path that names no drive is never handed on as it stands (it could read as an option).
        if (host.empty()) return -1;
        hostFiles.push_back(std::move(host));
    }
    return platform::StartDesktopEntry(hostEntry, hostFiles) ? 0 : -1;
}
