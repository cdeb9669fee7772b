/*
 * Opens an HTTP answer as a stream and passes its body on piece by piece. openStream waits for the
 * status and wraps the reply in an HttpStream; listen then connects the reply's signals to
 * deliver, which hands on bytes, and finish, which reports the end. ended_ keeps the end from
 * being reported twice, and alive_ tells a running delivery that a handler destroyed the stream.
 */
#include "app/support/http_stream.h"

#include "app/design/errors.h"
#include "app/support/pending_completion.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

namespace mivo::support {

QCoro::Task<std::unique_ptr<HttpStream>> HttpClient::openStream(HttpRequest request) {
    if (closed_) {
        detail::throwClosed();
    }
    const QString what = QString::fromLatin1(request.method) + u' ' + loggableUrl(request.url);
    // The network manager owns the reply; it goes when the manager goes, so it is watched.
    QPointer<QNetworkReply> reply(detail::startReply(*network_, request));
    reply->setReadBufferSize(kStreamReadBufferBytes);
    QVariant status;
    // Each round waits for new headers or the end, whichever comes first, then looks for a status.
    // The context object lives for one round, so its connections vanish with it. The reply is
    // tested again after the wait because it may have been deleted meanwhile.
    while (reply && !reply->isFinished() && !status.isValid()) {
        PendingCompletion<bool> moved;
        QObject context;
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &context,
                         [moved]() mutable { moved.complete(true); });
        QObject::connect(reply, &QNetworkReply::finished, &context,
                         [moved]() mutable { moved.complete(true); });
        co_await moved.wait(std::chrono::milliseconds(-1));
        if (reply) {
            status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        }
    }
    if (!reply) {
        detail::throwClosed();
    }
    if (!status.isValid()) {
        const QString reason = reply->errorString();
        reply->deleteLater();
        // Closing the client also ends a reply without a status, so this is checked before the
        // network is blamed.
        if (closed_) {
            detail::throwClosed();
        }
        throw detail::replyFailure(what, request.url, reason);
    }
    co_return std::unique_ptr<HttpStream>(new HttpStream(reply, status.toInt(), what, request.url));
}

HttpStream::HttpStream(QNetworkReply* reply, int status, QString what, QUrl url)
    : reply_(reply), status_(status), what_(std::move(what)), url_(std::move(url)) {}

// The flag drops first, so a deliver further up the call stack learns that its object is gone.
HttpStream::~HttpStream() {
    *alive_ = false;
    cancel();
}

void HttpStream::listen(Handlers handlers) {
    handlers_ = std::move(handlers);
    context_ = std::make_unique<QObject>();
    if (!reply_) {
        ended_ = true;
        QTimer::singleShot(0, context_.get(), [this] {
            if (handlers_.ended) {
                handlers_.ended(
                    std::make_exception_ptr(design::StateError("The HTTP client is closed.")));
            }
        });
        return;
    }
    QObject::connect(reply_, &QNetworkReply::readyRead, context_.get(), [this] { deliver(); });
    QObject::connect(reply_, &QNetworkReply::finished, context_.get(), [this] { finish(); });
    // Bytes or an end that came before listen raised their signals unheard; this catches up from
    // the event loop. If deliver answers false the stream no longer exists, so reply_ must not be
    // read.
    QTimer::singleShot(0, context_.get(), [this] {
        if (deliver() && reply_ && reply_->isFinished()) {
            finish();
        }
    });
}

// Answers false only when the data handler destroyed the stream; the caller must then touch no
// member. The weak pointer is a local copy and stays usable after that.
bool HttpStream::deliver() {
    if (ended_ || !reply_ || !reply_->isOpen()) {
        return true;
    }
    const QByteArray bytes = reply_->readAll();
    if (bytes.isEmpty() || !handlers_.data) {
        return true;
    }
    const std::weak_ptr<bool> alive = alive_;
    handlers_.data(bytes);
    return !alive.expired() && *alive.lock();
}

// The remaining bytes go out before the end is reported. ended_ is tested again because the data
// handler may have cancelled the stream.
void HttpStream::finish() {
    if (ended_ || !deliver() || ended_) {
        return;
    }
    ended_ = true;
    std::exception_ptr error;
    if (!reply_) {
        error = std::make_exception_ptr(design::StateError("The HTTP client is closed."));
    } else if (reply_->error() == QNetworkReply::OperationCanceledError) {
        // cancel() lets go before it aborts, so only the client's close aborts what is heard.
        error = std::make_exception_ptr(design::StateError("The HTTP client is closed."));
    } else if (reply_->error() != QNetworkReply::NoError) {
        error = std::make_exception_ptr(detail::replyFailure(what_, url_, reply_->errorString()));
    }
    if (handlers_.ended) {
        handlers_.ended(error);
    }
}

// abort can emit finished at once, so the connections and reply_ are dropped beforehand and no
// handler hears of it. A second call finds no reply and does nothing more.
void HttpStream::cancel() {
    ended_ = true;
    context_.reset();
    if (reply_) {
        QNetworkReply* reply = reply_;
        reply_.clear();
        reply->abort();
        reply->deleteLater();
    }
}

} // namespace mivo::support
