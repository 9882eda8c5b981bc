/*
 * Holds the faults a test has set and hands them to the host-file code that asks. The functions of
 * platform::host write the process-wide state at the top and those of faults read it, so a setting
 * stays until it is cleared, except the save failure, which is used up by the save step that meets
 * it. The flags and counters are atomics; the folder's path, a string, is guarded by a mutex.
 */
#include "HostFaults.h"

#include <atomic>
#include <cerrno>
#include <mutex>

namespace platform::host {

namespace {

std::atomic<int> g_failStep{0};
std::atomic<int> g_failError{0};
std::atomic<bool> g_crossDevice{false};
std::atomic<bool> g_noRenameFlags{false};
std::atomic<uint64_t> g_syncs{0};
std::mutex g_readOnlyLock;
std::string g_readOnlyFolder; // "" when none

// A folder's path without its trailing separators ("/" stays).
std::string Trimmed(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

} // namespace

void FailNextSave(SaveStep step, int error)
{
    // The error goes in before the step: a thread that sees the step set then finds the error that
    // belongs to it.
    g_failError.store(error);
    g_failStep.store(static_cast<int>(step));
}

void SimulateCrossDevice(bool on) { g_crossDevice.store(on); }

void SimulateReadOnlyFolder(const std::string& folder)
{
    const std::lock_guard<std::mutex> hold(g_readOnlyLock);
    g_readOnlyFolder = folder.empty() ? std::string() : Trimmed(folder);
}

void SimulateNoRenameFlags(bool on) { g_noRenameFlags.store(on); }

uint64_t SyncCount() { return g_syncs.load(); }

namespace faults {

int AtSave(SaveStep step)
{
    int expected = static_cast<int>(step);
    if (g_failStep.load() != expected) return 0;
    // Of two threads saving at once, the exchange lets one take the failure; the other finds the
    // step already back at None and goes on.
    if (!g_failStep.compare_exchange_strong(expected, 0)) return 0;
    return g_failError.load();
}

int ReadOnlyFolder(const std::string& folder)
{
    const std::lock_guard<std::mutex> hold(g_readOnlyLock);
    return !g_readOnlyFolder.empty() && Trimmed(folder) == g_readOnlyFolder ? EROFS : 0;
}

int ReadOnlyEntry(const std::string& path)
{
    // "a/b/" names the entry b of a.
    const std::string entry = Trimmed(path);
    const size_t slash = entry.rfind('/');
    // A bare name such as "x.jpg" lies in ".", which matches only if the test named the folder "."
    // too; "/x" lies in "/".
    if (slash == std::string::npos) return ReadOnlyFolder(".");
    return ReadOnlyFolder(slash == 0 ? "/" : entry.substr(0, slash));
}

bool CrossDevice() { return g_crossDevice.load(); }

bool NoRenameFlags() { return g_noRenameFlags.load(); }

void CountSync() { g_syncs.fetch_add(1); }

} // namespace faults

} // namespace platform::host
