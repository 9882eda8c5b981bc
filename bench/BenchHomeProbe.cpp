// Run by BenchHomeCheck.cmake: a program with the benchmarks' home that writes a setting (as the
// drive table does for a benchmark) and a temporary file, and says where its folders were, both
// as a static of its own saw them and as main sees them. With "signal <n>" it then stops itself
// with that signal, as timeout or Ctrl-C stop a benchmark: once to itself and then again and
// again from a second thread, as timeout signals the program and then its process group.
#include "BenchSupport.h"
#include "SettingsStore.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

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

int main(int argc, char** argv)
{
    for (const char* var : kVars) std::printf("%s=%s\n", var, Env(var).c_str());
    std::printf("STATIC_XDG_CONFIG_HOME=%s\n", kConfigSeenByAStatic.c_str());
    std::printf("RUN_FOLDER=%s\n", kavrel_bench::RunFolder().c_str());
    std::printf("SETTINGS_FILE=%s\n", platform::SettingsFilePath("Kavrel").c_str());
    if (!platform::SaveSetting("Kavrel", "Platform\\DriveLetters", "probe", "B")) return 1;
    std::ofstream(kavrel_bench::TempRoot() + "/probe-left-in-tmpdir") << "x";
    const std::string folder = kavrel_bench::MakeTempFolder("probe-folder");
    if (argc == 3 && std::string(argv[1]) == "signal") {
        // Enough files that the removal takes a while for the second thread's signals to land in.
        for (int i = 0; i < 2000; ++i) std::ofstream(folder + "/f" + std::to_string(i)) << "x";
        std::fflush(stdout);
        const int signal = std::atoi(argv[2]);
        static std::atomic<bool> sent{false};
        std::thread again([signal] {
            while (!sent.load()) std::this_thread::yield();
            for (;;) {
                ::kill(::getpid(), signal);
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        });
        again.detach();
        sent.store(true);
        ::kill(::getpid(), signal);
        std::this_thread::sleep_for(std::chrono::seconds(5));
        std::printf("SURVIVED\n");
        return 3;
    }
    return 0;
}
