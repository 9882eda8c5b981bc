#include "Printers.h"

#include <QPrinterInfo>
#include <QUrl>

#include <cups/cups.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace platform {

namespace {

SystemPrinters g_system;
std::atomic<PrinterList*> g_current{nullptr};

} // namespace

std::string SystemPrinters::CurrentPrinterName() const
{
    return QPrinterInfo::defaultPrinterName().toUtf8().toStdString();
}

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
    for (const auto& [key, value] : attributes) {
        if (key == "printer-is-accepting-jobs") {
            s.Accepting = value == "true" || value == "1" || value == "yes";
        } else if (key == "printer-state") {
            char* end = nullptr;
            const long v = std::strtol(value.c_str(), &end, 10);
            s.State = end != value.c_str() && v >= 3 && v <= 5 ? static_cast<int32_t>(v) : 0;
        } else if (key == "printer-state-message") {
            s.Message = value;
        }
    }
    return s;
}

PrintQueueState QueueState(const std::string& name)
{
    if (name.empty()) return {};
    const auto [queue, instance] = QueueAndInstance(name);
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.c_str(), instance.empty() ? nullptr : instance.c_str());
    if (!dest) return {};
    std::vector<std::pair<std::string, std::string>> attributes;
    for (int i = 0; i < dest->num_options; ++i)
        attributes.emplace_back(dest->options[i].name ? dest->options[i].name : "",
                                dest->options[i].value ? dest->options[i].value : "");
    cupsFreeDests(1, dest);
    return QueueStateOf(attributes);
}

std::string QueueWebPage(const std::string& server, int port, const std::string& name)
{
    if (server.empty() || server.front() == '/' || name.empty() || port <= 0 || port > 65535) return {};
    std::string host = server;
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

int64_t LatestJob(const std::string& name)
{
    if (name.empty()) return -1;
    const std::string queue = QueueAndInstance(name).first;
    cups_job_t* jobs = nullptr;
    const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.c_str(), 1, CUPS_WHICHJOBS_ALL);
    if (n < 0) return -1;
    int64_t latest = 0;
    for (int i = 0; i < n; ++i) latest = std::max<int64_t>(latest, jobs[i].id);
    cupsFreeJobs(n, jobs);
    return latest;
}

} // namespace platform
