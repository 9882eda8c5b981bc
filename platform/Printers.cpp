#include "Printers.h"

#include "TextCodec.h"

#include <QFile>
#include <QUrl>

#include <cups/cups.h>
#include <cups/pwg.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>

#include <unistd.h>

namespace platform {

namespace {

SystemPrinters g_system;
std::atomic<PrinterList*> g_current{nullptr};

} // namespace

std::string SystemPrinters::CurrentPrinterName() const { return ListPrintQueues().Default; }

PrinterList* SetPrinters(PrinterList* printers)
{
    PrinterList* old = g_current.exchange(printers);
    return old ? old : &g_system;
}

std::string CurrentPrinterName()
{
    PrinterList* p = g_current.load();
    return (p ? p : &g_system)->CurrentPrinterName();
}

namespace {

// A queue's name and its instance ("" when it has none), as the service takes them.
std::pair<std::string, std::string> QueueAndInstance(const std::string& name)
{
    const size_t slash = name.find('/');
    if (slash == std::string::npos) return {name, ""};
    return {name.substr(0, slash), name.substr(slash + 1)};
}

} // namespace

PrintQueueState QueueStateOf(const std::vector<std::pair<std::string, std::string>>& attributes)
{
    PrintQueueState s;
    s.Listed = true;
    std::string reasons;
    for (const auto& [key, value] : attributes) {
        if (key == "printer-is-accepting-jobs") {
            s.Accepting = value == "true" || value == "1" || value == "yes";
        } else if (key == "printer-state") {
            char* end = nullptr;
            const long v = std::strtol(value.c_str(), &end, 10);
            s.State = end != value.c_str() && v >= 3 && v <= 5 ? static_cast<int32_t>(v) : 0;
        } else if (key == "printer-state-message") {
            s.Message = value;
        } else if (key == "printer-state-reasons") {
            // One pair a reason; "none" says there is none.
            if (!value.empty() && value != "none") reasons += (reasons.empty() ? "" : ", ") + value;
        }
    }
    // A queue stopped or refused without a word of its own is described by its reasons.
    if (s.Message.empty()) s.Message = reasons;
    return s;
}

namespace {

// How a question about a queue went.
enum class Asked {
    Answered, // the service told the queue's state
    NoQueue,  // the service answered that it has no such queue
    Refused,  // the service answered without the state (not allowed to ask, say)
    NoAnswer, // the service did not answer: the connection failed, broke or timed out
};

// Whether a request that brought no answer failed on the way (the connection refused, broken
// or timed out: no IPP status, or a server-error one) rather than being refused by the service.
bool FailedOnTheWay()
{
    const ipp_status_t e = cupsLastError();
    return e < IPP_STATUS_ERROR_BAD_REQUEST || e >= IPP_STATUS_ERROR_INTERNAL;
}

// The queue's state as the queue itself tells it (Get-Printer-Attributes): the destination's
// options, which lpoptions lists, carry whether it accepts jobs and its state but never the
// word cupsreject or cupsdisable left on it. Every value of an attribute is one pair.
using Attributes = std::vector<std::pair<std::string, std::string>>;
using Wanted = std::vector<const char*>;

const Wanted kStateAttributes = {"printer-is-accepting-jobs", "printer-state", "printer-state-message", "printer-state-reasons"};
const Wanted kFactAttributes = {"media-supported", "media-default", "media-col-default", "media-col-database",
                                 "printer-resolution-supported", "printer-resolution-default"};

std::string ValueText(ipp_attribute_t* a, int i);

// A collection's members as "name=value" joined by ";", a member collection's as "outer.inner".
std::string CollectionText(ipp_t* collection, const std::string& prefix = "")
{
    std::string out;
    for (ipp_attribute_t* m = ippFirstAttribute(collection); m; m = ippNextAttribute(collection)) {
        const char* key = ippGetName(m);
        if (!key || ippGetCount(m) < 1) continue;
        const std::string name = prefix + key;
        std::string part = ippGetValueTag(m) == IPP_TAG_BEGIN_COLLECTION ? CollectionText(ippGetCollection(m, 0), name + ".")
                                                                         : name + "=" + ValueText(m, 0);
        if (part.empty()) continue;
        out += (out.empty() ? "" : ";") + part;
    }
    return out;
}

// One value of an attribute as text.
std::string ValueText(ipp_attribute_t* a, int i)
{
    switch (ippGetValueTag(a)) {
    case IPP_TAG_BOOLEAN: return ippGetBoolean(a, i) ? "true" : "false";
    case IPP_TAG_ENUM:
    case IPP_TAG_INTEGER: return std::to_string(ippGetInteger(a, i));
    case IPP_TAG_RESOLUTION: {
        ipp_res_t units = IPP_RES_PER_INCH;
        int y = 0;
        const int x = ippGetResolution(a, i, &y, &units);
        return std::to_string(x) + "x" + std::to_string(y) + (units == IPP_RES_PER_CM ? "dpcm" : "dpi");
    }
    case IPP_TAG_BEGIN_COLLECTION: {
        ipp_t* c = ippGetCollection(a, i);
        return c ? CollectionText(c) : std::string();
    }
    default: {
        const char* text = ippGetString(a, i, nullptr);
        return text ? text : "";
    }
    }
}

Asked AskQueue(http_t* http, const std::string& uri, const Wanted& wanted, Attributes& attributes)
{
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", static_cast<int>(wanted.size()),
                  nullptr, wanted.data());
    // cupsDoRequest frees the request.
    ipp_t* answer = cupsDoRequest(http, request, "/");
    if (!answer) return FailedOnTheWay() ? Asked::NoAnswer : Asked::Refused;
    const ipp_status_t status = ippGetStatusCode(answer);
    const bool ok = status <= IPP_STATUS_OK_EVENTS_COMPLETE;
    for (ipp_attribute_t* a = ippFirstAttribute(answer); ok && a; a = ippNextAttribute(answer)) {
        const char* key = ippGetName(a);
        if (!key || ippGetGroupTag(a) != IPP_TAG_PRINTER) continue;
        for (int i = 0; i < ippGetCount(a); ++i) attributes.emplace_back(key, ValueText(a, i));
    }
    ippDelete(answer);
    if (ok) return Asked::Answered;
    return status == IPP_STATUS_ERROR_NOT_FOUND ? Asked::NoQueue : Asked::Refused;
}

// A request the service leaves unanswered past the connection's timeout is given up.
int GiveUp(http_t*, void*) { return 0; }

using Connection = std::unique_ptr<http_t, void (*)(http_t*)>;

// A connection of its own to the service, each step waited for at most waitMs; null when the
// service cannot be reached in time.
Connection Connect(int32_t waitMs)
{
    waitMs = std::max<int32_t>(waitMs, 1);
    Connection http(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, waitMs, nullptr),
                    httpClose);
    if (http) httpSetTimeout(http.get(), waitMs / 1000.0, GiveUp, nullptr);
    return http;
}

// The service's own address of a resource ("/printers/<queue>", "/jobs/<n>"), "" when it makes
// no address.
std::string LocalUri(const std::string& resource)
{
    char uri[HTTP_MAX_URI] = "";
    return httpAssembleURI(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                           resource.c_str()) == HTTP_URI_STATUS_OK
               ? uri
               : "";
}

PrintQueueState Fault(PrintServiceFault fault)
{
    PrintQueueState s;
    s.Fault = fault;
    return s;
}

} // namespace

namespace {

// What the service answered of a queue: its own attributes, else the options of the
// destination it lists by that name.
struct QueueAnswer {
    PrintServiceFault Fault = PrintServiceFault::None;
    bool Own = false; // the queue's own attributes, not its destination's options
    Attributes Values;
};

QueueAnswer AskNamedQueue(const std::string& name, const Wanted& wanted, int32_t waitMs)
{
    QueueAnswer out;
    if (name.empty()) {
        out.Fault = PrintServiceFault::NoSuchQueue;
        return out;
    }
    const auto [queue, instance] = QueueAndInstance(name);
    // A connection of its own, so that a service that is not running, refuses or does not
    // answer is told apart from one that has no such queue, and is waited for a bounded time.
    const Connection http = Connect(waitMs);
    if (!http) {
        out.Fault = PrintServiceFault::NotAnswering;
        return out;
    }
    // The server's own queue (printer or class) first.
    const std::string local = LocalUri("/printers/" + queue);
    if (!local.empty()) {
        switch (AskQueue(http.get(), local, wanted, out.Values)) {
        case Asked::Answered: out.Own = true; return out;
        case Asked::NoAnswer: out.Fault = PrintServiceFault::NotAnswering; return out;
        case Asked::NoQueue:
        case Asked::Refused: break;
        }
    }
    // Else a destination the service lists by another address (a printer it found on the
    // network, a queue of lpoptions' own): asked at its own address.
    cups_dest_t* dest = cupsGetNamedDest(http.get(), queue.c_str(), instance.empty() ? nullptr : instance.c_str());
    if (!dest) {
        out.Fault = cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND && FailedOnTheWay() ? PrintServiceFault::NotAnswering
                                                                                       : PrintServiceFault::NoSuchQueue;
        return out;
    }
    Attributes options;
    for (int i = 0; i < dest->num_options; ++i)
        options.emplace_back(dest->options[i].name ? dest->options[i].name : "",
                             dest->options[i].value ? dest->options[i].value : "");
    const char* uri = cupsGetOption("printer-uri-supported", dest->num_options, dest->options);
    const std::string address = uri ? uri : "";
    cupsFreeDests(1, dest);
    out.Values.clear();
    // A service that does not answer the question leaves what its list said.
    if (!address.empty() && address != local && AskQueue(http.get(), address, wanted, out.Values) == Asked::Answered) {
        out.Own = true;
        return out;
    }
    out.Values = std::move(options);
    return out;
}

} // namespace

PrintQueueState QueueState(const std::string& name, int32_t waitMs)
{
    QueueAnswer a = AskNamedQueue(name, kStateAttributes, waitMs);
    if (a.Fault != PrintServiceFault::None) return Fault(a.Fault);
    return QueueStateOf(a.Values);
}

namespace {

// A resolution "XxYdpi" or "XxYdpcm" in dots per inch (the horizontal); 0 when it is none.
int32_t DotsPerInch(const std::string& value)
{
    char* end = nullptr;
    const long x = std::strtol(value.c_str(), &end, 10);
    if (end == value.c_str() || x <= 0 || x > 100000) return 0;
    const bool perCm = value.size() > 4 && value.compare(value.size() - 4, 4, "dpcm") == 0;
    return static_cast<int32_t>(perCm ? (x * 254 + 50) / 100 : x);
}

// A whole number of a collection's text ("name=value;..."), -1 when it has none.
int64_t Member(const std::string& collection, const std::string& name)
{
    size_t at = 0;
    while (at < collection.size()) {
        size_t end = collection.find(';', at);
        if (end == std::string::npos) end = collection.size();
        const std::string part = collection.substr(at, end - at);
        if (part.size() > name.size() && part.compare(0, name.size(), name) == 0 && part[name.size()] == '=') {
            const char* digits = part.c_str() + name.size() + 1;
            char* stop = nullptr;
            const long long v = std::strtoll(digits, &stop, 10);
            return stop != digits && *stop == '\0' && v >= 0 && v <= 10000000 ? v : -1;
        }
        at = end + 1;
    }
    return -1;
}

// Whether two sizes (hundredths of a millimetre) are one paper's: the service measures a PPD's
// page size from its points (A4 as 20990 x 29704), its name's size from the name (21000 x 29700).
bool SameSize(int64_t w1, int64_t l1, int64_t w2, int64_t l2)
{
    constexpr int64_t kSlack = 100;
    return w1 > 0 && l1 > 0 && w2 > 0 && l2 > 0 && std::llabs(w1 - w2) <= kSlack && std::llabs(l1 - l2) <= kSlack;
}

} // namespace

PrintQueueFacts QueueFactsOf(const std::vector<std::pair<std::string, std::string>>& attributes)
{
    PrintQueueFacts f;
    f.Listed = true;
    struct Margins {
        int32_t w, l, left, top, right, bottom;
    };
    std::vector<Margins> margins;
    int64_t defaultWidth = -1, defaultLength = -1; // media-col-default's size
    for (const auto& [key, value] : attributes) {
        if (key == "media-supported") {
            // The bounds of the sizes a queue takes as custom are no papers of their own.
            if (value.rfind("custom_min_", 0) == 0 || value.rfind("custom_max_", 0) == 0) continue;
            PrintQueueMedia m;
            m.Pwg = value;
            if (const pwg_media_t* pwg = pwgMediaForPWG(value.c_str())) {
                m.PpdName = pwg->ppd ? pwg->ppd : "";
                m.Width = pwg->width;
                m.Length = pwg->length;
            }
            if (!m.Pwg.empty()) f.Media.push_back(std::move(m));
        } else if (key == "media-default") {
            f.DefaultMedia = value;
        } else if (key == "media-col-default") {
            defaultWidth = Member(value, "media-size.x-dimension");
            defaultLength = Member(value, "media-size.y-dimension");
        } else if (key == "media-col-database") {
            const int64_t w = Member(value, "media-size.x-dimension"), l = Member(value, "media-size.y-dimension");
            const int64_t left = Member(value, "media-left-margin"), top = Member(value, "media-top-margin");
            const int64_t right = Member(value, "media-right-margin"), bottom = Member(value, "media-bottom-margin");
            if (w > 0 && l > 0 && left >= 0 && top >= 0 && right >= 0 && bottom >= 0)
                margins.push_back(Margins{static_cast<int32_t>(w), static_cast<int32_t>(l), static_cast<int32_t>(left),
                                          static_cast<int32_t>(top), static_cast<int32_t>(right), static_cast<int32_t>(bottom)});
        } else if (key == "printer-resolution-supported") {
            if (const int32_t dpi = DotsPerInch(value)) f.Resolutions.push_back(dpi);
        } else if (key == "printer-resolution-default") {
            f.DefaultResolution = DotsPerInch(value);
        }
    }
    // Each paper's margins: the least the service lists for its size (a borderless entry
    // beside a bordered one is the paper's borderless form, which a page laid out with margins
    // of its own never needs: the bordered one is taken when there is one).
    auto total = [](const Margins& g) { return int64_t{g.left} + g.top + g.right + g.bottom; };
    for (PrintQueueMedia& m : f.Media) {
        const Margins* best = nullptr;
        for (const Margins& g : margins) {
            if (!SameSize(g.w, g.l, m.Width, m.Length)) continue;
            const bool borderless = total(g) == 0;
            const bool bestBorderless = best && total(*best) == 0;
            if (!best || (bestBorderless && !borderless) || (!bestBorderless && !borderless && total(g) < total(*best))) best = &g;
        }
        if (!best) continue;
        m.Left = best->left;
        m.Top = best->top;
        m.Right = best->right;
        m.Bottom = best->bottom;
    }
    bool named = false;
    for (const PrintQueueMedia& m : f.Media) named |= m.Pwg == f.DefaultMedia;
    if (!named) f.DefaultMedia.clear();
    // A queue whose media-default says nothing (CUPS leaves it empty for a PPD's page size it
    // has no name of its own for, as cups-pdf's after lpadmin -o PageSize=Letter) names its
    // paper by size in media-col-default.
    if (f.DefaultMedia.empty() && defaultWidth > 0 && defaultLength > 0)
        for (const PrintQueueMedia& m : f.Media)
            if (SameSize(m.Width, m.Length, defaultWidth, defaultLength)) {
                f.DefaultMedia = m.Pwg;
                break;
            }
    return f;
}

PrintQueueFacts QueueFacts(const std::string& name, int32_t waitMs)
{
    // The state comes in the same answer: a command that asks for both asks once.
    static const Wanted wanted = [] {
        Wanted w = kFactAttributes;
        w.insert(w.end(), kStateAttributes.begin(), kStateAttributes.end());
        return w;
    }();
    QueueAnswer a = AskNamedQueue(name, wanted, waitMs);
    if (a.Fault != PrintServiceFault::None) {
        PrintQueueFacts f;
        f.Fault = a.Fault;
        f.State = Fault(a.Fault);
        return f;
    }
    // A destination's options tell no papers: only the queue's own answer is read.
    PrintQueueFacts f = QueueFactsOf(a.Own ? a.Values : Attributes{});
    f.State = QueueStateOf(a.Values);
    return f;
}

PrintServiceList ListPrintQueues(int32_t waitMs)
{
    PrintServiceList out;
    const Connection http = Connect(waitMs);
    if (!http) return out;
    // The service's queues (CUPS-Get-Printers) and, where the user names none, its default
    // (CUPS-Get-Default): a service that says nothing is told apart from one that has nothing to
    // list by the status the requests left.
    cups_dest_t* dests = nullptr;
    const int n = cupsGetDests2(http.get(), &dests);
    if (n <= 0) {
        cupsFreeDests(n, dests);
        // None listed: a service that broke off or did not answer in time.
        if (cupsLastError() >= IPP_STATUS_ERROR_INTERNAL) return out;
        out.Answered = true;
        return out;
    }
    out.Answered = true;
    for (int i = 0; i < n; ++i) {
        const cups_dest_t& d = dests[i];
        std::string name = d.name ? d.name : "";
        if (name.empty()) continue;
        if (d.instance && *d.instance) name += std::string("/") + d.instance;
        const char* location = cupsGetOption("printer-location", d.num_options, d.options);
        if (d.is_default) out.Default = name;
        out.Queues.push_back(PrintDestination{std::move(name), location ? location : ""});
    }
    cupsFreeDests(n, dests);
    return out;
}

std::string QueueWebPage(const std::string& server, int port, const std::string& name)
{
    if (server.empty() || name.empty() || port <= 0 || port > 65535) return {};
    // A local socket (a path) is the local server, whose pages answer on its IPP port.
    std::string host = server.front() == '/' ? std::string("localhost") : server;
    // "host:port" names its own port.
    if (const size_t colon = host.find(':'); colon != std::string::npos && colon == host.rfind(':') && colon + 1 < host.size() &&
                                             host.find_first_not_of("0123456789", colon + 1) == std::string::npos) {
        port = std::atoi(host.c_str() + colon + 1);
        host.resize(colon);
        if (host.empty() || port <= 0 || port > 65535) return {};
    }
    // An IPv6 address stands in brackets in an address.
    if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
    const std::string queue = QueueAndInstance(name).first;
    const QByteArray path = QUrl::toPercentEncoding(QString::fromUtf8(queue.data(), static_cast<qsizetype>(queue.size())));
    return "http://" + host + ":" + std::to_string(port) + "/printers/" + path.toStdString();
}

std::string QueueWebPage(const std::string& name)
{
    const char* server = cupsServer();
    return QueueWebPage(server ? server : "", ippPort(), name);
}

void UsePrintServer(const std::string& server)
{
    // libcups keeps a port set before on the thread when the new server names none: forgotten
    // first, so that a host without a port is asked on the IPP port.
    cupsSetServer(nullptr);
    if (!server.empty()) cupsSetServer(server.c_str());
}

std::string PrintServer()
{
    const char* server = cupsServer();
    std::string out = server ? server : "";
    // A local socket (a path) has no port.
    if (out.empty() || out.front() == '/') return out;
    // libcups takes "host:port" (CUPS_SERVER, client.conf's ServerName) apart and keeps the port
    // for this thread alone: it goes along, or another thread would ask the host's port 631.
    if (out.find(':') != std::string::npos && out.front() != '[') out = "[" + out + "]";
    return out + ":" + std::to_string(ippPort());
}

std::string PrintJobName(const std::string& name)
{
    // IPP takes a name of at most 255 bytes of UTF-8 without control characters; CUPS makes a
    // job of a longer or broken name, calls it "Untitled" and keeps the refused name beside it,
    // which every later answer about the queue's jobs carries.
    constexpr size_t kMaxBytes = 255;
    const std::string text = ReplaceInvalidUtf8(name);
    std::string out;
    for (size_t pos = 0; pos < text.size();) {
        size_t len = 1;
        const char32_t cp = DecodeUtf8At(text, pos, &len);
        if (len == 0) len = 1;
        std::string ch;
        if (cp < 0x20) AppendUtf8(ch, 0x2400 + cp); // a control character as its picture
        else if (cp == 0x7F) AppendUtf8(ch, 0x2421);
        else if (cp >= 0x80 && cp < 0xA0) AppendUtf8(ch, 0xFFFD);
        else ch.assign(text, pos, len);
        if (out.size() + ch.size() > kMaxBytes) break;
        out += ch;
        pos += len;
    }
    return out;
}

int64_t LatestJob(const std::string& name, int32_t waitMs)
{
    if (name.empty()) return -1;
    const std::string queue = QueueAndInstance(name).first;
    const Connection http = Connect(waitMs);
    if (!http) return -1;
    cups_job_t* jobs = nullptr;
    const int n = cupsGetJobs2(http.get(), &jobs, queue.c_str(), 1, CUPS_WHICHJOBS_ALL);
    if (n < 0) return -1;
    int64_t latest = 0;
    for (int i = 0; i < n; ++i) latest = std::max<int64_t>(latest, jobs[i].id);
    cupsFreeJobs(n, jobs);
    return latest;
}

// ---- Documents the program sends itself ----

struct PrintJobSend::State {
    mutable std::mutex lock;
    bool withdrawn = false; // the document was given up
    bool whole = false;     // the whole document is (about to be) with the service
    bool ran = false;
    Outcome outcome = Outcome::Waiting;
    int64_t job = 0;
    std::string message;
    // The job's cancel: cancelled (by Run or a retry; printing: the service was printing it
    // then), the caller told it may print (never once it is cancelled: a withdrawal then is told
    // that nothing prints), and the cancel owed (a known job, or the lost one to look for), with
    // when the job was asked for.
    bool cancelled = false;
    bool printingWhenCancelled = false;
    bool saidMayPrint = false;
    int64_t owedJob = 0;
    bool owedLost = false;
    // When Create-Job went and when its answer came back (by our clock: only the time since
    // then is set against the service's own clock).
    std::chrono::steady_clock::time_point createSent, createAnswered;
    // The job whose number never came back could not be told from another job of the same
    // name: nothing was cancelled.
    bool unclear = false;

    // Under the lock: the job is cancelled now.
    void Cancelled(bool printing)
    {
        cancelled = true;
        printingWhenCancelled = printing;
        owedJob = 0;
        owedLost = false;
    }
};

PrintJobSend::PrintJobSend(std::string queue, std::string file, std::string title,
                           std::vector<std::pair<std::string, std::string>> options)
    : queue_(QueueAndInstance(queue).first), file_(std::move(file)), title_(std::move(title)), options_(std::move(options)),
      state_(std::make_unique<State>())
{
}

PrintJobSend::~PrintJobSend()
{
    // A document never sent leaves no file behind.
    if (!state_->ran) RemovePrintFile(file_);
}

bool PrintJobSend::Withdraw()
{
    std::lock_guard<std::mutex> g(state_->lock);
    state_->withdrawn = true;
    // A job cancelled already prints nothing, whole or not.
    if (!state_->whole || state_->cancelled) return true;
    state_->saidMayPrint = true;
    return false;
}

bool PrintJobSend::CancelOwed() const
{
    std::lock_guard<std::mutex> g(state_->lock);
    return state_->owedJob > 0 || state_->owedLost;
}

bool PrintJobSend::CancelledAfterMayPrint(bool* printing) const
{
    std::lock_guard<std::mutex> g(state_->lock);
    if (printing) *printing = state_->printingWhenCancelled;
    return state_->cancelled && state_->saidMayPrint;
}

bool PrintJobSend::JobUnclear() const
{
    std::lock_guard<std::mutex> g(state_->lock);
    return state_->unclear;
}

bool PrintJobSend::UnclearUntold() const
{
    std::lock_guard<std::mutex> g(state_->lock);
    return state_->unclear && !state_->saidMayPrint;
}

PrintJobSend::Outcome PrintJobSend::Result() const
{
    std::lock_guard<std::mutex> g(state_->lock);
    return state_->outcome;
}

int64_t PrintJobSend::Job() const
{
    std::lock_guard<std::mutex> g(state_->lock);
    return state_->job;
}

std::string PrintJobSend::Message() const
{
    std::lock_guard<std::mutex> g(state_->lock);
    return state_->message;
}

namespace {

// How a cancel went: its answer itself is read (a request that timed out leaves cupsLastError()
// as the request before it left it).
enum class Cancel {
    Done,     // the service cancelled the job
    Refused,  // the service answered no (the job ended, is not there or is not the one we made),
              // or there was nothing to ask
    NoAnswer, // no answer: the service could not be reached, or did not answer in time
    Unclear,  // the job whose number never came back cannot be told from another: nothing was cancelled
};

// A request about one job, to the job's own address: its answer, null when none came.
ipp_t* AskJob(http_t* http, ipp_op_t op, int64_t job, const Wanted& wanted = {})
{
    const std::string uri = LocalUri("/jobs/" + std::to_string(job));
    if (uri.empty()) {
        ipp_t* refused = ippNew(); // nothing to ask: said as a refusal
        ippSetStatusCode(refused, IPP_STATUS_ERROR_INTERNAL);
        return refused;
    }
    ipp_t* request = ippNewRequest(op);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    if (!wanted.empty())
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", static_cast<int>(wanted.size()),
                      nullptr, wanted.data());
    return cupsDoRequest(http, request, "/jobs/");
}

bool AnswerOk(ipp_t* answer)
{
    return answer && ippGetStatusCode(answer) <= IPP_STATUS_OK_EVENTS_COMPLETE;
}

Cancel CancelJob(http_t* http, int64_t job)
{
    if (!http) return Cancel::NoAnswer;
    if (job <= 0) return Cancel::Refused;
    ipp_t* answer = AskJob(http, IPP_OP_CANCEL_JOB, job);
    const Cancel said = !answer ? Cancel::NoAnswer : AnswerOk(answer) ? Cancel::Done : Cancel::Refused;
    ippDelete(answer);
    return said;
}

// What the program knows of a job it made: its name, and when Create-Job went and its answer
// came back, by our clock.
struct JobMade {
    std::string title;
    std::chrono::steady_clock::time_point sent, answered;
};

// Whole seconds of a time, rounded down or up.
int64_t FloorSeconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::floor<std::chrono::seconds>(d).count();
}
int64_t CeilSeconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::ceil<std::chrono::seconds>(d).count();
}

// The integer the service answered for an attribute, else fallback.
int64_t AnswerInteger(ipp_t* answer, const char* name, int64_t fallback)
{
    ipp_attribute_t* a = answer ? ippFindAttribute(answer, name, IPP_TAG_INTEGER) : nullptr;
    return a ? ippGetInteger(a, 0) : fallback;
}

// Whether the job the service describes (job-name, time-at-creation and job-printer-up-time,
// asked between asked and answered) is the one we made. A service restarted without its jobs
// gives numbers again from the start: the job that has ours then is newer than ours. Its age
// by the service's own clock (which a restart may set back to 0, or which tells the time of
// day; both count whole seconds) must be the time since our Create-Job went and came back.
bool IsJobMade(ipp_t* answer, const JobMade& made, std::chrono::steady_clock::time_point asked,
               std::chrono::steady_clock::time_point answered)
{
    ipp_attribute_t* name = ippFindAttribute(answer, "job-name", IPP_TAG_NAME);
    const char* text = name ? ippGetString(name, 0, nullptr) : nullptr;
    if (!text || made.title != text) return false;
    const int64_t created = AnswerInteger(answer, "time-at-creation", -1);
    const int64_t now = AnswerInteger(answer, "job-printer-up-time", -1);
    if (created < 0 || now < created) return false;
    const int64_t age = now - created;
    return age >= FloorSeconds(asked - made.answered) - 1 && age <= CeilSeconds(answered - made.sent) + 1;
}

// Cancels a job that may have its whole document, asking its state first: a job that ended is
// not cancelled (it printed, or went), nor one that is not the one we made (the service was
// restarted without its jobs and gave its number to another), and printing says whether it was
// being printed.
Cancel CancelWholeJob(http_t* http, int64_t job, const JobMade& made, bool& printing)
{
    printing = false;
    if (!http) return Cancel::NoAnswer;
    if (job <= 0) return Cancel::Refused;
    const auto asked = std::chrono::steady_clock::now();
    ipp_t* answer = AskJob(http, IPP_OP_GET_JOB_ATTRIBUTES, job,
                           {"job-state", "job-name", "time-at-creation", "job-printer-up-time"});
    if (!answer) return Cancel::NoAnswer;
    const auto answered = std::chrono::steady_clock::now();
    ipp_attribute_t* state = AnswerOk(answer) ? ippFindAttribute(answer, "job-state", IPP_TAG_ENUM) : nullptr;
    const int s = state ? ippGetInteger(state, 0) : 0;
    const bool ours = state && IsJobMade(answer, made, asked, answered);
    ippDelete(answer);
    if (!ours || s >= IPP_JSTATE_CANCELED) return Cancel::Refused;
    printing = s == IPP_JSTATE_PROCESSING;
    return CancelJob(http, job);
}

// Makes a job on a queue of the service's own in one request (libcups' cupsCreateJob asks the
// destination and its facts first): its number, 0 when none came back (cupsLastError says why).
int CreateJob(http_t* http, const std::string& queue, const std::string& title, int count, cups_option_t* options)
{
    const std::string resource = "/printers/" + queue;
    const std::string uri = LocalUri(resource);
    if (uri.empty()) return 0;
    ipp_t* request = ippNewRequest(IPP_OP_CREATE_JOB);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, title.c_str());
    cupsEncodeOptions2(request, count, options, IPP_TAG_OPERATION);
    cupsEncodeOptions2(request, count, options, IPP_TAG_JOB);
    ipp_t* answer = cupsDoRequest(http, request, resource.c_str());
    ipp_attribute_t* id = AnswerOk(answer) ? ippFindAttribute(answer, "job-id", IPP_TAG_INTEGER) : nullptr;
    const int job = id ? ippGetInteger(id, 0) : 0;
    ippDelete(answer);
    return job;
}

// The jobs whose number came back to a document of this program, with the server and queue
// they are on: a job made while another document's Create-Job went unanswered is never taken
// for the lost one.
std::mutex gKnownJobsLock;
std::vector<std::pair<std::string, int64_t>> gKnownJobs;

void NoteKnownJob(const std::string& queue, int64_t job)
{
    std::lock_guard<std::mutex> g(gKnownJobsLock);
    gKnownJobs.emplace_back(PrintServer() + "/" + queue, job);
}

bool KnownJob(const std::string& queue, int64_t job)
{
    std::lock_guard<std::mutex> g(gKnownJobsLock);
    return std::find(gKnownJobs.begin(), gKnownJobs.end(), std::make_pair(PrintServer() + "/" + queue, job)) !=
           gKnownJobs.end();
}

// The job a Create-Job whose answer never came back made, cancelled: the service keeps such an
// empty job, held while it waits for its document. It is this user's not-completed job on the
// queue with the job's name, not one whose number another document of ours has, made at or
// after the moment the request went by the service's own clock, and of those the one made
// nearest after it. The service tells the time and the jobs' times of making in whole seconds:
// the moment the request went is its time now less the time since then by our clock, known to
// within a second or two. A job made in those seconds may have been made just before the
// request; when another such job could be ours as well, ours cannot be told apart and nothing is
// cancelled (Unclear). Each request waits at most waitMs. Done when the job was found and
// cancelled; Refused when the service answered and there is none (or it cannot tell the time,
// which finding it needs).
Cancel CancelLostJob(const std::string& queue, const std::string& title, std::chrono::steady_clock::time_point sent,
                     int32_t waitMs)
{
    const Connection http = Connect(waitMs);
    if (!http) return Cancel::NoAnswer;
    const std::string resource = "/printers/" + queue;
    const std::string uri = LocalUri(resource);
    if (uri.empty()) return Cancel::Refused;
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-up-time");
    const auto asked = std::chrono::steady_clock::now();
    ipp_t* answer = cupsDoRequest(http.get(), request, resource.c_str());
    if (!answer) return Cancel::NoAnswer;
    const auto answered = std::chrono::steady_clock::now();
    const int64_t now = AnswerOk(answer) ? AnswerInteger(answer, "printer-up-time", -1) : -1;
    ippDelete(answer);
    if (now < 0) return Cancel::Refused;
    // The service's second in which the request went lies between these: its clock read now
    // (now, up to a second more), less the time since the request by ours, measured before the
    // question and after its answer.
    const int64_t wentFrom = now - CeilSeconds(answered - sent);
    const int64_t wentBy = now - FloorSeconds(asked - sent);

    static const char* const kWanted[] = {"job-id", "job-name", "time-at-creation"};
    request = ippNewRequest(IPP_OP_GET_JOBS);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "not-completed");
    ippAddBoolean(request, IPP_TAG_OPERATION, "my-jobs", 1);
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(std::size(kWanted)), nullptr, kWanted);
    answer = cupsDoRequest(http.get(), request, resource.c_str());
    if (!answer) return Cancel::NoAnswer;
    if (!AnswerOk(answer)) {
        ippDelete(answer);
        return Cancel::Refused;
    }
    // This user's jobs of the name made since the request may have gone: (time of making, id).
    std::vector<std::pair<int64_t, int64_t>> since;
    int64_t id = 0, made = -1;
    std::string name;
    const auto consider = [&] {
        if (id > 0 && made >= wentFrom && name == title && !KnownJob(queue, id)) since.emplace_back(made, id);
        id = 0, made = -1;
        name.clear();
    };
    // Each job's attributes form a group of their own, one after the other.
    for (ipp_attribute_t* a = ippFirstAttribute(answer); a; a = ippNextAttribute(answer)) {
        const char* key = ippGetName(a);
        if (!key) {
            consider();
            continue;
        }
        if (ippGetGroupTag(a) != IPP_TAG_JOB) continue;
        const std::string k = key;
        if (k == "job-id") id = ippGetInteger(a, 0);
        else if (k == "time-at-creation") made = ippGetInteger(a, 0);
        else if (k == "job-name" && ippGetString(a, 0, nullptr)) name = ippGetString(a, 0, nullptr);
    }
    consider();
    ippDelete(answer);
    if (since.empty()) return Cancel::Refused;
    // The one made first; ids rise with the making within a second.
    std::sort(since.begin(), since.end());
    // Made in the second the request went, it may be another's made just before ours: with
    // another candidate beside it, ours is not told apart.
    if (since.size() > 1 && since.front().first <= wentBy) return Cancel::Unclear;
    return CancelJob(http.get(), since.front().second);
}

} // namespace

void PrintJobSend::Run(int32_t waitMs)
{
    State& st = *state_;
    {
        std::lock_guard<std::mutex> g(st.lock);
        st.ran = true;
    }
    const auto finish = [&](Outcome outcome, std::string message = {}) {
        RemovePrintFile(file_);
        std::lock_guard<std::mutex> g(st.lock);
        st.outcome = outcome;
        st.message = std::move(message);
    };
    const auto withdrawn = [&] {
        std::lock_guard<std::mutex> g(st.lock);
        return st.withdrawn;
    };
    QFile file(QString::fromUtf8(file_.data(), static_cast<qsizetype>(file_.size())));
    if (!file.open(QIODevice::ReadOnly)) return finish(Outcome::NoDocument);
    // Only a PDF document is sent as one: the service would print anything else as garbage.
    if (file.peek(5) != QByteArrayLiteral("%PDF-")) return finish(Outcome::NoDocument);
    if (withdrawn()) return finish(Outcome::Withdrawn);

    Connection http = Connect(waitMs);
    if (!http) return finish(withdrawn() ? Outcome::Withdrawn : Outcome::NotAnswering);
    // A cancel the service did not answer is owed, for a retry; one it answered is done with.
    const auto cancelled = [&](Cancel c, int64_t job, bool printing = false) {
        std::lock_guard<std::mutex> g(st.lock);
        if (c == Cancel::Done) st.Cancelled(printing);
        else if (c == Cancel::NoAnswer && job > 0) st.owedJob = job;
        else if (c == Cancel::NoAnswer) st.owedLost = true;
        else if (c == Cancel::Unclear) st.unclear = true;
        return c == Cancel::Done;
    };
    // A job that did not get its whole document prints nothing. The request is broken off (the
    // service drops what it had of the document) and the job cancelled where the service still
    // answers, so that no empty job is left in the queue. refused: the service answered no.
    const auto brokenOff = [&](int64_t job, bool refused) {
        const char* said = cupsLastErrorString();
        const std::string message = refused && said ? said : "";
        http.reset();
        bool unclear = false;
        if (job > 0) {
            const Connection again = Connect(waitMs);
            cancelled(CancelJob(again.get(), job), job);
        } else if (!refused) {
            // The service may have made the job and only its answer was lost.
            std::chrono::steady_clock::time_point sent;
            {
                std::lock_guard<std::mutex> g(st.lock);
                sent = st.createSent;
            }
            const Cancel c = CancelLostJob(queue_, title_, sent, waitMs);
            cancelled(c, 0);
            unclear = c == Cancel::Unclear;
        }
        if (withdrawn()) return finish(Outcome::Withdrawn);
        if (unclear) {
            // A job left that cannot be told from another: the caller is told it may print.
            {
                std::lock_guard<std::mutex> g(st.lock);
                st.saidMayPrint = true;
            }
            return finish(Outcome::MayPrint);
        }
        finish(refused ? Outcome::Refused : Outcome::NotAnswering, message);
    };

    cups_option_t* options = nullptr;
    int count = 0;
    for (const auto& [name, value] : options_) count = cupsAddOption(name.c_str(), value.c_str(), count, &options);
    {
        std::lock_guard<std::mutex> g(st.lock);
        st.createSent = std::chrono::steady_clock::now();
    }
    int job = CreateJob(http.get(), queue_, title_, count, options);
    // A destination the service does not have as a queue of its own (one it found on the
    // network): libcups makes the job there, asking the destination's facts first.
    if (job == 0 && cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND)
        job = cupsCreateJob(http.get(), queue_.c_str(), title_.c_str(), count, options);
    cupsFreeOptions(count, options);
    // A job the service did not make: refused when it answered so (a timed-out request leaves the
    // last error as it was).
    if (job <= 0) return brokenOff(0, !FailedOnTheWay() && cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE);
    NoteKnownJob(queue_, job);
    {
        std::lock_guard<std::mutex> g(st.lock);
        st.job = job;
        st.createAnswered = std::chrono::steady_clock::now();
    }
    // Given up while the job was being made: cancelled before anything goes into it.
    if (withdrawn()) return brokenOff(job, false);

    if (cupsStartDocument(http.get(), queue_.c_str(), job, title_.c_str(), CUPS_FORMAT_PDF, 1) != HTTP_STATUS_CONTINUE)
        return brokenOff(job, false);
    constexpr qint64 kChunk = 64 * 1024;
    for (;;) {
        const QByteArray chunk = file.read(kChunk);
        if (chunk.isEmpty()) break;
        if (withdrawn() ||
            cupsWriteRequestData(http.get(), chunk.constData(), static_cast<size_t>(chunk.size())) != HTTP_STATUS_CONTINUE)
            return brokenOff(job, false);
    }
    if (file.error() != QFileDevice::NoError) return brokenOff(job, false);
    bool whole = false;
    {
        // From the document's end on the service may have it whole: a withdrawal can no longer
        // promise that nothing prints.
        std::lock_guard<std::mutex> g(st.lock);
        if (!st.withdrawn) st.whole = true;
        whole = st.whole;
    }
    if (!whole) return brokenOff(job, false);
    // The document's end goes with the question for the answer (what cupsFinishDocument does,
    // whose status a timed-out answer would leave as the request before it left it).
    const std::string resource = "/printers/" + queue_;
    ipp_t* answer = cupsGetResponse(http.get(), resource.c_str());
    const bool answered = answer != nullptr;
    const bool took = AnswerOk(answer);
    std::string message;
    if (answered && !took) {
        ipp_attribute_t* said = ippFindAttribute(answer, "status-message", IPP_TAG_TEXT);
        message = said && ippGetString(said, 0, nullptr) ? ippGetString(said, 0, nullptr) : ippErrorString(ippGetStatusCode(answer));
    }
    ippDelete(answer);
    if (took && !withdrawn()) return finish(Outcome::Sent);
    if (answered && !took) {
        // The service refused the document: nothing of it prints, and its job goes too.
        cancelled(CancelJob(http.get(), job), job);
        return finish(withdrawn() ? Outcome::Withdrawn : Outcome::Refused, message);
    }
    // Given up while the service took the document, or no answer after all of it went: the job
    // is cancelled where the service still can; else it may print (a cancel the service did not
    // answer is owed, and may still be done later).
    if (!answered) http = Connect(waitMs);
    JobMade made{title_, {}, {}};
    {
        std::lock_guard<std::mutex> g(st.lock);
        made.sent = st.createSent;
        made.answered = st.createAnswered;
    }
    bool printing = false;
    if (!cancelled(CancelWholeJob(http.get(), job, made, printing), job, printing)) {
        {
            std::lock_guard<std::mutex> g(st.lock);
            st.saidMayPrint = true;
        }
        return finish(Outcome::MayPrint);
    }
    finish(withdrawn() ? Outcome::Withdrawn : Outcome::NotAnswering);
}

PrintJobSend::Retry PrintJobSend::RetryCancel(int32_t waitMs)
{
    State& st = *state_;
    int64_t job = 0;
    bool lost = false;
    JobMade made{title_, {}, {}};
    {
        std::lock_guard<std::mutex> g(st.lock);
        job = st.owedJob;
        lost = st.owedLost;
        made.sent = st.createSent;
        made.answered = st.createAnswered;
    }
    if (job <= 0 && !lost) return Retry::Gone;
    bool printing = false;
    Cancel c = Cancel::NoAnswer;
    if (job > 0) {
        const Connection http = Connect(waitMs);
        c = CancelWholeJob(http.get(), job, made, printing);
    } else {
        c = CancelLostJob(queue_, title_, made.sent, waitMs);
    }
    if (c == Cancel::NoAnswer) return Retry::NotYet;
    std::lock_guard<std::mutex> g(st.lock);
    st.owedJob = 0;
    st.owedLost = false;
    if (c == Cancel::Unclear) st.unclear = true;
    if (c != Cancel::Done) return Retry::Gone;
    st.Cancelled(printing);
    return Retry::Cancelled;
}

std::string NewPrintFile()
{
    char name[1024] = "";
    const int fd = cupsTempFd(name, sizeof name);
    if (fd < 0) return {};
    ::close(fd);
    return name;
}

bool OpenPrintFile(QFile& file, const std::string& path)
{
    file.close();
    file.setFileName(QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

void RemovePrintFile(const std::string& path)
{
    if (!path.empty()) ::unlink(path.c_str());
}

} // namespace platform
