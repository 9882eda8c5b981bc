// The per-user settings store: application / section / key, text values, over QSettings INI
// (UTF-8) under $XDG_CONFIG_HOME/kavrel/, one file per application ("Kavrel.ini"). Each value is
// written on its own and synced at once, so two processes writing different keys keep both values.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace platform {

// Sections use the system's backslash form ("Settings\MainWin").
std::string GetSetting(const std::string& app, const std::string& section, const std::string& key,
                       const std::string& defaultValue = "");
// False when the value could not be written to the store's file.
bool SaveSetting(const std::string& app, const std::string& section, const std::string& key, const std::string& value);
// Deletes one key, or the whole section (with its sub-sections) when key is "".
bool DeleteSetting(const std::string& app, const std::string& section, const std::string& key = "");
// The keys and values of one section (sub-sections not included), in key order.
std::vector<std::pair<std::string, std::string>> GetAllSettings(const std::string& app, const std::string& section);
// The names of a section's direct sub-sections ("" lists the top-level sections), in name order.
std::vector<std::string> GetSubSections(const std::string& app, const std::string& section);

// The file that holds an application's settings.
std::string SettingsFilePath(const std::string& app);

} // namespace platform
