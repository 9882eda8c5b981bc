// A real print service: a CUPS scheduler of the test's own, in a folder of its own, with a
// cups-pdf queue. What the queue says of itself after cupsreject and cupsdisable reaches the
// program. Skipped where the machine has no CUPS scheduler or no cups-pdf.
#include "Printers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringList>

#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

namespace {

const char* const kPpd = "/usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd";
const char* const kBackend = "/usr/lib/cups/backend/cups-pdf";

QString Tool(const char* name)
{
    QString found = QStandardPaths::findExecutable(name);
    if (found.isEmpty()) found = QStandardPaths::findExecutable(name, {"/usr/sbin", "/sbin", "/usr/bin"});
    return found;
}

class PrintServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString cupsd = Tool("cupsd");
        if (cupsd.isEmpty() || Tool("lpadmin").isEmpty() || Tool("cupsreject").isEmpty() || !QFile::exists(kPpd) ||
            !QFile::exists(kBackend))
            GTEST_SKIP() << "no CUPS scheduler with cups-pdf on this machine";
        // The scheduler's socket path must fit a socket address (108 bytes): a long TMPDIR
        // leaves the folder in /tmp.
        const char* base = std::getenv("KAVREL_TEST_ROOT");
        std::string root = std::string(base ? base : "/tmp");
        if (root.size() > 60) root = "/tmp";
        std::string tmpl = root + "/cups-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        socket_ = dir_ + "/s";
        namespace fs = std::filesystem;
        for (const char* d : {"spool", "cache", "state", "tmp", "log", "ppd"}) fs::create_directories(dir_ + "/" + d);
        std::ofstream(dir_ + "/cups-files.conf") << "ServerRoot " << dir_ << "\nRequestRoot " << dir_ << "/spool\n"
                                                 << "CacheDir " << dir_ << "/cache\nStateDir " << dir_ << "/state\n"
                                                 << "TempDir " << dir_ << "/tmp\nAccessLog " << dir_ << "/log/access_log\n"
                                                 << "ErrorLog " << dir_ << "/log/error_log\nPageLog " << dir_ << "/log/page_log\n";
        std::ofstream(dir_ + "/cupsd.conf") << "Listen " << socket_ << "\nBrowsing No\nWebInterface No\nLogLevel warn\n"
                                            << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                            << "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert("CUPS_SERVER", QString::fromStdString(socket_));
        cupsd_.setProcessEnvironment(env_);
        cupsd_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        cupsd_.start(cupsd, {"-f", "-c", QString::fromStdString(dir_ + "/cupsd.conf"), "-s",
                             QString::fromStdString(dir_ + "/cups-files.conf")});
        ASSERT_TRUE(cupsd_.waitForStarted(10000));
        // Up once it answers.
        bool up = false;
        for (int i = 0; i < 200 && !up; ++i) {
            up = QFile::exists(QString::fromStdString(socket_)) && Run("lpstat", {"-r"}) == 0;
            if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_TRUE(up) << "the scheduler did not start";
        platform::UsePrintServer(socket_);
        ASSERT_EQ(Run("lpadmin", {"-p", "PDF", "-E", "-v", "cups-pdf:/", "-P", kPpd}), 0);
    }

    void TearDown() override
    {
        platform::UsePrintServer("");
        if (cupsd_.state() != QProcess::NotRunning) {
            cupsd_.terminate();
            if (!cupsd_.waitForFinished(10000)) {
                cupsd_.kill();
                cupsd_.waitForFinished(5000);
            }
        }
        if (!dir_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(dir_, ec);
        }
    }

    int Run(const char* tool, const QStringList& args)
    {
        QProcess p;
        p.setProcessEnvironment(env_);
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start(Tool(tool), args);
        const bool ended = p.waitForFinished(20000);
        const int code = ended && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        // lpadmin warns of PPD files on every run: its words are shown only with a failure.
        if (code != 0) std::cerr << tool << ": " << p.readAllStandardError().toStdString() << "\n";
        return code;
    }

    std::string dir_, socket_;
    QProcessEnvironment env_;
    QProcess cupsd_;
};

} // namespace

TEST_F(PrintServer, TheQueuesOwnWordReachesTheProgram)
{
    platform::PrintQueueState s = platform::QueueState("PDF");
    EXPECT_TRUE(s.Listed);
    EXPECT_TRUE(s.Accepting);
    EXPECT_EQ(s.State, 3);
    EXPECT_EQ(s.Message, "");

    ASSERT_EQ(Run("cupsreject", {"-r", "out of paper today", "PDF"}), 0);
    s = platform::QueueState("PDF");
    EXPECT_TRUE(s.Listed);
    EXPECT_FALSE(s.Accepting);
    EXPECT_EQ(s.Message, "out of paper today");

    ASSERT_EQ(Run("cupsaccept", {"PDF"}), 0);
    ASSERT_EQ(Run("cupsdisable", {"-r", "jammed", "PDF"}), 0);
    s = platform::QueueState("PDF");
    EXPECT_TRUE(s.Accepting);
    EXPECT_EQ(s.State, 5);
    EXPECT_EQ(s.Message, "jammed");

    EXPECT_FALSE(platform::QueueState("NoSuchQueue").Listed);
    // The local server's page for the queue, though it is reached through a socket.
    const std::string page = platform::QueueWebPage("PDF");
    ASSERT_GT(page.size(), 13u) << page;
    EXPECT_EQ(page.rfind("http://localhost:", 0), 0u) << page;
    EXPECT_EQ(page.substr(page.size() - 13), "/printers/PDF") << page;
}
