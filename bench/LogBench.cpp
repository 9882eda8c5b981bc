// The run log at its largest: 100 lines written into a log of 1000 lines (about 105 KB of
// CP932 text). Every line reads the whole file, converts it from CP932, drops the oldest line,
// converts it back and replaces the file through the atomic writer (a synced temporary file,
// renamed, the folder synced). The peer does the same file work on the same bytes with plain
// POSIX calls and no text conversion.
#include "BenchSupport.h"
#include "DriveTable.h"
#include "clsLogCtrl.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

using namespace kavrel_bench;

namespace {

constexpr int kLimit = 1000;
constexpr int kLines = 100;

// A message of 80 CP932 bytes: with the time stamp and the level letter, a line of 105 bytes.
const std::string kMessage = "ボリューム「PHOTO_2002」を認識できません。 C:\\写真\\旅行\\京都\\IMG_0001.JPG (再試)";

// 1000 lines of 105 bytes (CP932).
std::string FullLog()
{
    std::string line = "2002/03/04 15:06:07 \x8f\x64:";
    std::string msg = "\x83\x7b\x83\x8a\x83\x85\x81\x5b\x83\x80 PHOTO_2002 C:\\photo\\kyoto\\IMG_0001.JPG ";
    while (line.size() + msg.size() < 103) msg += 'x';
    line += msg.substr(0, 103 - line.size());
    line += "\r\n";
    std::string text;
    for (int i = 0; i < kLimit; ++i) text += line;
    return text;
}

void Put(const std::string& host, const std::string& bytes)
{
    FILE* f = std::fopen(host.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

std::string Get(const std::string& host)
{
    std::string out;
    const int fd = ::open(host.c_str(), O_RDONLY);
    char buf[65536];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    ::close(fd);
    return out;
}

// The peer: read, drop the first line, append, write a temporary file, sync, rename, sync the
// folder.
void PlainLine(const std::string& dir, const std::string& host, const std::string& line)
{
    std::string text = Get(host);
    const size_t first = text.find("\r\n");
    text.erase(0, first == std::string::npos ? 0 : first + 2);
    text += line;
    const std::string temp = host + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ok = ::fsync(fd) == 0 && ok;
    ::close(fd);
    if (ok && ::rename(temp.c_str(), host.c_str()) == 0) {
        const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

// Processor time of this thread, in seconds: what a line costs apart from waiting for the disk.
double ThreadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void Log_LineAtLimit1000(benchmark::State& state)
{
    const std::string dir = kavrel_bench::MakeTempFolder("kavrel-logbench");
    if (dir.empty()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string ours = dir + "/Kavrel.log";
    const std::string plain = dir + "/Plain.log";
    const std::string winPath = platform::WinPath(ours);
    if (winPath.empty()) {
        state.SkipWithError("no drive letter for the temporary folder");
        return;
    }
    const std::string full = FullLog();
    const std::string plainLine = "2002/03/04 15:06:07 " + std::string(83, 'x') + "\r\n";
    PeerTimes times;
    double cpuOurs = 0, cpuPeer = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Put(ours, full);
        Put(plain, full);
        state.ResumeTiming();
        clsLogCtrl log;
        const double c0 = ThreadCpuSeconds();
        auto t0 = Clock::now();
        log.LogStart(winPath, 3, kLimit);
        for (int i = 1; i < kLines; ++i) log.Output(3, kMessage);
        auto t1 = Clock::now();
        const double c1 = ThreadCpuSeconds();
        for (int i = 0; i < kLines; ++i) PlainLine(dir, plain, plainLine);
        auto t2 = Clock::now();
        cpuOurs += c1 - c0;
        cpuPeer += ThreadCpuSeconds() - c1;
        times.Add(state, t0, t1, t2);
    }
    const std::string after = Get(ours);
    if (after.size() < 100000 || after.size() > 110000) state.SkipWithError("the log is not about 105 KB");
    times.Report(state, "peer: plain read, rewrite, fsync, rename, folder fsync; no conversion");
    const double lines = static_cast<double>(state.iterations()) * kLines;
    state.counters["ms_per_line"] = times.ours * 1000 / lines;
    state.counters["peer_ms_per_line"] = times.peer * 1000 / lines;
    state.counters["cpu_ms_per_line"] = cpuOurs * 1000 / lines;
    state.counters["peer_cpu_ms_per_line"] = cpuPeer * 1000 / lines;
    state.counters["file_bytes"] = static_cast<double>(after.size());
    std::filesystem::remove_all(dir);
}
BENCHMARK(Log_LineAtLimit1000)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

BENCHMARK_MAIN();
