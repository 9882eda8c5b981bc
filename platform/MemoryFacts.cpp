/*
 * Reads the kernel's MemAvailable figure and turns it into bytes. AvailableMemory fetches the text
 * of /proc/meminfo and passes it to MemAvailableOf, which touches no file and so works on whatever
 * text it is given. A file that won't open yields empty text, which ends in -1 just as a missing
 * line does.
 */
#include "MemoryFacts.h"

#include "HostFile.h"

#ifdef KAVREL_TEST_HOOKS
#include "MemoryLimit.h"

#include <atomic>
#endif

#include <algorithm>
#include <charconv>
#include <limits>
#include <string>

namespace platform {

namespace {

#ifdef KAVREL_TEST_HOOKS
// The figure a test set; kNotSet: none.
constexpr int64_t kNotSet = std::numeric_limits<int64_t>::min();
std::atomic<int64_t> g_testFigure{kNotSet};
#endif

// /proc/meminfo is a few kilobytes; its size on the file system is 0, so it is read to its end.
std::string ReadMemInfo()
{
    host::ReadFile f;
    if (f.Open("/proc/meminfo") != 0) return {};
    std::string text;
    char buffer[4096];
    for (int64_t n; (n = f.Read(buffer, sizeof buffer)) > 0 && text.size() < 65536;) text.append(buffer, static_cast<size_t>(n));
    return text;
}

} // namespace

int64_t MemAvailableOf(std::string_view meminfo)
{
    constexpr std::string_view key = "MemAvailable:";
    size_t at = 0;
    while (at < meminfo.size()) {
        // On a last line without a newline find returns npos; min turns that into the text's end,
        // and the next start then lies past it, ending the loop.
        const size_t end = std::min(meminfo.find('\n', at), meminfo.size());
        std::string_view line = meminfo.substr(at, end - at);
        at = end + 1;
        if (line.substr(0, key.size()) != key) continue;
        line.remove_prefix(key.size());
        while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
        int64_t kib = -1;
        const auto [rest, ec] = std::from_chars(line.data(), line.data() + line.size(), kib);
        // The unit must follow exactly: "2048 kB" gives 2048 * 1024 = 2097152, while another unit
        // or a trailing blank gives -1.
        if (ec != std::errc() || kib < 0 || std::string_view(rest, static_cast<size_t>(line.data() + line.size() - rest)) != " kB")
            return -1;
        // Tested before multiplying, since signed overflow is undefined.
        if (kib > std::numeric_limits<int64_t>::max() / 1024) return -1;
        return kib * 1024;
    }
    return -1;
}

int64_t AvailableMemory()
{
#ifdef KAVREL_TEST_HOOKS
    if (const int64_t figure = g_testFigure.load(); figure != kNotSet) return figure;
#endif
    return MemAvailableOf(ReadMemInfo());
}

#ifdef KAVREL_TEST_HOOKS
void SetAvailableMemoryForTests(std::optional<int64_t> bytes) { g_testFigure.store(bytes ? *bytes : kNotSet); }
#endif

} // namespace platform
