#pragma once

namespace mivo::payments {

// Whether the online payment provider has rejected the booth owner's checkout credentials: one
// value for the whole process, read by the charge decision of every guest order. Nothing is known
// about the credentials until something sets it, and while nothing is known it is false, so the
// QR checkout charges normally. Safe to read and set from any thread.
bool checkoutCredentialsRejected();
void setCheckoutCredentialsRejected(bool rejected);

} // namespace mivo::payments
