// The shared library shows its export names and nothing else, and never links Qt.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

// Returns what the command prints to standard output. A command that can't run gives an empty or
// short string rather than an error, so callers have to check that the output holds something
// before concluding anything from what is absent.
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

// Collects every identifier between "global:" and "local:" in the linker's version script; the 7
// skips the word "global:" itself.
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

// The names the library's headers declare for export (KAVREL_API).
std::set<std::string> DeclaredNames()
{
    std::set<std::string> names;
    // KAVREL_API must open a line, which passes over the macro's own #define. The name taken is
    // the last identifier before the first parenthesis: "KAVREL_API int PicIO_DibCls(" gives
    // PicIO_DibCls.
    const std::regex decl(R"(\nKAVREL_API\s[^;(]*?\b([A-Za-z_][A-Za-z0-9_]*)\s*\()");
    for (const auto& e : std::filesystem::directory_iterator(KAVREL_SOURCE_DIR "/imagelib")) {
        // Only headers directly in the folder are read; the iterator does not descend into
        // subfolders.
        if (e.path().extension() != ".h") continue;
        std::ifstream in(e.path());
        std::stringstream ss;
        ss << in.rdbuf();
        const std::string text = ss.str();
        for (auto it = std::sregex_iterator(text.begin(), text.end(), decl); it != std::sregex_iterator(); ++it)
            names.insert((*it)[1]);
    }
    return names;
}

std::set<std::string> VisibleNames()
{
    // -D lists the dynamic symbols, those other programs can link to, and --defined-only leaves
    // out what the library itself imports.
    const std::string out = RunCommand("nm -D --defined-only '" + kLib + "'");
    std::set<std::string> defined;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        // The name is the last column, after address and type. On a line without a space, npos + 1
        // wraps to 0 and the whole line is taken.
        const auto sp = line.find_last_of(' ');
        defined.insert(line.substr(sp + 1));
    }
    return defined;
}

// Exports the table promises that no header declares yet. A name leaves this list in the
// change that builds it; every name of the table is built now.
const std::set<std::string> kPending = {};

} // namespace

// Compares three views of the interface: what headers declare, what the version script lists and
// what the built library shows. An export added to only one of them fails here with a message
// naming the place it is missing from.
TEST(Exports, EveryDeclaredExportIsInTheTableAndVisible)
{
    const auto declared = DeclaredNames();
    const auto table = ExportNames();
    const auto visible = VisibleNames();
    // With no names found, the loop below would pass without testing anything.
    ASSERT_GT(declared.size(), 40u) << "the headers were not found or not understood";
    for (const auto& name : declared) {
        EXPECT_TRUE(table.count(name)) << name << " is declared for export but missing from Kavrel.map";
        EXPECT_TRUE(visible.count(name)) << name << " is declared for export but not visible in nm -D";
        EXPECT_FALSE(kPending.count(name)) << name << " is built now: take it off the pending list";
    }
    // Every name of the table is either built and declared, or listed as pending.
    for (const auto& name : table) {
        if (declared.count(name)) continue;
        EXPECT_TRUE(kPending.count(name)) << name << " is in Kavrel.map but no header declares it";
        EXPECT_FALSE(visible.count(name)) << name << " is visible but no header declares it";
    }
    for (const auto& name : kPending) EXPECT_TRUE(table.count(name)) << name << " is pending but not in Kavrel.map";
}

// The system's 66 names, and ours beside them.
TEST(Exports, TableHasTheSystems66NamesAndOurOwn)
{
    const auto names = ExportNames();
    // 66 system names and the 11 listed below make 77, so adding an export means changing this
    // number too.
    EXPECT_EQ(names.size(), 77u);
    for (const char* ours : {"PicIO_JpgReadScaled", "PicIO_JpgCoefficientBytes", "PicIO_SaveError", "PicIO_PngReadReduced",
                             "PicIO_BmpReadReduced", "PicIO_BmpReadStoppable", "PicIO_JpgReadStoppable",
                             "PicIO_PngReadStoppable", "PicIO_JpgReadScaledStoppable", "PicIO_PngReadReducedStoppable",
                             "PicIO_BmpReadReducedStoppable"})
        EXPECT_TRUE(names.count(ours)) << ours;
}

TEST(Exports, OnlyExportNamesAreVisible)
{
    const auto allowed = ExportNames();
    const std::set<std::string> defined = VisibleNames();
    // If nm failed, the set would be empty and the loop over it would pass unnoticed.
    ASSERT_FALSE(defined.empty());
    for (const auto& name : defined) EXPECT_TRUE(allowed.count(name)) << name << " is visible but is no export";
    for (const char* name : {"KavrelGetVersion", "PicIO_DibMalloc", "PicIO_DibCreate", "PicIO_DibCopy", "PicIO_DibFree",
                             "QuickSortList", "QuickSortText"})
        EXPECT_TRUE(defined.count(name)) << name << " is missing";
}

// The opposite direction to OnlyExportNamesAreVisible: a name may stand in the version script
// without any definition behind it, and the library would still lack it.
TEST(Exports, EveryNameOfTheTableIsDefined)
{
    const auto visible = VisibleNames();
    for (const auto& name : ExportNames()) EXPECT_TRUE(visible.count(name)) << name;
}

TEST(Exports, LibraryDoesNotLinkQt)
{
    const std::string out = RunCommand("readelf -d '" + kLib + "'");
    // A NEEDED entry proves that readelf ran and listed the dependencies; without it, finding no
    // "Qt" would mean nothing.
    ASSERT_NE(out.find("NEEDED"), std::string::npos);
    EXPECT_EQ(out.find("Qt"), std::string::npos) << out;
}
