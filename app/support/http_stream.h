#pragma once

#include "app/support/http_client.h"
#include "app/support/task_guard.h"

#include <QByteArray>
#include <QPointer>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

class QNetworkReply;

namespace mivo::support {

// An answer whose body is read as it arrives (an event stream), got from HttpClient::openStream
// once its head has come. Nothing is handed out before `listen`; then every piece of the body
// goes to `data` as it arrives, in order, and the end goes to `ended` once: with no error when
// the server ended the body, with HttpClientError when the connection failed and with
// design::StateError when the client was closed. Destroying the stream, or `cancel`, ends it
// without calling anything.
class HttpStream {
  public:
    struct Handlers {
        std::function<void(const QByteArray&)> data;
        std::function<void(std::exception_ptr)> ended;
    };

    ~HttpStream();
    HttpStream(const HttpStream&) = delete;
    HttpStream& operator=(const HttpStream&) = delete;

    int status() const { return status_; }

    // What has already arrived is handed on from the event loop, not from within this call, so a
    // handler may cancel the stream or start another at any time.
    void listen(Handlers handlers);
    void cancel();

  private:
    friend class HttpClient;
    HttpStream(QNetworkReply* reply, int status, QString what, QUrl url);

    // Both may be followed by the stream's destruction from within a handler: they give false
    // when it was destroyed.
    bool deliver();
    void finish();

    QPointer<QNetworkReply> reply_;
    int status_;
    QString what_;
    QUrl url_;
    Handlers handlers_;
    // The receiver of the reply's signals and of the queued first delivery: destroying it drops
    // both.
    std::unique_ptr<QObject> context_;
    // Closed as the stream goes: a handler that destroyed it is seen through a ticket.
    TaskGuard alive_;
    bool ended_ = false;
};

} // namespace mivo::support
