/*
 * Moves items to the trash, and counts, empties or opens it through the platform layer. Both
 * trashing calls go through TrashOne, whose three-way result keeps an absent item apart from one
 * that exists but stayed; only the latter is reported. Counting and emptying first resolve the
 * root to its trash folders and fail when that gives nothing.
 */
#include "modTrash.h"

#include "DriveTable.h"
#include "RecycleBin.h"
#include "SystemServices.h"
#include "modDirList.h"
#include "modStdLib.h"

#include <limits>

namespace {

// "X:\" and "X:" are drive roots.
bool IsDriveRoot(std::string_view path)
{
    return (path.size() == 2 || (path.size() == 3 && path[2] == '\\')) && path[1] == ':';
}

enum class Fate { Skipped, Moved, Stayed };

Fate TrashOne(std::string_view path)
{
    if (path.empty()) return Fate::Skipped;
    FileStatRec st;
    // Comes before the root test, so a drive root that cannot be queried counts as skipped, not
    // stayed.
    if (GetFileStat(path, st) != 0) return Fate::Skipped;
    const std::string item = CutBackSlash(path);
    if (IsDriveRoot(item)) return Fate::Stayed;
    const std::string host = platform::HostPath(item);
    if (host.empty()) return Fate::Stayed;
    switch (platform::MoveToTrash(host)) {
    case platform::TrashOutcome::Moved: return Fate::Moved;
    case platform::TrashOutcome::Missing: return Fate::Skipped; // went away meanwhile
    default: return Fate::Stayed;
    }
}

} // namespace

bool TrashPath(QWidget*, std::string_view path)
{
    return TrashOne(path) != Fate::Stayed;
}

std::vector<std::string> TrashPaths(QWidget*, const std::vector<std::string>& paths, int32_t count)
{
    std::vector<std::string> stayed;
    // A count below 1 becomes 0 before the cast, since a negative one would turn into a huge
    // size_t. A count of 5 with 3 paths handles 3.
    const size_t n = count < 1 ? 0 : std::min(paths.size(), static_cast<size_t>(count));
    for (size_t i = 0; i < n; ++i)
        if (TrashOne(paths[i]) == Fate::Stayed) stayed.push_back(paths[i]);
    return stayed;
}

int32_t EmptyTrash(QWidget*, std::string_view root)
{
    const auto folders = platform::TrashFolders(root);
    if (!folders) return kEmptyTrashFailed;
    const int64_t items = platform::CountTrashItems(*folders);
    if (items == 0) return 0;
    // A negative count means the items could not be counted: the question then leaves the number
    // out, and a Yes still empties.
    const std::string what = items > 0 ? "ごみ箱の " + std::to_string(items) + " 個の項目" : "ごみ箱の項目";
    const platform::MsgBoxResult answer = platform::MsgBox(
        what + "を完全に削除してもよろしいですか？",
        platform::vbYesNo | platform::vbExclamation | platform::vbDefaultButton2, "ごみ箱を空にする");
    if (answer != platform::vbYes) return kEmptyTrashCancelled;
    return platform::EmptyTrashFolders(*folders) ? 0 : kEmptyTrashFailed;
}

int32_t CountTrash(std::string_view root)
{
    const auto folders = platform::TrashFolders(root);
    if (!folders) return -1;
    const int64_t items = platform::CountTrashItems(*folders);
    if (items < 0) return -1;
    // Without the cap, a larger count could wrap to a negative number and read as a failure.
    return static_cast<int32_t>(std::min<int64_t>(items, std::numeric_limits<int32_t>::max()));
}

namespace {

// The desktop could not open the trash: said as a shell verb's failure is said.
void TrashNotOpened()
{
    platform::MsgBox("\"ごみ箱\" の処理に失敗しました。", platform::vbCritical, "プログラム起動のエラー");
}

} // namespace

void OpenTrash()
{
    if (!platform::OpenTrashWindow(TrashNotOpened)) TrashNotOpened();
}

void ShowTrashProps()
{
    if (!platform::ShowTrashProperties(TrashNotOpened)) TrashNotOpened();
}
