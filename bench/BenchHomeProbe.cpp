// Run by BenchHomeCheck.cmake: a program with the benchmarks' home that writes a setting (as the
// drive table does for a benchmark) and a temporary file, and says where its folders were, both
// as a static of its own saw them and as main sees them.
#include "BenchSupport.h"
#include "SettingsStore.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

const char* const kVars[] = {"HOME",           "KAVREL_HOME",    "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                             "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR", "TMPDIR"};

std::string Env(const char* var)
{
    const char* v = std::getenv(var);
    return v ? v : "";
}

// What a static of default priority finds: the home must already be there.
const std::string kConfigSeenByAStatic = Env("XDG_CONFIG_HOME");

} // namespace

int main()
{
    for (const char* var : kVars) std::printf("%s=%s\n", var, Env(var).c_str());
    std::printf("STATIC_XDG_CONFIG_HOME=%s\n", kConfigSeenByAStatic.c_str());
    std::printf("RUN_FOLDER=%s\n", kavrel_bench::RunFolder().c_str());
    std::printf("SETTINGS_FILE=%s\n", platform::SettingsFilePath("Kavrel").c_str());
    if (!platform::SaveSetting("Kavrel", "Platform\\DriveLetters", "probe", "B")) return 1;
    std::ofstream(kavrel_bench::TempRoot() + "/probe-left-in-tmpdir") << "x";
    kavrel_bench::MakeTempFolder("probe-folder");
    return 0;
}
