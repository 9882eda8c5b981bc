// Every benchmark program runs in a home of its own. The switch is linked into each benchmark
// (bench/CMakeLists.txt) and made by a constructor that runs before the program's own statics,
// so a benchmark cannot forget it and no static of a benchmark reads the user's folders first.
#include "BenchSupport.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <utility>

namespace kavrel_bench {

namespace {

std::string& TheRunFolder()
{
    static std::string* const folder = new std::string;
    return *folder;
}

// <TempRoot()>/kavrel-bench-XXXXXX with a folder for each of the variables below, removed with
// all it holds when the program ends. A benchmark that cannot have one does not run: it would
// write into the user's own settings.
void MakeRunFolder()
{
    const std::string base = MakeTempFolder("kavrel-bench");
    if (base.empty()) {
        std::fprintf(stderr, "benchmark: no temporary folder under %s\n", TempRoot().c_str());
        std::_Exit(2);
    }
    const std::pair<const char*, const char*> dirs[] = {
        {"HOME", "home"},          {"KAVREL_HOME", "kavrel"},   {"XDG_CONFIG_HOME", "config"},
        {"XDG_DATA_HOME", "data"}, {"XDG_CACHE_HOME", "cache"}, {"XDG_STATE_HOME", "state"},
        {"XDG_RUNTIME_DIR", "runtime"}, {"TMPDIR", "tmp"}};
    for (const auto& [var, sub] : dirs) {
        const std::string path = base + "/" + sub;
        // The runtime folder is the user's alone, as Qt requires of it.
        if (::mkdir(path.c_str(), 0700) != 0) {
            std::fprintf(stderr, "benchmark: cannot make %s\n", path.c_str());
            std::_Exit(2);
        }
        ::setenv(var, path.c_str(), 1);
    }
    TheRunFolder() = base;
}

// 101 is the first priority left to programs: before every static of default priority.
__attribute__((constructor(101))) void StartInARunFolder() { MakeRunFolder(); }

} // namespace

const std::string& RunFolder() { return TheRunFolder(); }

} // namespace kavrel_bench
