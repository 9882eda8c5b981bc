// A print service of a test's own: a CUPS scheduler in a folder of its own, listening on a
// socket there, with a cups-pdf queue "PDF". The program asks it (UsePrintServer) and the CUPS
// tools are run against it (CUPS_SERVER); the machine's own service and /etc/cups are never
// touched. Tests skip where the machine has no scheduler or no cups-pdf.
#pragma once

#include "Printers.h"
#include "TestTime.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <thread>

class TestPrintServer {
public:
    static constexpr const char* kPpd = "/usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd";
    static constexpr const char* kBackend = "/usr/lib/cups/backend/cups-pdf";
    // The scheduler's data (its MIME types and conversions, which find the filters) and programs,
    // as the cups package installs them: the tests' own CUPS_DATADIR is an empty folder.
    static constexpr const char* kDataDir = "/usr/share/cups";
    static constexpr const char* kServerBin = "/usr/lib/cups";

    static QString Tool(const char* name)
    {
        QString found = QStandardPaths::findExecutable(name);
        if (found.isEmpty()) found = QStandardPaths::findExecutable(name, {"/usr/sbin", "/sbin", "/usr/bin"});
        return found;
    }

    // Whether a scheduler with cups-pdf and the tools the tests run are installed.
    static bool Available()
    {
        for (const char* t : {"cupsd", "lpadmin", "lpstat", "cupsreject", "cupsaccept", "cupsdisable", "cupsenable"})
            if (Tool(t).isEmpty()) return false;
        return QFile::exists(kPpd) && QFile::exists(kBackend);
    }

    TestPrintServer() = default;
    TestPrintServer(const TestPrintServer&) = delete;
    TestPrintServer& operator=(const TestPrintServer&) = delete;
    ~TestPrintServer()
    {
        platform::UsePrintServer("");
        Stop();
        if (!dir_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(dir_, ec);
        }
    }

    // Starts the scheduler, makes the program ask it and adds the queue "PDF" (idle, taking
    // jobs). With onTcp it also listens on a loopback address and a TCP port other than 631
    // (TcpAddress()), on an address where nothing answers on 631: a program that asks there
    // on the IPP port finds nobody.
    void Start(bool onTcp = false)
    {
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
                                                 << "DataDir " << kDataDir << "\nServerBin " << kServerBin << "\n"
                                                 << "CacheDir " << dir_ << "/cache\nStateDir " << dir_ << "/state\n"
                                                 << "TempDir " << dir_ << "/tmp\nAccessLog " << dir_ << "/log/access_log\n"
                                                 << "ErrorLog " << dir_ << "/log/error_log\nPageLog " << dir_ << "/log/page_log\n"
                                                 // Its own state is the test's alone: a busy disk
                                                 // does not hold up each change of a queue.
                                                 << "SyncOnClose No\n";
        if (onTcp) {
            tcp_ = QuietLoopbackPort();
            ASSERT_FALSE(tcp_.empty()) << "no loopback address without a service on 631";
        }
        std::ofstream(dir_ + "/cupsd.conf") << "Listen " << socket_ << "\n"
                                            << (tcp_.empty() ? std::string() : "Listen " + tcp_ + "\n") << "Browsing No\nWebInterface No\nLogLevel warn\n"
                                            << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                            << "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
        // The CUPS tools ask this scheduler, with the test's own (empty) ServerRoot and data; the
        // scheduler itself has its folder for ServerRoot and the installed data and programs.
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert("CUPS_SERVER", QString::fromStdString(socket_));
        Launch();
        if (::testing::Test::HasFatalFailure()) return;
        platform::UsePrintServer(socket_);
        ASSERT_TRUE(UntilUp(std::chrono::steady_clock::now() + testtime::EventLimit(),
                            [&] { return Run("lpadmin", {"-p", "PDF", "-E", "-v", "cups-pdf:/", "-P", kPpd}) == 0; }))
            << "the scheduler did not take the queue PDF";
    }

    // Ends the scheduler (where it runs) and starts it again on the same socket with its queues
    // as they were; without its jobs, as a service whose spool was lost, it numbers jobs from 1
    // again.
    void Restart(bool keepJobs)
    {
        Stop();
        namespace fs = std::filesystem;
        for (const char* d : {"spool", "cache"}) {
            if (keepJobs) break;
            std::error_code ec;
            fs::remove_all(dir_ + "/" + d, ec);
            fs::create_directories(dir_ + "/" + d);
        }
        Launch();
        if (::testing::Test::HasFatalFailure()) return;
        // Asked about first, the queue is ready for jobs (a scheduler that lost its caches drops
        // a job asked for before it read the queue's driver again).
        ASSERT_EQ(Run("lpstat", {"-p", "PDF"}), 0);
    }

    // Ends the scheduler: from then on nothing answers at its socket.
    void Stop()
    {
        if (cupsd_.state() == QProcess::NotRunning) return;
        cupsd_.terminate();
        if (!cupsd_.waitForFinished(testtime::EventMs())) {
            cupsd_.kill();
            cupsd_.waitForFinished(testtime::EventMs());
        }
    }

    // Runs a CUPS tool against the scheduler: its exit code, -1 when it did not end normally
    // (what it said is shown then, unless quiet).
    int Run(const char* tool, const QStringList& args, std::string* out = nullptr, bool quiet = false)
    {
        QProcess p;
        p.setProcessEnvironment(env_);
        if (!out) p.setStandardOutputFile(QProcess::nullDevice());
        p.start(Tool(tool), args);
        const bool ended = p.waitForFinished(testtime::EventMs());
        if (!ended) {
            p.kill();
            p.waitForFinished(testtime::EventMs());
        }
        const int code = ended && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        if (out) *out = p.readAllStandardOutput().toStdString();
        // lpadmin warns of PPD files on every run: its words are shown only with a failure.
        if (code != 0 && !quiet)
            std::cerr << tool << (ended ? "" : " (did not end)") << ": " << p.readAllStandardError().toStdString() << "\n";
        return code;
    }

    const std::string& Socket() const { return socket_; }
    // "127.0.0.n:port" when started onTcp, else "".
    const std::string& TcpAddress() const { return tcp_; }
    const std::string& Folder() const { return dir_; }

    // Whether something takes a TCP connection at "a.b.c.d:port".
    static bool Reaches(const std::string& address)
    {
        const size_t colon = address.rfind(':');
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(std::atoi(address.c_str() + colon + 1)));
        if (colon == std::string::npos || ::inet_pton(AF_INET, address.substr(0, colon).c_str(), &a.sin_addr) != 1) return false;
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool reached = fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
        if (fd >= 0) ::close(fd);
        return reached;
    }

private:
    // Starts the scheduler in its folder and waits until it answers.
    void Launch()
    {
        QProcessEnvironment scheduler = env_;
        scheduler.insert("CUPS_SERVERROOT", QString::fromStdString(dir_));
        scheduler.insert("CUPS_DATADIR", kDataDir);
        scheduler.insert("CUPS_SERVERBIN", kServerBin);
        cupsd_.setProcessEnvironment(scheduler);
        cupsd_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        cupsd_.start(Tool("cupsd"), {"-f", "-c", QString::fromStdString(dir_ + "/cupsd.conf"), "-s",
                                     QString::fromStdString(dir_ + "/cups-files.conf")});
        ASSERT_TRUE(cupsd_.waitForStarted(testtime::EventMs()));
        // Up once it answers. A scheduler just started may still turn a request away (or take
        // longer than a tool waits) on a busy machine: it is asked again until it answers.
        ASSERT_TRUE(UntilUp(std::chrono::steady_clock::now() + testtime::EventLimit(), [&] {
            return QFile::exists(QString::fromStdString(socket_)) && Run("lpstat", {"-r"}, nullptr, true) == 0 &&
                   (tcp_.empty() || Reaches(tcp_));
        })) << "the scheduler did not start";
    }

    // Asks done() again every 50 ms until it says yes, the time is up or the scheduler has ended.
    bool UntilUp(std::chrono::steady_clock::time_point until, const std::function<bool()>& done)
    {
        bool ok = false;
        while (!(ok = done()) && std::chrono::steady_clock::now() < until && cupsd_.state() == QProcess::Running)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return ok;
    }

    // A loopback address (127.0.0.2 on) where nothing answers on 631, and a free port there
    // that the system chose: "127.0.0.n:port"; "" when there is none.
    static std::string QuietLoopbackPort()
    {
        for (int n = 2; n < 40; ++n) {
            const std::string host = "127.0.0." + std::to_string(n);
            if (Reaches(host + ":631")) continue;
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            ::inet_pton(AF_INET, host.c_str(), &a.sin_addr);
            socklen_t len = sizeof a;
            const bool ok = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0;
            if (fd >= 0) ::close(fd);
            if (ok && ntohs(a.sin_port) != 631) return host + ":" + std::to_string(ntohs(a.sin_port));
        }
        return {};
    }

    std::string dir_, socket_, tcp_;
    QProcessEnvironment env_;
    QProcess cupsd_;
};

// A print service that takes connections and never answers: a Unix socket in a folder of its own
// that listens and never accepts (the system queues the connections). Needs no scheduler.
class SilentPrintServer {
public:
    SilentPrintServer()
    {
        const char* base = std::getenv("KAVREL_TEST_ROOT");
        std::string root = std::string(base ? base : "/tmp");
        if (root.size() > 60) root = "/tmp"; // a socket address holds 108 bytes
        std::string tmpl = root + "/silent-XXXXXX";
        if (!::mkdtemp(tmpl.data())) return;
        dir_ = tmpl;
        path_ = dir_ + "/s";
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, path_.c_str(), path_.size() + 1);
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 64) != 0) {
            if (fd_ >= 0) ::close(fd_);
            fd_ = -1;
        }
    }
    SilentPrintServer(const SilentPrintServer&) = delete;
    SilentPrintServer& operator=(const SilentPrintServer&) = delete;
    ~SilentPrintServer()
    {
        platform::UsePrintServer("");
        if (fd_ >= 0) ::close(fd_);
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }
    bool Up() const { return fd_ >= 0; }
    const std::string& Socket() const { return path_; }
    // Makes the program ask it.
    void Use() const { platform::UsePrintServer(path_); }
    // Whether anyone has connected (a connection waits in the queue until it is taken).
    bool Reached() const
    {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
    }

private:
    std::string dir_, path_;
    int fd_ = -1;
};
