#pragma once

#include "app/design/json.h"
#include "app/payments/booth_qr_payment.h"
#include "app/payments/stripe_checkout.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace mivo::payments {

// Gives the signed-in operator's ID token, or none; never fails. The same shape as the sign-in
// client's token functions, which are passed in as they are.
using GuestPaymentTokenSource = std::function<QCoro::Task<std::optional<QString>>()>;

// The booth's side of the online QR checkout: every step is one HTTPS POST of a JSON object to
// the back end's guest payment function, which talks to the payment provider. The client keeps
// nothing between calls but its connection, so several calls may run at once (a status poll
// while a cancel runs); each resumes on the thread that owns the client (the UI thread).
//
// Every call sends "Authorization: Bearer <ID token>" and expects status 200 with a JSON object.
// Failures reach the caller: GuestPaymentRequestException for another status (401 also when
// there is no token, and then nothing is sent), design::FormatError for a body that is not an
// object or a reply without the keys it must carry (a missing or unknown "state" included),
// GuestPaymentTimeoutError after the time limit, GuestPaymentTransportError without an answer,
// design::StateError once closed. The only retry is one repeat of the same body after a forced
// token refresh when the function answered 401.
class StripeGuestPaymentClient {
  public:
    struct Auth {
        GuestPaymentTokenSource currentToken;
        // Empty when no forced refresh is available.
        GuestPaymentTokenSource refreshToken;
    };
    static constexpr std::chrono::milliseconds defaultTimeout{15000};

    StripeGuestPaymentClient(Auth auth, QUrl endpoint,
                             std::chrono::milliseconds timeout = defaultTimeout);
    ~StripeGuestPaymentClient();
    StripeGuestPaymentClient(const StripeGuestPaymentClient&) = delete;
    StripeGuestPaymentClient& operator=(const StripeGuestPaymentClient&) = delete;

    // provider is always "stripe"; requestId is the panel's (newStripeRequestId), the same for
    // every retry of the panel's create. The arguments are read before the call first waits.
    QCoro::Task<StripeCheckout> create(std::int64_t amountMinor, const QString& provider,
                                       const QString& requestId);
    QCoro::Task<StripeCheckoutState> status(const QString& sessionId);
    // The state after the attempt: expired when cancelled, paid when the payment came first,
    // open or processing when it could not be cancelled.
    QCoro::Task<StripeCheckoutState> cancel(const QString& sessionId);
    // Tells the back end that online payment went down or came back; reason is "credentials".
    QCoro::Task<> reportOutage(PaymentOutageBehavior behavior, const QString& boothId,
                               const QString& boothName, bool down, const QString& reason);

    // Ends the calls that are running (they fail) and refuses new ones.
    void close();

  private:
    // One call: the token, the POST, and the one repeat after a refresh.
    QCoro::Task<design::Json> post(const design::Json& request);
    QCoro::Task<design::Json> attempt(const QByteArray& body, const QString& token);

    const Auth auth_;
    const QUrl endpoint_;
    const std::chrono::milliseconds timeout_;
    std::unique_ptr<QNetworkAccessManager> network_;
    bool closed_ = false;
};

} // namespace mivo::payments
