// A cancel the program owes reaches only the job it made, on the tests' own scheduler behind a
// relay that holds its answers back or breaks the connection off: the job whose number never
// came back is told from other jobs on the queue (another client's of the same name made before
// it, one of another name, one of another user), and a cancel tried again after the service was
// restarted without its jobs leaves the job that took our number. Skipped where the machine has
// no CUPS scheduler or no cups-pdf.
#include "Printers.h"
#include "PrintServiceRelay.h"
#include "TestDeadline.h"
#include "TestPrintServer.h"

#include <gtest/gtest.h>

#include <cups/cups.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char kTitle[] = "Kavrel - A4 1枚 - aero1.jpg";

// A job on the queue as the service lists it.
struct ListedJob {
    int Id = 0;
    std::string Name, User;
    int64_t Made = 0; // time-at-creation
};

class PrintJobCancel : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!TestPrintServer::Available()) GTEST_SKIP() << "no CUPS scheduler with cups-pdf on this machine";
        server_.Start();
        if (HasFatalFailure()) return;
        // A stopped queue keeps every job it has to print listed.
        ASSERT_EQ(server_.Run("cupsdisable", {"PDF"}), 0);
        relay_ = std::make_unique<PrintServiceRelay>(server_.Socket());
        ASSERT_TRUE(relay_->Up());
        relay_->Use();
        std::ofstream(server_.Folder() + "/doc.txt") << "another client's document\n";
    }

    // A PDF document for the program to send.
    static std::string Document()
    {
        const std::string path = platform::NewPrintFile();
        std::ofstream(path) << "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n";
        return path;
    }

    // Another client's job, held: its number.
    int OtherJob(const std::string& name, const std::string& user = "")
    {
        QStringList args = {"-d", "PDF", "-t", QString::fromStdString(name), "-H", "indefinite"};
        if (!user.empty()) args << "-U" << QString::fromStdString(user);
        args << QString::fromStdString(server_.Folder() + "/doc.txt");
        std::string out;
        EXPECT_EQ(server_.Run("lp", args, &out), 0);
        const size_t at = out.find("PDF-");
        return at == std::string::npos ? 0 : std::atoi(out.c_str() + at + 4);
    }

    // The queue's jobs still to print, every user's, asked of the scheduler itself.
    std::map<int, ListedJob> JobsToPrint()
    {
        std::map<int, ListedJob> out;
        ipp_t* request = QueueRequest(IPP_OP_GET_JOBS);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "not-completed");
        static const char* const kWanted[] = {"job-id", "job-name", "job-originating-user-name", "time-at-creation"};
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 4, nullptr, kWanted);
        ListedJob job;
        Ask(request, [&](const std::string& key, ipp_attribute_t* a) {
            if (!a) {
                if (job.Id > 0) out[job.Id] = job;
                job = ListedJob{};
                return;
            }
            const char* text = ippGetString(a, 0, nullptr);
            if (key == "job-id") job.Id = ippGetInteger(a, 0);
            else if (key == "time-at-creation") job.Made = ippGetInteger(a, 0);
            else if (key == "job-name" && text) job.Name = text;
            else if (key == "job-originating-user-name" && text) job.User = text;
        });
        return out;
    }

    // Waits until what holds (asking again every tenth of a second); a wait far past any
    // machine's fails.
    template <class F>
    static bool Await(F what)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!what()) {
            if (std::chrono::steady_clock::now() > until) {
                ADD_FAILURE() << "what the test waits for never came";
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return true;
    }

    // The service's clock now (printer-up-time, which the times of making of its jobs count in).
    int64_t ServiceClock()
    {
        int64_t now = -1;
        Ask(QueueRequest(IPP_OP_GET_PRINTER_ATTRIBUTES), [&](const std::string& key, ipp_attribute_t* a) {
            if (key == "printer-up-time") now = ippGetInteger(a, 0);
        });
        return now;
    }

    // A request about the queue.
    static ipp_t* QueueRequest(ipp_op_t op)
    {
        ipp_t* request = ippNewRequest(op);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, "ipp://localhost/printers/PDF");
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
        return request;
    }

    // Asks the scheduler itself about the queue: each attribute of the answer to take, and
    // nullptr where a group of attributes (a job's) ends.
    template <class F>
    void Ask(ipp_t* request, F take)
    {
        http_t* http = httpConnect2(server_.Socket().c_str(), 0, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1, 30000, nullptr);
        if (!http) {
            ippDelete(request);
            ADD_FAILURE() << "the scheduler does not answer";
            return;
        }
        ipp_t* answer = cupsDoRequest(http, request, "/");
        for (ipp_attribute_t* a = ippFirstAttribute(answer); a; a = ippNextAttribute(answer))
            take(ippGetName(a) ? ippGetName(a) : "", ippGetName(a) ? a : nullptr);
        take("", nullptr);
        ippDelete(answer);
        httpClose(http);
    }

    TestPrintServer server_;
    std::unique_ptr<PrintServiceRelay> relay_;
};

} // namespace

// Create-Job's answer never comes back (the connection breaks off once the service made the
// job): the job the program looks for is its own, this user's of its name made at or after its
// request by the service's clock. Another client's job of the same name made seconds before it
// stays, and so do one of another name and one of another user made after it; one of the same
// name made in the same seconds cannot be told from ours, and then nothing is cancelled and the
// document is said to be maybe printing.
TEST_F(PrintJobCancel, TheLostJobSearchTakesOnlyOurs)
{
    TestDeadline deadline(std::chrono::minutes(4));
    struct Case {
        const char* what;
        std::string name, user; // the other job's
        bool before;            // made before our request, else after ours
        int secondsBefore;      // made at least this long before it, by the service's clock
        bool mayBeUnclear;      // made in the seconds ours was: ours may not be told apart
    };
    const Case cases[] = {
        {"nothing else on the queue", "", "", false, 0, false},
        {"the same name, seconds before", kTitle, "", true, 3, false},
        {"another name, after", "Kavrel - A4 1枚 - other.jpg", "", false, 0, false},
        {"another user, the same name, after", kTitle, "someone", false, 0, false},
        {"the same name, just before", kTitle, "", true, 0, true},
        {"the same name, just after", kTitle, "", false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int other = 0;
        if (c.before && !c.name.empty()) {
            other = OtherJob(c.name, c.user);
            const int64_t made = JobsToPrint()[other].Made;
            // By the service's own clock: its jobs' times of making are its clock's.
            ASSERT_TRUE(Await([&] { return ServiceClock() >= made + c.secondsBefore; }));
        }
        relay_->Forget();
        relay_->HoldAnswersFrom(PrintServiceRelay::kCreateJob);
        platform::PrintJobSend send("PDF", Document(), kTitle, {});
        std::thread run([&, server = relay_->Address()] {
            platform::UsePrintServer(server);
            send.Run(600000);
        });
        // Ours is made; then the other client's after it, and the answer is lost.
        int ours = 0;
        const bool made = Await([&] {
            if (relay_->Passed(PrintServiceRelay::kCreateJob) == 0) return false;
            for (const auto& [id, job] : JobsToPrint())
                if (id != other && job.Name == kTitle && job.User != "someone") ours = id;
            return ours > 0;
        });
        if (!made) {
            for (const auto& [id, job] : JobsToPrint()) ADD_FAILURE() << id << " " << job.Name << " " << job.User;
            relay_->BreakHeld();
            run.join();
            return;
        }
        if (!c.before && !c.name.empty()) other = OtherJob(c.name, c.user);
        relay_->BreakHeld();
        run.join();

        const std::map<int, ListedJob> left = JobsToPrint();
        if (other > 0) {
            EXPECT_TRUE(left.count(other)) << "another client's job was cancelled";
        }
        if (left.count(ours)) {
            // Not told apart: nothing cancelled, and the document may print.
            EXPECT_TRUE(c.mayBeUnclear) << "our job was left";
            EXPECT_TRUE(send.JobUnclear());
            EXPECT_EQ(send.Result(), platform::PrintJobSend::Outcome::MayPrint);
        } else {
            EXPECT_FALSE(send.JobUnclear());
            EXPECT_EQ(send.Result(), platform::PrintJobSend::Outcome::NotAnswering);
        }
        EXPECT_FALSE(send.CancelOwed());
        EXPECT_EQ(send.Job(), 0) << "the number never came back";
        ASSERT_EQ(server_.Run("cancel", {"-a", "-x", "PDF"}), 0);
    }
}

// The service stops answering while the document is sent, and its cancel too: the cancel is
// owed. The service is started again without its jobs, and a job of another client takes our
// job's number, seconds later; the cancel tried again leaves it, and the user is not told that
// the document was cancelled. Where the service kept its jobs, the cancel tried again takes ours.
TEST_F(PrintJobCancel, ACancelTriedAgainReachesOnlyTheJobWeMade)
{
    TestDeadline deadline(std::chrono::minutes(4));
    struct Case {
        const char* what;
        bool restarted;   // without its jobs
        std::string name; // of the job that then has our number
        bool cancelled;
    };
    const Case cases[] = {
        {"the service kept its jobs", false, "", true},
        {"restarted, a job of the same name took the number", true, kTitle, false},
        {"restarted, a job of another name took the number", true, "another", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.restarted) {
            server_.Restart(false);
            ASSERT_FALSE(HasFatalFailure());
        }
        relay_->Forget();
        relay_->HoldAnswersFrom(PrintServiceRelay::kSendDocument, true);
        platform::PrintJobSend send("PDF", Document(), kTitle, {});
        std::thread run([&, server = relay_->Address()] {
            platform::UsePrintServer(server);
            send.Run(600000);
        });
        const bool sent = Await([&] { return relay_->Passed(PrintServiceRelay::kSendDocument) > 0; });
        // When the service made ours, by its clock.
        int64_t made = -1;
        for (const auto& [id, job] : JobsToPrint())
            if (job.Name == kTitle) made = job.Made;
        // The service goes away with the document: neither it nor the cancel after it is answered.
        server_.Stop();
        relay_->BreakHeld();
        run.join();
        ASSERT_TRUE(sent);
        ASSERT_EQ(send.Result(), platform::PrintJobSend::Outcome::MayPrint) << send.Message();
        ASSERT_TRUE(send.CancelOwed());
        const int64_t ours = send.Job();
        ASSERT_GT(ours, 0);

        int taken = 0;
        if (c.restarted) {
            server_.Restart(false);
            ASSERT_FALSE(HasFatalFailure());
            // The job that takes the number is made some seconds after ours (the service tells
            // times in whole seconds: one made within about three seconds of ours has its age).
            ASSERT_TRUE(Await([&] { return ServiceClock() >= made + 5; }));
            taken = OtherJob(c.name);
            ASSERT_EQ(taken, ours) << "the restarted service numbers its jobs from 1 again";
        } else {
            server_.Restart(true);
            ASSERT_FALSE(HasFatalFailure());
            ASSERT_TRUE(JobsToPrint().count(static_cast<int>(ours)));
        }
        const auto tried = send.RetryCancel(60000);
        EXPECT_EQ(tried, c.cancelled ? platform::PrintJobSend::Retry::Cancelled : platform::PrintJobSend::Retry::Gone);
        EXPECT_EQ(send.CancelledAfterMayPrint(), c.cancelled);
        EXPECT_FALSE(send.CancelOwed());
        EXPECT_EQ(JobsToPrint().count(static_cast<int>(ours)), c.cancelled ? 0u : 1u);
        ASSERT_EQ(server_.Run("cancel", {"-a", "-x", "PDF"}), 0);
    }
}
