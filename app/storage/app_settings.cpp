#include "app/design/json.h"
#include "app/storage/app_setting_keys.h"
#include "app/storage/local_booth_repository.h"
#include "app/storage/sql.h"

namespace mivo::storage {
namespace {

QString onOff(bool on) {
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

QString LocalBoothRepository::setting(std::string_view key) {
    return sql::firstText(db_, "select value from app_settings where key = ? limit 1", key)
        .value_or(QString());
}

void LocalBoothRepository::setSetting(std::string_view key, const QString& value) {
    sql::run(db_,
             "insert into app_settings (key, value) values (?, ?) "
             "on conflict(key) do update set value = excluded.value",
             key, value);
}

bool LocalBoothRepository::settingIsOn(std::string_view key) {
    return setting(key) == QStringLiteral("1");
}

QString LocalBoothRepository::getAppSetting(const QString& key) {
    return setting(key.toStdString());
}

void LocalBoothRepository::setAppSetting(const QString& key, const QString& value) {
    setSetting(key.toStdString(), value);
}

void LocalBoothRepository::updateTechnicalPauseActive(bool active) {
    setSetting(setting_keys::technicalPauseActive, onOff(active));
}

void LocalBoothRepository::updateUnattendedMode(bool enabled) {
    setSetting(setting_keys::unattendedModeEnabled, onOff(enabled));
    if (!enabled) {
        setSetting(setting_keys::activeUnattendedEventId, QString());
    }
}

void LocalBoothRepository::setActiveUnattendedEvent(const std::optional<QString>& eventId) {
    if (!settingIsOn(setting_keys::unattendedModeEnabled)) {
        return;
    }
    setSetting(setting_keys::activeUnattendedEventId, eventId.value_or(QString()));
}

void LocalBoothRepository::updateBoothQrPayment(const payments::BoothQrPayment& payment) {
    setSetting(setting_keys::qrPaymentJson,
               QString::fromStdString(design::json::dump(payment.toJson())));
}

payments::BoothQrPayment LocalBoothRepository::boothQrPayment() {
    const QString stored = setting(setting_keys::qrPaymentJson);
    if (stored.isEmpty()) {
        return {};
    }
    const std::optional<design::Json> value = design::json::tryParse(stored.toStdString());
    return value ? payments::BoothQrPayment::fromJson(*value) : payments::BoothQrPayment();
}

bool LocalBoothRepository::isFirstRunTutorialOffered() {
    return !setting(setting_keys::firstRunTutorialOffered).isEmpty();
}

void LocalBoothRepository::markFirstRunTutorialOffered() {
    setSetting(setting_keys::firstRunTutorialOffered, QStringLiteral("1"));
}

} // namespace mivo::storage
