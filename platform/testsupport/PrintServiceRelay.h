// A print service that answers late: a relay in front of a test's own scheduler
// (TestPrintServer). It listens on a Unix socket in a folder of its own, or on a loopback TCP
// port of the system's choice (a server the user names as host:port), and passes each
// connection on to the scheduler's socket. What the program sends goes through at once; what the
// service answers can be held back: delayed by a time, or held from a given request on (by its
// IPP operation) until the test lets it go, or breaks the connection off. It notes every request it passed on whole (the IPP
// operation of each POST, the path of each GET), so a test knows that the service has had a whole
// document before it gives the wait up, and how often each thing was asked.
#pragma once

#include "Printers.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class PrintServiceRelay {
public:
    // IPP operations a test holds the answers from.
    static constexpr int kCreateJob = 0x0005;
    static constexpr int kSendDocument = 0x0006;

    // Where the relay listens.
    enum class On { Socket, Tcp };
    // One request passed on: the IPP operation of a POST (0 for a GET), the GET's path.
    struct Request {
        int Operation = 0;
        std::string Path;
    };

    // A relay to the scheduler listening on the socket at target, each answer held back delayMs.
    explicit PrintServiceRelay(std::string target, On on = On::Socket, int32_t delayMs = 0)
        : target_(std::move(target)), delayMs_(std::max<int32_t>(0, delayMs))
    {
        if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) return;
        if (on == On::Tcp) {
            listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t len = sizeof a;
            if (listen_ < 0 || ::bind(listen_, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 ||
                ::listen(listen_, 64) != 0 || ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
                if (listen_ >= 0) ::close(listen_);
                listen_ = -1;
                return;
            }
            address_ = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
            thread_ = std::thread([this] { Loop(); });
            return;
        }
        const char* base = std::getenv("KAVREL_TEST_ROOT");
        std::string root = std::string(base ? base : "/tmp");
        if (root.size() > 60) root = "/tmp"; // a socket address holds 108 bytes
        std::string tmpl = root + "/relay-XXXXXX";
        if (!::mkdtemp(tmpl.data())) return;
        dir_ = tmpl;
        address_ = dir_ + "/s";
        listen_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        const sockaddr_un addr = UnixAddress(address_);
        if (listen_ < 0 || ::bind(listen_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listen_, 64) != 0) {
            if (listen_ >= 0) ::close(listen_);
            listen_ = -1;
            return;
        }
        thread_ = std::thread([this] { Loop(); });
    }
    PrintServiceRelay(const PrintServiceRelay&) = delete;
    PrintServiceRelay& operator=(const PrintServiceRelay&) = delete;
    ~PrintServiceRelay()
    {
        platform::UsePrintServer("");
        if (thread_.joinable()) {
            stop_ = true;
            Wake();
            thread_.join();
        }
        for (auto& [fd, c] : conns_) {
            ::close(c->client);
            ::close(c->server);
        }
        if (listen_ >= 0) ::close(listen_);
        for (int fd : wake_)
            if (fd >= 0) ::close(fd);
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }

    bool Up() const { return listen_ >= 0; }
    // The server the program is to ask: the socket's path, or "127.0.0.1:port".
    const std::string& Address() const { return address_; }
    // Makes the program ask the service through the relay.
    void Use() const { platform::UsePrintServer(address_); }

    // Every answer is passed on ms after it came (0: at once).
    void SetAnswerDelay(int32_t ms)
    {
        {
            std::lock_guard<std::mutex> g(lock_);
            delayMs_ = std::max<int32_t>(0, ms);
        }
        Wake();
    }
    // From the request of that IPP operation on, a connection's answers are held until Release;
    // everywhere: every connection's answers from then on (a service that stopped answering).
    void HoldAnswersFrom(int operation, bool everywhere = false)
    {
        std::lock_guard<std::mutex> g(lock_);
        holdFrom_ = operation;
        holdEverywhere_ = everywhere;
        heldEverywhere_ = false;
    }
    // Lets every answer held go (at once) and holds nothing more.
    void Release() { HoldNoMore(released_); }
    // Breaks off every connection whose answers are held, as a service that went away before it
    // answered, and holds nothing more.
    void BreakHeld() { HoldNoMore(breakHeld_); }
    // How many requests of that IPP operation were passed on whole to the service.
    int Passed(int operation) const
    {
        std::lock_guard<std::mutex> g(lock_);
        return static_cast<int>(std::count_if(passed_.begin(), passed_.end(),
                                              [&](const Request& r) { return r.Operation == operation; }));
    }
    // How many GETs of paths that hold part were passed on whole.
    int Gets(const std::string& part) const
    {
        std::lock_guard<std::mutex> g(lock_);
        return static_cast<int>(std::count_if(passed_.begin(), passed_.end(), [&](const Request& r) {
            return r.Operation == 0 && r.Path.find(part) != std::string::npos;
        }));
    }
    // Every request passed on whole, in order.
    std::vector<Request> Requests() const
    {
        std::lock_guard<std::mutex> g(lock_);
        return passed_;
    }
    // Forgets the requests passed on so far.
    void Forget()
    {
        std::lock_guard<std::mutex> g(lock_);
        passed_.clear();
    }
    // How many answers are held now.
    int Held() const
    {
        std::lock_guard<std::mutex> g(lock_);
        int n = 0;
        for (const auto& [fd, c] : conns_)
            if (c->held) n += static_cast<int>(c->answers.size());
        return n;
    }

private:
    using Clock = std::chrono::steady_clock;

    // What the program sent on one connection, read as HTTP requests with IPP bodies.
    struct RequestReader {
        enum class Part { Head, ChunkSize, ChunkData, ChunkEnd, Trailer, Length } part = Part::Head;
        std::string buf;
        size_t left = 0;
        std::string body; // the body's first bytes, up to the IPP operation
        int operation = -1;
        std::string getPath; // a GET's path; empty for other requests
    };
    struct Connection {
        int client = -1, server = -1;
        RequestReader requests;
        bool held = false;       // answers held from a request of the held operation on
        bool serverDone = false; // the service closed; the connection ends once its answers are passed on
        std::deque<std::pair<Clock::time_point, std::string>> answers;
    };

    static sockaddr_un UnixAddress(const std::string& path)
    {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, path.c_str(), std::min(path.size() + 1, sizeof addr.sun_path));
        return addr;
    }

    // Holds nothing more, and has the loop do what `then` (released_ or breakHeld_) says with
    // the answers held.
    void HoldNoMore(bool& then)
    {
        {
            std::lock_guard<std::mutex> g(lock_);
            holdFrom_ = -1;
            holdEverywhere_ = heldEverywhere_ = false;
            then = true;
        }
        Wake();
    }

    void Wake()
    {
        const char b = 1;
        if (wake_[1] >= 0) (void)!::write(wake_[1], &b, 1);
    }

    static bool WriteAll(int fd, const char* data, size_t n)
    {
        while (n > 0) {
            const ssize_t w = ::send(fd, data, n, MSG_NOSIGNAL);
            if (w < 0) {
                if (errno == EINTR) continue;
                if (errno == EAGAIN) {
                    pollfd p{fd, POLLOUT, 0};
                    ::poll(&p, 1, 1000);
                    continue;
                }
                return false;
            }
            data += w;
            n -= static_cast<size_t>(w);
        }
        return true;
    }

    // Reads what the program sent: the body's first four bytes name the IPP operation.
    void Body(Connection& c, const std::string& data)
    {
        RequestReader& r = c.requests;
        if (r.body.size() >= 4) return;
        r.body += data.substr(0, 4 - r.body.size());
        if (r.body.size() < 4) return;
        r.operation = (static_cast<uint8_t>(r.body[2]) << 8) | static_cast<uint8_t>(r.body[3]);
        if (holdFrom_ >= 0 && r.operation == holdFrom_) {
            c.held = true;
            heldEverywhere_ = holdEverywhere_;
        }
        if (heldEverywhere_) c.held = true;
    }
    void Whole(Connection& c)
    {
        RequestReader& r = c.requests;
        Request passed;
        if (!r.getPath.empty()) passed.Path = r.getPath;
        else if (r.operation >= 0) passed.Operation = r.operation;
        passed_.push_back(std::move(passed));
        r.body.clear();
        r.operation = -1;
        r.getPath.clear();
        r.part = RequestReader::Part::Head;
    }
    void Read(Connection& c, const std::string& data)
    {
        RequestReader& r = c.requests;
        r.buf += data;
        for (;;) {
            switch (r.part) {
            case RequestReader::Part::Head: {
                const size_t end = r.buf.find("\r\n\r\n");
                if (end == std::string::npos) return;
                std::string head = r.buf.substr(0, end);
                r.buf.erase(0, end + 4);
                if (head.rfind("GET ", 0) == 0) r.getPath = head.substr(4, head.find(' ', 4) - 4);
                std::transform(head.begin(), head.end(), head.begin(), [](char ch) { return static_cast<char>(std::tolower(ch)); });
                if (head.find("transfer-encoding: chunked") != std::string::npos) {
                    r.part = RequestReader::Part::ChunkSize;
                } else if (const size_t at = head.find("content-length:"); at != std::string::npos) {
                    r.left = std::strtoull(head.c_str() + at + 15, nullptr, 10);
                    r.part = RequestReader::Part::Length;
                    if (r.left == 0) Whole(c);
                } else {
                    Whole(c);
                }
                break;
            }
            case RequestReader::Part::ChunkSize: {
                const size_t end = r.buf.find("\r\n");
                if (end == std::string::npos) return;
                r.left = std::strtoull(r.buf.c_str(), nullptr, 16);
                r.buf.erase(0, end + 2);
                r.part = r.left == 0 ? RequestReader::Part::Trailer : RequestReader::Part::ChunkData;
                break;
            }
            case RequestReader::Part::ChunkData:
            case RequestReader::Part::Length: {
                if (r.buf.empty()) return;
                const size_t n = std::min(r.left, r.buf.size());
                Body(c, r.buf.substr(0, n));
                r.buf.erase(0, n);
                r.left -= n;
                if (r.left > 0) return;
                if (r.part == RequestReader::Part::Length) Whole(c);
                else r.part = RequestReader::Part::ChunkEnd;
                break;
            }
            case RequestReader::Part::ChunkEnd:
                if (r.buf.size() < 2) return;
                r.buf.erase(0, 2);
                r.part = RequestReader::Part::ChunkSize;
                break;
            case RequestReader::Part::Trailer: {
                const size_t end = r.buf.find("\r\n");
                if (end == std::string::npos) return;
                r.buf.erase(0, end + 2);
                if (end == 0) Whole(c);
                break;
            }
            }
        }
    }

    void Close(int clientFd)
    {
        const auto it = conns_.find(clientFd);
        if (it == conns_.end()) return;
        ::close(it->second->client);
        ::close(it->second->server);
        conns_.erase(it);
    }

    void Loop()
    {
        char buf[65536];
        while (!stop_) {
            std::vector<pollfd> fds{{wake_[0], POLLIN, 0}, {listen_, POLLIN, 0}};
            int timeout = -1;
            {
                std::lock_guard<std::mutex> g(lock_);
                const Clock::time_point now = Clock::now();
                // Answers due (or let go) are passed on; the next one due sets the wait.
                std::vector<int> broken;
                for (auto& [fd, c] : conns_) {
                    if (breakHeld_ && c->held) {
                        broken.push_back(fd);
                        continue;
                    }
                    if (released_) c->held = false;
                    while (!c->held && !c->answers.empty() && c->answers.front().first <= now) {
                        const std::string a = std::move(c->answers.front().second);
                        c->answers.pop_front();
                        if (!WriteAll(c->client, a.data(), a.size())) {
                            broken.push_back(fd);
                            break;
                        }
                    }
                    if (c->serverDone && c->answers.empty()) broken.push_back(fd);
                    if (!c->held && !c->answers.empty()) {
                        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(c->answers.front().first - now);
                        const int ms = static_cast<int>(std::max<int64_t>(1, wait.count()));
                        timeout = timeout < 0 ? ms : std::min(timeout, ms);
                    }
                }
                released_ = breakHeld_ = false;
                for (int fd : broken) Close(fd);
                for (auto& [fd, c] : conns_) {
                    fds.push_back({c->client, POLLIN, 0});
                    fds.push_back({c->serverDone ? -1 : c->server, POLLIN, 0});
                }
            }
            if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) return;
            if (fds[0].revents) {
                while (::read(wake_[0], buf, sizeof buf) > 0) {
                }
            }
            std::lock_guard<std::mutex> g(lock_);
            if (fds[1].revents & POLLIN) {
                for (;;) {
                    const int client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
                    if (client < 0) break;
                    const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                    const sockaddr_un addr = UnixAddress(target_);
                    if (server < 0 || ::connect(server, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
                        ::close(client);
                        if (server >= 0) ::close(server);
                        continue;
                    }
                    auto c = std::make_unique<Connection>();
                    c->client = client;
                    c->server = server;
                    conns_[client] = std::move(c);
                }
            }
            std::vector<int> ended;
            for (size_t i = 2; i + 1 < fds.size(); i += 2) {
                const auto it = conns_.find(fds[i].fd);
                if (it == conns_.end()) continue;
                Connection& c = *it->second;
                if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                    const ssize_t n = ::recv(c.client, buf, sizeof buf, 0);
                    if (n <= 0) {
                        ended.push_back(c.client);
                        continue;
                    }
                    const std::string data(buf, static_cast<size_t>(n));
                    Read(c, data);
                    if (!WriteAll(c.server, data.data(), data.size())) {
                        ended.push_back(c.client);
                        continue;
                    }
                }
                if (fds[i + 1].revents & (POLLIN | POLLHUP | POLLERR)) {
                    const ssize_t n = ::recv(c.server, buf, sizeof buf, 0);
                    // The service closed: what it said before still reaches the program in time.
                    if (n <= 0) {
                        if (c.answers.empty()) ended.push_back(c.client);
                        else c.serverDone = true;
                        continue;
                    }
                    c.answers.emplace_back(Clock::now() + std::chrono::milliseconds(delayMs_), std::string(buf, static_cast<size_t>(n)));
                }
            }
            for (int fd : ended) Close(fd);
        }
    }

    std::string target_, dir_, address_;
    int listen_ = -1;
    int wake_[2] = {-1, -1};
    std::thread thread_;
    std::atomic<bool> stop_{false};
    mutable std::mutex lock_;
    int32_t delayMs_ = 0;
    int holdFrom_ = -1;
    bool holdEverywhere_ = false; // the request of holdFrom_ holds every connection's answers
    bool heldEverywhere_ = false; // and it came
    bool released_ = false;
    bool breakHeld_ = false;
    std::vector<Request> passed_;
    std::map<int, std::unique_ptr<Connection>> conns_;
};
