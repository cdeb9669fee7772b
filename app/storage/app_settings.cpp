/*
 * Keeps booth settings as text under fixed keys, where an empty text means not set. Switches are
 * stored as "1" or "0" and the QR payment as JSON. The unattended mode and its active event are
 * tied together: the event is accepted only while the mode is on and is cleared when the mode goes
 * off.
 */
#include "app/design/json.h"
#include "app/storage/app_setting_keys.h"
#include "app/storage/settings_store.h"
#include "app/storage/sql.h"
#include "app/storage/store_connection.h"

namespace mivo::storage {
namespace {

QString onOff(bool on) {
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

QString SettingsStore::getAppSetting(const QString& key) {
    return store_.setting(key.toStdString());
}

void SettingsStore::setAppSetting(const QString& key, const QString& value) {
    store_.setSetting(key.toStdString(), value);
}

void SettingsStore::updateTechnicalPauseActive(bool active) {
    store_.setSetting(setting_keys::technicalPauseActive, onOff(active));
}

void SettingsStore::updateUnattendedMode(bool enabled) {
    store_.setSetting(setting_keys::unattendedModeEnabled, onOff(enabled));
    if (!enabled) {
        // Without this, the old event id would become active again the next time the mode is
        // turned on.
        store_.setSetting(setting_keys::activeUnattendedEventId, QString());
    }
}

void SettingsStore::setActiveUnattendedEvent(const std::optional<QString>& eventId) {
    // The mode has to be turned on first; a call made while it is off is dropped without an error.
    // No id clears the stored one.
    if (!store_.settingIsOn(setting_keys::unattendedModeEnabled)) {
        return;
    }
    store_.setSetting(setting_keys::activeUnattendedEventId, eventId.value_or(QString()));
}

void SettingsStore::updateBoothQrPayment(const payments::BoothQrPayment& payment) {
    store_.setSetting(setting_keys::qrPaymentJson,
                      QString::fromStdString(design::json::dump(payment.toJson())));
}

payments::BoothQrPayment SettingsStore::boothQrPayment() {
    const QString stored = store_.setting(setting_keys::qrPaymentJson);
    if (stored.isEmpty()) {
        return {};
    }
    // Text that does not parse gives the same default payment as no text.
    const std::optional<design::Json> value = design::json::tryParse(stored.toStdString());
    return value ? payments::BoothQrPayment::fromJson(*value) : payments::BoothQrPayment();
}

bool SettingsStore::isFirstRunTutorialOffered() {
    // Any stored text counts as offered, even "0".
    return !store_.setting(setting_keys::firstRunTutorialOffered).isEmpty();
}

void SettingsStore::markFirstRunTutorialOffered() {
    store_.setSetting(setting_keys::firstRunTutorialOffered, QStringLiteral("1"));
}

} // namespace mivo::storage
