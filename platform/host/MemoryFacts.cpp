#include "MemoryFacts.h"

#include "HostFile.h"

#ifdef KAVREL_HOST_FAULTS
#include "MemoryLimit.h"

#include <atomic>
#endif

#include <algorithm>
#include <charconv>
#include <limits>

namespace platform {

namespace {

#ifdef KAVREL_HOST_FAULTS
// The figure a test set; kNotSet: none.
constexpr int64_t kNotSet = std::numeric_limits<int64_t>::min();
std::atomic<int64_t> g_testFigure{kNotSet};
#endif

// The texts are small (mountinfo the largest, a few hundred lines on a busy machine); a file
// beyond this is read no further, and what was read still counts.
constexpr size_t kMaxText = size_t{4} << 20;
// A process sits a few levels down; a deeper path is no cgroup the kernel wrote.
constexpr size_t kMaxLevels = 64;
// Hierarchies mounted more than this often are looked at this often.
constexpr size_t kMaxMounts = 16;

// Files of /proc and /sys report a size of 0 (or a page): each is read to its end.
std::string ReadText(const std::string& path)
{
    host::ReadFile f;
    if (f.Open(path) != 0) return {};
    std::string text;
    char buffer[4096];
    for (int64_t n; text.size() < kMaxText && (n = f.Read(buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    return text;
}

// The next line of text from at (at moves past it).
std::string_view NextLine(std::string_view text, size_t& at)
{
    const size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    return line;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// A whole decimal number of 64 bits, nothing before or after; -1 otherwise.
int64_t WholeNumber(std::string_view s)
{
    int64_t n = -1;
    const auto [rest, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (ec != std::errc() || rest != s.data() + s.size() || n < 0) return -1;
    return n;
}

// The "<key> N kB" line of a /proc text (key with its colon) in bytes; -1 when none reads.
int64_t KibLineOf(std::string_view text, std::string_view key)
{
    size_t at = 0;
    while (at < text.size()) {
        std::string_view line = NextLine(text, at);
        if (line.substr(0, key.size()) != key) continue;
        line = TrimBlanks(line.substr(key.size()));
        constexpr std::string_view unit = " kB";
        if (line.size() <= unit.size() || line.substr(line.size() - unit.size()) != unit) return -1;
        const int64_t kib = WholeNumber(TrimBlanks(line.substr(0, line.size() - unit.size())));
        if (kib < 0 || kib > std::numeric_limits<int64_t>::max() / 1024) return -1;
        return kib * 1024;
    }
    return -1;
}

// The fields of a line split at runs of blanks.
std::vector<std::string_view> Fields(std::string_view line)
{
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i])) ++i;
        const size_t start = i;
        while (i < line.size() && !IsBlank(line[i])) ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

// A mountinfo field with its octal escapes (\040 a space, \011 a tab, \012 a newline,
// \134 a backslash) undone; nullopt for an escape that is none of three octal digits or a NUL.
std::optional<std::string> Unescaped(std::string_view field)
{
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\') {
            out += field[i];
            continue;
        }
        if (field.size() - i < 4) return std::nullopt;
        int v = 0;
        for (size_t k = 1; k <= 3; ++k) {
            const char c = field[i + k];
            if (c < '0' || c > '7') return std::nullopt;
            v = v * 8 + (c - '0');
        }
        if (v == 0 || v > 255) return std::nullopt; // a NUL would cut the path short
        out += static_cast<char>(v);
        i += 3;
    }
    return out;
}

// Whether the comma-separated list holds the word.
bool ListHolds(std::string_view list, std::string_view word)
{
    size_t at = 0;
    while (at <= list.size()) {
        const size_t end = std::min(list.find(',', at), list.size());
        if (list.substr(at, end - at) == word) return true;
        at = end + 1;
    }
    return false;
}

// The room one cgroup folder leaves: its limit less what it holds, its inactive file cache
// given back; kNoMemoryLimit where it has no limit or its figures do not read.
int64_t RoomIn(const std::string& folder, bool v2)
{
    const int64_t limit = CgroupBytesOf(ReadText(folder + (v2 ? "/memory.max" : "/memory.limit_in_bytes")));
    if (limit < 0 || limit == kNoMemoryLimit) return kNoMemoryLimit;
    const int64_t used = CgroupBytesOf(ReadText(folder + (v2 ? "/memory.current" : "/memory.usage_in_bytes")));
    if (used < 0 || used == kNoMemoryLimit) return kNoMemoryLimit;
    int64_t cache = CgroupStatOf(ReadText(folder + "/memory.stat"), v2 ? "inactive_file" : "total_inactive_file");
    if (cache < 0 || cache > used) cache = 0;
    return std::max<int64_t>(0, limit - (used - cache));
}

// The least room of every memory cgroup the process is in, kNoMemoryLimit when none limits it.
int64_t CgroupRoom(const std::string& root)
{
    const std::string procCgroup = ReadText(root + "/proc/self/cgroup");
    if (procCgroup.empty()) return kNoMemoryLimit;
    std::vector<MemoryCgroupMount> mounts = MemoryCgroupMountsOf(ReadText(root + "/proc/self/mountinfo"));
    if (mounts.size() > kMaxMounts) mounts.resize(kMaxMounts);
    int64_t room = kNoMemoryLimit;
    for (const MemoryCgroupMount& m : mounts) {
        const std::optional<std::string> path = CgroupPathOf(procCgroup, m.v2);
        if (!path) continue;
        for (const std::string& folder : CgroupFoldersOf(m, *path)) room = std::min(room, RoomIn(root + folder, m.v2));
    }
    return room;
}

// What the address-space limit leaves, kNoMemoryLimit without a limit; the limit itself when
// the process's size cannot be read.
int64_t AddressSpaceRoom(const std::string& root)
{
    const int64_t limit = AddressSpaceLimitOf(ReadText(root + "/proc/self/limits"));
    if (limit < 0 || limit == kNoMemoryLimit) return kNoMemoryLimit;
    const int64_t size = VmSizeOf(ReadText(root + "/proc/self/status"));
    if (size < 0) return limit;
    return std::max<int64_t>(0, limit - size);
}

} // namespace

int64_t MemAvailableOf(std::string_view meminfo) { return KibLineOf(meminfo, "MemAvailable:"); }

int64_t VmSizeOf(std::string_view status) { return KibLineOf(status, "VmSize:"); }

int64_t AddressSpaceLimitOf(std::string_view limits)
{
    constexpr std::string_view key = "Max address space";
    size_t at = 0;
    while (at < limits.size()) {
        const std::string_view line = NextLine(limits, at);
        if (line.substr(0, key.size()) != key) continue;
        // The soft limit, the hard limit and the unit follow the name.
        const std::vector<std::string_view> f = Fields(line.substr(key.size()));
        if (f.size() != 3 || f[2] != "bytes") return -1;
        if (f[0] == "unlimited") return kNoMemoryLimit;
        return WholeNumber(f[0]);
    }
    return -1;
}

int64_t CgroupBytesOf(std::string_view text)
{
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    if (text == "max") return kNoMemoryLimit;
    return WholeNumber(text);
}

int64_t CgroupStatOf(std::string_view stat, std::string_view key)
{
    size_t at = 0;
    while (at < stat.size()) {
        const std::string_view line = NextLine(stat, at);
        if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != ' ') continue;
        return WholeNumber(line.substr(key.size() + 1));
    }
    return -1;
}

std::vector<MemoryCgroupMount> MemoryCgroupMountsOf(std::string_view mountinfo)
{
    std::vector<MemoryCgroupMount> out;
    size_t at = 0;
    while (at < mountinfo.size()) {
        // ID, parent ID, device, root, mount point, options, optional fields, "-", type,
        // source, super options.
        const std::vector<std::string_view> f = Fields(NextLine(mountinfo, at));
        const auto dash = std::find(f.begin(), f.end(), std::string_view("-"));
        if (f.size() < 6 || dash - f.begin() < 6 || f.end() - dash < 4) continue;
        const std::string_view type = dash[1], options = dash[3];
        const bool v2 = type == "cgroup2";
        if (!v2 && !(type == "cgroup" && ListHolds(options, "memory"))) continue;
        std::optional<std::string> root = Unescaped(f[3]), point = Unescaped(f[4]);
        if (!root || !point || root->empty() || root->front() != '/' || point->empty() || point->front() != '/') continue;
        out.push_back({v2, std::move(*root), std::move(*point)});
    }
    return out;
}

std::optional<std::string> CgroupPathOf(std::string_view procCgroup, bool v2)
{
    size_t at = 0;
    while (at < procCgroup.size()) {
        const std::string_view line = NextLine(procCgroup, at);
        // hierarchy-ID:controllers:path; the path may itself hold colons.
        const size_t first = line.find(':');
        if (first == std::string_view::npos) continue;
        const size_t second = line.find(':', first + 1);
        if (second == std::string_view::npos) continue;
        const std::string_view id = line.substr(0, first), controllers = line.substr(first + 1, second - first - 1);
        const std::string_view path = line.substr(second + 1);
        const bool match = v2 ? id == "0" && controllers.empty() : ListHolds(controllers, "memory");
        if (!match || path.empty() || path.front() != '/') continue;
        return std::string(path);
    }
    return std::nullopt;
}

std::vector<std::string> CgroupFoldersOf(const MemoryCgroupMount& mount, std::string_view path)
{
    // The path below the mount's root, at a folder boundary.
    std::string_view root = mount.root;
    while (root.size() > 1 && root.back() == '/') root.remove_suffix(1);
    std::string_view below;
    if (root == "/") {
        below = path;
    } else {
        if (path.substr(0, root.size()) != root || (path.size() > root.size() && path[root.size()] != '/')) return {};
        below = path.substr(root.size());
    }
    std::vector<std::string_view> parts;
    size_t at = 0;
    while (at < below.size()) {
        const size_t end = std::min(below.find('/', at), below.size());
        const std::string_view part = below.substr(at, end - at);
        at = end + 1;
        if (part.empty()) continue;
        if (part == "." || part == ".." || parts.size() == kMaxLevels) return {};
        parts.push_back(part);
    }
    std::string point = mount.point;
    while (point.size() > 1 && point.back() == '/') point.pop_back();
    std::vector<std::string> folders;
    for (size_t n = parts.size() + 1; n-- > 0;) {
        std::string folder = point;
        for (size_t i = 0; i < n; ++i) (folder += folder.back() == '/' ? "" : "/") += parts[i];
        folders.push_back(std::move(folder));
    }
    return folders;
}

int64_t AvailableMemoryUnder(const std::string& root)
{
    const int64_t machine = MemAvailableOf(ReadText(root + "/proc/meminfo"));
    const int64_t least = std::min(CgroupRoom(root), AddressSpaceRoom(root));
    if (machine < 0) return least == kNoMemoryLimit ? -1 : least;
    return std::min(machine, least);
}

int64_t AvailableMemory()
{
#ifdef KAVREL_HOST_FAULTS
    if (const int64_t figure = g_testFigure.load(); figure != kNotSet) return figure;
#endif
    return AvailableMemoryUnder("");
}

bool MemoryWeighs(int64_t need)
{
#ifdef KAVREL_HOST_FAULTS
    if (g_testFigure.load() != kNotSet) return true;
#endif
    return need > kUnweighedBytes;
}

bool MemoryHoldsBeside(int64_t need, int64_t held)
{
    if (!MemoryWeighs(need)) return true;
    const int64_t room = AvailableMemory();
    // Both sides are at least 0 here: no difference overflows.
    return room < 0 || need <= room - std::max<int64_t>(0, std::min(held, room));
}

bool MemoryHolds(int64_t need) { return MemoryHoldsBeside(need, 0); }

#ifdef KAVREL_HOST_FAULTS
void SetAvailableMemoryForTests(std::optional<int64_t> bytes) { g_testFigure.store(bytes ? *bytes : kNotSet); }
#endif

} // namespace platform
