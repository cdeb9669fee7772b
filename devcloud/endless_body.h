#pragma once

// A client for devcloud's own tests and benchmarks that sends a request whose body never ends,
// as chunks, for as long as devcloud goes on reading it, and tells what devcloud answered.

#include <arpa/inet.h>
#include <cstddef>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace devcloud::testhttp {

struct Cutoff {
    int status = 0;       // what devcloud answered; 0 when it never did
    std::size_t sent = 0; // body bytes sent before the answer came
};

// Sends the head (which must ask for a chunked body, or declare a length), the start of the body
// as one chunk when it is not empty, and then chunks of 64 KiB until devcloud answers, the
// connection ends or `giveUpAfter` bytes went out.
inline Cutoff sendEndless(const std::string& baseUrl, const std::string& head,
                          const std::string& bodyStart, std::size_t giveUpAfter) {
    const auto chunkOf = [](const std::string& bytes) {
        std::ostringstream framed;
        framed << std::hex << bytes.size() << "\r\n" << bytes << "\r\n";
        return framed.str();
    };
    Cutoff cutoff;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(std::uint16_t(std::stoi(baseUrl.substr(baseUrl.rfind(':') + 1))));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return cutoff;
    }
    const auto sendAll = [&](const std::string& bytes) {
        return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    };
    const std::string chunk(64 * 1024, 'x');
    const std::string frame = chunkOf(chunk);
    bool writing = sendAll(head) && (bodyStart.empty() || sendAll(chunkOf(bodyStart)));
    std::string answer;
    while (answer.find("\r\n") == std::string::npos) {
        pollfd ready{fd, short(POLLIN | (writing ? POLLOUT : 0)), 0};
        if (::poll(&ready, 1, 30000) <= 0) {
            break;
        }
        if (ready.revents & (POLLIN | POLLHUP | POLLERR)) {
            char buffer[4096];
            const auto n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                break;
            }
            answer.append(buffer, std::size_t(n));
        } else if (writing) {
            writing = cutoff.sent < giveUpAfter && sendAll(frame);
            cutoff.sent += chunk.size();
        }
    }
    ::close(fd);
    if (answer.rfind("HTTP/1.1 ", 0) == 0) {
        cutoff.status = std::stoi(answer.substr(9, 3));
    }
    return cutoff;
}

} // namespace devcloud::testhttp
