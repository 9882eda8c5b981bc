// A real print service: a CUPS scheduler of the test's own, in a folder of its own, with a
// cups-pdf queue. What the queue says of itself after cupsreject and cupsdisable reaches the
// program. Skipped where the machine has no CUPS scheduler or no cups-pdf.
#include "Printers.h"
#include "TestDeadline.h"
#include "TestPrintServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <tuple>
#include <optional>
#include <string>
#include <thread>

namespace {

// An environment variable set (or unset, with nullptr) for a scope.
struct EnvFor {
    const char* name;
    std::optional<std::string> old;
    EnvFor(const char* n, const char* value) : name(n)
    {
        if (const char* v = std::getenv(n)) old = v;
        if (value) setenv(n, value, 1);
        else unsetenv(n);
    }
    ~EnvFor()
    {
        if (old) setenv(name, old->c_str(), 1);
        else unsetenv(name);
    }
};

// Runs what on a thread of its own that asks the print server given, as the work threads do.
template <class F>
auto OnAnotherThread(const std::string& server, F what)
{
    decltype(what()) out{};
    std::thread([&] {
        platform::UsePrintServer(server);
        out = what();
    }).join();
    return out;
}

class PrintServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!TestPrintServer::Available()) GTEST_SKIP() << "no CUPS scheduler with cups-pdf on this machine";
        server_.Start();
    }
    int Run(const char* tool, const QStringList& args) { return server_.Run(tool, args); }

    TestPrintServer server_;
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

    s = platform::QueueState("NoSuchQueue");
    EXPECT_FALSE(s.Listed);
    EXPECT_EQ(s.Fault, platform::PrintServiceFault::NoSuchQueue);
    // The local server's page for the queue, though it is reached through a socket.
    const std::string page = platform::QueueWebPage("PDF");
    ASSERT_GT(page.size(), 13u) << page;
    EXPECT_EQ(page.rfind("http://localhost:", 0), 0u) << page;
    EXPECT_EQ(page.substr(page.size() - 13), "/printers/PDF") << page;
}

// The desktop's list names the service's default queue: none before one is set, then "PDF".
TEST_F(PrintServer, TheDesktopsListNamesTheServicesDefaultQueue)
{
    // A user's choice of printer in the environment would come first: it is left out here.
    struct Unset {
        const char* name;
        std::optional<std::string> old;
        explicit Unset(const char* n) : name(n)
        {
            if (const char* v = std::getenv(n)) old = v;
            unsetenv(n);
        }
        ~Unset()
        {
            if (old) setenv(name, old->c_str(), 1);
        }
    } lpdest("LPDEST"), printer("PRINTER");
    // The desktop's own list, whatever another test installed.
    platform::PrinterList* before = platform::SetPrinters(nullptr);
    EXPECT_EQ(platform::CurrentPrinterName(), "");
    ASSERT_EQ(Run("lpadmin", {"-d", "PDF"}), 0);
    EXPECT_EQ(platform::CurrentPrinterName(), "PDF");
    platform::SetPrinters(before);
}

// The machine's print set-up is never read: libcups' ServerRoot (client.conf, lpoptions, the PPD
// files of a local server's queues) and data folder are folders of the test run's own, and so is
// the user's ~/.cups. A default written into the run's lpoptions is the one the program finds.
TEST_F(PrintServer, TheRunsOwnSetUpStandsForTheMachines)
{
    const std::string root = std::getenv("KAVREL_TEST_ROOT");
    for (const char* var : {"CUPS_SERVERROOT", "CUPS_DATADIR", "HOME"}) {
        const char* value = std::getenv(var);
        ASSERT_NE(value, nullptr) << var;
        EXPECT_EQ(std::string(value).rfind(root + "/", 0), 0u) << var << "=" << value;
    }
    // A user's choice of printer in the environment would come first: it is left out here.
    const EnvFor lpdest("LPDEST", nullptr), printer("PRINTER", nullptr);
    EXPECT_EQ(platform::ListPrintQueues().Default, "");
    const std::string lpoptions = std::string(std::getenv("CUPS_SERVERROOT")) + "/lpoptions";
    std::ofstream(lpoptions) << "Default PDF\n";
    EXPECT_EQ(platform::ListPrintQueues().Default, "PDF");
    std::filesystem::remove(lpoptions);
    EXPECT_EQ(platform::ListPrintQueues().Default, "");
}

// Why the service says nothing of a queue: a queue deleted since, a service that stopped, one
// that takes the connection and never answers.
TEST_F(PrintServer, NoAnswerSaysWhy)
{
    EXPECT_EQ(platform::QueueState("PDF").Fault, platform::PrintServiceFault::None);
    ASSERT_EQ(Run("lpadmin", {"-x", "PDF"}), 0);
    platform::PrintQueueState s = platform::QueueState("PDF");
    EXPECT_FALSE(s.Listed);
    EXPECT_EQ(s.Fault, platform::PrintServiceFault::NoSuchQueue);
    EXPECT_EQ(platform::QueueState("PDF/draft").Fault, platform::PrintServiceFault::NoSuchQueue);

    server_.Stop();
    s = platform::QueueState("PDF");
    EXPECT_FALSE(s.Listed);
    EXPECT_EQ(s.Fault, platform::PrintServiceFault::NotAnswering);

    // A socket that takes connections (the system queues them) but never answers. A connection
    // without its bound waits a minute on it before it gives up; this one gives up at once.
    const TestDeadline deadline(std::chrono::seconds(20));
    SilentPrintServer silent;
    ASSERT_TRUE(silent.Up());
    silent.Use();
    s = platform::QueueState("PDF", 200);
    EXPECT_FALSE(s.Listed);
    EXPECT_EQ(s.Fault, platform::PrintServiceFault::NotAnswering);
}

TEST_F(PrintServer, TheListAndTheDefaultComeFromTheService)
{
    platform::PrintServiceList l = platform::ListPrintQueues();
    ASSERT_TRUE(l.Answered);
    ASSERT_EQ(l.Queues.size(), 1u);
    EXPECT_EQ(l.Queues[0].Name, "PDF");
    EXPECT_EQ(l.Default, "");
    ASSERT_EQ(Run("lpadmin", {"-p", "Second", "-E", "-v", "cups-pdf:/", "-P", TestPrintServer::kPpd, "-L", "Room 2"}), 0);
    ASSERT_EQ(Run("lpadmin", {"-d", "Second"}), 0);
    l = platform::ListPrintQueues();
    ASSERT_TRUE(l.Answered);
    ASSERT_EQ(l.Queues.size(), 2u);
    EXPECT_EQ(l.Queues[0].Name, "PDF");
    EXPECT_EQ(l.Queues[1].Name, "Second");
    EXPECT_EQ(l.Queues[1].Location, "Room 2");
    EXPECT_EQ(l.Default, "Second");
    // A service with no queues answers too.
    ASSERT_EQ(Run("lpadmin", {"-x", "PDF"}), 0);
    ASSERT_EQ(Run("lpadmin", {"-x", "Second"}), 0);
    l = platform::ListPrintQueues();
    EXPECT_TRUE(l.Answered);
    EXPECT_TRUE(l.Queues.empty());
    server_.Stop();
    EXPECT_FALSE(platform::ListPrintQueues().Answered);
}

// A service that takes the connection and never answers: every question gives up after its
// own bound, not after libcups' minute-long waits.
TEST(SilentPrintService, EveryQuestionSaysItDoesNotAnswer)
{
    // Each question's bound is 200 ms: far past it, the test fails rather than waits.
    TestDeadline deadline(std::chrono::seconds(30));
    SilentPrintServer silent;
    ASSERT_TRUE(silent.Up());
    silent.Use();
    const platform::PrintServiceList l = platform::ListPrintQueues(200);
    EXPECT_FALSE(l.Answered);
    EXPECT_TRUE(l.Queues.empty());
    EXPECT_EQ(platform::QueueState("PDF", 200).Fault, platform::PrintServiceFault::NotAnswering);
    EXPECT_EQ(platform::LatestJob("PDF", 200), -1);
    EXPECT_TRUE(silent.Reached());
}

// A server set as host:port keeps its port: on the thread that set it, and on a thread it is
// handed to. A host without a port is asked on the IPP port, whatever port the thread had.
TEST(PrintServerName, TheServerAndItsPortGoToEveryThread)
{
    EnvFor ippPort("IPP_PORT", nullptr);
    struct Case {
        const char* set;
        const char* server; // PrintServer() on both threads
        const char* page;   // the queue's web page
    };
    const Case cases[] = {
        {"127.0.0.1:6310", "127.0.0.1:6310", "http://127.0.0.1:6310/printers/Q"},
        {"print.example.com:8631", "print.example.com:8631", "http://print.example.com:8631/printers/Q"},
        {"[::1]:6310", "[::1]:6310", "http://[::1]:6310/printers/Q"},
        {"print.example.com", "print.example.com:631", "http://print.example.com:631/printers/Q"},
        {"/run/kavrel-test/s", "/run/kavrel-test/s", "http://localhost:631/printers/Q"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        // A port of the case before must not stay behind.
        platform::UsePrintServer("other.example.com:9999");
        platform::UsePrintServer(c.set);
        EXPECT_EQ(platform::PrintServer(), c.server);
        EXPECT_EQ(platform::QueueWebPage("Q"), c.page);
        const std::string handed = platform::PrintServer();
        EXPECT_EQ(OnAnotherThread(handed, [] { return platform::PrintServer(); }), c.server);
        EXPECT_EQ(OnAnotherThread(handed, [] { return platform::QueueWebPage("Q"); }), c.page);
    }
    // The user's own setting (CUPS_SERVER, read as client.conf's ServerName is) with its port.
    EnvFor env("CUPS_SERVER", "127.0.0.1:6310");
    platform::UsePrintServer("");
    EXPECT_EQ(platform::PrintServer(), "127.0.0.1:6310");
    EXPECT_EQ(OnAnotherThread(platform::PrintServer(), [] { return platform::PrintServer(); }), "127.0.0.1:6310");
    platform::UsePrintServer("");
}

// A scheduler of the test's own on a TCP port other than 631, where nothing answers on 631: every
// question, from any thread, goes to it, however the user named it (CUPS_SERVER, client.conf's
// ServerName, or the program's own choice).
TEST(PrintServerOnAPort, EveryQuestionGoesToTheServerAndPortSet)
{
    if (!TestPrintServer::Available()) GTEST_SKIP() << "no CUPS scheduler with cups-pdf on this machine";
    TestDeadline deadline(std::chrono::seconds(120));
    TestPrintServer server;
    server.Start(true);
    if (HasFatalFailure()) return;
    const std::string address = server.TcpAddress();
    ASSERT_FALSE(TestPrintServer::Reaches(address.substr(0, address.rfind(':')) + ":631"));
    const std::string home = std::getenv("HOME");
    struct Way {
        const char* what;
        std::function<void()> set;
    };
    const Way ways[] = {
        {"CUPS_SERVER", [&] { setenv("CUPS_SERVER", address.c_str(), 1); }},
        {"client.conf",
         [&] {
             unsetenv("CUPS_SERVER");
             std::filesystem::create_directories(home + "/.cups");
             std::ofstream(home + "/.cups/client.conf") << "ServerName " << address << "\n";
         }},
        {"the program", [&] { platform::UsePrintServer(address); }},
    };
    for (const Way& w : ways) {
        SCOPED_TRACE(w.what);
        EnvFor env("CUPS_SERVER", nullptr);
        platform::UsePrintServer("");
        w.set();
        EXPECT_EQ(platform::PrintServer(), address);
        const std::string handed = platform::PrintServer();
        const platform::PrintServiceList l = OnAnotherThread(handed, [] { return platform::ListPrintQueues(5000); });
        EXPECT_TRUE(l.Answered);
        ASSERT_EQ(l.Queues.size(), 1u);
        EXPECT_EQ(l.Queues[0].Name, "PDF");
        const platform::PrintQueueState s = OnAnotherThread(handed, [] { return platform::QueueState("PDF", 5000); });
        EXPECT_TRUE(s.Listed);
        EXPECT_TRUE(s.Accepting);
        EXPECT_EQ(OnAnotherThread(handed, [] { return platform::LatestJob("PDF", 5000); }), 0);
        // A thread that was handed nothing reads the user's setting itself.
        if (std::string(w.what) != "the program") {
            EXPECT_EQ(OnAnotherThread("", [] { return platform::ListPrintQueues(5000).Queues.size(); }), 1u);
        }
        std::filesystem::remove(home + "/.cups/client.conf");
    }
    platform::UsePrintServer("");
}

// A queue's facts as the service lists them: its papers with their sizes and PPD names (not the
// bounds of its custom sizes), each
// with the least margins listed for its size (a bordered entry before a borderless one), the
// resolutions in dots per inch, and the paper and resolution it starts with.
TEST(PrintQueueFacts, PapersMarginsAndResolutionsComeFromTheAttributes)
{
    const std::vector<std::pair<std::string, std::string>> attributes = {
        {"media-supported", "iso_a4_210x297mm"},
        {"media-supported", "na_letter_8.5x11in"},
        {"media-supported", "custom_photo_100x150mm"},
        {"media-supported", "jpn_hagaki_100x148mm"},
        {"media-supported", "not a size"},
        {"media-supported", "custom_min_3x5in"},
        {"media-supported", "custom_max_1389x1389in"},
        {"media-default", "na_letter_8.5x11in"},
        {"media-col-database", "media-size.x-dimension=21000;media-size.y-dimension=29700;media-bottom-margin=0;"
                               "media-left-margin=0;media-right-margin=0;media-top-margin=0"},
        {"media-col-database", "media-size.x-dimension=21000;media-size.y-dimension=29700;media-bottom-margin=500;"
                               "media-left-margin=400;media-right-margin=300;media-top-margin=200"},
        {"media-col-database", "media-size.x-dimension=21590;media-size.y-dimension=27940;media-bottom-margin=423;"
                               "media-left-margin=635;media-right-margin=635;media-top-margin=423"},
        {"media-col-database", "media-size.x-dimension=21590;media-size.y-dimension=27940;media-bottom-margin=600;"
                               "media-left-margin=600;media-right-margin=600;media-top-margin=600"},
        {"media-col-database", "media-size.x-dimension=bad;media-size.y-dimension=27940"},
        // A PPD's page size as the service measures it from points.
        {"media-col-database", "media-size.x-dimension=9984;media-size.y-dimension=14817;media-bottom-margin=100;"
                               "media-left-margin=100;media-right-margin=100;media-top-margin=100"},
        {"printer-resolution-supported", "300x300dpi"},
        {"printer-resolution-supported", "236x236dpcm"},
        {"printer-resolution-supported", "0x0dpi"},
        {"printer-resolution-default", "300x300dpi"},
    };
    const platform::PrintQueueFacts f = platform::QueueFactsOf(attributes);
    EXPECT_TRUE(f.Listed);
    ASSERT_EQ(f.Media.size(), 5u);
    struct Want {
        const char* pwg;
        const char* ppd;
        int32_t w, l, left, top, right, bottom;
    };
    const Want want[] = {
        {"iso_a4_210x297mm", "A4", 21000, 29700, 400, 200, 300, 500},
        {"na_letter_8.5x11in", "Letter", 21590, 27940, 635, 423, 635, 423},
        {"custom_photo_100x150mm", "100x150mm", 10000, 15000, 0, 0, 0, 0},
        {"jpn_hagaki_100x148mm", "Postcard", 10000, 14800, 100, 100, 100, 100},
        {"not a size", "", 0, 0, 0, 0, 0, 0},
    };
    for (size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(want[i].pwg);
        const platform::PrintQueueMedia& m = f.Media[i];
        EXPECT_EQ(m.Pwg, want[i].pwg);
        EXPECT_EQ(m.PpdName, want[i].ppd);
        EXPECT_EQ(std::tie(m.Width, m.Length, m.Left, m.Top, m.Right, m.Bottom),
                  std::tie(want[i].w, want[i].l, want[i].left, want[i].top, want[i].right, want[i].bottom));
    }
    EXPECT_EQ(f.Resolutions, (std::vector<int32_t>{300, 599}));
    EXPECT_EQ(f.DefaultMedia, "na_letter_8.5x11in");
    EXPECT_EQ(f.DefaultResolution, 300);
    // A default the queue does not list is none; where media-default says nothing, the paper of
    // media-col-default's size is the default.
    struct Default {
        const char* mediaDefault; // nullptr: not sent
        const char* colDefault;   // nullptr: not sent
        const char* want;
    };
    const char* const letterCol = "media-size.x-dimension=21590;media-size.y-dimension=27940;media-left-margin=635";
    const Default defaults[] = {
        {"iso_a3_297x420mm", nullptr, ""},
        {"", letterCol, "na_letter_8.5x11in"},
        {nullptr, letterCol, "na_letter_8.5x11in"},
        {"iso_a4_210x297mm", letterCol, "iso_a4_210x297mm"},
        {"", "media-size.x-dimension=29700;media-size.y-dimension=42000", ""},
    };
    for (const Default& d : defaults) {
        std::vector<std::pair<std::string, std::string>> a = {{"media-supported", "custom_11x14_11x14in"},
                                                              {"media-supported", "iso_a4_210x297mm"},
                                                              {"media-supported", "na_letter_8.5x11in"}};
        if (d.mediaDefault) a.emplace_back("media-default", d.mediaDefault);
        if (d.colDefault) a.emplace_back("media-col-default", d.colDefault);
        EXPECT_EQ(platform::QueueFactsOf(a).DefaultMedia, d.want) << (d.mediaDefault ? d.mediaDefault : "-") << " "
                                                                 << (d.colDefault ? d.colDefault : "-");
    }
}

// The same asked of a scheduler of the test's own: the cups-pdf queue's papers, A4 among them
// with margins, and the paper it starts with.
TEST_F(PrintServer, AQueuesFactsComeInOneQuestion)
{
    const platform::PrintQueueFacts f = platform::QueueFacts("PDF");
    ASSERT_TRUE(f.Listed);
    EXPECT_GT(f.Media.size(), 1u);
    bool a4 = false;
    for (const platform::PrintQueueMedia& m : f.Media) a4 |= m.PpdName == "A4" && m.Width == 21000 && m.Length == 29700;
    EXPECT_TRUE(a4);
    EXPECT_FALSE(f.DefaultMedia.empty());
    // Set to Letter by its PPD option, the queue starts on Letter.
    ASSERT_EQ(Run("lpadmin", {"-p", "PDF", "-o", "PageSize=Letter"}), 0);
    EXPECT_EQ(platform::QueueFacts("PDF").DefaultMedia, "na_letter_8.5x11in");
    EXPECT_EQ(platform::QueueFacts("NoSuchQueue").Fault, platform::PrintServiceFault::NoSuchQueue);
    server_.Stop();
    EXPECT_EQ(platform::QueueFacts("PDF").Fault, platform::PrintServiceFault::NotAnswering);
}
