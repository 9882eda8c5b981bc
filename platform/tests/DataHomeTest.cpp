#include "DriveTable.h"
#include "HostServices.h"
#include "Printers.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace platform;

namespace {

// Sets an environment variable for one scope ("" with unset = true removes it).
class EnvScope {
public:
    EnvScope(const char* name, const std::string& value, bool unset = false) : name_(name)
    {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        if (unset) unsetenv(name);
        else setenv(name, value.c_str(), 1);
    }
    ~EnvScope()
    {
        if (had_) setenv(name_, old_.c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

} // namespace

TEST(DataHome, ComesFromKavrelHomeElseTheDataFolder)
{
    const std::string cwd = std::filesystem::current_path().string();
    const std::string data = std::getenv("XDG_DATA_HOME");
    const std::string home = std::getenv("HOME");
    struct Case {
        const char* kavrelHome; // nullptr: unset
        const char* xdgData;    // nullptr: unset
        std::string want;
    };
    const Case cases[] = {
        {"/opt/kavrel/", "/x", "/opt/kavrel"},
        {"/opt/a/../kavrel", "/x", "/opt/kavrel"},
        {"rel/prog", "/x", cwd + "/rel/prog"},
        {"", "/x/data", "/x/data/kavrel"},
        {nullptr, "/x/data/", "/x/data/kavrel"},
        {nullptr, nullptr, home + "/.local/share/kavrel"},
        {"/", "/x", "/"},
    };
    for (const Case& c : cases) {
        EnvScope k("KAVREL_HOME", c.kavrelHome ? c.kavrelHome : "", c.kavrelHome == nullptr);
        EnvScope x("XDG_DATA_HOME", c.xdgData ? c.xdgData : "", c.xdgData == nullptr);
        EXPECT_EQ(DataHome(), c.want) << (c.kavrelHome ? c.kavrelHome : "(unset)");
    }
    EnvScope k("KAVREL_HOME", "/");
    EXPECT_EQ(WinPath(DataHome()), "C:\\");
}

TEST(Printers, FakeListStandsInForTheDesktops)
{
    FakePrinters fake("Office_Laser");
    PrinterList* system = SetPrinters(&fake);
    EXPECT_EQ(CurrentPrinterName(), "Office_Laser");
    fake.SetCurrent("");
    EXPECT_EQ(CurrentPrinterName(), "");
    EXPECT_EQ(SetPrinters(nullptr), &fake);
    // Taken out, the desktop's list is in force again: the one the fake stood in for. What that
    // list answers comes from a print service of the test's own (PrintServerTest), never from
    // the machine's printers, which may change while the tests run.
    EXPECT_EQ(SetPrinters(nullptr), system);
}
