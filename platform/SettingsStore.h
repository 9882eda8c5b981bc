// The per-user settings store: application / section / key, text values, over QSettings INI
// (UTF-8) under $XDG_CONFIG_HOME/kavrel/. Each value is written on its own, so two processes
// writing different keys keep both values.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace platform {

// Sections use the system's backslash form ("Settings\MainWin").
std::string GetSetting(const std::string& app, const std::string& section, const std::string& key,
                       const std::string& defaultValue = "");
void SaveSetting(const std::string& app, const std::string& section, const std::string& key, const std::string& value);
// Deletes one key, or the whole section (with its sub-sections) when key is "".
void DeleteSetting(const std::string& app, const std::string& section, const std::string& key = "");
// The keys and values of one section, in key order.
std::vector<std::pair<std::string, std::string>> GetAllSettings(const std::string& app, const std::string& section);

} // namespace platform
