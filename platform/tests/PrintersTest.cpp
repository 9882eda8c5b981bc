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
