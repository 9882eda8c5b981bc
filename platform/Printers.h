// The printers the desktop offers (CUPS). Tests install a fake list, so that what they see does
// not depend on the machine's printers.
#pragma once

#include <cstdint>
#include <memory>

class QFile;
#include <string>
#include <utility>
#include <vector>

namespace platform {

class PrinterList {
public:
    virtual ~PrinterList() = default;
    // The device name of the current (default) printer; "" when there is none.
    virtual std::string CurrentPrinterName() const = 0;
};

// The desktop's default queue as the print service lists it, asked through a connection of its
// own that waits a bounded time ("" also when the service does not answer).
class SystemPrinters : public PrinterList {
public:
    std::string CurrentPrinterName() const override;
};

class FakePrinters : public PrinterList {
public:
    explicit FakePrinters(std::string current = "") : current_(std::move(current)) {}
    void SetCurrent(std::string name) { current_ = std::move(name); }
    std::string CurrentPrinterName() const override { return current_; }

private:
    std::string current_;
};

// Installs a list (nullptr: the system's again) and returns the one it replaces.
PrinterList* SetPrinters(PrinterList* printers);
std::string CurrentPrinterName();

// Why the print service told nothing of a queue.
enum class PrintServiceFault : int32_t {
    None = 0,     // it answered (Listed says whether it has the queue)
    NotAnswering, // it cannot be reached: not running, the connection refused, or no answer in time
    NoSuchQueue,  // it answered that it has no queue of that name (deleted, or never there)
};

// What the print service (CUPS) says of a queue.
struct PrintQueueState {
    bool Listed = false;    // the service knows the queue
    bool Accepting = false; // it takes jobs (a queue refused with cupsreject does not)
    // 3 idle, 4 printing, 5 stopped: a paused queue (cupsdisable) still takes jobs and holds them.
    int32_t State = 0;
    // The service's word on the queue: its state message (the reason given to cupsreject or
    // cupsdisable), else its state reasons other than "none" ("" when it has neither).
    std::string Message;
    PrintServiceFault Fault = PrintServiceFault::None; // when the queue is not Listed: why
};

// How long the service is waited for: to connect, and for each part of an answer.
inline constexpr int32_t kPrintServiceWaitMs = 10000;

// A destination the print service lists: "name" or "name/instance", and its location.
struct PrintDestination {
    std::string Name;
    std::string Location;
};

// What the print service lists.
struct PrintServiceList {
    bool Answered = false;               // false: not running, refused, or no answer in time
    std::vector<PrintDestination> Queues; // the service's order (by name, then instance)
    std::string Default;                  // the user's default destination ("" when there is none)
};

// The destinations and the user's default (lpoptions and LPDEST or PRINTER too), asked through a
// connection of its own that waits at most waitMs for each step. Unlike Qt's printer list it never
// waits on libcups' own minute-long timeouts; it may run on any thread.
PrintServiceList ListPrintQueues(int32_t waitMs = kPrintServiceWaitMs);

// The service's answer for a queue ("name" or "name/instance"), waiting at most waitMs for
// each step (to connect, for each part of an answer) before the service counts as not
// answering.
PrintQueueState QueueState(const std::string& name, int32_t waitMs = kPrintServiceWaitMs);
// The answer read from a queue's attributes as the service lists them (name, value; an
// attribute of several values, as printer-state-reasons, once for each).
PrintQueueState QueueStateOf(const std::vector<std::pair<std::string, std::string>>& attributes);
// The highest id of this user's jobs on the queue, finished ones included: 0 when it has none,
// -1 when the service cannot be asked (waiting at most waitMs for each step). A job the service
// made of a document has a higher id than every job before it.
int64_t LatestJob(const std::string& name, int32_t waitMs = kPrintServiceWaitMs);

// A paper a queue offers, as the service lists it (media-supported): the PWG name, the PPD's
// name for its size ("" when it has none) and the size in hundredths of a millimetre (0 when
// the name tells none).
struct PrintQueueMedia {
    std::string Pwg;
    std::string PpdName;
    int32_t Width = 0;
    int32_t Length = 0;
    // The least margins the queue prints with on this paper, hundredths of a millimetre (the
    // smallest the service lists for the paper's size; 0 when it lists none).
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// What a queue offers: its papers in the service's order, its resolutions, and the paper and
// resolution it starts with.
struct PrintQueueFacts {
    bool Listed = false; // the service answered for the queue
    PrintServiceFault Fault = PrintServiceFault::None; // when not Listed: why
    std::vector<PrintQueueMedia> Media;
    std::vector<int32_t> Resolutions; // dots per inch (the horizontal)
    std::string DefaultMedia;         // a Pwg of Media (media-default, else the one of media-col-default's
                                      // size), "" when the service names none
    // What the service said of the queue's state in the same answer (QueueFacts; a queue it does
    // not list: why).
    PrintQueueState State;
    int32_t DefaultResolution = 0;    // dots per inch, 0 when the service names none
};

// The papers and resolutions of a queue ("name" or "name/instance"), and its state, asked of the
// service in one request through a connection of its own that waits at most waitMs for each step. Unlike
// Qt's printer information it never waits on libcups' own minute-long timeouts; it may run on
// any thread.
PrintQueueFacts QueueFacts(const std::string& name, int32_t waitMs = kPrintServiceWaitMs);
// The facts read from a queue's attributes as the service lists them (name, value; a
// resolution as "300x300dpi"; a collection as its members "name=value" joined by ";", a
// member collection's members named "outer.inner").
PrintQueueFacts QueueFactsOf(const std::vector<std::pair<std::string, std::string>>& attributes);

// The web page of a queue ("name" or "name/instance") on the print server a server name and
// IPP port stand for: "http://server:port/printers/name"; a server reached through a local
// socket (a path) is the local one, "http://localhost:port/printers/name".
std::string QueueWebPage(const std::string& server, int port, const std::string& name);
// The same for the print server in use (the one CUPS is asked: CUPS_SERVER, client.conf or
// the local default).
std::string QueueWebPage(const std::string& name);

// The print server asked from now on by this thread: "host", "host:port", "[v6 address]:port" or
// a local socket's path ("" the desktop's own again: CUPS_SERVER, client.conf or the local
// default). A host without a port is asked on the IPP port. CUPS keeps the server and its port
// for each thread: work handed to another thread takes PrintServer() along.
void UsePrintServer(const std::string& server);
// The print server this thread asks, with its port ("host:port"; a local socket's path alone).
std::string PrintServer();

// A job's name as the print service takes it: at most 255 bytes of UTF-8, cut where a
// character ends; a byte that begins no character as U+FFFD, a control character as its sign
// (U+2400-U+2421), which a name may not hold.
std::string PrintJobName(const std::string& name);


// A document the program hands to the print service itself, so that it can be taken back: the
// job is made first (Create-Job), the document sent into it after (Send-Document), each step
// waited for at most the given time. Withdrawn before the document is whole at the service, the
// job is cancelled and nothing of it prints (a job whose number never came back is looked for
// among the queue's jobs); withdrawn later, it is cancelled where the service
// still can, and may print. A cancel reaches a job by its number only while the service says it
// is the one we made (its name, and its age by the service's clock): a service restarted without
// its jobs gives the number to another.
class PrintJobSend {
public:
    enum class Outcome : int32_t {
        Waiting = 0,  // not run yet
        Sent,         // the service took the document into the job
        Refused,      // the service answered with a refusal (Message says why); nothing prints
        NotAnswering, // the service did not answer before the document was whole; nothing prints
        Withdrawn,    // withdrawn before the document was whole (or cancelled in time); nothing prints
        MayPrint,     // the document was whole at the service and the job could not be cancelled, or the
                      // job whose number never came back could not be told apart (JobUnclear)
        NoDocument,   // the file was no PDF document; nothing was asked
    };

    // The queue ("name" or "name/instance"), the PDF file to send (removed once sent or given
    // up), the job's name, and the job's options (name, value).
    PrintJobSend(std::string queue, std::string file, std::string title,
                 std::vector<std::pair<std::string, std::string>> options);
    ~PrintJobSend();
    PrintJobSend(const PrintJobSend&) = delete;
    PrintJobSend& operator=(const PrintJobSend&) = delete;

    // Sends the document, on a thread that asks the print server in use (UsePrintServer).
    void Run(int32_t waitMs = kPrintServiceWaitMs);
    // From any thread, before or while Run runs: the document is not to print. True when nothing
    // of it will print (it was not whole at the service yet: Run cancels the job as soon as it
    // knows it); false when it may (the whole document was handed over; Run still cancels the
    // job if the service lets it).
    bool Withdraw();

    Outcome Result() const;
    // The job the service made, 0 when none is known.
    int64_t Job() const;

    // After Run: a cancel the service did not answer (the job given up or broken off, or a job
    // whose number never came back), owed still, to be tried again with RetryCancel.
    bool CancelOwed() const;
    // How a cancel tried again went.
    enum class Retry : int32_t {
        NotYet,    // the service did not answer (or the lost job is not listed yet): try later
        Cancelled, // the job is cancelled; nothing more of it prints
        Gone,      // the service answered that the job cannot be cancelled (it ended, printed, is not
                   // there or is another job now), or the job whose number never came back cannot
                   // be told apart (JobUnclear): nothing is owed any longer
    };
    // Tries the owed cancel once more, each request waiting at most waitMs (from any thread but
    // Run's, after Run).
    Retry RetryCancel(int32_t waitMs);
    // Whether the job was cancelled after its caller was told that it may print (Withdraw
    // answered false, or Run ended with MayPrint): by Run after the withdrawal, or by
    // RetryCancel. printing: whether the service was printing it then, so that a part may have
    // come out.
    bool CancelledAfterMayPrint(bool* printing = nullptr) const;
    // Whether the job whose number never came back could not be told from another job of this
    // user of the same name made about when it was asked for: nothing was cancelled, and it may
    // print (by Run, or by RetryCancel).
    bool JobUnclear() const;
    // Whether JobUnclear while the caller was not told that it may print (Withdraw answered
    // true, or a retry found it after Run ended otherwise than with MayPrint).
    bool UnclearUntold() const;
    // The service's word with a refusal.
    std::string Message() const;

private:
    struct State;
    std::string queue_, file_, title_;
    std::vector<std::pair<std::string, std::string>> options_;
    std::unique_ptr<State> state_;
};

// A new empty file of this user's own for a document to be sent to the print service (in the
// temporary folder); "" when none can be made.
std::string NewPrintFile();
// Removes such a file.
void RemovePrintFile(const std::string& path);
// Opens file (closed first) on such a file, or a PDF file a test's printer writes, emptied for
// a document to be written into it.
bool OpenPrintFile(QFile& file, const std::string& path);

} // namespace platform
