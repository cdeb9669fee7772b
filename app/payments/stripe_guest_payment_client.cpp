/*
 * Turns each guest payment step into a JSON request and its reply into a typed result. The public
 * calls build the request and wait for post, which obtains the token and decides about the repeat;
 * attempt makes a single exchange and turns every outcome other than an object with status 200
 * into an exception. Overlapping calls share the network manager and the closed flag, which is
 * checked before each exchange.
 */
#include "app/payments/stripe_guest_payment_client.h"

#include "app/payments/guest_payment_errors.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <exception>

namespace mivo::payments {
namespace {

using design::Json;

// Lets a unique pointer hold a reply and release it through the event loop on return and on
// exceptions alike. Qt does not allow a reply to be deleted directly while its finished signal is
// being handled, which is when a waiting coroutine may resume.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

[[noreturn]] void throwClosed() {
    throw design::StateError("The guest payment client is closed.");
}

// A value of another kind, such as a number or null, fails like a missing key; an empty text is
// accepted.
QString textOf(const Json& reply, const char* key) {
    const auto found = reply.find(key);
    if (found == reply.end() || !found->is_string()) {
        throw design::FormatError(kGuestPaymentUnexpectedMessage);
    }
    return design::json::toQString(*found);
}

StripeCheckoutState stateIn(const Json& reply) {
    const auto found = reply.find("state");
    if (found == reply.end() || !found->is_string()) {
        throw design::FormatError("Guest payment response has no state.");
    }
    const std::string& name = found->get_ref<const std::string&>();
    const std::optional<StripeCheckoutState> state = stripeCheckoutStateNamed(name);
    if (!state) {
        throw design::FormatError("Unknown guest payment state \"" + name + "\".");
    }
    return *state;
}

} // namespace

// The network manager belongs to the thread that constructs the client, so the calls have to be
// made there.
StripeGuestPaymentClient::StripeGuestPaymentClient(Auth auth, QUrl endpoint,
                                                   std::chrono::milliseconds timeout)
    : auth_(std::move(auth)), endpoint_(std::move(endpoint)), timeout_(timeout),
      network_(std::make_unique<QNetworkAccessManager>()) {}

// Defined here because the header only forward-declares QNetworkAccessManager, and the unique
// pointer needs the complete type to delete it.
StripeGuestPaymentClient::~StripeGuestPaymentClient() = default;

QCoro::Task<StripeCheckout> StripeGuestPaymentClient::create(std::int64_t amountMinor,
                                                             const QString& provider,
                                                             const QString& requestId) {
    Json request = Json::object();
    request["action"] = "create";
    request["amountMinor"] = amountMinor;
    request["currency"] = "czk";
    request["requestId"] = design::json::text(requestId);
    request["provider"] = design::json::text(provider);
    const Json reply = co_await post(request);
    StripeCheckout checkout;
    checkout.sessionId = textOf(reply, "sessionId");
    checkout.url = textOf(reply, "url");
    // Called for its checks alone: a create whose reply has no known state fails, although the
    // state is not handed on.
    stateIn(reply);
    co_return checkout;
}

QCoro::Task<StripeCheckoutState> StripeGuestPaymentClient::status(const QString& sessionId) {
    Json request = Json::object();
    request["action"] = "status";
    // The id is copied into the request before the first wait, so the caller's string need not
    // outlive that point.
    request["sessionId"] = design::json::text(sessionId);
    const Json reply = co_await post(request);
    co_return stateIn(reply);
}

QCoro::Task<StripeCheckoutState> StripeGuestPaymentClient::cancel(const QString& sessionId) {
    Json request = Json::object();
    request["action"] = "cancel";
    request["sessionId"] = design::json::text(sessionId);
    const Json reply = co_await post(request);
    co_return stateIn(reply);
}

QCoro::Task<> StripeGuestPaymentClient::reportOutage(PaymentOutageBehavior behavior,
                                                     const QString& boothId,
                                                     const QString& boothName, bool down,
                                                     const QString& reason) {
    Json request = Json::object();
    request["action"] = "reportOutage";
    request["boothId"] = design::json::text(boothId);
    request["boothName"] = design::json::text(boothName);
    request["down"] = down;
    request["reason"] = design::json::text(reason);
    // Every behavior other than free is reported as "pause".
    request["behavior"] = behavior == PaymentOutageBehavior::free ? "free" : "pause";
    // The reply object is not read.
    co_await post(request);
}

void StripeGuestPaymentClient::close() {
    // Set before the aborts, because an attempt that resumes from one reads this flag to tell a
    // close from a network failure.
    closed_ = true;
    // Replies are children of the manager that started them, so the client needs no list of
    // running calls.
    for (QNetworkReply* reply : network_->findChildren<QNetworkReply*>()) {
        reply->abort();
    }
}

QCoro::Task<Json> StripeGuestPaymentClient::post(const Json& request) {
    if (closed_) {
        throwClosed();
    }
    // Serialized once and before the first wait: the caller's request is not needed afterwards,
    // and a repeat sends the same bytes, including the request id of a create.
    const QByteArray body = QByteArray::fromStdString(design::json::dump(request));
    std::optional<QString> token;
    // With no token function set, token stays empty and the call ends as a 401 without any
    // traffic.
    if (auth_.currentToken) {
        token = co_await auth_.currentToken();
    }
    if (!token) {
        throw GuestPaymentRequestException(401, kGuestPaymentNoTokenMessage);
    }
    std::exception_ptr first;
    try {
        Json reply = co_await attempt(body, *token);
        co_return reply;
    } catch (const GuestPaymentRequestException& error) {
        // Only a 401 with a refresh function at hand goes on to the repeat; other statuses, and
        // other exception types, leave at once.
        if (error.status() != 401 || !auth_.refreshToken) {
            throw;
        }
        // The refresh has to be awaited, which C++ forbids inside a handler, so the error is kept
        // and the work goes on after the block.
        first = std::current_exception();
    }
    const std::optional<QString> refreshed = co_await auth_.refreshToken();
    if (!refreshed) {
        // Without a new token the caller gets the original 401.
        std::rethrow_exception(first);
    }
    // Stands outside the try block, so a second 401 goes to the caller and cannot start another
    // round.
    Json reply = co_await attempt(body, *refreshed);
    co_return reply;
}

QCoro::Task<Json> StripeGuestPaymentClient::attempt(const QByteArray& body, const QString& token) {
    // Checked again because close may have been called while post waited for a token, when there
    // was no reply yet to abort.
    if (closed_) {
        throwClosed();
    }
    QNetworkRequest message(endpoint_);
    message.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    message.setRawHeader("Content-Type", "application/json");
    // A redirect must not carry the bearer token elsewhere.
    message.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    const std::unique_ptr<QNetworkReply, DeleteLater> reply(network_->post(message, body));
    // The limit applies to one attempt. With the default of 15000 ms, a call that is repeated may
    // take up to 30000 ms plus the time spent on tokens.
    const bool finished = co_await qCoro(reply.get()).waitForFinished(timeout_);
    if (!finished) {
        reply->abort();
        throw GuestPaymentTimeoutError("Guest payment request: no answer within " +
                                       std::to_string(timeout_.count()) + " ms.");
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status means that no HTTP answer arrived, either because the connection failed or because
    // close aborted the reply; the flag decides which error is thrown.
    if (!status.isValid()) {
        if (closed_) {
            throwClosed();
        }
        throw GuestPaymentTransportError("Guest payment request: " +
                                         reply->errorString().toStdString());
    }
    // As redirects are not followed, a 302 ends here and fails just as a 500 does.
    if (status.toInt() != 200) {
        throw GuestPaymentRequestException(status.toInt(), kGuestPaymentFailedMessage);
    }
    const QByteArray text = reply->readAll();
    std::optional<Json> decoded =
        design::json::tryParse(std::string_view(text.constData(), text.size()));
    // Valid JSON is not enough: an array or a bare number is refused too, so callers can look up
    // keys straight away.
    if (!decoded || !decoded->is_object()) {
        throw design::FormatError(kGuestPaymentUnexpectedMessage);
    }
    Json object = std::move(*decoded);
    co_return object;
}

} // namespace mivo::payments
