// The kavrel program as a user meets it: its dialogs reachable from the main window, a second
// start that raises the first and ends, and an end from outside that still saves.
#include "DialogEntries.h"
#include "HostFile.h"
#include "ProgramEntries.h"
#include "RunningCopy.h"
#include "TestTime.h"
#include "fomKavrel.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace {

namespace fs = std::filesystem;

template <class Cond>
bool LoopUntil(Cond cond, int ms = testtime::EventMs())
{
    QElapsedTimer t;
    t.start();
    while (!cond() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    return cond();
}

// A test's own runtime folder (a short one under /tmp, as a session's is): the test run's own
// comes back, and the folder goes, however the test ends.
struct RuntimeBack {
    std::optional<std::string> saved;
    std::string made;
    ~RuntimeBack()
    {
        if (saved) platform::host::SetEnv("XDG_RUNTIME_DIR", *saved);
        else platform::host::UnsetEnv("XDG_RUNTIME_DIR");
        std::error_code ec;
        fs::remove_all(made, ec);
    }
};

} // namespace

TEST(ProgramEntries, EveryDialogIsHandedToTheMainWindowAndItsItemsAreOn)
{
    DialogEntryPoints saved = DialogEntries();
    DialogEntries() = DialogEntryPoints{};
    {
        fomKavrel w;
        FillDialogEntries(w);
        const DialogEntryPoints& e = DialogEntries();
        EXPECT_TRUE(e.FileSearch && e.KeySearch && e.PicSearch);
        EXPECT_TRUE(e.KeyWordEdit && e.KeyWordSetup);
        EXPECT_TRUE(e.Rename && e.PicConv && e.HtmlMake);
        EXPECT_TRUE(e.PrintOut && e.PrintSetup && e.CurrentPrinterName);
        EXPECT_TRUE(e.Setup && e.Version);
        for (QAction* a : {w.mnuEditFileSearch, w.mnuEditSearch, w.mnuEditPicSearch, w.mnuFileKeyEdit, w.mnuToolKeyWord,
                           w.mnuToolRename, w.mnuToolPicConv, w.mnuToolHtml, w.mnuFilePrint, w.mnuFilePrintSetup,
                           w.mnuToolOption, w.mnuVersion})
            EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    }
    DialogEntries() = saved;
}

// A second start under a TMPDIR of 120 characters, with a runtime folder and without one:
// it raises the first and ends, and the first ends through its shutdown on SIGTERM.
TEST(Program, ASecondStartRaisesTheFirstAndASignalEndsItThroughTheShutdown)
{
    const std::string root = platform::host::GetEnv("KAVREL_TEST_ROOT").value_or("/tmp") + "/program-twice";
    const std::string home = root + "/kavrel";
    std::string tmp = root + "/tmp-";
    if (tmp.size() < 120) tmp += std::string(120 - tmp.size(), 'x');
    // A short runtime folder of this user's own, as a session's is (under /tmp, named after the
    // test run's unique folder).
    const std::string runtime =
        "/tmp/kvrt-" + fs::path(platform::host::GetEnv("KAVREL_TEST_ROOT").value_or("/tmp/x")).filename().string() + "-p";
    // The runtime folder of the test run comes back however the test ends.
    const RuntimeBack back{platform::host::GetEnv("XDG_RUNTIME_DIR"), runtime};
    for (const bool withRuntime : {true, false}) {
        SCOPED_TRACE(withRuntime ? "XDG_RUNTIME_DIR set" : "XDG_RUNTIME_DIR unset");
        // A first start, also when the test runs again: the run before it left its catalogue here.
        fs::remove_all(root);
        fs::remove_all(runtime);
        fs::create_directories(home);
        fs::create_directories(tmp);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("KAVREL_HOME", QString::fromStdString(home));
        env.insert("TMPDIR", QString::fromStdString(tmp));
        // The probe below finds the socket where the programs put it: the same environment.
        if (withRuntime) {
            fs::create_directories(runtime);
            fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
            env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
            platform::host::SetEnv("XDG_RUNTIME_DIR", runtime);
        } else {
            env.remove("XDG_RUNTIME_DIR");
            platform::host::UnsetEnv("XDG_RUNTIME_DIR");
        }
        // The program's own leak check is not this test's business.
        env.insert("ASAN_OPTIONS", "detect_leaks=0");
        const QString program = QStringLiteral(KAVREL_BIN_DIR "/kavrel");

        QProcess first;
        first.setProcessEnvironment(env);
        first.start(program, {});
        ASSERT_TRUE(first.waitForStarted(testtime::EventMs()));
        // Starting once it holds the catalogue, and its socket answers (it listens before it
        // loads; asking it to come to the front does no harm).
        const std::string lock = home + "/DataBase/Kavrel.loc";
        ASSERT_TRUE(LoopUntil([&] { return fs::exists(lock) || first.state() == QProcess::NotRunning; }));
        ASSERT_EQ(first.state(), QProcess::Running) << first.readAllStandardError().toStdString();
        RunningCopy probe(RunningCopy::NameFor(home));
        EXPECT_TRUE(probe.Path().starts_with(withRuntime ? runtime + "/" : "/tmp/kavrel-")) << probe.Path();
        ASSERT_TRUE(probe.RaiseRunning()) << probe.Why();

        QProcess second;
        second.setProcessEnvironment(env);
        second.start(program, {});
        ASSERT_TRUE(second.waitForFinished(testtime::EventMs()));
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
        EXPECT_EQ(first.state(), QProcess::Running);

        first.terminate(); // SIGTERM
        ASSERT_TRUE(first.waitForFinished(testtime::EventMs()));
        EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
        EXPECT_TRUE(fs::exists(home + "/DataBase/Kavrel.dat"));
        EXPECT_FALSE(fs::exists(home + "/DataBase/Kavrel.loc"));
        // The socket went with the copy that listened.
        EXPECT_FALSE(fs::exists(probe.Path()));
    }
}

// A start that finds the catalogue held by another program (no copy answers on the socket) stops
// at its message; a TERM ends it within moments, as asked: exit status 0, or killed by the signal
// when it came before the program watched for it. The catalogue is not touched.
TEST(Program, ATermEndsAStartThatFoundTheCatalogueInUse)
{
    const std::string root = platform::host::GetEnv("KAVREL_TEST_ROOT").value_or("/tmp") + "/program-term";
    const std::string home = root + "/kavrel";
    const std::string runtime =
        "/tmp/kvrt-" + fs::path(platform::host::GetEnv("KAVREL_TEST_ROOT").value_or("/tmp/x")).filename().string() + "-t";
    const RuntimeBack back{platform::host::GetEnv("XDG_RUNTIME_DIR"), runtime};
    fs::remove_all(root);
    fs::remove_all(runtime);
    fs::create_directories(home + "/DataBase");
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    platform::host::SetEnv("XDG_RUNTIME_DIR", runtime);
    platform::host::LockFile other;
    ASSERT_EQ(other.Take(home + "/DataBase/Kavrel.loc"), 0);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("KAVREL_HOME", QString::fromStdString(home));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    QProcess second;
    second.setProcessEnvironment(env);
    second.start(QStringLiteral(KAVREL_BIN_DIR "/kavrel"), {});
    ASSERT_TRUE(second.waitForStarted(testtime::EventMs()));
    // It listens once it goes on to the catalogue.
    RunningCopy probe(RunningCopy::NameFor(home));
    ASSERT_TRUE(LoopUntil([&] { return probe.RaiseRunning() || second.state() == QProcess::NotRunning; }));
    ASSERT_EQ(second.state(), QProcess::Running) << second.readAllStandardError().toStdString();

    second.terminate(); // SIGTERM
    // Within moments: the margin a busy machine takes to act, short of a start that waits on.
    const bool ended = second.waitForFinished(testtime::MarginMs());
    if (!ended) {
        second.kill();
        second.waitForFinished(testtime::EventMs());
    }
    ASSERT_TRUE(ended) << "the start went on showing its message";
    if (second.exitStatus() == QProcess::NormalExit) {
        EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    }
    EXPECT_TRUE(other.IsHeld());
    EXPECT_FALSE(fs::exists(home + "/DataBase/Kavrel.dat"));
}

TEST(Program, ALibraryThatFailsTheProbeEndsTheStartBeforeTheWindowCallsIt)
{
    // The program in a folder of its own, beside a library whose version is negative: the probe
    // refuses it without a box, and the main window's panes, which draw through the library as
    // they are made, are never built.
    const std::string root = platform::host::GetEnv("KAVREL_TEST_ROOT").value_or("/tmp") + "/program-bad-library";
    const fs::path bin = fs::path(root) / "bin";
    // A run of the test again finds the program it linked here and any catalogue made since.
    fs::remove_all(root);
    fs::create_directories(bin);
    std::error_code ec;
    // A run before this one (--gtest_repeat) left its link: the program is linked anew.
    fs::remove(bin / "kavrel", ec);
    fs::create_hard_link(KAVREL_BIN_DIR "/kavrel", bin / "kavrel", ec);
    if (ec) fs::copy_file(KAVREL_BIN_DIR "/kavrel", bin / "kavrel", fs::copy_options::overwrite_existing);
    fs::copy_file(KAVREL_MAINWIN_STUB_DIR "/negative/libKavrel.so", bin / "libKavrel.so",
                  fs::copy_options::overwrite_existing);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("KAVREL_HOME", QString::fromStdString(root + "/kavrel"));
    env.insert("ASAN_OPTIONS", "detect_leaks=0");

    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QString::fromStdString((bin / "kavrel").string()), {});
    ASSERT_TRUE(program.waitForFinished(testtime::EventMs()));
    const std::string err = program.readAllStandardError().toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << err;
    EXPECT_EQ(program.exitCode(), 1) << err;
    EXPECT_NE(err.find("the image library reports version -1"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(root + "/kavrel/DataBase")) << "the catalogue was touched";
}
