/*
 * Checks how much memory the program believes it may still use, first through the parsers of the
 * kernel's text files and then through the whole calculation. The parser tests feed literal text
 * and expect -1, an empty result or nullopt for what does not read. The combined test writes fake
 * /proc and /sys trees with FakeHost and passes their root to AvailableMemoryUnder, which takes
 * the smallest figure that applies. The last test covers the real machine and the process-wide
 * override that replaces its figure.
 */
#include "MemoryFacts.h"
#include "MemoryLimit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

using namespace platform;
namespace fs = std::filesystem;

namespace {

constexpr int64_t kGiB = int64_t{1} << 30;
constexpr int64_t kMiB = int64_t{1} << 20;

// A fake /proc and /sys in a folder of the test run: each file's path under the root and its text.
class FakeHost {
public:
    explicit FakeHost(const std::map<std::string, std::string>& files)
    {
        // mkdtemp writes the chosen name into this buffer, so it has to be a modifiable string. If
        // it fails, root_ stays empty and no files are written, which the test must check through
        // Root().
        std::string tmpl = std::string(std::getenv("KAVREL_TEST_ROOT")) + "/memory-facts-XXXXXX";
        if (!::mkdtemp(tmpl.data())) return;
        root_ = tmpl;
        for (const auto& [path, text] : files) {
            // The keys start with a slash, so they are joined as plain text; the path operator /
            // would treat them as absolute and drop the root.
            fs::create_directories(fs::path(root_ + path).parent_path());
            std::ofstream(root_ + path, std::ios::binary) << text;
        }
    }
    ~FakeHost()
    {
        // The error code overload keeps a failed removal from throwing out of the destructor, and
        // the empty check skips the case where no folder was made.
        std::error_code ec;
        if (!root_.empty()) fs::remove_all(root_, ec);
    }
    const std::string& Root() const { return root_; }

private:
    std::string root_;
};

// The total is fixed at 32 GiB, above every available figure used here, so reading the wrong line
// would show. The division drops any part of a KiB: 16 GiB becomes 16777216 kB.
std::string MemInfo(int64_t bytes) { return "MemTotal: 33554432 kB\nMemAvailable: " + std::to_string(bytes / 1024) + " kB\n"; }
// The hard limit stays unlimited and a stack line comes first, so a reader that took the wrong
// column or row would give a different answer.
std::string Limits(const std::string& soft)
{
    return "Limit                     Soft Limit           Hard Limit           Units     \n"
           "Max stack size            8388608              unlimited            bytes     \n"
           "Max address space         " + soft + "            unlimited            bytes     \n";
}

} // namespace

TEST(MemoryFacts, KibLinesReadInBytes)
{
    // Each text goes through both readers, so a text meant for one also proves that the other
    // finds nothing. Zero is a valid figure and differs from -1, which stands for no readable
    // figure.
    struct Case {
        const char* text;
        int64_t memAvailable, vmSize;
    };
    // The largest kB figure that still parses can overflow when turned into bytes:
    // 9007199254740993 is 2^53 + 1, and times 1024 it gives 2^63 + 1024, past the signed 64-bit
    // range. In the normal case 300000 kB becomes 307200000 bytes.
    const Case cases[] = {
        {"MemTotal:       24000000 kB\nMemFree:        16000000 kB\nMemAvailable:   18874368 kB\nBuffers: 1 kB\n",
         int64_t{18874368} * 1024, -1},
        {"MemAvailable: 0 kB", 0, -1},                          // the last line, without its newline
        {"MemTotal: 5 kB\nMemFree: 4 kB\n", -1, -1},            // an old kernel without the estimate
        {"MemAvailable:   12 MB\n", -1, -1},                    // a unit never written is no figure
        {"MemAvailable:   -5 kB\n", -1, -1},
        {"MemAvailable:   lots kB\n", -1, -1},
        {"MemAvailable:  kB\n", -1, -1},
        {"XMemAvailable: 7 kB\nMemAvailable: 8 kB\n", 8 * 1024, -1}, // the key starts its line
        {"MemAvailable: 99999999999999999999 kB\n", -1, -1},     // beyond 64 bits
        {"MemAvailable: 9007199254740993 kB\n", -1, -1},         // bytes beyond 64 bits
        {"Name:\tkavrel\nVmPeak:\t  400000 kB\nVmSize:\t  300000 kB\nVmRSS:\t 1000 kB\n", -1, int64_t{300000} * 1024},
        {"VmSize:\t  3x kB\n", -1, -1},
        {"", -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MemAvailableOf(c.text), c.memAvailable) << c.text;
        EXPECT_EQ(VmSizeOf(c.text), c.vmSize) << c.text;
    }
}

TEST(MemoryFacts, LimitAndCgroupFiguresRead)
{
    // An unlimited soft limit gives kNoMemoryLimit, while a negative, oversized or unitless one
    // gives -1. The two must stay apart, since one is a reading and the other is the lack of one.
    const std::pair<std::string, int64_t> limits[] = {
        {Limits("unlimited"), kNoMemoryLimit},
        {Limits("4294967296"), 4 * kGiB},
        {Limits("-1"), -1},
        {Limits("99999999999999999999"), -1},
        {"Max address space 5 6\n", -1}, // no unit
        {"", -1},
    };
    for (const auto& [text, bytes] : limits) EXPECT_EQ(AddressSpaceLimitOf(text), bytes) << text;

    // The whole text has to be a number or "max", with at most one newline after it. A leading
    // space, a second newline, a unit or a hexadecimal prefix makes it unreadable.
    const std::pair<const char*, int64_t> values[] = {
        {"2147483648\n", 2 * kGiB}, {"max\n", kNoMemoryLimit}, {"max", kNoMemoryLimit}, {"0\n", 0},
        {"9223372036854771712\n", 9223372036854771712}, // v1's "no limit", rounded to a page
        {"-1\n", -1},   {"12 kB\n", -1},  {"max\n\n", -1},  {"99999999999999999999\n", -1},
        {"", -1},       {" 5\n", -1},     {"0x10\n", -1},
    };
    for (const auto& [text, bytes] : values) EXPECT_EQ(CgroupBytesOf(text), bytes) << text;

    // The neighbouring keys contain one another, so a prefix or substring search would pick the
    // wrong line. The key must match the whole first word: "active_file" is the tail of two keys
    // here and still gives -1.
    const char* stat = "anon 100\nfile 900\ninactive_file_x 5\ninactive_file 700\ntotal_inactive_file 800\n";
    EXPECT_EQ(CgroupStatOf(stat, "inactive_file"), 700);
    EXPECT_EQ(CgroupStatOf(stat, "total_inactive_file"), 800);
    EXPECT_EQ(CgroupStatOf(stat, "active_file"), -1);
    EXPECT_EQ(CgroupStatOf("inactive_file many\n", "inactive_file"), -1);
}

TEST(MemoryFacts, CgroupsAreFoundFromTheMountTable)
{
    // Of these lines two survive: the v1 mount whose options name the memory controller, and the
    // intact v2 mount. The cpu mount is left out because it has no memory controller, and \040 is
    // the octal escape for a space in a path.
    const char* mountinfo =
        "22 1 0:21 / /proc rw,nosuid - proc proc rw\n"
        "31 22 0:28 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
        "32 31 0:29 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"
        "35 31 0:32 /outer /sys/fs/cgroup/mem\\040ory rw,relatime shared:9 - cgroup cgroup rw,memory\n"
        "41 31 0:38 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw,nsdelegate\n"
        "42 31 0:39 / /bad\\04 rw - cgroup2 cgroup2 rw\n" // a cut escape
        "44 31 0:41 / /nul\\000x rw - cgroup2 cgroup2 rw\n" // a NUL would cut the path
        "43 31 0:40 / /short - cgroup2\n"                  // no source nor options
        "garbage\n";
    const std::vector<MemoryCgroupMount> mounts = MemoryCgroupMountsOf(mountinfo);
    // Stops the test here on a wrong count, because the lines below index both entries.
    ASSERT_EQ(mounts.size(), 2u);
    EXPECT_FALSE(mounts[0].v2);
    EXPECT_EQ(mounts[0].root, "/outer");
    EXPECT_EQ(mounts[0].point, "/sys/fs/cgroup/mem ory");
    EXPECT_TRUE(mounts[1].v2);
    EXPECT_EQ(mounts[1].point, "/sys/fs/cgroup/unified");

    // The v1 path comes from the line whose controller list contains memory as a whole item, and
    // the v2 path from the line numbered 0 with an empty list. Only the first two colons separate
    // fields.
    const char* procCgroup = "9:name=systemd:/\n4:cpu,memory:/outer/app:x\n0::/user.slice/app.scope\n";
    EXPECT_EQ(CgroupPathOf(procCgroup, true), "/user.slice/app.scope");
    EXPECT_EQ(CgroupPathOf(procCgroup, false), "/outer/app:x"); // a colon inside the path
    EXPECT_EQ(CgroupPathOf("4:memoryx:/a\n0:x:/b\n", false), std::nullopt);
    EXPECT_EQ(CgroupPathOf("4:memoryx:/a\n0:x:/b\n", true), std::nullopt);
    EXPECT_EQ(CgroupPathOf("0::relative\n", true), std::nullopt);

    using Folders = std::vector<std::string>;
    // The mount's root is cut from the cgroup's path and the rest is put under the mount point,
    // then each parent follows up to the mount point itself. Here /outer/app loses /outer, leaving
    // /app and then the bare mount point.
    EXPECT_EQ(CgroupFoldersOf(mounts[0], "/outer/app"), (Folders{"/sys/fs/cgroup/mem ory/app", "/sys/fs/cgroup/mem ory"}));
    EXPECT_EQ(CgroupFoldersOf(mounts[0], "/outer"), (Folders{"/sys/fs/cgroup/mem ory"}));
    EXPECT_EQ(CgroupFoldersOf(mounts[0], "/outerwear/app"), Folders{}); // not under the mount's root
    EXPECT_EQ(CgroupFoldersOf(mounts[0], "/"), Folders{});
    // Doubled and trailing slashes vanish, so they add no extra levels.
    EXPECT_EQ(CgroupFoldersOf(mounts[1], "/a//b/"), (Folders{"/sys/fs/cgroup/unified/a/b", "/sys/fs/cgroup/unified/a",
                                                          "/sys/fs/cgroup/unified"}));
    EXPECT_EQ(CgroupFoldersOf(mounts[1], "/../../escape"), Folders{}); // a cgroup outside the namespace's view
    EXPECT_EQ(CgroupFoldersOf(mounts[1], "/a/./b"), Folders{});
    // Refusal applies to a component that is exactly "." or ".."; a name that merely begins with
    // dots is an ordinary cgroup.
    EXPECT_EQ(CgroupFoldersOf(mounts[1], "/..a"), (Folders{"/sys/fs/cgroup/unified/..a", "/sys/fs/cgroup/unified"}));
    // A mount at the root must not give paths with a doubled slash.
    EXPECT_EQ(CgroupFoldersOf({true, "/", "/"}, "/a"), (Folders{"/a", "/"}));
}

// The least of the machine's estimate, every level of every memory cgroup and the address
// space; a figure that does not read limits nothing.
TEST(MemoryFacts, TheLeastOfTheMachineTheCgroupsAndTheAddressSpace)
{
    const std::string v2Mounts = "41 31 0:38 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n";
    const std::string v1Mounts = "35 31 0:32 / /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n";
    const std::string app = "/sys/fs/cgroup/user.slice/app.scope", slice = "/sys/fs/cgroup/user.slice";
    const std::string v1App = "/sys/fs/cgroup/memory/process_api/abc";
    using Files = std::map<std::string, std::string>;
    struct Case {
        const char* name;
        Files files;
        int64_t bytes;
    };
    // A machine with 16 GiB available and the process in app.scope. A case adds cgroup files to
    // it, and 16 GiB as its answer means that those files limited nothing.
    const Files v2Base = {{"/proc/meminfo", MemInfo(16 * kGiB)},
                          {"/proc/self/mountinfo", v2Mounts},
                          {"/proc/self/cgroup", "0::/user.slice/app.scope\n"}};
    // Takes the base by value, so v2Base stays unchanged for the next case; a key present in both
    // gets the later text.
    auto with = [](Files base, const Files& more) {
        for (const auto& [k, v] : more) base[k] = v;
        return base;
    };
    // Room in a cgroup is its limit minus its use plus the inactive file cache, and not below 0.
    // With v1, 2 GiB - 1 GiB + 256 MiB gives 1280 MiB, using total_inactive_file and not the 1
    // byte of inactive_file. The parent case has 1 GiB left in the child but 1024 - 900 = 124 MiB
    // in the parent, so the parent decides. For the address space, 4194304 kB - 3670016 kB leaves
    // 512 MiB; without VmSize the whole limit counts.
    const Case cases[] = {
        {"the machine alone", {{"/proc/meminfo", MemInfo(16 * kGiB)}}, 16 * kGiB},
        {"nothing reads", {}, -1},
        {"a cgroup of 2 GiB holding 1.5",
         with(v2Base, {{app + "/memory.max", "2147483648\n"}, {app + "/memory.current", std::to_string(1536 * kMiB) + "\n"}}),
         512 * kMiB},
        {"its parent leaves less",
         with(v2Base, {{app + "/memory.max", "2147483648\n"},
                       {app + "/memory.current", "1073741824\n"},
                       {slice + "/memory.max", "1073741824\n"},
                       {slice + "/memory.current", std::to_string(900 * kMiB) + "\n"}}),
         124 * kMiB},
        {"inactive file cache counts as room",
         with(v2Base, {{app + "/memory.max", "2147483648\n"},
                       {app + "/memory.current", "2147483648\n"},
                       {app + "/memory.stat", "anon 1073741824\ninactive_file " + std::to_string(768 * kMiB) + "\n"}}),
         768 * kMiB},
        {"more used than the limit", with(v2Base, {{app + "/memory.max", "1000\n"}, {app + "/memory.current", "5000\n"}}), 0},
        {"max is no limit", with(v2Base, {{app + "/memory.max", "max\n"}, {app + "/memory.current", "5000\n"}}), 16 * kGiB},
        {"a limit without its use limits nothing", with(v2Base, {{app + "/memory.max", "1000\n"}}), 16 * kGiB},
        {"garbage", with(v2Base, {{app + "/memory.max", "lots\n"}, {app + "/memory.current", "5000\n"}}), 16 * kGiB},
        {"negative", with(v2Base, {{app + "/memory.max", "-4096\n"}, {app + "/memory.current", "5000\n"}}), 16 * kGiB},
        {"overflow",
         with(v2Base, {{app + "/memory.max", "99999999999999999999\n"}, {app + "/memory.current", "5000\n"}}), 16 * kGiB},
        {"a cgroup without the machine's estimate",
         {{"/proc/self/mountinfo", v2Mounts}, {"/proc/self/cgroup", "0::/user.slice/app.scope\n"},
          {app + "/memory.max", "2147483648\n"}, {app + "/memory.current", "0\n"}},
         2 * kGiB},
        {"cgroup v1",
         {{"/proc/meminfo", MemInfo(16 * kGiB)},
          {"/proc/self/mountinfo", v1Mounts},
          {"/proc/self/cgroup", "5:devices:/\n4:memory:/process_api/abc\n"},
          {v1App + "/memory.limit_in_bytes", "2147483648\n"},
          {v1App + "/memory.usage_in_bytes", "1073741824\n"},
          {v1App + "/memory.stat", "inactive_file 1\ntotal_inactive_file " + std::to_string(256 * kMiB) + "\n"},
          {"/sys/fs/cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n"},
          {"/sys/fs/cgroup/memory/memory.usage_in_bytes", "8000000000\n"}},
         1280 * kMiB},
        {"the address space",
         {{"/proc/meminfo", MemInfo(16 * kGiB)},
          {"/proc/self/limits", Limits("4294967296")},
          {"/proc/self/status", "VmSize:\t 3670016 kB\n"}},
         512 * kMiB},
        {"an address space limit without the process's size",
         {{"/proc/meminfo", MemInfo(16 * kGiB)}, {"/proc/self/limits", Limits("4294967296")}}, 4 * kGiB},
        {"an unlimited address space",
         {{"/proc/meminfo", MemInfo(16 * kGiB)}, {"/proc/self/limits", Limits("unlimited")},
          {"/proc/self/status", "VmSize:\t 3670016 kB\n"}},
         16 * kGiB},
    };
    for (const Case& c : cases) {
        // Each case gets its own tree, removed at the end of the pass, so no file from one case
        // can affect the next.
        const FakeHost host(c.files);
        // Without a folder none of the fake files exist, and the comparison would say nothing
        // about the case.
        ASSERT_FALSE(host.Root().empty());
        EXPECT_EQ(AvailableMemoryUnder(host.Root()), c.bytes) << c.name;
    }
}

TEST(MemoryFacts, TheMachinesFigureAndATestsFigure)
{
    // Clears an override that an earlier test in the same process may have set, so that the next
    // reading is the machine's own.
    SetAvailableMemoryForTests(std::nullopt);
    // Every Linux since 3.14 writes the estimate: a machine running the tests has some memory.
    EXPECT_GT(AvailableMemory(), 0);
    SetAvailableMemoryForTests(int64_t{12345});
    EXPECT_EQ(AvailableMemory(), 12345);
    // The override is handed back as it is, so a test can also play a machine whose memory cannot
    // be read.
    SetAvailableMemoryForTests(int64_t{-1});
    EXPECT_EQ(AvailableMemory(), -1);
    // The override lasts until it is cleared; left at -1, it would reach later tests in this
    // process.
    SetAvailableMemoryForTests(std::nullopt);
    EXPECT_GT(AvailableMemory(), 0);
}
