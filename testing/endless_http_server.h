#pragma once

// A loopback HTTP server on a thread of its own for the tests of what the booth reads: each
// request gets the answer the test gives for it, or, when that is empty, the endless answer: its
// head and then one piece over and over until the client goes (or far too much went out). It
// keeps no more than one piece in memory, so the test process's growth is the client's own.

#include <QString>
#include <arpa/inet.h>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace mivo::testing {

class EndlessHttpServer {
  public:
    using Answer = std::function<std::string(const std::string& request)>;

    explicit EndlessHttpServer(Answer answer, std::string endlessHead = {}, std::string piece = {},
                               std::size_t giveUpAfter = 1u << 30)
        : answer_(std::move(answer)), endlessHead_(std::move(endlessHead)),
          piece_(std::move(piece)), giveUpAfter_(giveUpAfter) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        ::listen(listener_, 8);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~EndlessHttpServer() {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }
    EndlessHttpServer(const EndlessHttpServer&) = delete;
    EndlessHttpServer& operator=(const EndlessHttpServer&) = delete;

    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
    // Body bytes of the endless answers that went out, all connections together.
    std::size_t endlessBytesSent() const { return sent_; }
    int endlessAnswers() const { return endlessAnswers_; }

    static std::string plainAnswer(const std::string& body,
                                   const std::string& contentType = "application/octet-stream") {
        return "HTTP/1.1 200 OK\r\nContent-Type: " + contentType +
               "\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\n\r\n" + body;
    }
    static std::string chunk(const std::string& bytes) {
        std::ostringstream framed;
        framed << std::hex << bytes.size() << "\r\n" << bytes << "\r\n";
        return framed.str();
    }
    static std::string chunkedAnswer(const std::string& body) {
        return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: "
               "close\r\nTransfer-Encoding: chunked\r\n\r\n" +
               chunk(body) + "0\r\n\r\n";
    }

  private:
    // False once the client went or the server stops.
    bool sendAll(int fd, const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            pollfd ready{fd, POLLOUT, 0};
            if (stop_) {
                return false;
            }
            if (::poll(&ready, 1, 100) <= 0) {
                continue;
            }
            const auto n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) {
                return false;
            }
            done += std::size_t(n);
        }
        return true;
    }

    void answer(int fd) {
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos && !stop_) {
            pollfd ready{fd, POLLIN, 0};
            if (::poll(&ready, 1, 100) <= 0) {
                continue;
            }
            const auto n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                return;
            }
            request.append(buffer, std::size_t(n));
        }
        const std::string whole = answer_(request);
        if (!whole.empty()) {
            sendAll(fd, whole);
            ::shutdown(fd, SHUT_WR);
            return;
        }
        ++endlessAnswers_;
        if (!sendAll(fd, endlessHead_)) {
            return;
        }
        while (sent_ < giveUpAfter_ && sendAll(fd, piece_)) {
            sent_ += piece_.size();
        }
    }

    void serve() {
        while (!stop_) {
            pollfd ready{listener_, POLLIN, 0};
            if (::poll(&ready, 1, 100) <= 0) {
                continue;
            }
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                continue;
            }
            answer(fd);
            ::close(fd);
        }
    }

    Answer answer_;
    std::string endlessHead_;
    std::string piece_;
    std::size_t giveUpAfter_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> sent_{0};
    std::atomic<int> endlessAnswers_{0};
    std::thread thread_;
};

// The process's peak resident memory from now on: the kernel's high-water mark (VmHWM) is set
// back to what is resident now, and read again later.
class PeakResidentMemory {
  public:
    PeakResidentMemory() {
        if (std::FILE* refs = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", refs);
            std::fclose(refs);
        }
        start_ = read("VmHWM:");
    }
    // How far the peak rose above what was resident at the start, in bytes.
    long long growth() const { return read("VmHWM:") - start_; }

  private:
    static long long read(const char* field) {
        std::FILE* status = std::fopen("/proc/self/status", "r");
        char line[256];
        long long kib = 0;
        while (status && std::fgets(line, sizeof line, status)) {
            if (std::string(line).rfind(field, 0) == 0) {
                kib = std::atoll(line + std::string(field).size());
            }
        }
        if (status) {
            std::fclose(status);
        }
        return kib * 1024;
    }
    long long start_ = 0;
};

} // namespace mivo::testing
