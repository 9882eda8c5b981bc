// How the settings record's values are written as text in the settings store and read back:
// 32-bit and 16-bit integers in decimal, flags as the words True and False, floats and
// currency amounts in decimal with a "." whatever the locale. A text that does not convert to
// its field's type, or a number that does not fit the field, reads as "no value", and the
// caller keeps the field's current value.
#pragma once

#include "SettingsStore.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kvsettings {

// Decimal integer, optional sign, blanks around it; nothing else.
std::optional<int32_t> ParseLong(std::string_view text);
std::optional<int16_t> ParseInt(std::string_view text);
// The words True and False in any case, or a decimal number (0 is false, any other true).
std::optional<bool> ParseFlag(std::string_view text);
// A finite decimal number (exponent allowed) within the range of a 32-bit float.
std::optional<float> ParseSingle(std::string_view text);
// A decimal amount with a "." before at most four places (more are rounded half to even),
// as the amount times 10,000 in 64 bits.
std::optional<int64_t> ParseCurrency(std::string_view text);

std::string LongText(int32_t value);
std::string FlagText(bool value);
// The shortest text that reads back as the same float ("1.5", "0", "-0.25", "1e+20").
std::string SingleText(float value);
// The amount of a value in ten-thousandths: "12.3456", "1", "-0.5".
std::string CurrencyText(int64_t scaled);

// Reads one key of the application "Kavrel" into a field; a missing key or a value that does
// not convert leaves the field as it is.
void Load(const std::string& section, const char* key, int32_t& field);
void Load(const std::string& section, const char* key, int16_t& field);
void Load(const std::string& section, const char* key, bool& field);
void Load(const std::string& section, const char* key, float& field);
void LoadCurrency(const std::string& section, const char* key, int64_t& field);
void Load(const std::string& section, const char* key, std::string& field);

// Adds one key, written from a field, to a save of the store.
void Save(platform::SettingsSave& to, const std::string& section, const char* key, int32_t value);
void Save(platform::SettingsSave& to, const std::string& section, const char* key, int16_t value);
void Save(platform::SettingsSave& to, const std::string& section, const char* key, bool value);
void Save(platform::SettingsSave& to, const std::string& section, const char* key, float value);
void SaveCurrency(platform::SettingsSave& to, const std::string& section, const char* key, int64_t scaled);
void Save(platform::SettingsSave& to, const std::string& section, const char* key, const std::string& value);
// A literal would otherwise be taken for a flag.
void Save(platform::SettingsSave& to, const std::string& section, const char* key, const char* value) = delete;

// Visitors for a record's list of keys (a function that shows each key with its field, as
// v("Key", rec.Field), and v.Currency("Key", rec.Amount) for currency amounts), so that one
// list serves both the load and the save.
// Reads each key it is shown into the field.
struct KeyLoader {
    const std::string& section;
    template <class T>
    void operator()(const char* key, T& field) { Load(section, key, field); }
    void Currency(const char* key, int64_t& field) { LoadCurrency(section, key, field); }
};

// Adds each key it is shown to a save.
struct KeySaver {
    platform::SettingsSave& to;
    const std::string& section;
    template <class T>
    void operator()(const char* key, const T& field) { Save(to, section, key, field); }
    void Currency(const char* key, int64_t field) { SaveCurrency(to, section, key, field); }
};

// The application name every section of the image manager lies below.
inline constexpr const char* kApp = "Kavrel";

// A save of the image manager's store of its own, holding what `fill` adds to it: one write
// of the file. False when it could not be written.
template <class Fill>
bool SaveAlone(Fill&& fill)
{
    platform::SettingsSave save(kApp);
    fill(save);
    return save.Commit();
}

} // namespace kvsettings
