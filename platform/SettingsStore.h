// The per-user settings store: application / section / key, text values, in QSettings' INI form
// (UTF-8) under $XDG_CONFIG_HOME/kavrel/, one file per application ("Kavrel.ini"). Reads take
// the keys and values as QSettings reads them from a parsed form of the file that is kept
// until the file changes (its identity, size and times) or a save of ours writes it, so that
// reading the program's keys costs one pass over the file however many keys it holds. Writes
// go through the atomic writer: a save takes the store's lock, reads
// the file as it is now, changes only its own keys in it and replaces the file in one write
// with one sync; so a save of many keys costs what one key costs, a failed or killed save leaves
// the old file whole (its permission bits kept), and two processes that write different keys
// (the image manager and the editor, or anything that writes the file with QSettings between our
// load and our save) keep both values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// The changes of one save to one application's store, written together by Commit(). A save
// that changes nothing in the file leaves it untouched.
class SettingsSave {
public:
    explicit SettingsSave(std::string app);
    // Sections use the system's backslash form ("Settings\MainWin").
    void Set(const std::string& section, const std::string& key, const std::string& value);
    // Deletes one key, or the whole section (with its sub-sections) when key is "".
    void Delete(const std::string& section, const std::string& key = "");
    // Applies the changes in the order they were made, over the file as it is at this moment;
    // false (and the file as it was) when it could not be read or written. The changes are kept
    // either way.
    bool Commit() const;

private:
    struct Change {
        std::string path;  // "Settings/MainWin/Width"
        std::string value;
        bool erase = false;
    };
    std::string app_;
    std::vector<Change> changes_;
};

// Sections use the system's backslash form ("Settings\MainWin"). The stored text, or nullopt
// when the store has no such key (or it holds QSettings' mark of no value, "@Invalid()").
std::optional<std::string> FindSetting(const std::string& app, const std::string& section, const std::string& key);
// As FindSetting, with a default for a missing key.
std::string GetSetting(const std::string& app, const std::string& section, const std::string& key,
                       const std::string& defaultValue = "");
// One key in a save of its own; false when it could not be written to the store's file.
bool SaveSetting(const std::string& app, const std::string& section, const std::string& key, const std::string& value);
// Deletes one key, or the whole section (with its sub-sections) when key is "".
bool DeleteSetting(const std::string& app, const std::string& section, const std::string& key = "");
// The keys and values of one section (sub-sections not included), in key order.
std::vector<std::pair<std::string, std::string>> GetAllSettings(const std::string& app, const std::string& section);
// The names of a section's direct sub-sections ("" lists the top-level sections), in name order.
std::vector<std::string> GetSubSections(const std::string& app, const std::string& section);

// The file that holds an application's settings.
std::string SettingsFilePath(const std::string& app);

// How many times a store's file has been read and parsed in this process (for tests).
uint64_t SettingsFileParses();

} // namespace platform
