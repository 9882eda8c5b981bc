#include "modRegIO3.h"

#include "SettingsStore.h"
#include "TextCodec.h"

#include <charconv>
#include <optional>

namespace {

// The longest text or name the system's 256-byte buffers hold with their terminating NUL.
constexpr int64_t kMaxAnsiBytes = 255;

bool OpensHive(int32_t hive) { return hive == HKEY_CURRENT_USER; }

std::string Section(std::string_view keyPath) { return std::string(keyPath); }

// A stored value, or nothing when the store has no such value.
std::optional<std::string> StoredValue(std::string_view keyPath, std::string_view valueName)
{
    // A value name is one name: a "/" in it would reach into a subkey.
    if (valueName.find('/') != std::string_view::npos) return std::nullopt;
    return platform::FindSetting(kRegUserStore, Section(keyPath), std::string(valueName));
}

std::optional<int32_t> ParseLong(std::string_view text)
{
    int32_t v = 0;
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, v, 10);
    if (r.ec != std::errc() || r.ptr != end || text.empty()) return std::nullopt;
    return v;
}

// Names in listing order up to the first that does not fit the system's name buffer.
int32_t StoreNames(const std::vector<std::string>& listed, std::vector<std::string>& names)
{
    std::vector<std::string> found;
    for (const std::string& n : listed) {
        if (platform::AnsiByteCount(n) > kMaxAnsiBytes || found.size() >= INT32_MAX) break;
        found.push_back(n);
    }
    if (found.empty()) return 0;
    names = std::move(found);
    return static_cast<int32_t>(names.size());
}

} // namespace

RegValue RegReadValue(int32_t hive, std::string_view keyPath, std::string_view valueName, int32_t type,
                      const RegValue& defaultValue)
{
    if (!OpensHive(hive) || (type != REG_SZ && type != REG_DWORD)) return defaultValue;
    const std::optional<std::string> stored = StoredValue(keyPath, valueName);
    if (!stored) return defaultValue;
    if (type == REG_SZ) {
        const std::string text = stored->substr(0, stored->find('\0'));
        if (platform::AnsiByteCount(*stored) > kMaxAnsiBytes) return defaultValue;
        return text;
    }
    if (const std::optional<int32_t> v = ParseLong(*stored)) return *v;
    return defaultValue;
}

int32_t RegEnumKeys(int32_t hive, std::string_view keyPath, std::vector<std::string>& names)
{
    if (!OpensHive(hive)) return 0;
    return StoreNames(platform::GetSubSections(kRegUserStore, Section(keyPath)), names);
}

int32_t RegEnumValues(int32_t hive, std::string_view keyPath, std::vector<std::string>& names)
{
    if (!OpensHive(hive)) return 0;
    std::vector<std::string> listed;
    for (auto& [key, value] : platform::GetAllSettings(kRegUserStore, Section(keyPath))) listed.push_back(key);
    return StoreNames(listed, names);
}
