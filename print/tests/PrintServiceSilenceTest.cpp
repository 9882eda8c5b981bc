// A print service that takes the connection and never answers (SilentPrintServer), with the
// desktop's printers in force: the print command, the print dialog, the printer setup, 印刷開始
// and sending a document each say that the service does not answer, after the bound of their
// questions; the window thread handles its events meanwhile, and a wait of over a second shows
// its window, whose キャンセル gives the wait up.
#include "PrintServiceTestSupport.h"

#include "FormShots.h"
#include "PrintServiceWait.h"
#include "ServiceWait.h"
#include "SystemServices.h"
#include "TestDeadline.h"
#include "PrintServiceRelay.h"
#include "TestPrintServer.h"
#include "TestTime.h"
#include "fomPrintOut.h"
#include "fomPrintSetup.h"
#include "modPTemp.h"
#include "modPrintPage.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QCoreApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <thread>
#include <memory>
#include <mutex>
#include <vector>

using namespace print_test;

namespace {

// No test leaves the print service said to be silent for the next (what a command learnt is
// forgotten at the next turn of the event loop): a test that does fails.
class NoSilenceLeftBehind : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo& test) override
    {
        if (!PrintServiceSilent()) return;
        ADD_FAILURE() << test.name() << " left the print service said to be silent";
        QCoreApplication::processEvents();
    }
};
const bool g_watched = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new NoSilenceLeftBehind);
    return true;
}();

const std::string kNotAnsweringText = "プリンタが正しく設定されているか確かめて下さい。\n\n印刷サービス (CUPS) が応答しません。";
const std::string kGivenUpText = "印刷サービス (CUPS) の応答を待つのを取り消しました。";

// The bound of the questions where a service that answers must answer within it (the test's
// own scheduler, a cancel after an answer held back), while a held or silent answer never comes
// before it: long enough for a busy machine.
const int kAnsweringWaitMs = testtime::Ms(5000);

// Runs the action while the print wait's window is watched for: once it shows, take has it until
// take says it took it (a take that waits for something returns false meanwhile). Whether it did.
bool TakeTheWaitWindow(const std::function<void()>& action, const std::function<bool(ServiceWaitWindow*)>& take)
{
    bool taken = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        ServiceWaitWindow* w = PrintServiceWaitWindow();
        if (w && !taken) taken = take(w);
    });
    watch.start(20);
    action();
    watch.stop();
    return taken;
}

class SilentService : public PrintServiceTest {
protected:
    SilentService() : PrintServiceTest("silent") {}
    void SetUp() override
    {
        PrintServiceTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(silent_->Up());
    }
    void LeaveService() override { silent_.reset(); }
    // Runs the action while the wait window is watched for: when it shows, it is saved as a
    // picture and its キャンセル clicked. Whether it showed.
    bool CancelTheWait(const std::function<void()>& action, const std::string& shot)
    {
        return TakeTheWaitWindow(action, [&](ServiceWaitWindow* w) {
            EXPECT_EQ(w->cmdCancel->text().toStdString(), "キャンセル");
            if (!shot.empty()) SaveFormShot(w, shot);
            w->cmdCancel->click();
            return true;
        });
    }

    std::unique_ptr<SilentPrintServer> silent_ = std::make_unique<SilentPrintServer>();
};

} // namespace

// Each window that asks the service says that it does not answer once the bound of its
// questions has passed, and that the wait was given up at once when the user gives it up, whose
// window shows while the window thread goes on with its events.
TEST_F(SilentService, EveryWindowSaysTheServiceDoesNotAnswer)
{
    // Six waits of a 200 ms bound, or given up after the wait window's second: far past them,
    // the test fails rather than hangs.
    TestDeadline deadline(std::chrono::seconds(90));
    const std::vector<int32_t> pics = {Picture("p.png", kRed)};
    struct Case {
        const char* what;
        std::function<void()> action;
    };
    const Case cases[] = {
        {"print command",
         [] {
             // The main window's check before the print dialog.
             EXPECT_EQ(CurrentPrinterDeviceName(), "");
             platform::MsgBox(NoPrinterText(), platform::vbOKOnly);
         }},
        {"print dialog",
         [&] {
             fomPrintOut f;
             f.Open(pics, 1, {}, 0);
             EXPECT_EQ(f.cboPaperSize->count(), 2) << "only 変更しない and 自動選択";
             // The word comes once the dialog is up.
             QCoreApplication::processEvents();
             f.cmdCancel->click();
         }},
        {"printer setup",
         [] {
             Settings.Printer.DeviceName = "";
             fomPrintSetup dlg;
             EXPECT_EQ(dlg.cboPrinterName->count(), 0);
             dlg.reject();
         }},
    };
    for (const bool giveUp : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (giveUp ? ", given up" : ", bound"));
            const size_t before = boxes_.Calls().size();
            Forget();
            silent_->Use();
            // A bound long past the wait window's second when the user gives up.
            SetPrintServiceWaitForTests(giveUp ? 600000 : 200);
            if (giveUp) {
                EXPECT_TRUE(CancelTheWait(c.action, std::string(c.what) == "print dialog" ? "fomPrintWait" : ""));
            } else {
                c.action();
            }
            QCoreApplication::processEvents();
            const std::vector<std::string> said = Messages();
            // The user's own キャンセル is said as theirs.
            EXPECT_EQ(std::vector<std::string>(said.begin() + static_cast<std::ptrdiff_t>(before), said.end()),
                      std::vector<std::string>{giveUp ? kGivenUpText : kNotAnsweringText});
            EXPECT_TRUE(silent_->Reached());
        }
    }
}

// The program's end waits only a moment for work the user gave up: a question left waiting on a
// service that never answers (with a bound of ten minutes) does not hold the end up.
TEST_F(SilentService, TheEndDoesNotWaitLongForWorkGivenUp)
{
    silent_->Use();
    SetPrintServiceWaitForTests(600000);
    EXPECT_TRUE(CancelTheWait([] { EXPECT_EQ(CurrentPrinterDeviceName(), ""); }, ""));
    QCoreApplication::processEvents();
    // Run apart, so that an end that waited for the work fails here at once, not after its bound.
    auto ended = std::make_shared<std::promise<void>>();
    std::future<void> done = ended->get_future();
    std::thread([ended] {
        EndPrintServiceWork();
        ended->set_value();
    }).detach();
    EXPECT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

// The program's end gives work tried again (a cancel still owed) one last try, within the end's
// own short wait, whatever the spacing of the tries; the tests' own stop of that work gives none.
TEST(PrintServiceWait, TheEndGivesWorkTriedAgainOneLastTry)
{
    TestDeadline deadline(std::chrono::seconds(60));
    // The first try would come after the service's wait: ten minutes.
    SetPrintServiceWaitForTests(600000);
    for (const bool end : {true, false}) {
        SCOPED_TRACE(end ? "the end" : "the tests' stop");
        struct Tries {
            std::mutex lock;
            std::condition_variable tried;
            std::vector<int32_t> waits;
        };
        auto tries = std::make_shared<Tries>();
        KeepTryingPrintServiceWork([tries](int32_t waitMs) {
            std::lock_guard<std::mutex> g(tries->lock);
            tries->waits.push_back(waitMs);
            tries->tried.notify_all();
            return false;
        });
        // Run apart, so that an end that waited for the tries' spacing fails here, not at its bound.
        auto ended = std::make_shared<std::promise<void>>();
        std::future<void> done = ended->get_future();
        std::thread([ended, end] {
            if (end) EndPrintServiceWork();
            else FinishAbandonedPrintServiceWork();
            ended->set_value();
        }).detach();
        ASSERT_EQ(done.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        std::unique_lock<std::mutex> g(tries->lock);
        if (!end) {
            // The stop waits for the work to end: no try came.
            EXPECT_TRUE(tries->waits.empty());
            continue;
        }
        // On a busy machine the try may come after the end's wait, which leaves it running.
        tries->tried.wait(g, [&] { return !tries->waits.empty(); });
        ASSERT_EQ(tries->waits.size(), 1u);
        EXPECT_GT(tries->waits[0], 0);
        EXPECT_LE(tries->waits[0], 2000) << "within the end's wait";
    }
    SetPrintServiceWaitForTests(0);
}

// While the print service is waited for, the print dialog it was asked from takes no input (nor
// the main window under it); the dialog closing gives the wait up (the command is gone), and the
// work is left to end on its thread.
TEST(PrintServiceWait, HoldsTheOpenWindowsAndEndsWhenTheDialogCloses)
{
    TestDeadline deadline(std::chrono::seconds(60));
    QWidget main;
    auto* mainButton = new QPushButton("main", &main);
    int mainClicks = 0;
    QObject::connect(mainButton, &QPushButton::clicked, [&mainClicks] { ++mainClicks; });
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    QDialog dialog(&main);
    auto* dialogButton = new QPushButton("dialog", &dialog);
    int dialogClicks = 0;
    QObject::connect(dialogButton, &QPushButton::clicked, [&dialogClicks] { ++dialogClicks; });
    dialog.setModal(true);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    ASSERT_EQ(QApplication::activeModalWidget(), &dialog);

    // Work that ends only when the test lets it: the wait ends by the dialog alone.
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    auto workEnded = std::make_shared<std::atomic<bool>>(false);
    bool ended = true;
    const bool shown = TakeTheWaitWindow(
        [&] {
            ended = AwaitPrintService([released, workEnded] {
                released.wait();
                *workEnded = true;
            });
        },
        [&](ServiceWaitWindow* w) {
            EXPECT_EQ(w->objectName().toStdString(), "fomPrintWait");
            EXPECT_EQ(w->windowTitle().toStdString(), "印刷");
            EXPECT_EQ(w->lblMessage->text().toStdString(), "印刷サービス (CUPS) の応答を待っています・・・");
            EXPECT_EQ(w->parentWidget(), &dialog);
            QTest::mouseClick(mainButton, Qt::LeftButton);
            QTest::mouseClick(dialogButton, Qt::LeftButton);
            dialog.close();
            return true;
        });
    EXPECT_FALSE(ended);
    EXPECT_TRUE(shown);
    EXPECT_FALSE(*workEnded);
    EXPECT_EQ(mainClicks, 0);
    EXPECT_EQ(dialogClicks, 0);
    EXPECT_EQ(PrintServiceWaitWindow(), nullptr);
    // The work left behind ends once let go, and is joined.
    release->set_value();
    FinishAbandonedPrintServiceWork();
    EXPECT_TRUE(*workEnded);
    // After the wait the main window takes its input again.
    QTest::mouseClick(mainButton, Qt::LeftButton);
    EXPECT_EQ(mainClicks, 1);
}

// The print dialog's プリンタの設定 on a service that does not answer: the setup says so once, and
// closed with キャンセル or OK it leaves the print dialog's papers as they were, without waiting for
// the service (and saying so) a second time in the same command.
TEST_F(SilentService, ThePrintDialogsPrinterSetupSaysASilentServiceOnce)
{
    const std::vector<int32_t> pics = {Picture("p.png", kRed)};
    silent_->Use();
    SetPrintServiceWaitForTests(200);
    fomPrintOut f;
    f.Open(pics, 1, {}, 0);
    QCoreApplication::processEvents();
    ASSERT_EQ(Messages(), std::vector<std::string>{kNotAnsweringText});
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "キャンセル");
        Forget();
        const size_t before = boxes_.Calls().size();
        bool closed = false;
        QTimer close;
        QObject::connect(&close, &QTimer::timeout, [&] {
            auto* setup = dynamic_cast<fomPrintSetup*>(QApplication::activeModalWidget());
            if (!setup || closed) return;
            closed = true;
            (ok ? setup->cmdOK : setup->cmdCancel)->click();
        });
        close.start(20);
        f.cmdPrintSetup->click();
        close.stop();
        EXPECT_TRUE(closed);
        QCoreApplication::processEvents();
        const std::vector<std::string> said = Messages();
        EXPECT_EQ(std::vector<std::string>(said.begin() + static_cast<std::ptrdiff_t>(before), said.end()),
                  std::vector<std::string>{kNotAnsweringText});
        EXPECT_EQ(f.cboPaperSize->count(), 2) << "only 変更しない and 自動選択";
    }
    f.cmdCancel->click();
}

// With the service's own scheduler: the print dialog open on its queue, the service stops
// answering; 印刷開始 → OK says so and keeps the dialog, and a document ended on the printer is
// given up with the printer, which the next job opens anew.
TEST_F(SilentService, AServiceThatStopsAnsweringIsSaidWhenPrinting)
{
    TestDeadline deadline(std::chrono::seconds(120));
    if (!TestPrintServer::Available()) GTEST_SKIP() << "no CUPS scheduler with cups-pdf on this machine";
    TestPrintServer server;
    server.Start();
    if (HasFatalFailure()) return;
    SetPrintServiceWaitForTests(kAnsweringWaitMs);
    Settings.Printer.DeviceName = "PDF";
    const std::vector<int32_t> pics = {Picture("p.png", kRed)};
    fomPrintOut f;
    f.Open(pics, 1, {}, 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes_.Calls().empty());
    ASSERT_GT(f.cboPaperSize->count(), 2) << "the queue's papers";
    const auto items = f.lstPTemp->findItems(QString::fromUtf8("一枚"), Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1);
    f.lstPTemp->setCurrentItem(items[0]);
    ASSERT_EQ(PrnCurrentPrinterName(), "PDF");

    silent_->Use();
    boxes_.Answer(platform::vbOK);
    f.cmdExit->click();
    EXPECT_EQ(Messages(), (std::vector<std::string>{"現在の設定で印刷を開始します。宜しいですか？", kNotAnsweringText}));
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(f.Result(), -1);
    EXPECT_EQ(Settings.Printer.PTempFileName, "");
    f.cmdCancel->click();

    // A document begun while the service answered, ended after it stopped.
    platform::UsePrintServer(server.Socket());
    Forget();
    ASSERT_EQ(PrnStartJob("PDF"), 0);
    PrnBeginDocument();
    PrnDrawText(10, 10, 1000, 300, "one", 0, 0);
    silent_->Use();
    EXPECT_EQ(PrnEndJob(), -1);
    EXPECT_EQ(PrnServiceAnswer().Fault, platform::PrintServiceFault::NotAnswering);
    EXPECT_EQ(PrintFailureText(), kNotAnsweringText);
    EXPECT_EQ(PrnCurrentPrinterName(), "") << "the printer went with the document";
    PrnCloseDevice();
}

namespace {

// The jobs of the test service's queue that are still to print.
int JobsToPrint(TestPrintServer& server)
{
    std::string out;
    EXPECT_EQ(server.Run("lpstat", {"-W", "not-completed", "-o", "PDF"}, &out), 0);
    return static_cast<int>(std::count(out.begin(), out.end(), '\n'));
}

} // namespace

// A document given up while it is sent: taken back by the program where the service does not
// have it whole yet (the user is told it was cancelled), cancelled afterwards and said to be
// maybe printing where the service had it whole; a service that stops answering with the
// document whole has the job cancelled once it answers, and one that never answers Create-Job
// has the job it made found and cancelled. A cancel the service answers only later is tried
// again until it does, and where the user was told that the document may print, they are told
// that it was cancelled after all. The queue is stopped, so that every job the service keeps to
// print stays listed; a print after each give-up makes one job.
TEST_F(SilentService, ADocumentGivenUpIsTakenBackAndTheNextPrintMakesOneJob)
{
    if (!TestPrintServer::Available()) GTEST_SKIP() << "no CUPS scheduler with cups-pdf on this machine";
    TestPrintServer server;
    server.Start();
    if (HasFatalFailure()) return;
    ASSERT_EQ(server.Run("cupsdisable", {"PDF"}), 0);
    PrintServiceRelay relay(server.Socket());
    ASSERT_TRUE(relay.Up());
    relay.Use();
    Settings.Printer.DeviceName = "PDF";
    const std::string withdrawn = "印刷を取り消しました。印刷サービス (CUPS) に送りかけた文書は取り消してあり、印刷されません。";
    const std::string mayPrint =
        "印刷を取り消しましたが、文書はすでに印刷サービス (CUPS) に渡っていて取り消せませんでした。印刷されることがあります。";
    const std::string sentMayPrint = kNotAnsweringText + "\n文書はすでに送ってあり、取り消せませんでした。印刷されることがあります。";
    struct Case {
        const char* what;
        int holdFrom;      // the answers held from this request on
        bool everywhere;   // on every connection from then on: the service stopped answering
        bool userGivesUp;  // the wait window's キャンセル, else the bound
        PrintGiveUp givenUp;
        std::string said;
        bool toldAfter;    // told later that the job was cancelled after all
    };
    const Case cases[] = {
        {"given up while the job is made", PrintServiceRelay::kCreateJob, false, true, PrintGiveUp::Withdrawn, withdrawn,
         false},
        {"given up once the service has the document", PrintServiceRelay::kSendDocument, false, true,
         PrintGiveUp::MayPrint, mayPrint, true},
        // The job's number never comes back: the job the service made is found and cancelled.
        {"the bound while the job is made", PrintServiceRelay::kCreateJob, false, false, PrintGiveUp::None,
         kNotAnsweringText, false},
        {"the bound with the document at the service", PrintServiceRelay::kSendDocument, false, false, PrintGiveUp::None,
         kNotAnsweringText, false},
        // Nothing answers once the document went, the cancel neither: tried again, it is done.
        {"the bound with the service silent", PrintServiceRelay::kSendDocument, true, false,
         PrintGiveUp::SentUnanswered, sentMayPrint, true},
        {"the bound with the service silent from the job on", PrintServiceRelay::kCreateJob, true, false,
         PrintGiveUp::None, kNotAnsweringText, false},
    };
    const std::string toldBegins = "印刷されることがあるとお知らせした文書「";
    const std::string toldEnds = "」は、印刷サービス (CUPS) が応答したので取り消しました。印刷されません。";
    const auto toldAfter = [&] {
        for (const std::string& m : Messages())
            if (m.starts_with(toldBegins) && m.ends_with(toldEnds)) return true;
        return false;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Forget();
        // A bound long past the wait window's second when the user gives up. Else the bound ends
        // the wait for the answer held back, while the service answers what follows (the cancel
        // of the job) within it.
        SetPrintServiceWaitForTests(c.userGivesUp ? 60000 : kAnsweringWaitMs);
        ASSERT_EQ(PrnStartJob("PDF"), 0);
        PrnBeginDocument();
        PrnDrawText(10, 10, 1000, 300, "one", 0, 0);
        relay.HoldAnswersFrom(c.holdFrom, c.everywhere);
        const int documentsBefore = relay.Passed(PrintServiceRelay::kSendDocument);
        const bool shown = TakeTheWaitWindow([] { EXPECT_EQ(PrnEndJob(), -1); }, [&](ServiceWaitWindow* w) {
            if (!c.userGivesUp) return false;
            // Given up with the document whole at the service only once it is.
            if (c.holdFrom == PrintServiceRelay::kSendDocument && relay.Passed(PrintServiceRelay::kSendDocument) == documentsBefore)
                return false;
            w->cmdCancel->click();
            return true;
        });
        EXPECT_EQ(shown, c.userGivesUp);
        EXPECT_EQ(PrnGivenUp(), c.givenUp);
        EXPECT_EQ(PrintFailureText(), c.said);
        PrnCloseDevice();
        EXPECT_FALSE(toldAfter());
        // The service answers again: the program takes the job back, and nothing is left to print.
        relay.Release();
        if (c.toldAfter) {
            // Tried again after one of the service's waits, then at doubling spacing.
            const auto until = std::chrono::steady_clock::now() + testtime::EventLimit();
            while (!toldAfter() && std::chrono::steady_clock::now() < until) {
                QCoreApplication::processEvents();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            EXPECT_TRUE(toldAfter());
        } else {
            // A job nobody was told may print is cancelled without a word (the user was told
            // it does not print): the cancel owed is tried again while the test looks.
            const auto until = std::chrono::steady_clock::now() + testtime::EventLimit();
            while (JobsToPrint(server) != 0 && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        FinishAbandonedPrintServiceWork();
        QCoreApplication::processEvents();
        EXPECT_EQ(JobsToPrint(server), 0);
        EXPECT_EQ(toldAfter(), c.toldAfter);
        boxes_ = platform::ScriptedMessageBox();

        // Printed again, the document makes one job.
        SetPrintServiceWaitForTests(60000);
        Forget();
        ASSERT_EQ(PrnStartJob("PDF"), 0);
        PrnBeginDocument();
        PrnDrawText(10, 10, 1000, 300, "two", 0, 0);
        EXPECT_EQ(PrnEndJob(), 0);
        EXPECT_EQ(PrnGivenUp(), PrintGiveUp::None);
        PrnCloseDevice();
        EXPECT_EQ(JobsToPrint(server), 1);
        ASSERT_EQ(server.Run("cancel", {"-a", "PDF"}), 0);
        EXPECT_EQ(JobsToPrint(server), 0);
    }
}
