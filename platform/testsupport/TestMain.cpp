// Test entry point shared by every test binary: no test may touch the user's files or read the
// machine's print set-up, so HOME, KAVREL_HOME, the XDG folders and CUPS's ServerRoot and data
// folder all point into one temporary folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QThreadPool>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>

namespace fs = std::filesystem;

// Fontconfig keeps its font caches to the end of the process, and SANE's test backend leaves
// a few strings behind at each exit; a test that draws text or scans would otherwise fail the
// leak check for memory that is not ours.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libsane-test.so\n";
}

int main(int argc, char** argv)
{
    // The run's folder lies where the machine keeps temporary files.
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/kavrel-test-XXXXXX";
    const char* root = mkdtemp(tmpl.data());
    if (!root) return 2;
    const std::string base = root;
    const std::pair<const char*, const char*> dirs[] = {
        {"HOME", "home"},           {"KAVREL_HOME", "kavrel"},   {"XDG_CONFIG_HOME", "config"},
        {"XDG_DATA_HOME", "data"},  {"XDG_CACHE_HOME", "cache"}, {"XDG_RUNTIME_DIR", "runtime"},
        {"XDG_STATE_HOME", "state"}, {"CUPS_SERVERROOT", "cups-root"}, {"CUPS_DATADIR", "cups-data"}};
    for (const auto& [var, sub] : dirs) {
        const std::string p = base + "/" + sub;
        fs::create_directories(p);
        setenv(var, p.c_str(), 1);
    }
    fs::permissions(base + "/runtime", fs::perms::owner_all, fs::perm_options::replace);
    // The run's ServerRoot may start as a copy of a machine's set-up (KAVREL_TEST_CUPS_SERVERROOT:
    // CI gives it a desktop's PDF queue with its PPD), so that a run shows the program reads none
    // of it even where libcups would find it.
    if (const char* seed = std::getenv("KAVREL_TEST_CUPS_SERVERROOT"); seed && *seed) {
        std::error_code ec;
        fs::copy(seed, base + "/cups-root", fs::copy_options::recursive, ec);
        if (ec) {
            std::fprintf(stderr, "KAVREL_TEST_CUPS_SERVERROOT: %s\n", ec.message().c_str());
            return 2;
        }
    }
    // Offscreen, but for the runs a test starts on a screen of its own (WindowManagerRun.h).
    const char* platform = std::getenv("KAVREL_TEST_QPA");
    setenv("QT_QPA_PLATFORM", platform && *platform ? platform : "offscreen", 1);
    setenv("KAVREL_TEST_ROOT", base.c_str(), 1);
    // The machine's own print service is never asked: a test that names no service of its own
    // (TestPrintServer.h) finds none at this socket, which nobody opens. Nor is its set-up read:
    // libcups takes client.conf, lpoptions and, for a server on a local socket, the queues' PPD
    // files from the ServerRoot (CUPS_SERVERROOT above), and its data from CUPS_DATADIR; both are
    // empty folders of the run's own, and the user's ~/.cups lies in its HOME. Every process a
    // test starts inherits them.
    setenv("CUPS_SERVER", (base + "/no-print-service").c_str(), 1);

    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    const int rc = RUN_ALL_TESTS();
    // Qt draws large pictures on the threads of its global pool; they are joined here, before
    // the process ends, or the leak check at exit may find a thread half gone.
    QThreadPool::globalInstance()->waitForDone();
    // Everything of the run goes, but the pictures of its windows (FormShots.h), which stay for
    // a person to look at.
    std::error_code ec;
    const fs::path shots = fs::path(base) / "form-shots";
    if (fs::is_directory(shots, ec) && !fs::is_empty(shots, ec)) {
        std::vector<fs::path> rest;
        for (const fs::directory_entry& e : fs::directory_iterator(base, ec))
            if (e.path() != shots) rest.push_back(e.path());
        for (const fs::path& p : rest) fs::remove_all(p, ec);
        std::printf("form shots: %s\n", shots.c_str());
    } else {
        fs::remove_all(base, ec);
    }
    return rc;
}
