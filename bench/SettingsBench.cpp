// Saving the image manager's settings at exit: the whole settings record (every key of its
// sections) in one save of the store, beside QSettings writing the same keys and values into
// a file of the same text with one sync, in the same run. Each iteration changes one value, as
// an exit after a session does, so that both really write. Counter "ratio_vs_peer": our save
// over QSettings' (target: within 2). Settings_QSettingsEachKey times the way of writing every
// key on its own QSettings with a sync each, for comparison. The files live under $TMPDIR
// (else /tmp), so that the syncs reach a real disk there.
//
// Settings_LoadHandEdited7MB: the load at start-up (every key of the record) from a settings
// file that a person or a tool grew to 7 MB: the program's keys and 500,000 more in
// [Settings]. Before each iteration the file's time moves on, so that the store reads it again
// as it would in a new process. The peer is one QSettings over the same file reading the same
// keys (Qt's best case; the program once built a QSettings for every key). Counters:
// "file_MB", "held_MB" (memory the parsed file keeps, measured at the first load) and
// "peak_MB" (the process's peak then).
#include "BenchSupport.h"
#include "HostFile.h"
#include "Printers.h"
#include "SettingsStore.h"
#include "modDataBase.h"
#include "modSettings.h"

#include <benchmark/benchmark.h>

#include <QSettings>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using namespace kavrel_bench;

namespace {

struct Setup {
    fs::path root;
    std::string ours;                             // our store's file
    QString peer;                                 // QSettings' file
    std::vector<std::pair<QString, QString>> keys; // every key of a save and its value
};

const Setup& Once()
{
    static const Setup s = [] {
        static platform::FakePrinters printers("PDF printer");
        platform::SetPrinters(&printers);
        Setup s;
        s.root = kavrel_bench::MakeTempFolder("kavrel-settings-bench");
        if (s.root.empty()) std::abort();
        fs::create_directories(s.root / "peer");
        platform::host::SetEnv("XDG_CONFIG_HOME", (s.root / "config").string());
        platform::host::SetEnv("KAVREL_HOME", (s.root / "home").string());
        SetDataBasePath();
        SettingsRec rec;
        InitSettings(rec);
        SaveSettings(rec);
        s.ours = platform::SettingsFilePath("Kavrel");
        QSettings written(QString::fromStdString(s.ours), QSettings::IniFormat);
        for (const QString& k : written.allKeys()) s.keys.emplace_back(k, written.value(k).toString());
        s.peer = QString::fromStdString((s.root / "peer" / "Kavrel.ini").string());
        fs::copy_file(s.ours, s.peer.toStdString(), fs::copy_options::overwrite_existing);
        return s;
    }();
    return s;
}

// The value of "Settings/SpritLeft" in iteration i: one change per exit.
int Sprit(int64_t i) { return 200 + static_cast<int>(i % 2); }

void Settings_SaveAtExit(benchmark::State& state)
{
    const Setup& s = Once();
    SettingsRec rec;
    InitSettings(rec);
    PeerTimes times;
    int64_t i = 0;
    for (auto _ : state) {
        rec.SpritLeft = Sprit(i);
        const auto t0 = Clock::now();
        if (!SaveSettings(rec)) state.SkipWithError("save failed");
        const auto t1 = Clock::now();
        {
            QSettings peer(s.peer, QSettings::IniFormat);
            for (const auto& [k, v] : s.keys)
                peer.setValue(k, k == QStringLiteral("Settings/SpritLeft") ? QString::number(Sprit(i)) : v);
            peer.sync();
            if (peer.status() != QSettings::NoError) state.SkipWithError("QSettings failed");
        }
        times.Add(state, t0, t1, Clock::now());
        ++i;
    }
    state.counters["keys"] = static_cast<double>(s.keys.size());
    times.Report(state, "QSettings, same keys, one sync");
}

void Settings_QSettingsEachKey(benchmark::State& state)
{
    const Setup& s = Once();
    int64_t i = 0;
    for (auto _ : state) {
        for (const auto& [k, v] : s.keys) {
            QSettings peer(s.peer, QSettings::IniFormat);
            peer.setValue(k, k == QStringLiteral("Settings/SpritLeft") ? QString::number(Sprit(i)) : v);
            peer.sync();
        }
        ++i;
    }
    state.counters["keys"] = static_cast<double>(s.keys.size());
}

// A figure of /proc/self/status in MB ("VmRSS", "VmHWM").
double StatusMB(const char* field)
{
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field, 0) == 0) return std::atof(line.c_str() + std::strlen(field) + 1) / 1024.0;
    return 0;
}

void Settings_LoadHandEdited7MB(benchmark::State& state)
{
    const Setup& s = Once();
    std::string small;
    if (platform::host::ReadWholeFile(s.ours, small, 1 << 20) != 0) {
        state.SkipWithError("no settings file");
        return;
    }
    // The program's keys as its save wrote them, a hand-changed one, then the grown section.
    std::string big = small + "\n[Settings]\nSpritLeft = 240 \n";
    char line[32];
    for (int i = 0; i < 500000; ++i) {
        std::snprintf(line, sizeof line, "K%06d=%05d\n", i, i % 100000);
        big += line;
    }
    platform::host::WriteFileAtomic(s.ours, big);
    int64_t stamp = 1700000000;
    const auto moveOn = [&] {
        platform::host::TimeStamp t;
        t.seconds = ++stamp;
        platform::host::SetWrittenTime(s.ours, t);
    };

    moveOn();
    const double before = StatusMB("VmRSS:");
    SettingsRec first;
    InitSettings(first);
    LoadSettings(first);
    state.counters["held_MB"] = StatusMB("VmRSS:") - before;
    state.counters["peak_MB"] = StatusMB("VmHWM:");
    if (first.SpritLeft != 240) state.SkipWithError("the hand-changed key was not read");

    PeerTimes times;
    for (auto _ : state) {
        moveOn();
        const auto t0 = Clock::now();
        SettingsRec rec;
        InitSettings(rec);
        LoadSettings(rec);
        const auto t1 = Clock::now();
        {
            QSettings peer(QString::fromStdString(s.ours), QSettings::IniFormat);
            for (const auto& kv : s.keys) benchmark::DoNotOptimize(peer.value(kv.first));
        }
        times.Add(state, t0, t1, Clock::now());
        if (rec.SpritLeft != 240) state.SkipWithError("the hand-changed key was not read");
    }
    state.counters["file_MB"] = static_cast<double>(big.size()) / (1 << 20);
    state.counters["keys"] = static_cast<double>(s.keys.size());
    times.Report(state, "one QSettings, same keys");
    platform::host::WriteFileAtomic(s.ours, small);
}

} // namespace

BENCHMARK(Settings_LoadHandEdited7MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Settings_SaveAtExit)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Settings_QSettingsEachKey)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
