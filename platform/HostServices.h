// Host facts and services behind the programs' small system calls: the data home, the
// special folders, disk space, the desktop wallpaper, the folder picker and the help window.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace platform {

// The data home (host path), where the programs keep their own files (the catalogue folder
// "DataBase", the print templates "PTemp", the run log "Kavrel.log", the help): KAVREL_HOME when
// set, else $XDG_DATA_HOME/kavrel, else ~/.local/share/kavrel; a relative setting is taken from
// the working folder.
std::string DataHome();

// The folder that stands for one of the system's special-folder numbers, as a host path;
// "" when the number has no folder here or the folder does not exist.
//   0, 16 desktop; 5 documents; 9 "SendTo" under the data home; 13 music; 14 videos;
//   26 configuration; 28 local data; 39 pictures; 40 home. 10 (the recycle bin) is virtual.
std::string SpecialFolderHost(int32_t csidl);

struct DiskSpaceFacts {
    int64_t freeBytes = 0;  // every free byte, those reserved for the administrator included
    int64_t totalBytes = 0;
};
// The space of the volume that holds a Windows path; nullopt when the path names no drive or
// the volume cannot be asked.
std::optional<DiskSpaceFacts> DiskSpace(std::string_view winPath);

// What became of a wallpaper request.
enum class WallpaperResult {
    Set,      // the desktop's setter ran and succeeded (GNOME: the setting reads back as set)
    NoSetter, // no setter applies: a desktop we have no setter for, or its setter is not installed
    Failed,   // no such picture file, or the setter failed or its change did not take
};
// Sets the desktop wallpaper to a host picture file through the running desktop's own setter
// (GNOME gsettings, KDE Plasma, Xfce xfconf-query, from XDG_CURRENT_DESKTOP).
WallpaperResult SetDesktopWallpaper(const std::string& hostFile);

// ---------------------------------------------------------------- folder picker

class FolderPicker {
public:
    virtual ~FolderPicker() = default;
    // Asks for a folder, opening at startHost; the chosen host folder, nullopt when cancelled.
    virtual std::optional<std::string> Pick(QWidget* owner, const std::string& title, const std::string& startHost) = 0;
};

// QFileDialog, folders only.
class QtFolderPicker : public FolderPicker {
public:
    std::optional<std::string> Pick(QWidget* owner, const std::string& title, const std::string& startHost) override;
};

// Records each question and answers from a script (cancel once the script is used up). For
// tests: defined in testsupport/ScriptedServices.cpp, linked only by programs with the
// KAVREL_TEST_HOOKS target property.
class ScriptedFolderPicker : public FolderPicker {
public:
    struct Call {
        std::string title;
        std::string startHost;
    };
    void Answer(std::optional<std::string> hostFolder) { answers_.push_back(std::move(hostFolder)); }
    const std::vector<Call>& Calls() const { return calls_; }
    std::optional<std::string> Pick(QWidget* owner, const std::string& title, const std::string& startHost) override;

private:
    std::deque<std::optional<std::string>> answers_;
    std::vector<Call> calls_;
};

// Installs a picker (nullptr: the real one again) and returns the one it replaces.
FolderPicker* SetFolderPicker(FolderPicker* picker);
std::optional<std::string> PickFolder(QWidget* owner, const std::string& title, const std::string& startHost);

// ---------------------------------------------------------------- help

// Shows an HTML help file in a help window of ours (one window per file, raised and back at
// the file when it is already open); its links lead to the pages beside it, its caption is the
// page's title. The window, or nullptr with error set when the file cannot be read.
QWidget* ShowHelpWindow(QWidget* owner, const std::string& hostFile, std::string* error);

} // namespace platform
