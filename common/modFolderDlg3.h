// The folder picker.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class QWidget;

// Asks for a folder, opening at startFolder (the current folder when empty). The chosen folder
// as a drive-letter path; "" when cancelled or when the folder lies on no drive. The flags are
// the system's picker flags; the picker always returns file-system folders.
std::string BrowseFolder(QWidget* owner, std::string_view title, std::string_view startFolder, int32_t flags);
