#pragma once

#include <QString>
#include <stdexcept>

namespace mivo::payments {

// A guest payment call answered with a status other than 200, or refused before it was sent
// with status 401 for want of a token. The text form is "GuestPaymentRequestException(<status>):
// <message>"; it never carries the token or the reply body.
class GuestPaymentRequestException : public std::runtime_error {
  public:
    GuestPaymentRequestException(int status, const QString& message);

    int status() const { return status_; }
    const QString& message() const { return message_; }

  private:
    int status_;
    QString message_;
};

// The call got no HTTP answer: refused or dropped connection, unknown host, TLS failure.
class GuestPaymentTransportError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// No complete answer within the time limit of the call.
class GuestPaymentTimeoutError : public GuestPaymentTransportError {
  public:
    using GuestPaymentTransportError::GuestPaymentTransportError;
};

inline constexpr char kGuestPaymentFailedMessage[] = "Guest payment request failed.";
inline constexpr char kGuestPaymentNoTokenMessage[] = "No ID token available.";
inline constexpr char kGuestPaymentUnexpectedMessage[] = "Unexpected guest payment response.";

} // namespace mivo::payments
