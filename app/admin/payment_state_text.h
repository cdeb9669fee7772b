#pragma once

#include "app/payments/payment_types.h"

#include <QString>

namespace mivo::l10n {
class AppLocalizations;
}

namespace mivo::admin {

// What the card-terminal panel says about the controller's state; a lost and an unusable
// terminal read the same to the operator.
QString paymentStateText(const l10n::AppLocalizations& texts, payments::PaymentState state);

} // namespace mivo::admin
