#pragma once

#include "app/payments/event_qr_payment.h"

#include <QString>
#include <QStringList>
#include <SQLiteCpp/Statement.h>
#include <string>
#include <string_view>

namespace mivo::storage {

// One event's settings as its events row holds them. Built only from a row (eventFromRow), so the
// clamps and defaults of reading apply to every copy. An immutable value.
struct BoothEventConfig {
    QString id{};
    QString name{};
    // The event's folder name under the events root; made once from the name.
    QString slug{};
    bool printEnabled = true;
    int autoPrintCopies = 1;
    bool manualPrintEnabled = true;
    int manualPrintDefaultCopies = 1;
    int manualPrintMaxCopies = 5;
    bool qrEnabled = true;
    bool emailEnabled = false;
    bool autoPrintEnabled = false;
    int countdownSeconds = 3;
    bool guestCountdownEnabled = false;
    int sharingInactivitySeconds = 45;
    bool galleryIncludeIndividualPhotos = false;
    payments::EventQrPayment qrPayment{};
    bool backgroundEnabled = false;
    QString backgroundImagePath{};
    bool bwEnabled = false;
    bool aiEnabled = false;
    QString aiPrompt{};
    QString aiPromptId{};
    QStringList aiPromptIds{};
    QString clientEmail{};
    QString eventLocation{};
    QString eventDate{};
    QString coverImageUrl{};
    QString status{};
    QString backgroundAssetId{};
    QString archivedAt{};
    // Normalised: one of the editor languages.
    QString language{};
    bool gdprEnabled = false;
    QString gdprText{};

    // The id list when it has entries; else the single id when set; else none.
    QStringList effectiveAiPromptIds() const;
    // Consent is on and there is a text to agree to.
    bool requiresGdprConsent() const;
    BoothEventConfig copyWithBackgroundAssetId(const QString& assetId) const;
};

// The event of the current row of a statement that selected every column of events ("select *
// from events ..."). Malformed QR-payment or id-list JSON reads as the defaults; never fails on
// content.
BoothEventConfig eventFromRow(const SQLite::Statement& row);

// A JSON list of texts as the store keeps id lists: text entries trimmed, empty ones and repeats
// dropped, in first order. Anything else (no JSON, not a list) gives the empty list.
QStringList storedStringList(std::string_view json);
// The JSON text of a list of texts, as the store writes id lists.
std::string storedStringListText(const QStringList& list);

} // namespace mivo::storage
