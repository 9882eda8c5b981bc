// The shared library shows its export names and nothing else, and never links Qt.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

std::string RunCommand(const std::string& cmd)
{
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

std::set<std::string> ExportNames()
{
    std::ifstream in(KAVREL_SOURCE_DIR "/imagelib/Kavrel.map");
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    const auto from = text.find("global:"), to = text.find("local:");
    std::set<std::string> names;
    const std::string list = text.substr(from + 7, to - from - 7);
    const std::regex word("[A-Za-z_][A-Za-z0-9_]*");
    for (auto it = std::sregex_iterator(list.begin(), list.end(), word); it != std::sregex_iterator(); ++it)
        names.insert(it->str());
    return names;
}

const std::string kLib = KAVREL_BIN_DIR "/libKavrel.so";

} // namespace

TEST(Exports, TableHas66Names) { EXPECT_EQ(ExportNames().size(), 66u); }

TEST(Exports, OnlyExportNamesAreVisible)
{
    const auto allowed = ExportNames();
    const std::string out = RunCommand("nm -D --defined-only '" + kLib + "'");
    ASSERT_FALSE(out.empty());
    std::set<std::string> defined;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        const auto sp = line.find_last_of(' ');
        defined.insert(line.substr(sp + 1));
    }
    for (const auto& name : defined) EXPECT_TRUE(allowed.count(name)) << name << " is visible but is no export";
    for (const char* name : {"KavrelGetVersion", "PicIO_DibMalloc", "PicIO_DibCreate", "PicIO_DibCopy", "PicIO_DibFree",
                             "QuickSortList", "QuickSortText"})
        EXPECT_TRUE(defined.count(name)) << name << " is missing";
}

// Names of the table that the library does not define yet: the plug-in bridge comes with the shell.
const std::set<std::string> kPending = {"SpiInfo", "SpiPicInfo", "SpiPicDraw"};

TEST(Exports, EveryNameButThePendingOnesIsDefined)
{
    const std::string out = RunCommand("nm -D --defined-only '" + kLib + "'");
    ASSERT_FALSE(out.empty());
    std::set<std::string> defined;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) defined.insert(line.substr(line.find_last_of(' ') + 1));
    for (const auto& name : ExportNames())
        EXPECT_EQ(defined.count(name) == 1, kPending.count(name) == 0) << name;
}

TEST(Exports, LibraryDoesNotLinkQt)
{
    const std::string out = RunCommand("readelf -d '" + kLib + "'");
    ASSERT_NE(out.find("NEEDED"), std::string::npos);
    EXPECT_EQ(out.find("Qt"), std::string::npos) << out;
}
