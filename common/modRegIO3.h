// Read-only access to the registry as the programs know it. On Linux the per-user hive
// HKEY_CURRENT_USER is one application of our settings store ("HKEY_CURRENT_USER.ini" beside
// the programs' own settings): a key path is a section ("Software\Velhorne\Susie\Plug-in"),
// a value name is a key in it, and every value is text. The other hives hold nothing here:
// file types, verbs and templates come from the freedesktop databases instead, so their keys
// never open.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The predefined root keys, with the system's handle values.
constexpr int32_t HKEY_CLASSES_ROOT = static_cast<int32_t>(0x80000000u);
constexpr int32_t HKEY_CURRENT_USER = static_cast<int32_t>(0x80000001u);
constexpr int32_t HKEY_LOCAL_MACHINE = static_cast<int32_t>(0x80000002u);
constexpr int32_t HKEY_USERS = static_cast<int32_t>(0x80000003u);

// Value types RegReadValue reads.
constexpr int32_t REG_SZ = 1;
constexpr int32_t REG_DWORD = 4;

// The settings-store application that holds HKEY_CURRENT_USER.
inline constexpr const char* kRegUserStore = "HKEY_CURRENT_USER";

// A value as the callers pass and get it: nothing, a 32-bit number or a text.
using RegValue = std::variant<std::monostate, int32_t, std::string>;

// Type 1 gives the stored text up to its first NUL when it takes at most 255 bytes in CP932;
// type 4 gives a stored decimal number that fits 32 bits. Anything else (no such key or value,
// a longer text, a text that is no such number, another type) gives the default unchanged.
RegValue RegReadValue(int32_t hive, std::string_view keyPath, std::string_view valueName, int32_t type,
                      const RegValue& defaultValue);
// The names of the key's subkeys (RegEnumKeys) or values (RegEnumValues), in name order, from
// index 0: the count, and names holds exactly that many. The listing stops before the first name
// longer than 255 bytes in CP932. When the key cannot be opened or has no entries, 0 and names
// keeps what it held.
int32_t RegEnumKeys(int32_t hive, std::string_view keyPath, std::vector<std::string>& names);
int32_t RegEnumValues(int32_t hive, std::string_view keyPath, std::vector<std::string>& names);
