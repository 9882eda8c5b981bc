// platform/ is the only door to the host. The folders above it (and their tests) reach files,
// folders, the environment and libraries through it and never by a call of their own; this
// test reads their sources so that a direct call is named, file and line, the day it comes in.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The same pattern as the shell check
//   grep -rnE '\b(open|openat|...|getenv)\s*\(' common catalogue ...
// line by line. Every name in it contains one of the stems below, so a line without a stem
// is passed over without the (slow) regular expression.
const std::regex& HostCallPattern()
{
    static const std::regex pattern(
        R"(\b(open|openat|statx|lstat|unlinkat|unlink|rename|renameat2|mkstemp|fsync|opendir|readdir|dlopen|getenv)\s*\()");
    return pattern;
}
constexpr std::string_view kStems[] = {"open", "stat", "unlink", "rename", "mkstemp", "fsync", "readdir", "getenv"};

bool IsDirectHostCall(const std::string& line)
{
    const bool candidate = std::any_of(std::begin(kStems), std::end(kStems),
                                       [&](std::string_view stem) { return line.find(stem) != std::string::npos; });
    return candidate && std::regex_search(line, HostCallPattern());
}

// The folders of the program above the platform layer; those not written yet are skipped.
constexpr const char* kFolders[] = {"common",  "catalogue", "picture", "foldertree", "piclist",
                                    "mainwin", "search",    "tools",   "print",      "retouch"};

bool IsSource(const fs::path& p)
{
    const std::string ext = p.extension().string();
    return ext == ".cpp" || ext == ".h";
}

} // namespace

TEST(HostDoor, PatternTellsHostCallsFromLookalikes)
{
    struct Case {
        const char* line;
        bool flagged;
    };
    const Case cases[] = {
        {R"(const char* h = std::getenv("HOME");)", true},
        {R"(fs::rename(a, b);)", true},
        {R"(return ::lstat(p.c_str(), &st) == 0;)", true},
        {R"(int fd = ::openat(dir, name, O_RDONLY);)", true},
        {R"(file.open (QIODevice::ReadOnly);)", true},
        {R"(void* lib = dlopen(path, RTLD_NOW);)", true},
        {R"(while (readdir(d)) {})", true},
        {R"(TestDrive open('U', false, true);)", true}, // a variable by that name reads the same
        {R"(x = f(unlinkat(fd, n, 0), fsync(fd), mkstemp(t), statx(0, p, 0, 0, &s));)", true},
        {R"(platform::host::GetEnv("HOME");)", false},
        {R"(platform::host::Rename(a, b);)", false},
        {R"(platform::host::StatPath(p, st, false);)", false},
        {R"(stream.is_open(); reopen(f); OpenFile(x); openCount(1);)", false},
        {R"(if (open) ::chmod(host_.c_str(), 0777);)", false},
        {R"(// files are renamed (atomically))", false},
        {R"(from PIL.Image import open as load)", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsDirectHostCall(c.line), c.flagged) << c.line;
}

TEST(HostDoor, NoDirectHostCallsAboveThePlatform)
{
    const fs::path root = KAVREL_SOURCE_DIR;
    std::vector<fs::path> files;
    for (const char* folder : kFolders) {
        const fs::path dir = root / folder;
        std::error_code ec;
        if (!fs::is_directory(dir, ec)) continue;
        for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            if (it->is_regular_file(ec) && IsSource(it->path())) files.push_back(it->path());
        }
        ASSERT_FALSE(ec) << dir << ": " << ec.message();
    }
    std::sort(files.begin(), files.end());
    // A wrong source folder must not pass for a clean one.
    ASSERT_TRUE(std::any_of(files.begin(), files.end(), [&](const fs::path& p) { return p.parent_path() == root / "common"; }))
        << "no sources under " << root / "common";

    std::string hits;
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        ASSERT_TRUE(in) << file;
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            if (IsDirectHostCall(line))
                hits += file.lexically_relative(root).string() + ":" + std::to_string(number) + ": " + line + "\n";
        }
    }
    EXPECT_TRUE(hits.empty()) << "files, folders, the environment and libraries go through platform/:\n" << hits;
}
