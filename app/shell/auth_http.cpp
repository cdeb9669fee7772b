/*
 * Sends one POST per call as a coroutine and turns its end into an answer or an exception. Three
 * things can end the wait: the reply finishes, the limit timer aborts it, or close() aborts it.
 * All three resume post() at the same place, where the ticket, the timeout flag and the reply's
 * own state are checked in that order.
 */
#include "app/shell/auth_http.h"

#include "app/support/secret_redaction.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace mivo::shell {
namespace {

// Hands the reply back to the event loop when the request ends, unless it has gone already.
struct ReplyCleanup {
    // A reference to the caller's QPointer, so the destructor sees null if the reply was deleted
    // meanwhile. The QPointer must therefore be declared before this object.
    QPointer<QNetworkReply>& reply;
    ~ReplyCleanup() {
        if (reply) {
            reply->deleteLater();
        }
    }
};

// Whole seconds are given as such: 30000 ms reads "30 s", while 1500 ms stays "1500 ms".
std::string limitText(std::chrono::milliseconds limit) {
    return limit.count() % 1000 == 0 ? std::to_string(limit.count() / 1000) + " s"
                                     : std::to_string(limit.count()) + " ms";
}

} // namespace

AuthHttp::AuthHttp(std::shared_ptr<support::TimerFactory> timers)
    : timers_(std::move(timers)), network_(std::make_unique<QNetworkAccessManager>()) {}

AuthHttp::~AuthHttp() {
    close();
}

void AuthHttp::close() {
    // Comes before the aborts, so that a request resumed by its abort already finds its ticket
    // void and reports the closed client.
    open_.close();
    for (QNetworkReply* reply : network_->findChildren<QNetworkReply*>()) {
        reply->abort();
    }
}

QCoro::Task<AuthHttpAnswer> AuthHttp::post(QUrl url, QByteArray contentType, QByteArray body,
                                           std::chrono::milliseconds limit) {
    if (open_.isClosed()) {
        throw AuthHttpError("the sign-in client is closed");
    }
    const support::TaskTicket open = open_.current();
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    QPointer<QNetworkReply> reply = network_->post(request, body);
    const ReplyCleanup cleanup{reply};
    bool timedOut = false;
    // Stopped when this step ends, before the locals it touches go.
    std::unique_ptr<support::RepeatingTimer> limitTimer =
        timers_->startOnce(limit, [&timedOut, &reply] {
            timedOut = true;
            if (reply) {
                reply->abort();
            }
        });
    QNetworkReply* awaited = reply.data();
    co_await awaited;
    limitTimer.reset();
    // Tested before the timeout, so a close wins when both happened. From the await on, only
    // locals are used, not the object's members.
    if (!open || !reply) {
        throw AuthHttpError("the sign-in client is closed");
    }
    if (timedOut) {
        throw AuthHttpTimeout("the request got no complete answer within " + limitText(limit));
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // An HTTP error such as 400 has a status and is returned as an answer. The cancel test catches
    // an abort that came after the headers, when a status is present but the body may be cut
    // short.
    if (!status.isValid() || reply->error() == QNetworkReply::OperationCanceledError) {
        // Qt's texts name the address, and with it the "key" parameter.
        throw AuthHttpError(support::redactSecrets(reply->errorString()).toStdString());
    }
    co_return AuthHttpAnswer{status.toInt(), reply->readAll()};
}

} // namespace mivo::shell
