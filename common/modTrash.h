// The recycle bin: moving files and folders to the trash (the caller has already asked),
// emptying it after our own question, counting its items and opening its window.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

// Trashes one file or folder (a final "\" is ignored; a link goes as the link). An empty or
// missing path does nothing. True unless the item exists and stayed where it was: a drive
// root is never trashed, and a trash that cannot be used never turns into a permanent delete.
bool TrashPath(QWidget* owner, std::string_view path);

// Trashes the first count paths, skipping empty and missing ones; returns the paths that exist
// and stayed where they were (drive roots, paths on no drive, items no trash could take), in
// the order given. Empty when everything that existed went to the trash.
std::vector<std::string> TrashPaths(QWidget* owner, const std::vector<std::string>& paths, int32_t count);

// Empties the trashes of a drive ("D:\"), or every trash when root is "", after asking Yes/No
// (No the default). 0 when emptied or already empty; the cancel code when the user says No; a
// failure code when an item could not be deleted or root names no drive.
int32_t EmptyTrash(QWidget* owner, std::string_view root);
// The result EmptyTrash gives when the user says No.
constexpr int32_t kEmptyTrashCancelled = static_cast<int32_t>(0x800704C7u);
constexpr int32_t kEmptyTrashFailed = static_cast<int32_t>(0x80004005u);

// Items in the trashes of a drive, or of every drive for ""; -1 when root names no drive or a
// trash cannot be read. At most 2147483647.
int32_t CountTrash(std::string_view root);

// Opens the desktop's trash window, or its properties. A desktop that cannot open it is told
// of in a message box: at once when its opener cannot start, else once the opener gave up.
void OpenTrash();
void ShowTrashProps();
