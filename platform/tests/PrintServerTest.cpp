// A real print service: a CUPS scheduler of the test's own, in a folder of its own, with a
// cups-pdf queue. What the queue says of itself after cupsreject and cupsdisable reaches the
// program. Skipped where the machine has no CUPS scheduler or no cups-pdf.
#include "Printers.h"
#include "TestPrintServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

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

    // A socket that takes connections (the system queues them) but never answers.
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
