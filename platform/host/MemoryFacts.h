// How much memory the program may still take: what a reader asks before it gives a picture
// memory, so that a picture the machine, or the limits the process runs under, cannot hold is
// refused instead of driving the machine into swapping or getting the program killed. Qt-free:
// the image library asks it too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The one memory fact every decision takes, in bytes (never below 0): the least of
// - the kernel's estimate of the memory a new allocation gets without swapping ("MemAvailable"
//   of /proc/meminfo);
// - the room left in every memory cgroup the process is in, at each level from its own up to
//   the root of the hierarchy mounted (cgroup v2: memory.max − memory.current, "max" being no
//   limit; v1: memory.limit_in_bytes − memory.usage_in_bytes), the cgroup's inactive file
//   cache (memory.stat) counting as room, since the kernel gives it back before it kills;
// - the headroom of the address-space limit (the soft "Max address space" of /proc/self/limits
//   less VmSize of /proc/self/status).
// The cgroups are found from /proc/self/cgroup and the mount table /proc/self/mountinfo. A figure
// that cannot be read, or reads as no number, limits nothing; -1 when none reads at all.
int64_t AvailableMemory();
// The same with /proc and /sys under root (a fake tree of a test); "" is the host's own.
int64_t AvailableMemoryUnder(const std::string& root);

// Needs up to this are taken without asking: the fact reads a dozen files under /proc and /sys,
// up to a millisecond on a busy machine, as long as decoding a picture of this size takes, and a
// process with less than this left could not go on anyway.
constexpr int64_t kUnweighedBytes = int64_t{16} << 20;
// Whether the process may take need bytes more: need at most kUnweighedBytes, or at most
// AvailableMemory(); true where the fact cannot be read (it refuses nothing then). In the test
// build, a figure a test set weighs every need, small ones too. The one rule of every decision
// to give a picture memory: the programs' reads and the image library's own check.
bool MemoryHolds(int64_t need);
// The same for a need beside `held` bytes that other reads of the process have been promised and
// may not have taken yet: need at most AvailableMemory() less held. MemoryHolds(need) is
// MemoryHoldsBeside(need, 0).
bool MemoryHoldsBeside(int64_t need, int64_t held);
// Whether the rule weighs a need at all (above kUnweighedBytes, or every need where a test set
// the figure): a need it does not weigh is taken without asking.
bool MemoryWeighs(int64_t need);

// ---- The readers of the texts, each on its own (tests and fuzz targets) ----

// A figure no limit bounds ("max", "unlimited").
constexpr int64_t kNoMemoryLimit = INT64_MAX;

// The MemAvailable line of a /proc/meminfo text in bytes; -1 when the text holds none that reads.
int64_t MemAvailableOf(std::string_view meminfo);
// The VmSize line of a /proc/self/status text in bytes; -1 when none reads.
int64_t VmSizeOf(std::string_view status);
// The soft limit of the "Max address space" line of a /proc/self/limits text in bytes,
// kNoMemoryLimit for "unlimited"; -1 when none reads.
int64_t AddressSpaceLimitOf(std::string_view limits);
// A cgroup's byte figure (memory.max, memory.current, memory.limit_in_bytes, ...): a decimal
// number or "max" (kNoMemoryLimit), one trailing newline allowed; -1 for anything else.
int64_t CgroupBytesOf(std::string_view text);
// The value of the line "key N" of a cgroup's memory.stat; -1 when none reads.
int64_t CgroupStatOf(std::string_view stat, std::string_view key);

// A mounted cgroup hierarchy that holds the memory controller: v2 (cgroup2, where the
// controller is enabled below its root) or v1 (cgroup with "memory" among its options); root
// is the cgroup the mount shows at its mount point.
struct MemoryCgroupMount {
    bool v2 = false;
    std::string root;
    std::string point;
};
// Those of a /proc/self/mountinfo text, escapes (\040 ...) undone, in the order listed; lines
// that do not read are passed over.
std::vector<MemoryCgroupMount> MemoryCgroupMountsOf(std::string_view mountinfo);
// The process's cgroup in the hierarchy of one version from a /proc/self/cgroup text (v2: the
// line "0::/path"; v1: the line whose controllers include "memory"); nullopt when none reads.
std::optional<std::string> CgroupPathOf(std::string_view procCgroup, bool v2);
// The folders whose limits bind a process in cgroup `path` under a mount: its own folder, then
// each parent, up to the mount point, deepest first; empty when the path does not lie under
// the mount's root or climbs ("..").
std::vector<std::string> CgroupFoldersOf(const MemoryCgroupMount& mount, std::string_view path);

} // namespace platform
