/*
 * Keeps the order as one number of copies and derives the choice, the limits and the price from
 * it; later changes pass through setCopies, which signals real changes only.
 */
#include "app/payments/screens/guest_order_dialog_state.h"

#include <stdexcept>

namespace mivo::payments {

// copies_ is initialised through step(), which reads cutPaper_, so cutPaper_ must stay declared
// before it.
GuestOrderDialogState::GuestOrderDialogState(PaymentConfig config, bool cutPaper,
                                             bool printsOffered, bool digitalOffered,
                                             QObject* parent)
    : QObject(parent), config_(std::move(config)), cutPaper_(cutPaper),
      printsOffered_(printsOffered), digitalOffered_(digitalOffered),
      copies_(printsOffered ? step() : 0) {}

int GuestOrderDialogState::maximumCopies() const {
    const int maximum = config_.maxPrintCopies;
    return cutPaper_ && maximum % 2 != 0 ? maximum - 1 : maximum;
}

std::optional<std::int64_t> GuestOrderDialogState::totalMinor() const {
    try {
        // A pricing exception becomes an empty total.
        return config_.priceForOrder(order());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void GuestOrderDialogState::choosePrints() {
    // Choosing prints again keeps the current number.
    if (copies_ <= 0) {
        setCopies(step());
    }
}

void GuestOrderDialogState::chooseDigital() {
    setCopies(0);
}

void GuestOrderDialogState::decrease() {
    if (canDecrease()) {
        setCopies(copies_ - step());
    }
}

void GuestOrderDialogState::increase() {
    if (canIncrease()) {
        setCopies(copies_ + step());
    }
}

void GuestOrderDialogState::setCopies(int copies) {
    if (copies == copies_) {
        return;
    }
    // Stored before the signal, because listeners read the new number back at once.
    copies_ = copies;
    emit changed();
}

} // namespace mivo::payments
