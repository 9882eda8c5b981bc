// A slow print service for tests: a relay on a loopback TCP port in front of a print service
// of the test's own (TestPrintServer), that holds back each answer for a set time and notes every
// request it passes on (the IPP operation of each POST, the path of each GET), so that a test sees
// how often each thing was asked and what a slow but working service does to a window.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class PrintServiceTcpRelay {
public:
    // One request the relay passed on: the IPP operation of a POST (0 for a GET), the GET's path.
    struct Request {
        int Operation = 0;
        std::string Path;
    };

    // Relays to upstream (a local socket's path, or "a.b.c.d:port"), holding each answer back
    // delayMs. Listens on 127.0.0.1 at a port of the system's choice (Address()).
    PrintServiceTcpRelay(std::string upstream, int32_t delayMs) : upstream_(std::move(upstream)), delayMs_(delayMs)
    {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 64) != 0 ||
            ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            if (listen_ >= 0) ::close(listen_);
            listen_ = -1;
            return;
        }
        address_ = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
        if (::pipe2(stop_, O_CLOEXEC) != 0) {
            ::close(listen_);
            listen_ = -1;
            return;
        }
        acceptor_ = std::thread([this] { Accept(); });
    }
    PrintServiceTcpRelay(const PrintServiceTcpRelay&) = delete;
    PrintServiceTcpRelay& operator=(const PrintServiceTcpRelay&) = delete;
    ~PrintServiceTcpRelay()
    {
        if (listen_ < 0) return;
        {
            std::lock_guard<std::mutex> g(lock_);
            stopping_ = true;
        }
        stopped_.notify_all();
        (void)!::write(stop_[1], "x", 1);
        acceptor_.join();
        for (std::thread& t : links_) t.join();
        ::close(listen_);
        ::close(stop_[0]);
        ::close(stop_[1]);
    }

    bool Up() const { return listen_ >= 0; }
    // "127.0.0.1:port": the server the program is to ask.
    const std::string& Address() const { return address_; }
    void SetDelay(int32_t ms) { delayMs_ = ms; }

    std::vector<Request> Requests() const
    {
        std::lock_guard<std::mutex> g(lock_);
        return requests_;
    }
    // How many requests of that IPP operation were passed on.
    int Count(int operation) const
    {
        std::lock_guard<std::mutex> g(lock_);
        return static_cast<int>(std::count_if(requests_.begin(), requests_.end(),
                                              [&](const Request& r) { return r.Operation == operation; }));
    }
    // How many GETs of paths that hold part.
    int Gets(const std::string& part) const
    {
        std::lock_guard<std::mutex> g(lock_);
        return static_cast<int>(std::count_if(requests_.begin(), requests_.end(), [&](const Request& r) {
            return r.Operation == 0 && r.Path.find(part) != std::string::npos;
        }));
    }
    void Forget()
    {
        std::lock_guard<std::mutex> g(lock_);
        requests_.clear();
    }

private:
    // Reads the requests of one connection as they pass: each head, then its body by its
    // length or its chunks, noting the operation from the body's first four bytes.
    class RequestReader {
    public:
        explicit RequestReader(PrintServiceTcpRelay& relay) : relay_(relay) {}
        // Takes what the client sent; true when a request began in it.
        bool Feed(const char* data, size_t n)
        {
            bool began = false;
            for (size_t i = 0; i < n; ++i) began |= Byte(data[i]);
            return began;
        }

    private:
        enum class State { Head, Body, ChunkSize, ChunkData, ChunkEnd, Trailer };

        bool Byte(char c)
        {
            switch (state_) {
            case State::Head: {
                head_ += c;
                if (head_.size() < 4 || head_.compare(head_.size() - 4, 4, "\r\n\r\n") != 0) return head_.size() == 1;
                StartBody();
                return false;
            }
            case State::Body:
                Take(c);
                if (--left_ == 0) Done();
                return false;
            case State::ChunkSize:
                line_ += c;
                if (line_.size() >= 2 && line_.compare(line_.size() - 2, 2, "\r\n") == 0) {
                    left_ = std::strtoull(line_.c_str(), nullptr, 16);
                    line_.clear();
                    state_ = left_ == 0 ? State::Trailer : State::ChunkData;
                }
                return false;
            case State::ChunkData:
                Take(c);
                if (--left_ == 0) state_ = State::ChunkEnd;
                return false;
            case State::ChunkEnd:
                line_ += c;
                if (line_.size() == 2) {
                    line_.clear();
                    state_ = State::ChunkSize;
                }
                return false;
            case State::Trailer:
                line_ += c;
                if (line_ == "\r\n" || (line_.size() >= 4 && line_.compare(line_.size() - 4, 4, "\r\n\r\n") == 0)) Done();
                return false;
            }
            return false;
        }
        void StartBody()
        {
            std::string lower = head_;
            for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            get_ = lower.rfind("get ", 0) == 0;
            if (get_) {
                const size_t end = head_.find(' ', 4);
                path_ = head_.substr(4, end == std::string::npos ? std::string::npos : end - 4);
            }
            const size_t cl = lower.find("\r\ncontent-length:");
            if (lower.find("\r\ntransfer-encoding: chunked") != std::string::npos) {
                state_ = State::ChunkSize;
            } else if (cl != std::string::npos && (left_ = std::strtoull(lower.c_str() + cl + 17, nullptr, 10)) > 0) {
                state_ = State::Body;
            } else {
                Done();
            }
        }
        void Take(char c)
        {
            if (body_.size() < 4) body_ += c;
        }
        void Done()
        {
            Request r;
            if (get_) r.Path = path_;
            else if (body_.size() >= 4) r.Operation = (static_cast<unsigned char>(body_[2]) << 8) | static_cast<unsigned char>(body_[3]);
            {
                std::lock_guard<std::mutex> g(relay_.lock_);
                relay_.requests_.push_back(std::move(r));
            }
            head_.clear();
            body_.clear();
            line_.clear();
            path_.clear();
            left_ = 0;
            state_ = State::Head;
        }

        PrintServiceTcpRelay& relay_;
        State state_ = State::Head;
        std::string head_, body_, line_, path_;
        unsigned long long left_ = 0;
        bool get_ = false;
    };

    int ConnectUpstream() const
    {
        if (!upstream_.empty() && upstream_.front() == '/') {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un a{};
            a.sun_family = AF_UNIX;
            std::strncpy(a.sun_path, upstream_.c_str(), sizeof a.sun_path - 1);
            if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
            if (fd >= 0) ::close(fd);
            return -1;
        }
        const size_t colon = upstream_.rfind(':');
        if (colon == std::string::npos) return -1;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(std::atoi(upstream_.c_str() + colon + 1)));
        if (::inet_pton(AF_INET, upstream_.substr(0, colon).c_str(), &a.sin_addr) != 1) return -1;
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
        if (fd >= 0) ::close(fd);
        return -1;
    }

    void Accept()
    {
        for (;;) {
            pollfd p[2] = {{listen_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            if (::poll(p, 2, -1) < 0) continue;
            if (p[1].revents) return;
            const int client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            std::lock_guard<std::mutex> g(lock_);
            links_.emplace_back([this, client] { Link(client); });
        }
    }

    // Passes bytes both ways; the first bytes of each answer wait delayMs (the relay's end cuts
    // the wait short).
    void Link(int client)
    {
        const int server = ConnectUpstream();
        RequestReader reader(*this);
        bool asked = false; // a request went up whose answer has not begun
        char buf[65536];
        while (server >= 0) {
            pollfd p[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            if (::poll(p, 3, -1) < 0) continue;
            if (p[2].revents) break;
            if (p[0].revents) {
                const ssize_t n = ::read(client, buf, sizeof buf);
                if (n <= 0 || !WriteAll(server, buf, static_cast<size_t>(n))) break;
                if (reader.Feed(buf, static_cast<size_t>(n))) asked = true;
            }
            if (p[1].revents) {
                if (asked) {
                    asked = false;
                    std::unique_lock<std::mutex> g(lock_);
                    if (stopped_.wait_for(g, std::chrono::milliseconds(delayMs_.load()), [this] { return stopping_; })) break;
                }
                const ssize_t n = ::read(server, buf, sizeof buf);
                if (n <= 0 || !WriteAll(client, buf, static_cast<size_t>(n))) break;
            }
        }
        if (server >= 0) ::close(server);
        ::close(client);
    }

    static bool WriteAll(int fd, const char* data, size_t n)
    {
        while (n > 0) {
            const ssize_t w = ::send(fd, data, n, MSG_NOSIGNAL);
            if (w <= 0) return false;
            data += w;
            n -= static_cast<size_t>(w);
        }
        return true;
    }

    std::string upstream_;
    std::atomic<int32_t> delayMs_;
    std::string address_;
    int listen_ = -1;
    int stop_[2] = {-1, -1};
    std::thread acceptor_;
    mutable std::mutex lock_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    std::vector<std::thread> links_;
    std::vector<Request> requests_;
};
