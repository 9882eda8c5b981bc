// What a print queue's attributes, as CUPS lists them, say of the queue.
#include "Printers.h"

#include <gtest/gtest.h>

TEST(PrintQueueState, ReadFromTheQueuesAttributes)
{
    using Attributes = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* what;
        Attributes attributes;
        bool accepting;
        int32_t state;
        std::string message;
    };
    const Case cases[] = {
        {"idle and accepting", {{"printer-is-accepting-jobs", "true"}, {"printer-state", "3"}}, true, 3, ""},
        {"refused with cupsreject", {{"printer-state", "3"}, {"printer-is-accepting-jobs", "false"}}, false, 3, ""},
        {"paused with cupsdisable",
         {{"printer-is-accepting-jobs", "true"}, {"printer-state", "5"}, {"printer-state-message", "Paused"}},
         true,
         5,
         "Paused"},
        {"printing", {{"printer-is-accepting-jobs", "true"}, {"printer-state", "4"}}, true, 4, ""},
        {"no word on jobs: not taken for accepting", {{"printer-state", "3"}}, false, 3, ""},
        {"a state out of range", {{"printer-is-accepting-jobs", "true"}, {"printer-state", "9"}}, true, 0, ""},
        {"a state that is no number", {{"printer-is-accepting-jobs", "true"}, {"printer-state", "idle"}}, true, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const platform::PrintQueueState s = platform::QueueStateOf(c.attributes);
        EXPECT_TRUE(s.Listed);
        EXPECT_EQ(s.Accepting, c.accepting);
        EXPECT_EQ(s.State, c.state);
        EXPECT_EQ(s.Message, c.message);
    }
}

TEST(PrintQueueState, NoQueueOfNoName)
{
    EXPECT_FALSE(platform::QueueState("").Listed);
    EXPECT_EQ(platform::LatestJob(""), -1);
}

// The queue's page on the print server in use: the server's own name and port; a server
// reached through a local socket has no web page.
TEST(PrintQueueState, WebPageOfTheServerInUse)
{
    const struct {
        const char* server;
        int port;
        const char* queue;
        const char* page;
    } cases[] = {
        {"localhost", 631, "Office", "http://localhost:631/printers/Office"},
        {"print.example.com", 8631, "A b/photo", "http://print.example.com:8631/printers/A%20b"},
        {"print.example.com:9631", 631, "Office", "http://print.example.com:9631/printers/Office"},
        {"::1", 631, "Office", "http://[::1]:631/printers/Office"},
        {"[::1]", 631, "Office", "http://[::1]:631/printers/Office"},
        {"192.0.2.7", 631, "\xE5\x86\x99\xE7\x9C\x9F", "http://192.0.2.7:631/printers/%E5%86%99%E7%9C%9F"},
        {"/run/cups/cups.sock", 631, "Office", ""},
        {"", 631, "Office", ""},
        {"localhost", 631, "", ""},
        {"localhost", 0, "Office", ""},
        {":631", 631, "Office", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::QueueWebPage(c.server, c.port, c.queue), c.page) << c.server << " " << c.queue;
}
