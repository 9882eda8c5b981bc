/*
 * Checks how Windows-style library names become Linux shared objects, which library versions each
 * client accepts, and how symbols are looked up in the loaded library. The folder and scanner
 * overrides are state shared by the whole process, so tests that change them put a working value
 * back before they end. The later tests bind the real built library, point the binding at folders
 * without it and return, while the last one works on dummy files in a scratch tree.
 */
#include "LibraryBinding.h"

#include "Dib.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using platform::KavrelClient;

TEST(LibraryBinding, VersionProbeTable)
{
    // The manager column turns true at 0x10300 and the editor column at 0x10500. Negative versions
    // are refused for both, and 0x20000 shows that a higher major number still passes.
    struct Case { int32_t v; bool manager, editor; };
    const Case cases[] = {
        {0x10200, false, false}, {0x10300, true, false}, {0x10400, true, false}, {0x10500, true, true},
        {0x10501, true, true},   {0x20000, true, true},  {-1, false, false},     {-0x10500, false, false},
        {0x00900, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::VersionAccepted(c.v, KavrelClient::Manager), c.manager) << std::hex << c.v;
        EXPECT_EQ(platform::VersionAccepted(c.v, KavrelClient::Editor), c.editor) << std::hex << c.v;
    }
}

TEST(LibraryBinding, SystemNameMapsToExecutableFolder)
{
    // The expected folder comes from the running test program itself. Once SetKavrelLibraryFolder
    // has been called the mapping names that folder instead, so this test belongs before those
    // that call it.
    const std::string exeDir = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    EXPECT_EQ(platform::MapLibraryName("Kavrel.dll"), exeDir + "/libKavrel.so");
    EXPECT_EQ(platform::MapLibraryName("KAVREL.DLL"), exeDir + "/libKAVREL.so");
}

TEST(LibraryBinding, ScannerManagerIsTheSystemSaneLibrary)
{
    // A bare name without a slash leaves the search to the system's loader, unlike the full paths
    // expected for other libraries.
    EXPECT_EQ(platform::MapLibraryName("twain_32.dll"), "libsane.so.1");
    EXPECT_EQ(platform::MapLibraryName("TWAIN_32.DLL"), "libsane.so.1");
    platform::MapScannerLibrary("/nonexistent/libsane-missing.so.1");
    EXPECT_EQ(platform::MapLibraryName("twain_32.dll"), "/nonexistent/libsane-missing.so.1");
    // Other names keep their folder.
    const std::string exeDir = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    EXPECT_EQ(platform::MapLibraryName("twain.dll"), exeDir + "/libtwain.so");
    // Brings the default back; the override outlives the call, and later lookups would otherwise
    // get the missing path.
    platform::MapScannerLibrary("");
    EXPECT_EQ(platform::MapLibraryName("twain_32.dll"), "libsane.so.1");
}

TEST(LibraryBinding, ProbesAndCallsTheBuiltLibrary)
{
    platform::SetKavrelLibraryFolder(KAVREL_BIN_DIR);
    const auto r = platform::ProbeKavrelLibrary(KavrelClient::Editor);
    EXPECT_TRUE(r.ok) << r.error;
    // An exact match, repeated in the lifetime test below, so a new library version means changing
    // these expectations too.
    EXPECT_EQ(r.version, 0x10500);
    const DibHandle d = KAVREL(PicIO_DibCreate)(2, 2, 24);
    EXPECT_NE(d, 0u);
    KAVREL(PicIO_DibFree)(d);
    EXPECT_EQ(platform::KavrelSymbol("NoSuchExport"), nullptr);
    EXPECT_NE(platform::LastBindError().find("NoSuchExport"), std::string::npos);
}

TEST(LibraryBinding, MissingLibraryIsAFailureNotACrash)
{
    platform::SetKavrelLibraryFolder("/nonexistent-kavrel-folder");
    const auto r = platform::ProbeKavrelLibrary(KavrelClient::Manager);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());
    // KavrelProc throws where KavrelSymbol returns nullptr, so a caller of the typed lookup never
    // receives a null function to call.
    EXPECT_THROW(platform::KavrelProc<int32_t (*)()>("KavrelGetVersion"), platform::KavrelBindError);
    // Restores the folder for later tests, and shows that an earlier failed probe does not stick.
    platform::SetKavrelLibraryFolder(KAVREL_BIN_DIR);
    EXPECT_TRUE(platform::ProbeKavrelLibrary(KavrelClient::Manager).ok);
}

TEST(LibraryBinding, ALoadedLibraryStaysForTheLifeOfTheProcess)
{
    // KAVREL() call sites keep the addresses they looked up, whatever happens to the binding.
    platform::SetKavrelLibraryFolder(KAVREL_BIN_DIR);
    const auto version = reinterpret_cast<int32_t (*)()>(platform::KavrelSymbol("KavrelGetVersion"));
    ASSERT_NE(version, nullptr);
    platform::SetKavrelLibraryFolder("/nonexistent-kavrel-folder");
    EXPECT_FALSE(platform::ProbeKavrelLibrary(KavrelClient::Manager).ok);
    EXPECT_EQ(version(), 0x10500);
    // Another copy of the library in another folder is opened beside the first.
    const std::filesystem::path other = std::filesystem::temp_directory_path() / "kavrel-binding-copy";
    std::filesystem::create_directories(other);
    // The temporary folder has a fixed name, so a copy left by an interrupted run has to be
    // overwritten.
    std::filesystem::copy_file(KAVREL_BIN_DIR "/libKavrel.so", other / "libKavrel.so",
                               std::filesystem::copy_options::overwrite_existing);
    platform::SetKavrelLibraryFolder(other.string());
    EXPECT_TRUE(platform::ProbeKavrelLibrary(KavrelClient::Manager).ok);
    EXPECT_EQ(version(), 0x10500);
    EXPECT_EQ(platform::MapLibraryName("Kavrel.dll"), (other / "libKavrel.so").string());
    platform::SetKavrelLibraryFolder(KAVREL_BIN_DIR);
    EXPECT_EQ(version(), 0x10500);
    std::filesystem::remove_all(other);
}

TEST(LibraryBinding, ProgramsFindTheLibraryBesideThemElseInTheirInstallation)
{
    namespace fs = std::filesystem;
    const fs::path root = fs::path(std::getenv("KAVREL_TEST_ROOT")) / "library-folder";
    const auto put = [](const fs::path& folder) {
        fs::create_directories(folder);
        // One byte of text is enough because the folder choice looks for the file and does not
        // load it.
        std::ofstream(folder / "libKavrel.so") << "x";
    };
    // <prefix>/bin and the library folder an installation gives it.
    struct Case {
        const char* name;
        bool beside, installed;
        bool wantInstalled;
    };
    // The library beside the program wins when both exist, and with neither the answer falls back
    // to the program's own folder.
    const Case cases[] = {
        {"build-layout", true, false, false},
        {"installed", false, true, true},
        {"both", true, true, false},
        {"neither", false, false, false},
    };
    for (const Case& c : cases) {
        const fs::path bin = root / c.name / "bin";
        const fs::path lib = (bin / KAVREL_LIBRARY_FROM_PROGRAM).lexically_normal();
        fs::create_directories(bin);
        if (c.beside) put(bin);
        if (c.installed) put(lib);
        EXPECT_EQ(platform::ProgramLibraryFolder(bin.string()), c.wantInstalled ? lib.string() : bin.string()) << c.name;
    }
    // A folder named libKavrel.so is no library.
    const fs::path bin = root / "folder-named-like-the-library" / "bin";
    // A bare existence test would accept this directory and choose bin, so the expected answer is
    // the installed folder.
    fs::create_directories(bin / "libKavrel.so");
    put(bin / KAVREL_LIBRARY_FROM_PROGRAM);
    EXPECT_EQ(platform::ProgramLibraryFolder(bin.string()), (bin / KAVREL_LIBRARY_FROM_PROGRAM).lexically_normal().string());
}
