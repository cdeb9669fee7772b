/*
 * Builds the exception's what() text once at construction from status and message, and keeps both
 * separately so callers need not parse it.
 */
#include "app/payments/guest_payment_errors.h"

namespace mivo::payments {

GuestPaymentRequestException::GuestPaymentRequestException(int status, const QString& message)
    : std::runtime_error(QStringLiteral("GuestPaymentRequestException(%1): %2")
                             .arg(status)
                             .arg(message)
                             .toStdString()),
      status_(status), message_(message) {}

} // namespace mivo::payments
