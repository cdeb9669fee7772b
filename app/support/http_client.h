#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QUrl>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;

// The one way the application talks HTTP (the cloud clients, the update check, the online
// checkout): send a request, wait at most a given time for the whole answer, read at most a given
// size of it, and hand back its status and body. Every answer that carries an HTTP status is
// returned, whatever the status; what a status means is the caller's business.
namespace mivo::support {

class HttpStream;

struct HttpRequest {
    QByteArray method; // "GET", "PATCH", ...
    QUrl url;
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
};

struct HttpResponse {
    int status = 0;
    QByteArray body;
    // The answer's Content-Type header as it came (it may name the body's character set).
    QByteArray contentType;
};

// A 2xx status: the server did what was asked.
constexpr bool isSuccessStatus(int status) {
    return status >= 200 && status <= 299;
}

// The request got no HTTP answer: refused or dropped connection, unknown host, TLS failure.
// The text names the method and the address without its query and user information, so it can
// be logged as it is.
class HttpClientError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// No complete answer within the time limit of the attempt.
class HttpTimeoutError : public HttpClientError {
  public:
    using HttpClientError::HttpClientError;
};

// The answer's body (or its declared length) went past the call's limit; the rest was not read.
class HttpBodyTooLargeError : public HttpClientError {
  public:
    using HttpClientError::HttpClientError;
};

// Owns one network access manager. Requests may run side by side; each coroutine resumes on the
// thread that owns the client (the UI thread). Redirects are not followed: the cloud interfaces
// answer directly, and a redirect must not carry the bearer token elsewhere.
class HttpClient {
  public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Throws HttpTimeoutError, HttpBodyTooLargeError once more than maxBodyBytes of the body
    // arrived or were announced, HttpClientError, or design::StateError once the client is closed
    // (also for a request that was running when it was closed). Each caller sets the limit to
    // what its answers need.
    QCoro::Task<HttpResponse> send(HttpRequest request, std::chrono::milliseconds timeout,
                                   qint64 maxBodyBytes);

    // Sends the request and waits, with no time limit, until the answer's head has come; the
    // body is then read as it arrives (see HttpStream), through a read buffer of
    // kStreamReadBufferBytes, so a body that comes faster than it is taken waits in the network.
    // Throws as send does.
    QCoro::Task<std::unique_ptr<HttpStream>> openStream(HttpRequest request);

    // Ends the requests that are running and refuses new ones.
    void close();
    bool isClosed() const { return closed_; }

    static constexpr qint64 kStreamReadBufferBytes = 1 << 20;

  private:
    std::unique_ptr<QNetworkAccessManager> network_;
    bool closed_ = false;
};

namespace detail {
// The failure of a reply that got no HTTP answer, its text safe to log.
HttpClientError replyFailure(const QString& what, const QUrl& url, const QString& reason);
[[noreturn]] void throwClosed();
QNetworkReply* startReply(QNetworkAccessManager& network, const HttpRequest& request);
} // namespace detail

// The address for texts that may reach a log: no query, no fragment, no user information.
QString loggableUrl(const QUrl& url);

// "a=1&b=2" with every key and value percent-encoded as a URI component, in the given order
// (repeated keys allowed).
QString encodedQuery(const std::vector<std::pair<QString, QString>>& items);

} // namespace mivo::support
