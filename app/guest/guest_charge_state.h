#pragma once

#include "app/devices/hardware_records.h"
#include "app/payments/payment_config.h"
#include "app/payments/prepaid_qr_session.h"

#include <QString>
#include <optional>

namespace mivo::guest {

// How the running session is charged, fixed when it starts: nothing to pay, a QR order (paid
// before the photo in a prepaid session, else on the result), or a card-terminal vend paid
// before the photo.
enum class ChargeMode { free, qr, terminal };

// The QR order of the session: whether it is paid, the order and the photo it prints, and whether
// its prints were accepted (or nothing had to be printed).
struct QrCharge {
    bool paid = false;
    std::optional<payments::GuestQrOrder> order;
    std::optional<devices::CapturedPhoto> orderPhoto;
    bool delivered = false;
};

// Where the approved terminal vend's delivery stands: nothing approved; approved and waiting to be
// confirmed or reversed; its fulfilment begun (it runs once) while the vend still waits; its
// fulfilment begun and the wait over.
enum class TerminalDelivery { none, awaiting, fulfilling, settled };

// The terminal vend of the session: the order's copies, the recorded result's photo id it
// delivers, and where its delivery stands.
struct TerminalCharge {
    std::optional<payments::PaymentOrder> order;
    std::optional<QString> deliveryId;
    TerminalDelivery delivery = TerminalDelivery::none;

    bool awaitingDelivery() const {
        return delivery == TerminalDelivery::awaiting || delivery == TerminalDelivery::fulfilling;
    }
    bool deliveryStarted() const {
        return delivery == TerminalDelivery::fulfilling || delivery == TerminalDelivery::settled;
    }
    // The fulfilment of an approved vend begins.
    void beginDelivery() {
        if (delivery == TerminalDelivery::awaiting) {
            delivery = TerminalDelivery::fulfilling;
        }
    }
    // The vend no longer waits: confirmed, reversed or lost.
    void endAwaiting() {
        if (delivery == TerminalDelivery::awaiting) {
            delivery = TerminalDelivery::none;
        } else if (delivery == TerminalDelivery::fulfilling) {
            delivery = TerminalDelivery::settled;
        }
    }
};

// How the running session is charged and delivered. The mode's data sits beside it; a held
// prepaid session outlives the sessions it pays for.
struct GuestChargeState {
    ChargeMode mode = ChargeMode::free;
    QrCharge qr;
    TerminalCharge terminal;
    std::optional<payments::PrepaidQrSession> prepaidSession;
};

} // namespace mivo::guest
