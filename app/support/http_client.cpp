/*
 * Sends HTTP requests through one Qt network manager and gathers each answer under a time and a
 * size limit. In send, the reply's signals feed a shared buffer while the coroutine waits;
 * afterwards the outcomes are told apart in a fixed order: too large, timed out, no HTTP status,
 * answer. close() marks the client first and then aborts what is running. Addresses are stripped
 * of their query before they enter an error text.
 */
#include "app/support/http_client.h"

#include "app/design/errors.h"
#include "app/support/secret_redaction.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <algorithm>
#include <memory>

namespace mivo::support {

namespace {

// The coroutine may resume from inside one of the reply's own signals, where deleting the reply at
// once would destroy an object that is still emitting.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

} // namespace

namespace detail {

QNetworkReply* startReply(QNetworkAccessManager& network, const HttpRequest& request) {
    QNetworkRequest message(request.url);
    for (const auto& [name, value] : request.headers) {
        message.setRawHeader(name, value);
    }
    message.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    // Methods that carry no body are sent without one (and without a zero length).
    if (request.body.isEmpty() && (request.method == "GET" || request.method == "DELETE")) {
        return network.sendCustomRequest(message, request.method);
    }
    return network.sendCustomRequest(message, request.method, request.body);
}

void throwClosed() {
    throw design::StateError("The HTTP client is closed.");
}

HttpClientError replyFailure(const QString& what, const QUrl& url, const QString& reason) {
    // Qt's texts may quote the whole address, query included.
    QString text = reason;
    // The readable and the percent-encoded spelling can differ, so both are replaced before the
    // remaining text is redacted.
    text.replace(url.toString(), loggableUrl(url));
    text.replace(QString::fromUtf8(url.toEncoded()), loggableUrl(url));
    return HttpClientError((what + QStringLiteral(": ") + redactSecrets(text)).toStdString());
}

} // namespace detail

using detail::throwClosed;

HttpClient::HttpClient() : network_(std::make_unique<QNetworkAccessManager>()) {}

HttpClient::~HttpClient() = default;

// The request is taken by value because the coroutine uses it after suspending, when a caller's
// object might be gone.
QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request, std::chrono::milliseconds timeout,
                                           qint64 maxBodyBytes) {
    if (closed_) {
        throwClosed();
    }
    const QString what = QString::fromLatin1(request.method) + u' ' + loggableUrl(request.url);
    const std::unique_ptr<QNetworkReply, DeleteLater> reply(detail::startReply(*network_, request));
    // The body is taken as it arrives, through a bounded read buffer, so Qt stops reading the
    // socket while it waits; the reply is ended as soon as the body, or the length its head
    // announces, passes the limit. The state outlives this frame, because the reply may still
    // report while it goes.
    struct Reading {
        QByteArray body;
        bool tooLarge = false;
    };
    const auto reading = std::make_shared<Reading>();
    QNetworkReply* watched = reply.get();
    // One byte above the limit lets an excess show: a limit of 100 gives a buffer of 101. It also
    // keeps a limit of 0 from becoming a buffer size of 0, which Qt takes as unlimited. Large
    // limits are capped at 1048576 bytes.
    watched->setReadBufferSize(std::min<qint64>(maxBodyBytes + 1, kStreamReadBufferBytes));
    const auto take = [watched, reading, maxBodyBytes](qint64 announced) {
        if (reading->tooLarge) {
            return;
        }
        reading->body += watched->readAll();
        if (reading->body.size() > maxBodyBytes || announced > maxBodyBytes) {
            // Set before abort, which emits signals of its own; a nested call then returns at the
            // top.
            reading->tooLarge = true;
            reading->body.clear();
            watched->abort();
        }
    };
    // Here no length is known, and -1 can never exceed the limit. Qt reports the same -1 as total
    // when the head gives no length.
    QObject::connect(watched, &QNetworkReply::readyRead, watched, [take] { take(-1); });
    QObject::connect(watched, &QNetworkReply::downloadProgress, watched,
                     [take](qint64, qint64 total) { take(total); });
    const auto tooLargeError = [&] {
        return HttpBodyTooLargeError(QStringLiteral("%1: the answer is larger than %2 bytes")
                                         .arg(what)
                                         .arg(maxBodyBytes)
                                         .toStdString());
    };
    const bool finished = co_await qCoro(reply.get()).waitForFinished(timeout);
    // Asked first, because the abort in take also ends the wait and would otherwise pass for a
    // network failure or an answer with an empty body.
    if (reading->tooLarge) {
        throw tooLargeError();
    }
    if (!finished) {
        reply->abort();
        throw HttpTimeoutError(QStringLiteral("%1: no answer within %2 ms")
                                   .arg(what)
                                   .arg(timeout.count())
                                   .toStdString());
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        // An abort by close() also ends without a status, and is reported as a closed client and
        // not as a network failure.
        if (closed_) {
            throwClosed();
        }
        throw detail::replyFailure(what, request.url, reply->errorString());
    }
    // Collects what is still buffered after the last signal. These bytes can be the ones that
    // cross the limit, hence the second check.
    take(-1);
    if (reading->tooLarge) {
        throw tooLargeError();
    }
    co_return HttpResponse{status.toInt(), std::move(reading->body),
                           reply->rawHeader("Content-Type")};
}

void HttpClient::close() {
    // Set before the aborts, since an abort can resume a waiting send that reads this flag.
    closed_ = true;
    for (QNetworkReply* reply : network_->findChildren<QNetworkReply*>()) {
        reply->abort();
    }
}

QString loggableUrl(const QUrl& url) {
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

QString encodedQuery(const std::vector<std::pair<QString, QString>>& items) {
    QString query;
    for (const auto& [key, value] : items) {
        if (!query.isEmpty()) {
            query += u'&';
        }
        // Keys and values are encoded separately, so that only the separators added here stay
        // bare: the value "a&b" becomes "a%26b" and cannot split the pair.
        query += QString::fromLatin1(QUrl::toPercentEncoding(key)) + u'=' +
                 QString::fromLatin1(QUrl::toPercentEncoding(value));
    }
    return query;
}

} // namespace mivo::support
