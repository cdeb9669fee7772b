/*
 * Keeps one process-wide flag in a function-local static atomic, so reads and writes need no lock.
 */
#include "app/payments/checkout_credentials.h"

#include <atomic>

namespace mivo::payments {

namespace {

std::atomic<bool>& rejectedFlag() {
    static std::atomic<bool> flag{false};
    return flag;
}

} // namespace

bool checkoutCredentialsRejected() {
    return rejectedFlag().load();
}

void setCheckoutCredentialsRejected(bool rejected) {
    rejectedFlag().store(rejected);
}

} // namespace mivo::payments
