// The recycle bin over the freedesktop Trash: the home trash ($XDG_DATA_HOME/Trash) for items on
// the home trash's volume, "$topdir/.Trash/$uid" (a shared, sticky ".Trash") or
// "$topdir/.Trash-$uid" for items on other volumes. Items are moved, never copied and deleted,
// and a trash that cannot be used leaves the item where it was.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class TrashOutcome {
    Moved,   // the item is in a trash, with its .trashinfo
    Missing, // nothing at the path
    Refused, // a volume root (or "/"): never trashed
    Failed,  // no usable trash or the move failed; the item stays where it was
};

// Moves one host file or folder into the trash of its volume. A symbolic link goes as the link;
// its target stays. A trailing "/" is ignored.
TrashOutcome MoveToTrash(const std::string& hostPath);

// The home trash folder ($XDG_DATA_HOME/Trash, else ~/.local/share/Trash).
std::string HomeTrashFolder();

// The trash folders this user owns that exist: the home trash and those of every mounted
// volume, whether the drive table gives it a letter or not, when winRoot is ""; else those
// whose volume shows on the drive of winRoot ("D:\" or "D:"). nullopt when winRoot names no
// drive.
std::optional<std::vector<std::string>> TrashFolders(std::string_view winRoot);

// Items in the "files" folders of the given trashes; -1 when one of them cannot be read.
int64_t CountTrashItems(const std::vector<std::string>& trashFolders);

// Deletes every item of the given trashes for good, with their .trashinfo files and the size
// cache. Links inside are removed, never followed; no other volume mounted inside is entered.
// True when everything went.
bool EmptyTrashFolders(const std::vector<std::string>& trashFolders);

// Opens the desktop's trash window ("trash:///" through xdg-open); false when xdg-open cannot
// start. Where it started but the desktop cannot open the trash, `failed` runs later, from the
// event loop (StartWatched).
bool OpenTrashWindow(std::function<void()> failed = {});
// Asks the file manager (org.freedesktop.FileManager1) for the trash's properties; opens the
// trash window when no file manager answers, `failed` as there.
bool ShowTrashProperties(std::function<void()> failed = {});

} // namespace platform
