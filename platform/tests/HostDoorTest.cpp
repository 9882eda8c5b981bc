// platform/ is the only door to the host. The folders above it (and their tests) reach files,
// folders, the environment and libraries through it and never by a call of their own; this
// test reads their code so that a direct call is named, file and line, the day it comes in.
// Only code is read: comments and the insides of string and character literals are blanked
// first, so that a comment that speaks of a call is no call, and a call is never hidden by one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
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

// The source with its comments and the insides of its string and character literals (raw ones
// too) blanked, byte for byte, newlines kept: its lines are the source's lines, with only code
// left on them. A quote between digits is a digit separator, not a character literal.
std::string CodeOnly(std::string_view src)
{
    std::string out(src);
    const auto blank = [&](size_t from, size_t to) {
        for (size_t k = from; k < to && k < out.size(); ++k)
            if (out[k] != '\n') out[k] = ' ';
    };
    const auto isWord = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    size_t i = 0;
    while (i < src.size()) {
        const char c = src[i];
        if (c == '/' && i + 1 < src.size() && src[i + 1] == '/') {
            // To the end of the line, and on past a line that ends in a backslash.
            size_t end = i;
            while (end < src.size() && !(src[end] == '\n' && (end == 0 || src[end - 1] != '\\'))) ++end;
            blank(i, end);
            i = end;
        } else if (c == '/' && i + 1 < src.size() && src[i + 1] == '*') {
            const size_t close = src.find("*/", i + 2);
            const size_t end = close == std::string_view::npos ? src.size() : close + 2;
            blank(i, end);
            i = end;
        } else if (c == '"' && i > 0 && src[i - 1] == 'R' && (i < 2 || !isWord(src[i - 2]) || src[i - 2] == '8' ||
                                                                src[i - 2] == 'u' || src[i - 2] == 'U' || src[i - 2] == 'L')) {
            // R"delim( ... )delim"
            const size_t open = src.find('(', i + 1);
            if (open == std::string_view::npos) break;
            const std::string close = ")" + std::string(src.substr(i + 1, open - i - 1)) + "\"";
            const size_t at = src.find(close, open + 1);
            const size_t end = at == std::string_view::npos ? src.size() : at + close.size();
            blank(i + 1, end - 1);
            i = end;
        } else if (c == '"' || (c == '\'' && !(i > 0 && std::isxdigit(static_cast<unsigned char>(src[i - 1])) &&
                                              [&] {
                                                  // A quote inside a number: the word it ends began with a digit.
                                                  size_t b = i;
                                                  while (b > 0 && (isWord(src[b - 1]) || src[b - 1] == '\'')) --b;
                                                  return std::isdigit(static_cast<unsigned char>(src[b])) != 0;
                                              }()))) {
            size_t end = i + 1;
            while (end < src.size() && src[end] != c && src[end] != '\n') end += src[end] == '\\' ? 2 : 1;
            blank(i + 1, end);
            i = end + 1;
        } else {
            ++i;
        }
    }
    return out;
}

// Each line of the file's code that makes a direct host call, as "file:line: line".
std::string DirectHostCalls(const fs::path& file, const std::string& name)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) return name + ": cannot be read\n";
    const std::string src{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string code = CodeOnly(src);
    std::string hits;
    size_t from = 0;
    for (int number = 1; from <= code.size(); ++number) {
        size_t end = code.find('\n', from);
        if (end == std::string::npos) end = code.size();
        if (IsDirectHostCall(code.substr(from, end - from)))
            hits += name + ":" + std::to_string(number) + ": " + src.substr(from, end - from) + "\n";
        from = end + 1;
    }
    return hits;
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

TEST(HostDoor, CommentsAndLiteralsAreNoCalls)
{
    struct Case {
        const char* source;
        const char* code;
    };
    const Case cases[] = {
        {"a(); // open(x)\nb();", "a();           \nb();"},
        {"a(/* getenv(h) */);", "a(               );"},
        {"f(\"open(\\\"x\\\")\"); g();", "f(\"           \"); g();"},
        {"c = '\"'; rename(a, b);", "c = ' '; rename(a, b);"},
        {"n = 1'000; open(p);", "n = 1'000; open(p);"},
        {"s = R\"d(unlink(\")\" x)d\"; y;", "s = R\"                \"; y;"},
        {"s = u8R\"(fsync(f))\";", "s = u8R\"          \";"},
        {"// a line \\\ngetenv(h);\nopen(p);", "           \n          \nopen(p);"},
        {"/* one\ntwo */ x", "      \n       x"},
    };
    for (const Case& c : cases) EXPECT_EQ(CodeOnly(c.source), c.code) << c.source;
}

// A source with one direct call and the same calls named in comments and literals: the call is
// named, file and line, and nothing else is.
TEST(HostDoor, FixtureCallIsNamedAndItsMentionsAreNot)
{
    const fs::path fixture = fs::path(KAVREL_SOURCE_DIR) / "platform/tests/data/hostdoor/direct-call.cpp.txt";
    ASSERT_TRUE(fs::is_regular_file(fixture)) << fixture;
    EXPECT_EQ(DirectHostCalls(fixture, "direct-call.cpp"),
              "direct-call.cpp:9:     return std::getenv(\"HOME\"); // the one direct call\n");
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
    for (const fs::path& file : files) hits += DirectHostCalls(file, file.lexically_relative(root).string());
    EXPECT_TRUE(hits.empty()) << "files, folders, the environment and libraries go through platform/:\n" << hits;
}
