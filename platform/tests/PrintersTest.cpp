// What a print queue's attributes, as CUPS lists them, say of the queue.
#include "Printers.h"

#include <gtest/gtest.h>

// Feeds hand-written attribute lists straight to QueueStateOf, so these cases need no scheduler;
// the fixture tests ask a real one through QueueState.
TEST(PrintQueueState, ReadFromTheQueuesAttributes)
{
    using Attributes = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* what;
        // A list of pairs rather than a map, because a name may come more than once: the "stopped
        // without a word" case sends printer-state-reasons twice, and both values must reach the
        // message in the order sent.
        Attributes attributes;
        bool accepting;
        // States 3, 4 and 5 come through as sent. 0 stands for no usable state: "9" is out of
        // range, "idle" is no number, and the last case sends no printer-state at all.
        int32_t state;
        // A non-empty printer-state-message wins, even when the reasons were listed before it.
        // With an empty one the reasons are joined by ", ", but a lone reason of "none" beside a
        // message adds nothing.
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
        {"refused with a reason, as the queue tells it",
         {{"printer-is-accepting-jobs", "false"},
          {"printer-state", "3"},
          {"printer-state-message", "out of paper today"},
          {"printer-state-reasons", "none"}},
         false,
         3,
         "out of paper today"},
        {"stopped without a word: its reasons",
         {{"printer-is-accepting-jobs", "true"},
          {"printer-state", "5"},
          {"printer-state-message", ""},
          {"printer-state-reasons", "paused"},
          {"printer-state-reasons", "media-empty-error"}},
         true,
         5,
         "paused, media-empty-error"},
        {"a message before its reasons", {{"printer-state-reasons", "paused"}, {"printer-state-message", "jammed"}}, false, 0, "jammed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const platform::PrintQueueState s = platform::QueueStateOf(c.attributes);
        // Holds even for the last case, which has neither a state nor a word on accepting jobs.
        EXPECT_TRUE(s.Listed);
        EXPECT_EQ(s.Accepting, c.accepting);
        EXPECT_EQ(s.State, c.state);
        EXPECT_EQ(s.Message, c.message);
    }
}

// An empty name gets the answer of an unknown queue, NoSuchQueue and not NotAnswering, so the
// result must not depend on a scheduler running.
TEST(PrintQueueState, NoQueueOfNoName)
{
    EXPECT_FALSE(platform::QueueState("").Listed);
    EXPECT_EQ(platform::QueueState("").Fault, platform::PrintServiceFault::NoSuchQueue);
    // -1 is the no-answer value; 0 is what a listed queue without jobs gives.
    EXPECT_EQ(platform::LatestJob(""), -1);
}

// The queue's page on the print server in use: the server's own name and port; a server
// reached through a local socket is the local one.
TEST(PrintQueueState, WebPageOfTheServerInUse)
{
    const struct {
        const char* server;
        // Used only where the server names no port itself: "print.example.com:9631" with 631 here
        // still gives 9631.
        int port;
        // What follows a "/" is cut off and the rest is percent-encoded byte by byte, so "A
        // b/photo" becomes "A%20b".
        const char* queue;
        // Empty where no address can be formed: no server, no queue, port 0, or a port with no
        // host before it.
        const char* page;
    } cases[] = {
        {"localhost", 631, "Office", "http://localhost:631/printers/Office"},
        {"print.example.com", 8631, "A b/photo", "http://print.example.com:8631/printers/A%20b"},
        {"print.example.com:9631", 631, "Office", "http://print.example.com:9631/printers/Office"},
        {"::1", 631, "Office", "http://[::1]:631/printers/Office"},
        {"[::1]", 631, "Office", "http://[::1]:631/printers/Office"},
        {"192.0.2.7", 631, "\xE5\x86\x99\xE7\x9C\x9F", "http://192.0.2.7:631/printers/%E5%86%99%E7%9C%9F"},
        {"/run/cups/cups.sock", 631, "Office", "http://localhost:631/printers/Office"},
        {"/run/cups/cups.sock", 8631, "Office/draft", "http://localhost:8631/printers/Office"},
        {"", 631, "Office", ""},
        {"localhost", 631, "", ""},
        {"localhost", 0, "Office", ""},
        {":631", 631, "Office", ""},
    };
    // The server and port are passed in, so the result does not hang on what UsePrintServer set on
    // this thread.
    for (const auto& c : cases) EXPECT_EQ(platform::QueueWebPage(c.server, c.port, c.queue), c.page) << c.server << " " << c.queue;
}

// A job's name as CUPS takes it: at most 255 bytes of UTF-8, whole characters, no control
// characters (CUPS names a job of a longer name "Untitled" and keeps the refused name beside).
TEST(PrintQueueState, JobNamesTheServiceTakes)
{
    const std::string photo = "\xE5\x86\x99"; // 写, three bytes
    std::string long3;                           // 9 + 3 * 100 bytes
    // 300 bytes in all, enough to pass the bound whatever prefix goes before it.
    for (int i = 0; i < 100; ++i) long3 += photo;
    const struct {
        const char* what;
        std::string name;
        // The cut falls on a whole character: "Kavrel -- " is 10 bytes, so 81 characters end at
        // 253 and an 82nd would end at 256. A replaced character can grow, a tab going from one
        // byte to three.
        std::string job;
    } cases[] = {
        {"short", "Kavrel - 一枚 - a.png", "Kavrel - 一枚 - a.png"},
        {"empty", "", ""},
        {"exactly 255 ASCII bytes", std::string(255, 'a'), std::string(255, 'a')},
        {"256 ASCII bytes", std::string(256, 'a'), std::string(255, 'a')},
        // 9 + 3 * 82 = 255: the 83rd character would end at byte 258.
        {"three-byte characters end at the bound", "Kavrel - " + long3, "Kavrel - " + long3.substr(0, 3 * 82)},
        {"a character across the bound is left out", "Kavrel -- " + long3, "Kavrel -- " + long3.substr(0, 3 * 81)},
        {"four-byte characters", std::string(253, 'a') + "\xF0\x9F\x98\x80", std::string(253, 'a')},
        {"control characters as their signs", "a\tb\nc\x7F", "a\xE2\x90\x89" "b\xE2\x90\x8A" "c\xE2\x90\xA1"},
        {"a C1 control character", "a\xC2\x85" "b", "a\xEF\xBF\xBD" "b"},
        {"bytes of no character", "a\xFF" "b\x82\xA0", "a\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string job = platform::PrintJobName(c.name);
        EXPECT_EQ(job, c.job);
        // Counted in bytes, not characters, and on the finished name, after any replacement has
        // lengthened it.
        EXPECT_LE(job.size(), 255u);
    }
}
