#pragma once

#include "app/payments/booth_qr_payment.h"

#include <QString>

namespace mivo::storage {

// The booth's own settings as the admin snapshot carries them. An immutable value.
struct BoothSettings {
    bool pinEnabled = false;
    payments::BoothQrPayment boothQrPayment{};
    bool technicalPauseActive = false;
    bool unattendedModeEnabled = false;
    // The event that runs in 24/7 mode, or empty.
    QString unattendedEventId{};
    QString boothLanguage{};
};

} // namespace mivo::storage
