#pragma once

#include "app/payments/event_qr_payment.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace mivo::storage {

// What the admin console gives when it makes a new event; every other setting of a new event is
// the store's fixed default.
struct NewEventRequest {
    // Trimmed; blank takes the language's new-event name.
    QString name{};
    QString language{};
    // On with a signed-in cloud account, off in local mode.
    bool qrEnabled = true;
};

// What the admin console's duplicate dialog gives; everything else comes from the source event.
struct DuplicateEventRequest {
    QString sourceEventId{};
    // Trimmed; blank takes the source language's new-event name.
    QString name{};
    QString clientEmail{};
    // Year-month-day text, stored as given.
    QString eventDate{};
    QString eventLocation{};
    QString status = QStringLiteral("active");
};

// The asset columns the cloud sync records for the version it exchanges; absent ones stay.
struct EventAssetStateUpdate {
    std::optional<QString> backgroundAssetId{};
    std::optional<QString> backgroundImagePath{};
    std::optional<QString> layoutJson{};
    std::optional<QString> screenDesignJson{};
    std::optional<QString> assetsJson{};
};

// The admin console's event settings, saved into the current event. Counts are clamped when
// stored.
struct EventSettingsUpdate {
    // Trimmed; blank takes the language's default event name.
    QString name{};
    QString language{};
    bool printEnabled = true;
    bool autoPrintEnabled = false;
    int autoPrintCopies = 1;
    bool manualPrintEnabled = true;
    int manualPrintDefaultCopies = 1;
    int manualPrintMaxCopies = 5;
    bool qrEnabled = true;
    bool emailEnabled = false;
    bool guestCountdownEnabled = false;
    int countdownSeconds = 3;
    int sharingInactivitySeconds = 45;
    bool galleryIncludeIndividualPhotos = false;
    payments::EventQrPayment qrPayment{};
    bool backgroundEnabled = false;
    QString backgroundImagePath{};
    bool bwEnabled = false;
    bool aiEnabled = false;
    QString aiPrompt{};
    QString aiPromptId{};
    // Stored as given.
    QStringList aiPromptIds{};
};

} // namespace mivo::storage
