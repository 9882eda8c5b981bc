// Settings files are text anyone may edit by hand: whatever their bytes, reading them and
// making a save's changes ends, and the text it makes is stable: read and written again
// untouched it stays as it is, and the same changes made to it again change nothing more (a
// key added once is found the next time, no section swallows what a save added after it).
#include "SettingsIni.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Check(bool ok)
{
    if (!ok) std::abort();
}

std::string Changed(const std::string& text, const std::string& key, const std::string& value)
{
    platform::SettingsIniText ini(text);
    ini.Set("Settings/MainWin/Width", "640");
    ini.Set("Settings/Title", "写真, \"x\"; \\ @y\n\x01" "F");
    ini.Set("General/Key", "g");
    ini.Set("Top", " t ");
    ini.Erase("Settings/Search");
    ini.Set("Settings/Search/S_nKey", "2");
    ini.Erase("Other");
    ini.Set("Fuzz/" + key, value);
    ini.Set(key, value);
    return ini.Text();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string once = platform::SettingsIniText(text).Text();
    Check(platform::SettingsIniText(once).Text() == once);

    // A key and a value of the input's own first bytes.
    const std::string key = text.substr(0, std::min<size_t>(size, 16));
    const std::string value = size > 16 ? text.substr(16, 16) : std::string();
    const std::string changed = Changed(text, key, value);
    Check(Changed(changed, key, value) == changed);
    return 0;
}
