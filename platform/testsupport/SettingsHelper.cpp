// A second process for the settings-store tests: writes or reads values of the store the
// environment (XDG_CONFIG_HOME) points at.
//   kavrel_settings_helper get <app> <section> <key> <default>   prints the value
//   kavrel_settings_helper set <app> <section> <key> <value>
//   kavrel_settings_helper setmany <app> <section> <prefix> <count>   keys <prefix>0.. with values 0..
#include "SettingsStore.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 6) return 2;
    const std::string cmd = argv[1];
    if (cmd == "get") {
        std::fputs(platform::GetSetting(argv[2], argv[3], argv[4], argv[5]).c_str(), stdout);
        return 0;
    }
    if (cmd == "set") return platform::SaveSetting(argv[2], argv[3], argv[4], argv[5]) ? 0 : 1;
    if (cmd == "setmany") {
        const int n = std::stoi(argv[5]);
        for (int i = 0; i < n; ++i)
            if (!platform::SaveSetting(argv[2], argv[3], argv[4] + std::to_string(i), std::to_string(i))) return 1;
        return 0;
    }
    return 2;
}
